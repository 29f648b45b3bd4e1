// The report's members of the JSON template: conditional properties and
// bindings per cell, descriptor lists, design table regions and options per
// design sheet, and at the root the report options, parameters, report
// variables and data sources. The grid's template writer and reader call these hooks while it
// writes or reads its own members; when a template is read, every cell of a
// sheet comes before the sheet, and every sheet before the root.
//
// Templates come from outside: every member is checked for presence and type
// before it is read, and a damaged member or item is skipped while the rest
// loads.
#include "tabulex/report/HTabulex.h"

#include <QFile>

#include <utility>

#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"

namespace {

namespace TabulexJsonKey {
// Cell
constexpr char CondPropertys[] = "CondPropertys";
constexpr char CellData[] = "CD";
constexpr char CellDataBefore7_1[] = "CustomData";
constexpr char FieldDataType[] = "FD";
constexpr char FieldDataTypeBefore7_1[] = "FieldDataType";
// Sheet
constexpr char UploadInfos[] = "UploadInfos";
constexpr char DataCheckInfos[] = "DataCheckInfos";
constexpr char CustomUploadInfos[] = "CustomUploadInfos";
constexpr char CustomDataCheckInfos[] = "CustomDataCheckInfos";
// Root
constexpr char DSArray[] = "DSArray";
// An entry of "DSArray" or of the server's data-source file
constexpr char DSName[] = "DSName";
constexpr char ConnName[] = "ConnName";
constexpr char SqlStr[] = "SqlStr";
} // namespace Key

// The server's own data sources, relative to the platform path.
constexpr char ServerDataSourceFile[] = "/conn/serverds.json";

HDBSheet *designSheet(HSheet *sheet) { return qobject_cast<HDBSheet *>(sheet); }

// Adds one descriptor list as an array, also when it is empty.
template<typename List>
void addList(rapidjson::Value &sheetObj, const char *key, const List &list,
             HJson::Allocator &allocator)
{
    rapidjson::Value array(rapidjson::kArrayType);
    list.saveToJsonData(array, allocator);
    sheetObj.AddMember(rapidjson::StringRef(key), array, allocator);
}

// Replaces a descriptor list by the sheet object's array, when it has one.
template<typename List>
void loadList(const rapidjson::Value &sheetObj, const char *key, List &list)
{
    if (const rapidjson::Value *array = HJson::member(sheetObj, key))
        list.loadFromJsonData(*array);
}

// Adds the data sources of a "DSArray"-shaped array: entries that are no
// object or lack one of the three texts are skipped. A source replaces one
// of the same name already in the list.
void addDataSources(const rapidjson::Value &array, HDataSourceList &list)
{
    if (!array.IsArray())
        return;
    for (const rapidjson::Value &entry : array.GetArray()) {
        QString name;
        QString connection;
        QString query;
        if (!HJson::readString(entry, TabulexJsonKey::DSName, &name)
            || !HJson::readString(entry, TabulexJsonKey::ConnName, &connection)
            || !HJson::readString(entry, TabulexJsonKey::SqlStr, &query))
            continue;
        auto *source = new HDataSource;
        source->setDataSourceName(name); // cleaned, as names from files always are
        source->setConnName(connection);
        source->setQueryStr(query);
        list.addDataSource(source);
    }
}

} // namespace

// ---- Root ----

void HTabulex::onSaveCustomSpreadsheetJsonData(Value &spreadsheetObj,
                                               Document::AllocatorType &allocator)
{
    if (!spreadsheetObj.IsObject())
        return;
    m_option.saveToJsonData(spreadsheetObj, allocator);
    saveReportParamJsonData(spreadsheetObj, allocator);

    m_reportVariables.saveToJsonObj(spreadsheetObj, allocator);

    if (m_dataSourceList->count() > 0) {
        Value sources(rapidjson::kArrayType);
        for (const QString &name : m_dataSourceList->dataSourceNames()) {
            const HDataSource *source = m_dataSourceList->find(name);
            Value entry(rapidjson::kObjectType);
            HJson::addString(entry, TabulexJsonKey::DSName, source->dataSourceName(), allocator);
            HJson::addString(entry, TabulexJsonKey::ConnName, source->connName(), allocator);
            HJson::addString(entry, TabulexJsonKey::SqlStr, source->queryStr(), allocator);
            sources.PushBack(entry, allocator);
        }
        spreadsheetObj.AddMember(rapidjson::StringRef(TabulexJsonKey::DSArray), sources, allocator);
    }
}

void HTabulex::onLoadCustomSpreadsheetJsonData(Value &spreadsheetObj)
{
    if (!spreadsheetObj.IsObject())
        return;
    m_option.loadFromJsonData(spreadsheetObj);
    loadReportParamJsonData(spreadsheetObj);

    m_reportVariables.loadFromJsonObj(spreadsheetObj);

    // The template's sources, then the server's over them: a server source
    // replaces a template source of the same name.
    m_dataSourceList->clear();
    if (const Value *sources = HJson::member(spreadsheetObj, TabulexJsonKey::DSArray))
        addDataSources(*sources, *m_dataSourceList);

    QFile file(g_platformPath + QLatin1String(ServerDataSourceFile));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    rapidjson::Document server;
    if (HJson::parse(server, content))
        addDataSources(server, *m_dataSourceList);
}

