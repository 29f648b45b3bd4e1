#pragma once
// The record behind every non-empty cell. It holds no texts, fonts, pens or
// pictures itself, only indices into the pools of the workbook it belongs to
// (entry 0 of each pool is the default), plus type, alignment, colours, flags
// and four strings. A record belongs to one workbook for its whole life.
//
// The custom-data pointer is the host's (the report library's binding record):
// copies get a clone made by the workbook's cloneCustomData, and an assignment
// that replaces it hands the replaced one to destroyCustomData.
//
// A plain record: the sheet's cell operations read and write the members
// directly, the accessors below serve everybody else. Sheets hold millions of
// records, so the layout is packed to 56 bytes, one 64-byte pool slot (flags
// are one bit, 16-bit fields stay 16 bits), and what few cells set lives
// apart: the four strings, the custom data, the typography (letter and line
// spacing, paragraph spaces, move alignment) and the background picture with
// its placement sit in one extension allocated on first use and reached only
// through the accessors. A record without one reads the defaults. A record
// with one keeps its workbook pointer there, so one word serves for both.
#include <QColor>
#include <QDataStream>
#include <QDebug>
#include <QString>
#include <QVariant>

#include <cstddef>

#include "spreadsheet/model/HStyle.h"

class HFont;
class HPen;
class HSpreadsheet;

class HCellData
{
    struct Rare;

public:
    explicit HCellData(HSpreadsheet *spreadsheet);
    HCellData(const HCellData &other);
    HCellData &operator=(const HCellData &other);
    // Not virtual: nothing derives from the record, and a table pointer would
    // cost every cell of a sheet eight bytes.
    ~HCellData();

    // Records live in a pool of their own (HObjectPool): a sheet makes one
    // per non-empty cell, and a generated report makes them by the hundred
    // thousand in one go.
    static void *operator new(std::size_t size);
    static void operator delete(void *p, std::size_t size) noexcept;
    // Construction in place (containers) stays as it is.
    static void *operator new(std::size_t, void *where) noexcept { return where; }
    static void operator delete(void *, void *) noexcept {}

    // Every member but the workbook and the four strings back to its default.
    void init();

    HSpreadsheet *spreadsheet() const
    {
        const Rare *r = rarePart();
        return r ? r->spreadsheet : reinterpret_cast<HSpreadsheet *>(m_link);
    }

    void setTextIndex(int index) { m_textIndex = index; }
    int getTextIndex() const { return m_textIndex; }
    void setDataType(QVariant::Type type) { m_dataType = type; }
    QVariant::Type getDataType() const { return m_dataType; }
    void setAlignFlags(QFlags<HStyle::HAlignFlag> flags) { m_alignFlags = flags; }
    QFlags<HStyle::HAlignFlag> alignFlags() const { return m_alignFlags; }
    void setIsCellGroup(bool b) { m_isCellGroup = b; }
    bool getIsCellGroup() const { return m_isCellGroup; }
    void setFontColor(unsigned int argb) { m_fontColor = argb; }
    unsigned int getFontColor() const { return m_fontColor; }
    void setLetterSpacing(int spacing);
    int letterSpacing() const { return rarePart() ? rarePart()->letterSpacing : 0; }
    void setLineSpacing(int spacing);
    int lineSpacing() const { return rarePart() ? rarePart()->lineSpacing : 0; }
    void setParagraphSpaceCount(unsigned char n);
    unsigned char paragraphSpaceCount() const
    {
        return rarePart() ? rarePart()->paragraphSpaceCount : 0;
    }

    // Margins packed as left (bits 24-31), top, right, bottom (bits 0-7).
    void setCellMargin(unsigned int margin) { m_cellMargin = margin; }
    unsigned int cellMargin() const { return m_cellMargin; }
    void setLeftCellMargin(unsigned char m) { setMarginByte(24, m); }
    void setTopCellMargin(unsigned char m) { setMarginByte(16, m); }
    void setRightCellMargin(unsigned char m) { setMarginByte(8, m); }
    void setBottomCellMargin(unsigned char m) { setMarginByte(0, m); }
    unsigned char leftCellMargin() const { return (m_cellMargin >> 24) & 0xFF; }
    unsigned char topCellMargin() const { return (m_cellMargin >> 16) & 0xFF; }
    unsigned char rightCellMargin() const { return (m_cellMargin >> 8) & 0xFF; }
    unsigned char bottomCellMargin() const { return m_cellMargin & 0xFF; }

