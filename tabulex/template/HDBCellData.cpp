/*
 * Stores the data-binding settings of a cell, such as its field, parents, paging, sub-report,
 * image and plug-in, and carries them to and from a JSON object and a binary stream. Copying and
 * comparing both run through the one member list in fields(). Both readers store through the
 * setters, and two of those, for the sheet list and the plug-in text, also change the cell type,
 * so the order of calls matters. Neither reader resets the object first. The JSON writer leaves
 * out a number of default values, so a faithful load starts from a freshly constructed object
 * whose initialize() values fill the gaps.
 */
#include "tabulex/template/HDBCellData.h"

#include <QByteArray>
#include <QIODevice>

#include <tuple>

#include "spreadsheet/model/HJson_p.h"

namespace {

// Members of the "CD" object, in the order the writer emits them.
namespace DBCellDataKey {
// These strings are the file format itself. Changing one makes the loader miss that member in
// templates already saved, and the field then silently keeps its earlier value. Being static
// arrays, they can be handed to rapidjson::StringRef, which stores the pointer and does not copy
// the text.
constexpr char DBCellType[] = "DBCellType";
constexpr char DSName[] = "DSName";
constexpr char FieldName[] = "FieldName";
constexpr char DataAttribution[] = "DataAttribution";
constexpr char ExpandOri[] = "ExpandOri";
constexpr char StatisticsType[] = "StatisticsType";
constexpr char MinRecordCount[] = "MinRecordCount";
constexpr char DataListToGroup[] = "DataListToGroup";
constexpr char LeftParentType[] = "LeftParentType";
constexpr char LeftParentCellX[] = "LeftParentCellX";
constexpr char LeftParentCellY[] = "LeftParentCellY";
constexpr char TopParentType[] = "TopParentType";
constexpr char TopParentCellX[] = "TopParentCellX";
constexpr char TopParentCellY[] = "TopParentCellY";
constexpr char OrderType[] = "OrderType";
constexpr char FilterExpr[] = "FilterExpr";
constexpr char FilterDependParent[] = "FilterDependParent";
constexpr char DataDictDsName[] = "DataDictDsName";
constexpr char ActualFieldName[] = "ActualFieldName";
constexpr char ShowFieldName[] = "ShowFieldName";
constexpr char FieldPaging[] = "FieldPaging";
// The stored key is much shorter than the constant's name, so search templates for the string and
// not for the identifier. The same holds for PFRC, DMCC and MECS below.
constexpr char PagingAfterRow[] = "AR";
constexpr char PagingFieldRowCount[] = "PFRC";
// The spelling is part of the stored format and has to stay as it is here and in MutliColNum.
constexpr char MutliColumn[] = "MutliColumn";
constexpr char MutliColNum[] = "MutliColNum";
constexpr char ColumnFirst[] = "ColumnFirst";
constexpr char SubReportSheetName[] = "SubReportSheetName"; // older files; read only
constexpr char SubReportSheetNames[] = "SubReportSheetNames";
constexpr char ShowSubReportScrollBar[] = "IsShowSubReportScrollBar";
constexpr char ShowCenterSubReport[] = "IsShowCenterSubReport";
constexpr char SubReportCellPercent[] = "IsSubReportCellPercent";
constexpr char SubReportKeepHVRatio[] = "IsSubReportKeepHVRatio";
constexpr char ImageField[] = "ImageField";
constexpr char ImageSource[] = "ImageSource";
constexpr char ImagePathStr[] = "ImagePathStr";
constexpr char RetractSubCell[] = "RetractSubCell";
constexpr char ShowLastSubCell[] = "ShowLastSubCell";
constexpr char RetractAtInit[] = "RetractAtInit";
constexpr char RepaintRegions[] = "RepaintRegions";
constexpr char CompleteRowForLastPage[] = "CompleteRowForLastPage";
constexpr char CompleteRowForEveryPage[] = "CompleteRowForEveryPage";
constexpr char IntervalScrollH[] = "IntervalScrollH";
constexpr char IntervalScrollV[] = "IntervalScrollV";
constexpr char StepScrollV[] = "StepScrollV";
constexpr char ControlInfo[] = "ControlInfo";
constexpr char PluginInfo[] = "PluginInfo";
constexpr char PluginType[] = "PluginType";
constexpr char DemergeAndCopyCell[] = "DMCC";
constexpr char MergeExpandCellStr[] = "MECS";
// Inside "RepaintRegions".
constexpr char Shapes[] = "Shapes";
constexpr char Name[] = "Name";
} // namespace Key

// Stores a value only when it differs from the current one. The test is written with == alone, so
// a field type needs no operator!= to be used here.
template<typename T>
void assign(T &field, const T &value)
{
    if (!(field == value))
        field = value;
}

// A type of 1 is an old kind that copies and the JSON reader do not keep.
HDBStyle::HDBCellType keptType(HDBStyle::HDBCellType type)
{
    // Applied by the assignment operator and the JSON loader. setDBCellType() and the binary
    // reader store the type unchanged, so an object holding the retired kind compares unequal to
    // its own copy, which holds DBCellType_Data.
    return type == HDBStyle::DBCellType_Retired ? HDBStyle::DBCellType_Data : type;
}

// Parses a JSON text held in a field. The texts come from templates, so the
// parser is the iterative one and the depth is bounded: the recursive writer
// must be able to serialise whatever is accepted here.
bool parseObjectText(const QString &text, rapidjson::Document &doc)
{
    // Valid JSON that is not an object is refused as well: a text of [1,2] parses but gives false.
    // Callers may look up members in doc only after a true result, because FindMember requires an
    // object.
    const QByteArray utf8 = text.toUtf8();
    return HJson::parse(doc, utf8) && doc.IsObject();
}

// The name to store for a field name read from a template: its replacement
// when the mapping text is an object with a string member of that name.
QString mappedFieldName(const QString &name, const QString &fieldReference)
{
    // Without a mapping text the name stands, and no parse is spent on it.
    if (fieldReference.isEmpty())
        return name;
    // The lookup is a single step. With the mapping {"a":"b","b":"c"} the name a becomes b, not c.
    // With {"a":5} the member is not a string, so a stays a.
    rapidjson::Document doc;
    if (!parseObjectText(fieldReference, doc))
        return name;
    const QByteArray key = name.toUtf8();
    // The key value only points at the bytes of the local array, so key has to live until the
    // lookup is done. The explicit size makes the comparison go by length and not by a terminating
    // zero.
    const auto it = doc.FindMember(rapidjson::Value(rapidjson::StringRef(key.constData(),
                                                                        size_t(key.size()))));
    if (it == doc.MemberEnd() || !it->value.IsString())
        return name;
    return HJson::toQString(it->value);
}

// Repaint regions as stored: an object text re-serialised compactly, with an
// older "Shapes" list of plain names turned into {"Name": ...} objects. Other
// elements of such a list stay as they are. Any other text is kept as read.
QString normalisedRepaintRegions(const QString &text)
{
    // Example: {"Shapes": ["a", 3]} comes back as {"Shapes":[{"Name":"a"},3]}. The first element
    // is a string, so the list is converted; a is wrapped and 3 is passed over.
    rapidjson::Document doc;
    if (!parseObjectText(text, doc))
        return text;
    rapidjson::Value *shapes = HJson::member(doc, DBCellDataKey::Shapes);
    // The first element decides for the whole list. If it is not a string, the list is taken to be
    // in the object form already and is left alone.
    if (shapes && shapes->IsArray() && !shapes->Empty() && (*shapes)[0].IsString()) {
        for (rapidjson::Value &element : shapes->GetArray()) {
            if (!element.IsString())
                continue;
            rapidjson::Value entry(rapidjson::kObjectType);
            // AddMember moves the element into the entry and leaves a null behind. The assignment
            // that follows moves the finished entry back into the same slot, so no text is copied
            // and the array keeps its length and order.
            entry.AddMember(rapidjson::StringRef(DBCellDataKey::Name), element, doc.GetAllocator());
            element = entry;
        }
    }
    // Reached for any object text, with or without shapes, so spacing in the stored text is
    // normalised even when nothing was converted.
    return QString::fromUtf8(HJson::toCompactJson(doc));
}

// The strings of an array made only of strings; false for anything else.
bool readStringArray(const rapidjson::Value &object, const char *key, QStringList *out)
{
    // An empty array counts as a string array and gives true with an empty list. The loader
    // depends on that difference: an absent member leaves the sheet list alone, while an empty one
    // clears it.
    const rapidjson::Value *v = HJson::member(object, key);
    if (!v || !v->IsArray())
        return false;
    // Collected in a local list and handed over at the end, so a wrong element halfway through
    // leaves the caller's list as it was.
    QStringList list;
    list.reserve(int(v->Size()));
    for (const rapidjson::Value &element : v->GetArray()) {
        if (!element.IsString())
            return false;
        list.append(HJson::toQString(element));
    }
    *out = list;
    return true;
}

using HJson::addBool;
using HJson::addInt;

// Leaving the member out means that the loader does not touch the field. An empty text therefore
// comes back as empty only when the target object held none before.
void addStringIfAny(rapidjson::Value &object, const char *key, const QString &text,
                    HJson::Allocator &allocator)
{
    if (!text.isEmpty())
        HJson::addString(object, key, text, allocator);
}

} // namespace

