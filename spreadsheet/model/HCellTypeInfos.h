#pragma once
// Control options of form-control cells (radio buttons, check boxes, combo
// boxes, date widgets): the items to offer and a few flags the cell record
// does not hold. HCellTypeInfo is one cell's set, a plain value;
// HCellTypeInfos is a sheet's table of them.
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <rapidjson/fwd.h>

class HCell;
class HCellData;
class HSheet;

class HCellTypeInfo
{
public:
    HCellTypeInfo() = default;

    // Option key to shown value, ordered by key.
    const QMap<QString, QString> &controlOptions() const { return m_controlOptions; }
    void setControlOptions(const QMap<QString, QString> &options) { m_controlOptions = options; }
    void setMultiSelect(bool b) { m_isMultiSelect = b; }
    bool isMultiSelect() const { return m_isMultiSelect; }
    void setShowEditBox(bool b) { m_isShowEditBox = b; }
    bool isShowEditBox() const { return m_isShowEditBox; }
    // Display format of date and date-time widget cells.
    void setDateStyle(int style) { m_dateStyle = style; }
    int dateStyle() const { return m_dateStyle; }
    void setFileSizeLimit(int limit) { m_fileSizeLimit = limit; }
    int fileSizeLimit() const { return m_fileSizeLimit; }

    bool operator==(const HCellTypeInfo &other) const;

    // Adds "Opt" {"K", "V"} (not for an empty option map), "MS", "SEB",
    // "DST" and "FSL" to an object value; a value that is not an object is
    // left alone. Keys and values are joined with ","; a "," inside a value
    // is written as "@#&" (keys are not escaped, so a key holding "," comes
    // back as two keys).
    void saveToJsonStream(rapidjson::Value &value,
                          rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator) const;
    // Reads the members that are present and of the right type; others keep
    // their current values. Options are added to the map, not replacing it.
    // A key without a value gets the empty text; "@#&" in a value reads as
    // ",". Input of any shape is safe.
    void loadFromJsonStream(const rapidjson::Value &value);

private:
    QMap<QString, QString> m_controlOptions;
    bool m_isMultiSelect = false;
    bool m_isShowEditBox = false;
    int m_dateStyle = 0;
    int m_fileSizeLimit = 0;
};

// One sheet's control options, keyed by the address of the cell's record, so
// the options follow the record when rows or columns move it. A cell without
// a record has no options. The sheet must tell the table when it deletes a
// record (removeCellTypeInfo / clear): a later record at the same address is
// a different cell.
class HCellTypeInfos
{
public:
    // The sheet is not owned.
    explicit HCellTypeInfos(HSheet *sheet);

    // Stores a copy for the cell's record, replacing an earlier set; nothing
    // when the cell has no record.
    void setCellTypeInfo(const HCell &cell, const HCellTypeInfo &info);
    // The cell's options, or the defaults when it has none.
    HCellTypeInfo search(const HCell &cell) const;
    // Forgets the options of the record now at the cell.
    void removeCellTypeInfo(const HCell &cell);
    // Forgets the options of a record that is about to be deleted (or has
    // been: only its address is used).
    void removeCellTypeInfo(const HCellData *record);
    // Forgets every entry, for when all records of the sheet are deleted.
    void clear();

private:
    quint64 keyOf(const HCell &cell) const;

    QMap<quint64, HCellTypeInfo> m_cellTypeInfos;
    HSheet *m_sheet = nullptr;
};
