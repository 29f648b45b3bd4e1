#include "spreadsheet/model/HCellTypeInfos.h"

#include <QByteArray>
#include <QStringList>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HSheet.h"

namespace {

namespace TypeKey {
constexpr char Options[] = "Opt";
constexpr char Keys[] = "K";
constexpr char Values[] = "V";
constexpr char MultiSelect[] = "MS";
constexpr char ShowEditBox[] = "SEB";
constexpr char DateStyle[] = "DST";
constexpr char FileSizeLimit[] = "FSL";
} // namespace TypeKey

// Values are joined with ","; a comma inside a value travels as this text.
const QString s_commaEscape = QStringLiteral("@#&");
const QChar s_separator = QLatin1Char(',');

} // namespace

// ---- HCellTypeInfo ----

bool HCellTypeInfo::operator==(const HCellTypeInfo &other) const
{
    return m_controlOptions == other.m_controlOptions && m_isMultiSelect == other.m_isMultiSelect
        && m_isShowEditBox == other.m_isShowEditBox && m_dateStyle == other.m_dateStyle
        && m_fileSizeLimit == other.m_fileSizeLimit;
}

void HCellTypeInfo::saveToJsonStream(
    rapidjson::Value &value,
    rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator) const
{
    if (!value.IsObject())
        return;

    // No options, no "Opt": its two empty texts would read back as the
    // option "" -> "", which is how that one option itself is written.
    if (!m_controlOptions.isEmpty()) {
        QStringList values;
        values.reserve(m_controlOptions.size());
        for (QString v : m_controlOptions) {
            replaceSpeicalStr(v, QString(s_separator), s_commaEscape);
            values.append(v);
        }
        rapidjson::Value options(rapidjson::kObjectType);
        HJson::addString(options, TypeKey::Keys,
                         getStringFromStringList(m_controlOptions.keys(), s_separator),
                         allocator);
        HJson::addString(options, TypeKey::Values, getStringFromStringList(values, s_separator),
                         allocator);
        value.AddMember(rapidjson::StringRef(TypeKey::Options), options, allocator);
    }
    value.AddMember(rapidjson::StringRef(TypeKey::MultiSelect), m_isMultiSelect, allocator);
    value.AddMember(rapidjson::StringRef(TypeKey::ShowEditBox), m_isShowEditBox, allocator);
    value.AddMember(rapidjson::StringRef(TypeKey::DateStyle), m_dateStyle, allocator);
    value.AddMember(rapidjson::StringRef(TypeKey::FileSizeLimit), m_fileSizeLimit, allocator);
}

void HCellTypeInfo::loadFromJsonStream(const rapidjson::Value &value)
{
    QString keysText;
    QString valuesText;
    if (const rapidjson::Value *options = HJson::member(value, TypeKey::Options);
        options && HJson::readString(*options, TypeKey::Keys, &keysText)
        && HJson::readString(*options, TypeKey::Values, &valuesText)) {
        // An empty text splits into one empty item, so two empty texts read
        // back as the single option "" -> "", which documents written by
        // other versions rely on. An empty map is written without "Opt".
        const QStringList keys = getStringListFromString(keysText, s_separator);
        const QStringList values = getStringListFromString(valuesText, s_separator);
        // The split drops an empty last value, so a key may outnumber the
        // values; it gets the empty text it was written with.
        for (int i = 0; i < keys.size(); ++i) {
            QString option = i < values.size() ? values.at(i) : QString();
            replaceSpeicalStr(option, s_commaEscape, QString(s_separator));
            m_controlOptions.insert(keys.at(i), option);
        }
    }
    bool flag = false;
    if (HJson::readBool(value, TypeKey::MultiSelect, &flag))
        setMultiSelect(flag);
    if (HJson::readBool(value, TypeKey::ShowEditBox, &flag))
        setShowEditBox(flag);
    int number = 0;
    if (HJson::readInt(value, TypeKey::DateStyle, &number))
        setDateStyle(number);
    if (HJson::readInt(value, TypeKey::FileSizeLimit, &number))
        setFileSizeLimit(number);
}

// ---- HCellTypeInfos ----

HCellTypeInfos::HCellTypeInfos(HSheet *sheet)
    : m_sheet(sheet)
{
}

quint64 HCellTypeInfos::keyOf(const HCell &cell) const
{
    return m_sheet ? quint64(quintptr(m_sheet->getCellDataPConst(cell.x(), cell.y()))) : 0;
}

void HCellTypeInfos::setCellTypeInfo(const HCell &cell, const HCellTypeInfo &info)
{
    // Key 0 would be shared by every cell without a record.
    const quint64 key = keyOf(cell);
    if (key != 0)
        m_cellTypeInfos.insert(key, info);
}

HCellTypeInfo HCellTypeInfos::search(const HCell &cell) const
{
    const quint64 key = keyOf(cell);
    return key != 0 ? m_cellTypeInfos.value(key) : HCellTypeInfo();
}

void HCellTypeInfos::removeCellTypeInfo(const HCell &cell)
{
    m_cellTypeInfos.remove(keyOf(cell));
}

void HCellTypeInfos::removeCellTypeInfo(const HCellData *record)
{
    m_cellTypeInfos.remove(quint64(quintptr(record)));
}

void HCellTypeInfos::clear()
{
    m_cellTypeInfos.clear();
}