// The single list of members that copying and comparing go through. Self is the const or the
// non-const class, so the same list yields a tuple of readable or of assignable references. The
// tuple refers into the object and must not outlive it. A new member has to be added here, or
// copies will lose it and == will ignore it; it also needs a start value and a place in both
// stored forms. The deduced return type requires this definition to stand before its first use.
template<typename Self>
auto HDBCellData::fields(Self &self)
{
    return std::tie(self.m_dbCellType, self.m_dataSourceName, self.m_fieldName,
                    self.m_dataAttribution, self.m_expandOri, self.m_statisticType,
                    self.m_minRecordCount, self.m_isDataListToGroup, self.m_leftParentType,
                    self.m_leftParentCell, self.m_topParentType, self.m_topParentCell,
                    self.m_orderType, self.m_filterExpr, self.m_isDependentParent,
                    self.m_dataDictDsName, self.m_actualFieldName, self.m_showFieldName,
                    self.m_isFieldPaging, self.m_isPagingAfterRow, self.m_pagingFieldRowCount,
                    self.m_isMutliColumn, self.m_mutliColCount, self.m_isColumnFirst,
                    self.m_subReportSheetName, self.m_subReportBeginCell,
                    self.m_subReportEndCell, self.m_subReportSheetNameList,
                    self.m_isShowSubReportScrollBar, self.m_isShowCenterSubReport,
                    self.m_isSubReportCellPercent, self.m_isSubReportKeepHVRatio,
                    self.m_isImageField, self.m_dbImageSource, self.m_imagePathStr,
                    self.m_isRetractSubCell, self.m_isShowLastSubCell, self.m_isRetractAtInit,
                    self.m_repaintRegions, self.m_isCompleteRowForLastPage,
                    self.m_isCompleteRowForEveryPage, self.m_intervalScrollH,
                    self.m_intervalScrollV, self.m_stepScrollV, self.m_controlInfo,
                    self.m_pluginInfo, self.m_pluginType, self.m_isDemergeAndCopyCell,
                    self.m_isMergeExpandCellStr);
}

HDBCellData::HDBCellData()
{
    initialize();
}