// ---- Sheet ----

void HTabulex::onSaveCustomSheetJsonData(HSheet *pSheet, Value &sheetObj,
                                         Document::AllocatorType &allocator)
{
    HDBSheet *sheet = designSheet(pSheet);
    if (!sheet || !sheetObj.IsObject())
        return;
    addList(sheetObj, TabulexJsonKey::UploadInfos, *sheet->uploadInfoListPtr(), allocator);
    addList(sheetObj, TabulexJsonKey::DataCheckInfos, *sheet->dataCheckInfoListPtr(), allocator);
    addList(sheetObj, TabulexJsonKey::CustomUploadInfos, *sheet->customUploadInfoListPtr(), allocator);
    addList(sheetObj, TabulexJsonKey::CustomDataCheckInfos, *sheet->customDataCheckInfoListPtr(), allocator);
    sheet->designTableRegions().saveToJson(sheetObj, allocator);
    sheet->sheetOption().saveSheetOptionToObj(sheetObj, allocator);
}

void HTabulex::onLoadCustomSheetJsonData(HSheet *pSheet, Value &sheetObj)
{
    HDBSheet *sheet = designSheet(pSheet);
    if (!sheet || !sheetObj.IsObject())
        return;
    if (sheet->sheetType() != HStyle::SheetType_Form) {
        loadList(sheetObj, TabulexJsonKey::UploadInfos, *sheet->uploadInfoListPtr());
        loadList(sheetObj, TabulexJsonKey::DataCheckInfos, *sheet->dataCheckInfoListPtr());
        loadList(sheetObj, TabulexJsonKey::CustomUploadInfos, *sheet->customUploadInfoListPtr());
        loadList(sheetObj, TabulexJsonKey::CustomDataCheckInfos, *sheet->customDataCheckInfoListPtr());
        sheet->designTableRegions().loadFromJson(sheetObj);
    }
    sheet->sheetOption().loadSheetOptionFromObj(sheetObj);
}

// ---- Cell ----

void HTabulex::onSaveCustomCellJsonData(HSheet *pSheet, int x, int y, Value &cellObj,
                                        Document::AllocatorType &allocator)
{
    HDBSheet *sheet = designSheet(pSheet);
    if (!sheet || !cellObj.IsObject())
        return;

    // Written for every cell that has some, bound or not: the reader takes
    // them from any cell, and without them here a saved template would lose
    // its conditional properties.
    QMap<HCell, HCondPropertys> &condsMap = *sheet->condPropertysMapPtr();
    const auto conds = condsMap.find(HCell(x, y));
    if (conds != condsMap.end() && !conds->isEmpty())
        conds->saveToJsonData(cellObj, allocator);

    const HDBCellData *data = sheet->getDBCellDataP(x, y);
    if (!data)
        return;
    Value binding(rapidjson::kObjectType);
    data->saveToJsonStream(binding, allocator);
    cellObj.AddMember(rapidjson::StringRef(TabulexJsonKey::CellData), binding, allocator);
}

void HTabulex::onLoadCustomCellJsonData(HSheet *pSheet, int x, int y, Value &cellObj,
                                        bool isBefore7_1VerNo)
{
    HDBSheet *sheet = designSheet(pSheet);
    if (!sheet || !cellObj.IsObject())
        return;

    if (HJson::member(cellObj, TabulexJsonKey::CondPropertys)) {
        HCondPropertys conds;
        conds.loadFromJsonData(cellObj);
        (*sheet->condPropertysMapPtr())[HCell(x, y)] = std::move(conds);
    }

    const Value *binding = HJson::member(
        cellObj, isBefore7_1VerNo ? TabulexJsonKey::CellDataBefore7_1 : TabulexJsonKey::CellData);
    if (!binding || !binding->IsObject())
        return;

    // The grid cell's own data type travels in the binding object; alone
    // there it binds nothing, so no record is made for it.
    const char *typeKey = isBefore7_1VerNo ? TabulexJsonKey::FieldDataTypeBefore7_1 : TabulexJsonKey::FieldDataType;
    if (binding->HasMember(typeKey)) {
        int type = 0;
        // Qt's built-in types only, as the grid reads its own; else text.
        if (HJson::readInt(*binding, typeKey, &type))
            sheet->setSingleFieldDataType(HCell(x, y),
                                          type >= 0 && type < int(QVariant::UserType)
                                              ? QVariant::Type(type)
                                              : QVariant::String);
        if (binding->MemberCount() == 1)
            return;
    }

    HDBCellData *data = sheet->getDBCellDataP(x, y, true);
    data->loadFromJsonStream(*binding, m_fieldReferenceStr);
}