    void setHidedData(bool b) { m_isHidedData = b; }
    bool isHidedData() const { return m_isHidedData; }
    void setForceAllowedEdit(bool b) { m_isForceAllowedEdit = b; }
    bool isForceAllowedEdit() const { return m_isForceAllowedEdit; }
    void setShowZero(bool b) { m_isShowZero = b; }
    bool isShowZero() const { return m_isShowZero; }
    void setNullConvertStr(const QString &s) { setRareText(&Rare::nullConvertStr, s); }
    const QString &nullConvertStr() const { return rareText(&Rare::nullConvertStr); }
    void setAdaptTextHeight(bool b) { m_isAdaptTextHeight = b; }
    bool isAdaptTextHeight() const { return m_isAdaptTextHeight; }
    void setAdaptTextWidth(bool b) { m_isAdaptTextWidth = b; }
    bool isAdaptTextWidth() const { return m_isAdaptTextWidth; }
    void setExtendH(bool b) { m_isExtendH = b; }
    bool isExtendH() const { return m_isExtendH; }
    void setExtendV(bool b) { m_isExtendV = b; }
    bool isExtendV() const { return m_isExtendV; }
    void setHyperlink(const QString &s) { setRareText(&Rare::hyperlink, s); }
    const QString &hyperlink() const { return rareText(&Rare::hyperlink); }
    void setShowEveryPage(bool b) { m_isShowEveryPage = b; }
    bool isShowEveryPage() const { return m_isShowEveryPage; }
    void setMemo(const QString &s) { setRareText(&Rare::memo, s); }
    const QString &memo() const { return rareText(&Rare::memo); }
    // The comment is stored as a JSON object text whose member "t" is the text.
    void setComment(const QString &s) { setRareText(&Rare::comment, s); }
    const QString &comment() const { return rareText(&Rare::comment); }
    // Member "t" of the comment object; empty for anything that is not one.
    QString commentText() const;
    void setAdaptImageSize(bool b) { m_isAdaptImageSize = b; }
    bool isAdaptImageSize() const { return m_isAdaptImageSize; }
    void setRawImageScale(bool b) { m_isRawImageScale = b; }
    bool isRawImageScale() const { return m_isRawImageScale; }
    void setMoveAlign(HStyle::HAlignFlag align);
    HStyle::HAlignFlag moveAlign() const
    {
        return rarePart() ? rarePart()->moveAlign : HStyle::AlignFlagDefault;
    }
    void setCustomCellData(void *p);
    void *customCellData() const { return rarePart() ? rarePart()->customCellData : nullptr; }

    // Pen setters intern the pen in the workbook's pen pool and store its
    // index for the side. They return the index, or -1 when the pool is full,
    // in which case the side keeps its pen.
    int setLeftPen(HStyle::HPenStyle style, double width, const QColor &colour);
    int setTopPen(HStyle::HPenStyle style, double width, const QColor &colour);
    int setRightPen(HStyle::HPenStyle style, double width, const QColor &colour);
    int setBottomPen(HStyle::HPenStyle style, double width, const QColor &colour);
    // Change one property of a side's current pen.
    int setLeftPen(HStyle::HPenStyle style);
    int setLeftPen(double width);
    int setLeftPen(const QColor &colour);
    int setTopPen(HStyle::HPenStyle style);
    int setTopPen(double width);
    int setTopPen(const QColor &colour);
    int setRightPen(HStyle::HPenStyle style);
    int setRightPen(double width);
    int setRightPen(const QColor &colour);
    int setBottomPen(HStyle::HPenStyle style);
    int setBottomPen(double width);
    int setBottomPen(const QColor &colour);
    HPen *getLeftPen() const;
    HPen *getTopPen() const;
    HPen *getRightPen() const;
    HPen *getBottomPen() const;
    // All four sides use the same pen.
    bool isLineFrame() const;

    // Interns the encoded picture; empty bytes or a full pool leave the cell
    // without a new picture (the index stays valid).
    void setBkPic(const QByteArray &bytes);
    void removeBkPic() { setBkPicIndex(0); }
    // The picture pool index; 0 is no picture.
    quint16 bkPicIndex() const { return rarePart() ? rarePart()->bkPic : 0; }
    void setBkPicIndex(quint16 index);
    // Placement of the background picture, Qt::AlignmentFlag values: left,
    // right or horizontal centre, and top, bottom or vertical centre. Any
    // 16-bit value is kept as it is, as the stream form carries it.
    int imageAlignX() const { return rarePart() ? rarePart()->imageAlignX : int(Qt::AlignLeft); }
    void setImageAlignX(int flag);
    int imageAlignY() const { return rarePart() ? rarePart()->imageAlignY : int(Qt::AlignTop); }
    void setImageAlignY(int flag);
    // Saves the picture to a file whose suffix picks the format; nothing
    // happens without a picture.
    void saveAsBkPic(const QString &path) const;