// Skips initialize(), because the assignment fills the members listed in fields(). A plain member
// missing from that list would be left without a value in the copy.
HDBCellData::HDBCellData(const HDBCellData &other)
{
    *this = other;
}

HDBCellData &HDBCellData::operator=(const HDBCellData &other)
{
    // The left tuple is a temporary, but it holds references, so the assignment writes into this
    // object's members. Assigning an object to itself changes nothing except a retired type.
    fields(*this) = fields(other);
    // Has to follow the tuple assignment, which brings in the source's type unfiltered.
    m_dbCellType = keptType(m_dbCellType);
    return *this;
}

HDBCellData::~HDBCellData() = default;

// Gives the numbers, flags, enumerations and cells their start values. The texts and the
// sheet-name list are not touched: they are empty in a new object because they construct that way,
// so calling this on a used object would not clear them.
void HDBCellData::initialize()
{
    m_dbCellType = HDBStyle::DBCellType_Data;
    // This value and the others that the JSON writer skips (vertical expansion, sum, zero records,
    // no grouping of lists, no order, dependent on the parent) also define what an absent member
    // means. Changing one here changes how existing templates load, and the matching test in
    // saveToJsonStream() has to change with it.
    m_dataAttribution = HDBStyle::DataAttribution_Group;
    m_expandOri = HDBStyle::ExpandOri_Vertical;
    m_statisticType = HDBStyle::StatisticsType_Sum;
    m_minRecordCount = 0;
    m_isDataListToGroup = false;
    m_leftParentType = HDBStyle::DataParentType_Default;
    m_leftParentCell = HCell(0, 0);
    m_topParentType = HDBStyle::DataParentType_Default;
    m_topParentCell = HCell(0, 0);
    m_orderType = HDBStyle::OrderType_None;
    // A flag that starts as true, so the JSON writer records it in the opposite case, when it is
    // false.
    m_isDependentParent = true;
    m_isFieldPaging = false;
    m_isPagingAfterRow = true;
    m_pagingFieldRowCount = 0;
    m_isMutliColumn = false;
    m_mutliColCount = 0;
    m_isColumnFirst = false;
    // The two range cells have no JSON member. They travel in the sub-report block of the binary
    // form.
    m_subReportBeginCell = HCell(1, 1);
    m_subReportEndCell = HCell(0, 0);
    // This flag and the next one start as true and reach the JSON form only together with a sheet
    // list. Without a list, a changed value is not saved there.
    m_isShowSubReportScrollBar = true;
    m_isShowCenterSubReport = true;
    m_isSubReportCellPercent = false;
    m_isSubReportKeepHVRatio = false;
    m_isImageField = false;
    m_dbImageSource = HDBStyle::DBImageSource_Default;
    m_isRetractSubCell = false;
    m_isShowLastSubCell = false;
    m_isRetractAtInit = true;
    m_isCompleteRowForLastPage = false;
    m_isCompleteRowForEveryPage = false;
    m_intervalScrollH = 0;
    m_intervalScrollV = 0;
    m_stepScrollV = 0;
    m_isDemergeAndCopyCell = false;
    m_isMergeExpandCellStr = false;
}

// Compares stored values even where a switch makes them irrelevant. With multi-column off and a
// column count of 3, the JSON form omits the count, a fresh object loads 0, and the two objects
// are unequal.
bool HDBCellData::operator==(const HDBCellData &other) const
{
    return fields(*this) == fields(other);
}

// ---- Setters ----

void HDBCellData::setDBCellType(HDBStyle::HDBCellType type) { assign(m_dbCellType, type); }
void HDBCellData::setDataSourceName(const QString &name) { assign(m_dataSourceName, name); }
void HDBCellData::setFieldName(const QString &name) { assign(m_fieldName, name); }
void HDBCellData::setDataAttribution(HDBStyle::HDataAttribution attribution)
{
    assign(m_dataAttribution, attribution);
}
void HDBCellData::setExpandOri(HDBStyle::HExpandOri ori) { assign(m_expandOri, ori); }
void HDBCellData::setStatisticType(HDBStyle::HStatisticsType type)
{
    assign(m_statisticType, type);
}
void HDBCellData::setMinRecordCount(int count) { assign(m_minRecordCount, count); }
void HDBCellData::setDataListToGroup(bool b) { assign(m_isDataListToGroup, b); }
void HDBCellData::setLeftParentType(HDBStyle::HDataParentType type)
{
    assign(m_leftParentType, type);
}
void HDBCellData::setLeftParentCell(const HCell &cell) { assign(m_leftParentCell, cell); }
void HDBCellData::setTopParentType(HDBStyle::HDataParentType type)
{
    assign(m_topParentType, type);
}
void HDBCellData::setTopParentCell(const HCell &cell) { assign(m_topParentCell, cell); }
void HDBCellData::setOrderType(HDBStyle::HOrderType type) { assign(m_orderType, type); }
void HDBCellData::setFilterExpr(QString expr) { assign(m_filterExpr, expr); }
void HDBCellData::setDependentParent(bool b) { assign(m_isDependentParent, b); }
void HDBCellData::setDataDictDsName(const QString &name) { assign(m_dataDictDsName, name); }
void HDBCellData::setActualFieldName(const QString &name) { assign(m_actualFieldName, name); }
void HDBCellData::setShowFieldName(const QString &name) { assign(m_showFieldName, name); }
void HDBCellData::setFieldPaging(bool b) { assign(m_isFieldPaging, b); }
void HDBCellData::setPagingAfterRow(bool b) { assign(m_isPagingAfterRow, b); }
// The parameter is one unsigned byte, so the range 0 to 255 has to be checked before the call, as
// the JSON loader does; a larger int would wrap on conversion.
void HDBCellData::setPagingFieldRowCount(quint8 count) { assign(m_pagingFieldRowCount, count); }
void HDBCellData::setMutliColumn(bool b) { assign(m_isMutliColumn, b); }
void HDBCellData::setMutliColCount(int count) { assign(m_mutliColCount, count); }
void HDBCellData::setColumnFirst(bool b) { assign(m_isColumnFirst, b); }
void HDBCellData::setSubReportSheetName(const QString &name)
{
    assign(m_subReportSheetName, name);
}
void HDBCellData::setSubReportBeginCell(const HCell &cell) { assign(m_subReportBeginCell, cell); }
void HDBCellData::setSubReportEndCell(const HCell &cell) { assign(m_subReportEndCell, cell); }

