#pragma once
// The bar-code settings of a cell, and the workbook's pool of them. A BarCode
// cell stores its pool index in its type property; entry 0 is the default
// settings. Entries are owned, never changed in place and never removed while
// the workbook lives.
#include <QDataStream>
#include <QList>

class HSpreadsheet;

class HBarCodeInfo
{
public:
    // Symbology in zint's numbering (34 is UPC-A); 0 draws no bar code.
    explicit HBarCodeInfo(int symbol = 34, bool hideText = false)
        : m_symbol(symbol)
        , m_hideText(hideText)
    {
    }

    int symbol() const { return m_symbol; }
    void setSymbol(int symbol) { m_symbol = symbol; }
    // Saved with the settings; the grid's drawing takes this choice from the
    // workbook's own switch instead.
    bool isHideText() const { return m_hideText; }
    void setHideText(bool hide) { m_hideText = hide; }

    bool operator==(const HBarCodeInfo &other) const
    {
        return m_symbol == other.m_symbol && m_hideText == other.m_hideText;
    }
    bool operator!=(const HBarCodeInfo &other) const { return !(*this == other); }

    // Hide-text flag (one byte), then the symbol (signed 32-bit).
    friend QDataStream &operator<<(QDataStream &out, const HBarCodeInfo &info);
    friend QDataStream &operator>>(QDataStream &in, HBarCodeInfo &info);

private:
    int m_symbol;
    bool m_hideText;
};

class HBarCodeLibrary
{
public:
    // Cells store the index in a 16-bit property: indices 0..65535.
    static constexpr int MaxEntries = 65536;

    explicit HBarCodeLibrary(HSpreadsheet *spreadsheet);
    virtual ~HBarCodeLibrary();

    int count() const;
    // The entry, or null for an index outside the pool.
    HBarCodeInfo *at(int index) const;

    // Appends a copy without looking for an equal entry; the new index, or -1
    // when the pool is full.
    int append(const HBarCodeInfo &info);
    // First entry equal to `info`; when there is none, -1, or with `append`
    // the index of an appended copy (-1 when the pool is full).
    int find(const HBarCodeInfo &info, bool append);

    // Deletes every entry, entry 0 included.
    void clear();

private:
    QList<HBarCodeInfo *> *m_infos = nullptr;
    // The owning workbook; the pool itself does not read it.
    [[maybe_unused]] HSpreadsheet *m_spreadsheet = nullptr;
};