    void setFont(const HFont &font);
    HFont *getFont() const;

private:
    // The workbook (bit 0 clear) or the extension holding it (bit 0 set);
    // both are at least 8-aligned, so bit 0 is free. First, so the members
    // below pack.
    quintptr m_link = 0;

public:
    // ---- Members, read and written directly by the sheet ----
    // Ordered for packing: 32-bit fields, 16-bit fields, then the bit-fields
    // (which take plain assignment and reads like the types they stand for;
    // 16 bits hold every value the stream form carries).
    qint32 m_textIndex = 0;
    QVariant::Type m_dataType = QVariant::String;
    quint32 m_bkColor = 0xFFFFFFFF;
    QFlags<HStyle::HAlignFlag> m_alignFlags;
    quint32 m_fontColor = 0xFF000000;
    quint32 m_cellMargin = 0x02000200;
    quint16 m_leftPenIndex = 0;
    quint16 m_topPenIndex = 0;
    quint16 m_rightPenIndex = 0;
    quint16 m_bottomPenIndex = 0;
    quint16 m_font = 0;
    // Meaning depends on the cell type: display format, or the bar-code pool
    // index of a bar-code cell. Reset when the type changes.
    quint16 m_property = 0;
    HStyle::HCellType m_cellType : 17;
    bool m_isCellGroup : 1;
    bool m_isHidedData : 1;
    bool m_isForceAllowedEdit : 1;
    bool m_isExpression : 1;
    bool m_isShowZero : 1;
    bool m_isAdaptTextHeight : 1;
    bool m_isAdaptTextWidth : 1;
    bool m_isExtendH : 1;
    bool m_isExtendV : 1;
    bool m_isAdaptImageSize : 1;
    bool m_isRawImageScale : 1;
    bool m_isShowEveryPage : 1;
    // A report's text cell holding the shown text of a figure (a currency,
    // a percentage, a date): drawn on one line or as "###", like a number.
    // Set by the report writer only; never stored.
    bool m_isFigureText : 1;

private:
    // What few records set. Allocated by the first setter given a value other
    // than the default, deep-copied with the record (custom data excepted,
    // see above) and freed with it.
    struct Rare final
    {
        HSpreadsheet *spreadsheet = nullptr; // the record's; never copied between records
        QString memo;
        QString comment;
        QString nullConvertStr;
        QString hyperlink;
        void *customCellData = nullptr;
        HStyle::HAlignFlag moveAlign = HStyle::AlignFlagDefault;
        quint16 letterSpacing = 0;
        quint16 lineSpacing = 0;
        quint8 paragraphSpaceCount = 0;
        quint16 bkPic = 0;
        quint16 imageAlignX = Qt::AlignLeft;
        quint16 imageAlignY = Qt::AlignTop;

        // Back to the defaults but the strings and the workbook (init()).
        void resetValues();
    };

    Rare *rarePart() const
    {
        return (m_link & 1) ? reinterpret_cast<Rare *>(m_link & ~quintptr(1)) : nullptr;
    }
    // Frees the extension, the workbook pointer going back into the record.
    void dropRare();

    const QString &rareText(QString Rare::*member) const;
    void setRareText(QString Rare::*member, const QString &text);
    Rare &rare();
    // Copies everything of the extension but the custom data and the workbook.
    void copyRare(const HCellData &other);

    void setMarginByte(int shift, unsigned char value)
    {
        m_cellMargin = (m_cellMargin & ~(0xFFu << shift)) | (quint32(value) << shift);
    }
    void copyValues(const HCellData &other);
    int internPen(quint16 &side, HStyle::HPenStyle style, double width, const QColor &colour);
    HPen *penAt(quint16 index) const;
};

// The record's 36-field stream form; pool indices as they are, workbook and
// custom data excluded.
QDataStream &operator<<(QDataStream &out, const HCellData &cell);
QDataStream &operator>>(QDataStream &in, HCellData &cell);
QDebug operator<<(QDebug debug, const HCellData &cell);