// The cell type follows the list. Going from empty to one name makes the cell a sub-report, and
// going back to empty makes it a data cell, whatever type was set in between. A caller that wants
// another type has to set it after this call.
void HDBCellData::setSubReportSheetNameList(const QStringList &names)
{
    // An equal list changes nothing, the type included.
    if (names == m_subReportSheetNameList)
        return;
    m_subReportSheetNameList = names;
    m_dbCellType = names.isEmpty() ? HDBStyle::DBCellType_Data : HDBStyle::DBCellType_SubReport;
}

void HDBCellData::setShowSubReportScrollBar(bool b) { assign(m_isShowSubReportScrollBar, b); }
void HDBCellData::setShowCenterSubReport(bool b) { assign(m_isShowCenterSubReport, b); }
void HDBCellData::setSubReportCellPercent(bool b) { assign(m_isSubReportCellPercent, b); }
void HDBCellData::setSubReportKeepHVRatio(bool b) { assign(m_isSubReportKeepHVRatio, b); }
void HDBCellData::setImageField(bool b) { assign(m_isImageField, b); }
void HDBCellData::setDBImageSource(HDBStyle::HDBImageSource source)
{
    assign(m_dbImageSource, source);
}
void HDBCellData::setImagePathStr(const QString &path) { assign(m_imagePathStr, path); }
void HDBCellData::setRetractSubCell(bool b) { assign(m_isRetractSubCell, b); }
void HDBCellData::setShowLastSubCell(bool b) { assign(m_isShowLastSubCell, b); }
void HDBCellData::setRetractAtInit(bool b) { assign(m_isRetractAtInit, b); }
void HDBCellData::setRepaintRegions(const QString &regions) { assign(m_repaintRegions, regions); }
void HDBCellData::setCompleteRowForLastPage(bool b) { assign(m_isCompleteRowForLastPage, b); }
void HDBCellData::setCompleteRowForEveryPage(bool b) { assign(m_isCompleteRowForEveryPage, b); }
void HDBCellData::setIntervalScrollH(int interval) { assign(m_intervalScrollH, interval); }
void HDBCellData::setIntervalScrollV(int interval) { assign(m_intervalScrollV, interval); }
void HDBCellData::setStepScrollV(int step) { assign(m_stepScrollV, step); }
void HDBCellData::setControlInfo(const QString &info) { assign(m_controlInfo, info); }

// Couples the type to the plug-in text in the way setSubReportSheetNameList() couples it to the
// list. The two do not clear each other: after a list and then a text have been set, the type is
// plug-in while the list is still filled, so the later call decides the type.
void HDBCellData::setPluginInfo(const QString &info)
{
    // An equal text changes nothing, the type included.
    if (info == m_pluginInfo)
        return;
    m_pluginInfo = info;
    m_dbCellType = info.isEmpty() ? HDBStyle::DBCellType_Data : HDBStyle::DBCellType_Plugin;
}

void HDBCellData::setPluginType(const QString &type) { assign(m_pluginType, type); }
void HDBCellData::setDemergeAndCopyCell(bool b) { assign(m_isDemergeAndCopyCell, b); }
void HDBCellData::setMergeExpandCellStr(bool b) { assign(m_isMergeExpandCellStr, b); }

// ---- JSON ----

void HDBCellData::saveToJsonStream(rapidjson::Value &object, HJson::Allocator &allocator) const
{
    // AddMember requires an object, so for any other kind of value nothing is written, and the
    // caller gets no signal.
    if (!object.IsObject())
        return;
    auto &a = allocator;
    // Written unconditionally, unlike the settings below that are left out at their default. The
    // loader applies it first and may replace it when it reaches the sheet list or the plug-in
    // text.
    addInt(object, DBCellDataKey::DBCellType, m_dbCellType, a);
    addStringIfAny(object, DBCellDataKey::DSName, m_dataSourceName, a);
    addStringIfAny(object, DBCellDataKey::FieldName, m_fieldName, a);
    if (m_dataAttribution != HDBStyle::DataAttribution_Group)
        addInt(object, DBCellDataKey::DataAttribution, m_dataAttribution, a);
    if (m_expandOri != HDBStyle::ExpandOri_Vertical)
        addInt(object, DBCellDataKey::ExpandOri, m_expandOri, a);
    if (m_statisticType != HDBStyle::StatisticsType_Sum)
        addInt(object, DBCellDataKey::StatisticsType, m_statisticType, a);
    if (m_minRecordCount != 0)
        addInt(object, DBCellDataKey::MinRecordCount, m_minRecordCount, a);
    if (m_isDataListToGroup)
        addBool(object, DBCellDataKey::DataListToGroup, true, a);

    // Both parent types are written even at their default. The coordinates follow for a custom
    // parent alone: a cell of (3, 4) under a default parent is dropped, and a fresh object loads
    // (0, 0).
    addInt(object, DBCellDataKey::LeftParentType, m_leftParentType, a);
    if (m_leftParentType == HDBStyle::DataParentType_Custom) {
        addInt(object, DBCellDataKey::LeftParentCellX, m_leftParentCell.x(), a);
        addInt(object, DBCellDataKey::LeftParentCellY, m_leftParentCell.y(), a);
    }
    addInt(object, DBCellDataKey::TopParentType, m_topParentType, a);
    if (m_topParentType == HDBStyle::DataParentType_Custom) {
        addInt(object, DBCellDataKey::TopParentCellX, m_topParentCell.x(), a);
        addInt(object, DBCellDataKey::TopParentCellY, m_topParentCell.y(), a);
    }
    if (m_orderType != HDBStyle::OrderType_None)
        addInt(object, DBCellDataKey::OrderType, m_orderType, a);
    addStringIfAny(object, DBCellDataKey::FilterExpr, m_filterExpr, a);
    // Absent means true, in line with the start value in initialize().
    if (!m_isDependentParent)
        addBool(object, DBCellDataKey::FilterDependParent, false, a);

    // Written even when empty, so loading it clears a name that the target already held. The two
    // field names depend on it and are left out when it is empty.
    HJson::addString(object, DBCellDataKey::DataDictDsName, m_dataDictDsName, a);
    if (!m_dataDictDsName.isEmpty()) {
        HJson::addString(object, DBCellDataKey::ActualFieldName, m_actualFieldName, a);
        HJson::addString(object, DBCellDataKey::ShowFieldName, m_showFieldName, a);
    }
    addBool(object, DBCellDataKey::FieldPaging, m_isFieldPaging, a);
    addBool(object, DBCellDataKey::PagingAfterRow, m_isPagingAfterRow, a);
    addInt(object, DBCellDataKey::PagingFieldRowCount, m_pagingFieldRowCount, a);
    addBool(object, DBCellDataKey::MutliColumn, m_isMutliColumn, a);
    // The count and the direction belong together: the loader takes them over only when both can
    // be read, so they have to be written as a pair.
    if (m_isMutliColumn) {
        addInt(object, DBCellDataKey::MutliColNum, m_mutliColCount, a);
        addBool(object, DBCellDataKey::ColumnFirst, m_isColumnFirst, a);
    }

    // The display options depend on the list and not on the cell type. A cell typed as a
    // sub-report but without listed sheets writes none of them.
    if (!m_subReportSheetNameList.isEmpty()) {
        rapidjson::Value names(rapidjson::kArrayType);
        // Room for the known number of names is taken once, so the array does not have to grow
        // while it is filled.
        names.Reserve(rapidjson::SizeType(m_subReportSheetNameList.size()), a);
        for (const QString &name : m_subReportSheetNameList)
            names.PushBack(HJson::stringValue(name, a), a);
        // Moves the array into the object and leaves names null, so it cannot be used after this
        // line.
        object.AddMember(rapidjson::StringRef(DBCellDataKey::SubReportSheetNames), names, a);
        addBool(object, DBCellDataKey::ShowSubReportScrollBar, m_isShowSubReportScrollBar, a);
        addBool(object, DBCellDataKey::ShowCenterSubReport, m_isShowCenterSubReport, a);
        addBool(object, DBCellDataKey::SubReportCellPercent, m_isSubReportCellPercent, a);
        addBool(object, DBCellDataKey::SubReportKeepHVRatio, m_isSubReportKeepHVRatio, a);
    }

    addBool(object, DBCellDataKey::ImageField, m_isImageField, a);
    // The source and the path are dropped while the cell is not an image field; values set earlier
    // do not survive a save in that state.
    if (m_isImageField) {
        addInt(object, DBCellDataKey::ImageSource, m_dbImageSource, a);
        HJson::addString(object, DBCellDataKey::ImagePathStr, m_imagePathStr, a);
    }
    addBool(object, DBCellDataKey::RetractSubCell, m_isRetractSubCell, a);
    if (m_isRetractSubCell) {
        addBool(object, DBCellDataKey::ShowLastSubCell, m_isShowLastSubCell, a);
        addBool(object, DBCellDataKey::RetractAtInit, m_isRetractAtInit, a);
    }
    // The repaint regions, the row completion flags and the scrolling values are written without a
    // condition, so a load overwrites what the target held, empty text and zeros included.
    HJson::addString(object, DBCellDataKey::RepaintRegions, m_repaintRegions, a);
    addBool(object, DBCellDataKey::CompleteRowForLastPage, m_isCompleteRowForLastPage, a);
    addBool(object, DBCellDataKey::CompleteRowForEveryPage, m_isCompleteRowForEveryPage, a);
    addInt(object, DBCellDataKey::IntervalScrollH, m_intervalScrollH, a);
    addInt(object, DBCellDataKey::IntervalScrollV, m_intervalScrollV, a);
    addInt(object, DBCellDataKey::StepScrollV, m_stepScrollV, a);
    addStringIfAny(object, DBCellDataKey::ControlInfo, m_controlInfo, a);
    addStringIfAny(object, DBCellDataKey::PluginInfo, m_pluginInfo, a);
    addStringIfAny(object, DBCellDataKey::PluginType, m_pluginType, a);
    if (m_isDemergeAndCopyCell)
        addBool(object, DBCellDataKey::DemergeAndCopyCell, true, a);
    if (m_isMergeExpandCellStr)
        addBool(object, DBCellDataKey::MergeExpandCellStr, true, a);
}

// Takes over what can be read and leaves the rest of the object as it was, apart from the parent
// types and the order type, which fall back to their defaults. The optional mapping text renames
// the field while loading, so a later save writes the new name.
void HDBCellData::loadFromJsonStream(const rapidjson::Value &object, const QString &fieldReference)
{
    if (!object.IsObject())
        return;
    using namespace HJson;
    // Scratch values shared by the reads below. Each is used only behind a successful read,
    // because it may still hold the value of an earlier member.
    int i = 0;
    bool b = false;
    QString s;

    // Has to come before the sheet list and the plug-in text, whose setters change the type. With
    // a stored data type, a list of one sheet and a plug-in text, the type goes from data to
    // sub-report to plug-in.
    if (readInt(object, DBCellDataKey::DBCellType, &i))
        setDBCellType(keptType(HDBStyle::HDBCellType(i)));
    if (readString(object, DBCellDataKey::DSName, &s))
        setDataSourceName(s);
    if (readString(object, DBCellDataKey::FieldName, &s))
        setFieldName(mappedFieldName(s, fieldReference));
    if (readInt(object, DBCellDataKey::DataAttribution, &i))
        setDataAttribution(HDBStyle::HDataAttribution(i));
    if (readInt(object, DBCellDataKey::ExpandOri, &i))
        setExpandOri(HDBStyle::HExpandOri(i));
    if (readInt(object, DBCellDataKey::StatisticsType, &i))
        setStatisticType(HDBStyle::HStatisticsType(i));
    if (readInt(object, DBCellDataKey::MinRecordCount, &i))
        setMinRecordCount(i);
    if (readBool(object, DBCellDataKey::DataListToGroup, &b))
        setDataListToGroup(b);

    // The parent types and the order type are written only when they are not
    // the default, so an unusable member means the default, not "unchanged".
    // A parent cell needs both coordinates.
    int x = 0;
    int y = 0;
    int parentType = HDBStyle::DataParentType_Default;
    readInt(object, DBCellDataKey::LeftParentType, &parentType);
    setLeftParentType(HDBStyle::HDataParentType(parentType));
    // The stored cell is replaced after both reads succeed. With the X member alone, it keeps its
    // earlier value.
    if (parentType == HDBStyle::DataParentType_Custom && readInt(object, DBCellDataKey::LeftParentCellX, &x)
        && readInt(object, DBCellDataKey::LeftParentCellY, &y))
        setLeftParentCell(HCell(x, y));
    // Without this reset, a missing top type would inherit the left type that was just read.
    parentType = HDBStyle::DataParentType_Default;
    readInt(object, DBCellDataKey::TopParentType, &parentType);
    setTopParentType(HDBStyle::HDataParentType(parentType));
    // x and y may still hold the left parent's coordinates. Requiring both reads again keeps these
    // out of the top cell.
    if (parentType == HDBStyle::DataParentType_Custom && readInt(object, DBCellDataKey::TopParentCellX, &x)
        && readInt(object, DBCellDataKey::TopParentCellY, &y))
        setTopParentCell(HCell(x, y));
    int orderType = HDBStyle::OrderType_None;
    readInt(object, DBCellDataKey::OrderType, &orderType);
    setOrderType(HDBStyle::HOrderType(orderType));

    if (readString(object, DBCellDataKey::FilterExpr, &s))
        setFilterExpr(s);
    if (readBool(object, DBCellDataKey::FilterDependParent, &b))
        setDependentParent(b);
    if (readString(object, DBCellDataKey::DataDictDsName, &s)) {
        setDataDictDsName(s);
        QString actual;
        QString shown;
        // The two names are taken as a pair and under a non-empty dictionary name. Otherwise the
        // object's earlier names remain, even when the dictionary name itself was just cleared.
        if (!s.isEmpty() && readString(object, DBCellDataKey::ActualFieldName, &actual)
            && readString(object, DBCellDataKey::ShowFieldName, &shown)) {
            setActualFieldName(actual);
            setShowFieldName(shown);
        }
    }
    // The nested read depends on the paging member being present, not on its value: PagingAfterRow
    // is taken over with paging switched off as well.
    if (readBool(object, DBCellDataKey::FieldPaging, &b)) {
        setFieldPaging(b);
        if (readBool(object, DBCellDataKey::PagingAfterRow, &b))
            setPagingAfterRow(b);
    }
    // One byte in the binary form: a count outside it is not a count.
    if (readInt(object, DBCellDataKey::PagingFieldRowCount, &i) && i >= 0 && i <= 255)
        setPagingFieldRowCount(quint8(i));
    if (readBool(object, DBCellDataKey::MutliColumn, &b))
        setMutliColumn(b);
    // Tests the stored flag and not the value just read. When the MutliColumn member is absent,
    // the flag the object already had decides whether the pair is read.
    if (m_isMutliColumn && readInt(object, DBCellDataKey::MutliColNum, &i)
        && readBool(object, DBCellDataKey::ColumnFirst, &b)) {
        setMutliColCount(i);
        setColumnFirst(b);
    }

    // Older files name one sheet; the list, when present, wins.
    if (readString(object, DBCellDataKey::SubReportSheetName, &s) && !s.isEmpty())
        setSubReportSheetNameList(QStringList{s});
    QStringList names;
    // Runs after the single name and replaces it. With SubReportSheetName "A" and an empty
    // SubReportSheetNames, the list first becomes A with the sub-report type, then empty with the
    // data type. The display options are read inside this branch, so a template with the single
    // name alone leaves them unchanged.
    if (readStringArray(object, DBCellDataKey::SubReportSheetNames, &names)) {
        setSubReportSheetNameList(names);
        bool centre = false;
        // The scroll bar and centring flags are accepted together or not at all, while the two
        // flags below stand on their own.
        if (readBool(object, DBCellDataKey::ShowSubReportScrollBar, &b)
            && readBool(object, DBCellDataKey::ShowCenterSubReport, &centre)) {
            setShowSubReportScrollBar(b);
            setShowCenterSubReport(centre);
        }
        if (readBool(object, DBCellDataKey::SubReportCellPercent, &b))
            setSubReportCellPercent(b);
        if (readBool(object, DBCellDataKey::SubReportKeepHVRatio, &b))
            setSubReportKeepHVRatio(b);
    }

    if (readBool(object, DBCellDataKey::ImageField, &b)) {
        setImageField(b);
        // b has to be tested here, before later reads reuse it. The source and path are stored
        // when both can be read.
        if (b && readInt(object, DBCellDataKey::ImageSource, &i)
            && readString(object, DBCellDataKey::ImagePathStr, &s)) {
            setDBImageSource(HDBStyle::HDBImageSource(i));
            setImagePathStr(s);
        }
    }
    if (readBool(object, DBCellDataKey::RetractSubCell, &b))
        setRetractSubCell(b);
    bool atInit = false;
    // As with the columns, the stored flag decides, and the two details are taken over as a pair.
    if (m_isRetractSubCell && readBool(object, DBCellDataKey::ShowLastSubCell, &b)
        && readBool(object, DBCellDataKey::RetractAtInit, &atInit)) {
        setShowLastSubCell(b);
        setRetractAtInit(atInit);
    }
    // The text is converted before it is stored, so the next save writes the object form of the
    // shapes.
    if (readString(object, DBCellDataKey::RepaintRegions, &s))
        setRepaintRegions(normalisedRepaintRegions(s));
    if (readBool(object, DBCellDataKey::CompleteRowForLastPage, &b))
        setCompleteRowForLastPage(b);
    if (readBool(object, DBCellDataKey::CompleteRowForEveryPage, &b))
        setCompleteRowForEveryPage(b);
    // Written for every cell, so read for every cell: a cell without
    // sub-report sheets keeps its scrolling through a save and a load.
    if (readInt(object, DBCellDataKey::IntervalScrollH, &i))
        setIntervalScrollH(i);
    if (readInt(object, DBCellDataKey::IntervalScrollV, &i))
        setIntervalScrollV(i);
    if (readInt(object, DBCellDataKey::StepScrollV, &i))
        setStepScrollV(i);
    if (readString(object, DBCellDataKey::ControlInfo, &s))
        setControlInfo(s);
    // Stands after the sheet list on purpose of order: a new non-empty text makes the cell a
    // plug-in cell even if sheets were loaded above.
    if (readString(object, DBCellDataKey::PluginInfo, &s))
        setPluginInfo(s);
    if (readString(object, DBCellDataKey::PluginType, &s))
        setPluginType(s);
    if (readBool(object, DBCellDataKey::DemergeAndCopyCell, &b))
        setDemergeAndCopyCell(b);
    if (readBool(object, DBCellDataKey::MergeExpandCellStr, &b))
        setMergeExpandCellStr(b);
}

// ---- Binary stream ----

namespace {

// A nested block: its own data stream over a byte array, Qt's default
// stream version, written as one QByteArray on the outer stream.
template<typename Write>
void writeBlock(QDataStream &out, Write write)
{
    // A QByteArray is stored with its length, so a reader can lift the whole block off the outer
    // stream without knowing its fields. Reading too few or too many fields inside the block does
    // not shift what follows it.
    QByteArray block;
    {
        // The inner stream does not take over version or byte order settings made on the outer
        // one. The reader also opens its blocks with the defaults, and the two sides have to stay
        // alike.
        QDataStream stream(&block, QIODevice::WriteOnly);
        write(stream);
    }
    out << block;
}

} // namespace

// The form has no keys: position and width alone identify a value, so inserting, removing or
// reordering a field, or changing a cast, makes stored data unreadable. Defaults are written too.
// The optional parts each follow a value that tells the reader whether they are there.
QDataStream &operator<<(QDataStream &out, const HDBCellData &data)
{
    out << qint16(data.dbCellType()) << data.dataSourceName() << data.fieldName()
        << qint16(data.leftParentType()) << data.leftParentCell()
        << qint16(data.topParentType()) << data.topParentCell()
        << qint16(data.dataAttribution()) << qint16(data.expandOri())
        << qint16(data.statisticType()) << qint32(data.minRecordCount())
        << data.isDataListToGroup() << qint16(data.orderType()) << data.filterExpr()
        << data.dataDictDsName() << data.actualFieldName() << data.showFieldName()
        << data.isFieldPaging() << data.isPagingAfterRow() << qint8(data.pagingFieldRowCount())
        << data.isMutliColumn();
    if (data.isMutliColumn())
        out << qint32(data.mutliColCount()) << data.isColumnFirst();
    // The block is present for this type alone, and the reader makes the same test on the type it
    // has read. It carries the single sheet name and the range cells.
    if (data.dbCellType() == HDBStyle::DBCellType_SubReport) {
        writeBlock(out, [&data](QDataStream &s) {
            s << data.subReportSheetName() << data.subReportBeginCell()
              << data.subReportEndCell() << data.isShowSubReportScrollBar()
              << data.isShowCenterSubReport();
        });
    }
    out << data.isImageField();
    if (data.isImageField()) {
        writeBlock(out, [&data](QDataStream &s) {
            s << qint16(data.dbImageSource()) << data.imagePathStr();
        });
    }
    out << data.isRetractSubCell();
    if (data.isRetractSubCell()) {
        writeBlock(out, [&data](QDataStream &s) {
            s << data.isShowLastSubCell() << data.isRetractAtInit();
        });
    }
    // A flag precedes the text, so a cell without regions costs the flag alone. The reader has to
    // consume the flag even when no text follows.
    const bool hasRepaintRegions = !data.repaintRegions().isEmpty();
    out << hasRepaintRegions;
    if (hasRepaintRegions)
        out << data.repaintRegions();
    out << data.isCompleteRowForLastPage() << data.isCompleteRowForEveryPage()
        << qint32(data.intervalScrollH()) << qint32(data.intervalScrollV())
        << qint32(data.stepScrollV()) << data.controlInfo() << data.pluginInfo()
        << data.pluginType() << data.isDemergeAndCopyCell() << data.isMergeExpandCellStr();
    return out;
}

namespace {

// Typed reads that give 0, false or empty once the data has ended, so a cut
// block reads as the rest of the fields zeroed.
qint16 readInt16(QDataStream &in)
{
    // A QDataStream keeps its first error until it is reset. With one byte left, this read fails,
    // and a following readFlag() gives false even though a byte would have been enough for it.
    // Data after a cut is therefore not picked up at a wrong position.
    qint16 v = 0;
    in >> v;
    return in.status() == QDataStream::Ok ? v : 0;
}

qint32 readInt32(QDataStream &in)
{
    qint32 v = 0;
    in >> v;
    return in.status() == QDataStream::Ok ? v : 0;
}

bool readFlag(QDataStream &in)
{
    // Combines the status with the value, so an optional part is taken as absent once the data has
    // ended.
    bool v = false;
    in >> v;
    return in.status() == QDataStream::Ok && v;
}

QString readText(QDataStream &in)
{
    QString v;
    in >> v;
    return in.status() == QDataStream::Ok ? v : QString();
}

HCell readCell(QDataStream &in)
{
    HCell v;
    in >> v;
    return in.status() == QDataStream::Ok ? v : HCell();
}

QByteArray readBlock(QDataStream &in)
{
    // After a failure the block is empty, and the typed reads on a stream over it give zeros and
    // empty texts in turn.
    QByteArray v;
    in >> v;
    return in.status() == QDataStream::Ok ? v : QByteArray();
}

} // namespace

// Mirrors operator<< field by field. Cut data does not stop the reading: the remaining fields get
// zero, false or empty, not the values of initialize(), so paging after the row becomes false
// though it starts as true. The status of in tells the caller about a cut in the outer data, but
// not about a nested block that is too short. Parts whose flag is off leave the object's earlier
// values in place.
QDataStream &operator>>(QDataStream &in, HDBCellData &data)
{
    // The guard of the sub-report block is the type as read, before the
    // plug-in text and the setters below can change the stored one.
    const qint16 type = readInt16(in);
    data.setDBCellType(HDBStyle::HDBCellType(type));
    data.setDataSourceName(readText(in));
    data.setFieldName(readText(in));
    data.setLeftParentType(HDBStyle::HDataParentType(readInt16(in)));
    data.setLeftParentCell(readCell(in));
    data.setTopParentType(HDBStyle::HDataParentType(readInt16(in)));
    data.setTopParentCell(readCell(in));
    data.setDataAttribution(HDBStyle::HDataAttribution(readInt16(in)));
    data.setExpandOri(HDBStyle::HExpandOri(readInt16(in)));
    data.setStatisticType(HDBStyle::HStatisticsType(readInt16(in)));
    data.setMinRecordCount(readInt32(in));
    data.setDataListToGroup(readFlag(in));
    data.setOrderType(HDBStyle::HOrderType(readInt16(in)));
    data.setFilterExpr(readText(in));
    data.setDataDictDsName(readText(in));
    data.setActualFieldName(readText(in));
    data.setShowFieldName(readText(in));
    data.setFieldPaging(readFlag(in));
    data.setPagingAfterRow(readFlag(in));
    // The count was written as a signed byte. A count of 200 travels as -56, and the cast back to
    // quint8 restores 200.
    qint8 pagingRowCount = 0;
    in >> pagingRowCount;
    data.setPagingFieldRowCount(in.status() == QDataStream::Ok ? quint8(pagingRowCount) : 0);
    const bool multiColumn = readFlag(in);
    data.setMutliColumn(multiColumn);
    // The two values exist in the stream only behind a true flag. Reading them without it would
    // shift the fields that follow.
    if (multiColumn) {
        data.setMutliColCount(readInt32(in));
        data.setColumnFirst(readFlag(in));
    }
    if (type == HDBStyle::DBCellType_SubReport) {
        QDataStream s(readBlock(in));
        // Sets the single name and not the sheet list, so the type read above is not changed here.
        data.setSubReportSheetName(readText(s));
        data.setSubReportBeginCell(readCell(s));
        data.setSubReportEndCell(readCell(s));
        data.setShowSubReportScrollBar(readFlag(s));
        data.setShowCenterSubReport(readFlag(s));
    }
    const bool imageField = readFlag(in);
    data.setImageField(imageField);
    if (imageField) {
        QDataStream s(readBlock(in));
        data.setDBImageSource(HDBStyle::HDBImageSource(readInt16(s)));
        data.setImagePathStr(readText(s));
    }
    const bool retract = readFlag(in);
    data.setRetractSubCell(retract);
    if (retract) {
        QDataStream s(readBlock(in));
        data.setShowLastSubCell(readFlag(s));
        data.setRetractAtInit(readFlag(s));
    }
    // The flag is consumed in the condition and the text after it only when the flag is true. A
    // false flag leaves the regions the object already had.
    if (readFlag(in))
        data.setRepaintRegions(readText(in));
    data.setCompleteRowForLastPage(readFlag(in));
    data.setCompleteRowForEveryPage(readFlag(in));
    data.setIntervalScrollH(readInt32(in));
    data.setIntervalScrollV(readInt32(in));
    data.setStepScrollV(readInt32(in));
    data.setControlInfo(readText(in));
    // May replace the type read at the start. A non-empty text makes the cell a plug-in cell. An
    // empty one changes nothing on a fresh object, but on an object that held a text it resets the
    // type to data, so read into a fresh object.
    data.setPluginInfo(readText(in));
    data.setPluginType(readText(in));
    data.setDemergeAndCopyCell(readFlag(in));
    data.setMergeExpandCellStr(readFlag(in));
    return in;
}
