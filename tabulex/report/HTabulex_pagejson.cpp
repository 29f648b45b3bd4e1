// The report's members in the exported page JSON: the page exporter of the
// grid library emits its hooks while it builds the JSON objects, and the
// slots here add the report settings, the controls and field chains of a
// sheet, the bindings of every output cell and the plug-in shapes. Also the
// cell-picture question of the exporters, the watermark painter of the page
// drawer, and the data-source names a plug-in description uses.
//
// Everything runs synchronously on the exporting thread and only reads the
// report object and its output sheets. Keys are appended with AddMember in a
// fixed order; the browser side reads them in that order.
#include "tabulex/report/HTabulex.h"

#include <QFile>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QPainter>
#include <QPaintDevice>
#include <QRegularExpression>

#include <rapidjson/document.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFileName.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataCheckInfo.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HUploadSqlInfo.h"

using rapidjson::StringRef;

namespace {

// When the option's background colour equals this value, the top object gets no WebBKColor key.
constexpr quint32 s_noColor = 0xFFFFFFFF;
constexpr char s_backgroundImageFile[] = "/webBKImage";
// isPictureCell looks for this text anywhere inside a cell's text, not just at its start.
constexpr char s_chartMark[] = "$$chart";

// Gives null for a null sheet and for a sheet of another class. The page, cell and shape slots
// below rely on that: they test the result and return before adding anything.
HReportSheet *outputSheet(HSheet *sheet)
{
    return qobject_cast<HReportSheet *>(sheet);
}

void addString(rapidjson::Value &obj, const char *key, const QString &text,
               HJson::Allocator &allocator)
{
    HJson::addString(obj, key, text, allocator);
}

// "x,y" of a cell, shifted by (dx, dy).
QString cellText(const HCell &cell, int dx = 0, int dy = 0)
{
    // For cell (9,6) with dx 4 and dy 1 the result is "5,5". With the default shift of 0 the
    // sheet's own coordinates are written.
    return QString::number(cell.x() - dx) + QLatin1Char(',') + QString::number(cell.y() - dy);
}

// The plug-in file of a cell or shape, looked for in the export directory.
// The reported path is relative to the directory's parent: its last
// component, "/", the file name. Candidates differ only in the extension
// ({ext}, then ".html" after ".json", then ".plugin"), so the directory's own
// name is never rewritten. Empty when no candidate exists.
QString pluginFile(const QString &dirName, const QString &stem, const QString &ext)
{
    // The order of the list is the order of preference, since the loop returns at the first file
    // that exists. ".json" tries .json, .html, .plugin; ".html" tries .html, .plugin; another
    // extension is tried alone.
    QStringList extensions {ext};
    if (ext == QLatin1String(".json"))
        extensions << QStringLiteral(".html");
    if (ext == QLatin1String(".json") || ext == QLatin1String(".html"))
        extensions << QStringLiteral(".plugin");
    // "/tmp/out" gives "out", so a hit on "S_2_3.json" is reported as "out/S_2_3.json". Without a
    // slash lastIndexOf yields -1, and mid(0) keeps the whole text.
    const QString lastComponent = dirName.mid(dirName.lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString &e : qAsConst(extensions)) {
        if (QFile::exists(dirName + QLatin1Char('/') + stem + e))
            return lastComponent + QLatin1Char('/') + stem + e;
    }
    return QString();
}

// Removes every member of that name, keeping the order of the others.
void eraseMembers(rapidjson::Value &obj, const char *key)
{
    // Erasing a member invalidates the iterators behind it, so the search starts again after each
    // removal and ends once the key is gone. EraseMember shifts the later members down, where
    // RemoveMember would move the last one into the gap and change the key order.
    for (auto it = obj.FindMember(key); it != obj.MemberEnd(); it = obj.FindMember(key))
        obj.EraseMember(it);
}

// Adds the data-source names of one "=" formula.
void addFormulaDsNames(const QString &formula, QSet<QString> &names)
{
    // Worked example: in "=[ds1].[amount]+[ds2]" the first pattern takes "[ds1].[amount]" and
    // yields ds1. With that piece cut out, "=+[ds2]" is left, and the second pattern yields ds2.
    // Both patterns are static, so they are built once and reused for later formulas.
    static const QRegularExpression fieldRef(QStringLiteral("\\[\\S+?\\].\\[\\S+?\\]"));
    static const QRegularExpression nameRef(QStringLiteral("\\[\\S+?\\]"));
    QStringList fieldRefs;
    QRegularExpressionMatchIterator it = fieldRef.globalMatch(formula);
    while (it.hasNext()) {
        const QString ref = it.next().captured(0);
        fieldRefs << ref;
        const QString source = ref.left(ref.indexOf(QLatin1Char('.')));
        // Drops the brackets: "[ds1]" has 5 characters, and mid(1, 3) is "ds1". The set absorbs
        // names that occur several times.
        names.insert(source.mid(1, source.size() - 2));
    }
    // The two-part references must be gone before single brackets are searched. Otherwise
    // "[amount]" in "[ds1].[amount]" would be collected as a data source although it is a field.
    QString rest = formula;
    for (const QString &ref : qAsConst(fieldRefs))
        rest.remove(ref);
    it = nameRef.globalMatch(rest);
    while (it.hasNext()) {
        const QString ref = it.next().captured(0);
        names.insert(ref.mid(1, ref.size() - 2));
    }
}

// Plug-in descriptions come from templates; the walk stops at the depth the
// template reader accepts, so no description can exhaust the stack.
void collectDsNames(const rapidjson::Value &obj, QSet<QString> &names, int depth)
{
    // The depth counts down by one for each nested object, so recursion ends at 0 even when the
    // description goes deeper. Names below that level are not collected. A value that is no object
    // is accepted and adds nothing.
    if (!obj.IsObject() || depth <= 0)
        return;
    for (const auto &m : obj.GetObject()) {
        if (m.value.IsObject())
            collectDsNames(m.value, names, depth - 1);
        if (m.value.IsString()) {
            const QString text = HJson::toQString(m.value);
            // Just strings that begin with "=" count as formulas; brackets in ordinary text must
            // not be taken for data-source names.
            if (text.startsWith(QLatin1Char('=')))
                addFormulaDsNames(text, names);
        }
    }
}

} // namespace

// ---- Parameters in scripts ----

QString HTabulex::substituteScriptParams(const QString &text)
{
    // Without an "@" there can be no reference, so the text goes back as it is and the parameter
    // list is not built.
    if (!text.contains(QLatin1Char('@')))
        return text;
    static const QRegularExpression reference(
        QStringLiteral("@\\{[A-Z|a-z|_]+[A-Z|a-z|0-9|_]*\\}"));
    const QMap<QString, QString> &known = m_reportParams->getParamsList(false);
    // One pass over the text as written: a value is inserted once and never
    // scanned again, and each goes in as a script literal, so no value can
    // close a string or add code to the script.
    QString out;
    // Position in the source text up to which output has been produced. Each match first copies
    // the stretch between this position and its own start, then adds the literal and moves the
    // position behind the closing brace.
    int done = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(done, m.capturedStart() - done);
        // Skips "@{" and leaves off "}": for "@{city}" the match is 7 characters long, and 4
        // characters from offset 2 give "city".
        const QString name = text.mid(m.capturedStart() + 2, m.capturedLength() - 3);
        // A name that is not in the parameter list becomes the word null, so "a=@{x};" turns into
        // "a=null;" and the script still parses.
        QString literal = QStringLiteral("null");
        if (known.contains(name)) {
            // The map's text as a quoted string is the fallback. When a parameter object of that
            // name is found, its own scriptLiteral replaces it, so that the parameter decides the
            // form of the literal. Walking from the end makes the object agree with the value held
            // by the map when a name occurs twice.
            literal = HParamValue::scriptString(known.value(name));
            // The last parameter of a name is the one the map holds.
            for (int i = m_reportParams->count() - 1; i >= 0; --i) {
                if (m_reportParams->at(i)->name() == name) {
                    literal = m_reportParams->at(i)->scriptLiteral();
                    break;
                }
            }
        }
        out += literal;
        done = m.capturedEnd();
    }
    // Copies what follows the last reference. When nothing matched, done is still 0 and the whole
    // text is copied unchanged.
    out += text.midRef(done);
    return out;
}

// ---- Top object ----

void HTabulex::onExportJsonSpreadsheetCustomData(Value &jsonObj,
                                                 Document::AllocatorType &allocator,
                                                 const QString &dirName)
{
    // AddMember requires an object; RapidJSON asserts on other value types.
    if (!jsonObj.IsObject())
        return;
    if (m_option.sheetBKColor() != s_noColor)
        addString(jsonObj, "WebBKColor", colorToString(sheetBKColor()), allocator);

    const QByteArray image = sheetBKImage();
    if (!image.isEmpty()) {
        const QString path = dirName + QLatin1String(s_backgroundImageFile);
        QFile file(path);
        // The picture goes into a file beside the exported pages, and an earlier one in the same
        // directory is overwritten. Both keys are added inside this branch, so when the file can't
        // be opened the JSON doesn't refer to it.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(image);
            file.close();
            addString(jsonObj, "WebBKImage", path, allocator);
            jsonObj.AddMember("SheetBKImageStretchType", sheetBKImageStretchType(), allocator);
        }
    }

    // These two flags are written as the numbers 1 and 0, while the tool bar flags below are JSON
    // booleans. A reader that compares types depends on the difference.
    jsonObj.AddMember("WebCellPercent", isWebCellPercent() ? 1 : 0, allocator);
    jsonObj.AddMember("KeepHVRatio", isKeepHVRatio() ? 1 : 0, allocator);
    jsonObj.AddMember("RepaintInterval", repaintInterval(), allocator);
    jsonObj.AddMember("ShowParamToolBar", isShowParamToolBar(), allocator);
    jsonObj.AddMember("ShowToolBar", isShowToolBar(), allocator);
    // References to parameters are resolved here, at export time, so the script in the JSON
    // already contains the values as literals.
    addString(jsonObj, "ModelJS", substituteScriptParams(modelJS()), allocator);

    // An empty condition shows the button. Otherwise the flag is set to false before the call, so
    // the button stays hidden unless judgeExpr turns the flag to true. Parameters must be
    // substituted first because the expression is evaluated here and not in the browser.
    const QString condition = substituteScriptParams(addRecordBtnShowJS());
    bool showAddRecord = true;
    if (!condition.isEmpty()) {
        showAddRecord = false;
        HPyExpr::judgeExpr(condition, showAddRecord);
    }
    jsonObj.AddMember("IsShowAddRecordBtn", showAddRecord, allocator);

    // Line breaks are taken out so that the link is a single line. Unlike the two scripts above,
    // it gets no parameter substitution.
    QString hyperlink = addRecordBtnHyperlink();
    hyperlink.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    addString(jsonObj, "AddRecordBtnHyperlink", hyperlink, allocator);
    if (!m_option.modelRepaintRegions().isEmpty())
        addString(jsonObj, "ModelRepaintRegions", m_option.modelRepaintRegions(), allocator);

    const QList<HDBSheet *> designSheets = getDBSheetsList();
    // SheetUploadInfos is added even when no design sheet has upload entries; it is then an empty
    // array. Sheets without entries are skipped, so a position in this array is not a sheet index
    // and SheetName has to identify the sheet.
    Value uploads(rapidjson::kArrayType);
    for (HDBSheet *sheet : designSheets) {
        if (sheet->uploadInfoListPtr()->isEmpty())
            continue;
        Value list(rapidjson::kArrayType);
        sheet->uploadInfoListPtr()->saveToJsonData(list, allocator);
        Value entry(rapidjson::kObjectType);
        addString(entry, "SheetName", sheet->sheetName(), allocator);
        // AddMember and PushBack move their argument and leave it null. That is why list and entry
        // are created anew in each pass and are not used after being added.
        entry.AddMember("UploadInfos", list, allocator);
        uploads.PushBack(entry, allocator);
    }
    jsonObj.AddMember("SheetUploadInfos", uploads, allocator);

    Value checks(rapidjson::kArrayType);
    for (HDBSheet *sheet : designSheets) {
        Value list(rapidjson::kArrayType);
        sheet->dataCheckInfoListPtr()->saveToJsonData(list, allocator);
        // The emptiness test looks at the saved array, not at the descriptor list, so a sheet
        // whose list writes nothing gets no entry. In contrast to the uploads, the
        // SheetDataCheckInfos key itself is left out when no sheet contributes.
        if (!list.IsArray() || list.Empty())
            continue;
        Value entry(rapidjson::kObjectType);
        addString(entry, "SheetName", sheet->sheetName(), allocator);
        entry.AddMember("DataCheckInfos", list, allocator);
        checks.PushBack(entry, allocator);
    }
    if (!checks.Empty())
        jsonObj.AddMember("SheetDataCheckInfos", checks, allocator);

    if (isAlertReport())
        jsonObj.AddMember("TriggerAlert", m_triggerAlert, allocator);
    if (!chartTheme().isEmpty())
        addString(jsonObj, "ChartTheme", chartTheme(), allocator);
    if (m_option.isShowCenter())
        jsonObj.AddMember("IsShowCenterReport", true, allocator);
    if (isSpreadReport())
        jsonObj.AddMember("SpreadRpt", true, allocator);
    if (m_option.isAllowPluginFullScreen()) {
        jsonObj.AddMember("AllowPluginFullScreen", true, allocator);
        addString(jsonObj, "BKColorPluginFullScreen",
                  colorToString(m_option.bkColorOfPluginFullScreen()), allocator);
    }
    // From here on many options are written just when they differ from what a missing key stands
    // for. AutoFontSize appears solely as false, so its absence means true; UseRealDataByExcel
    // appears solely as true, so its absence means false. Changing which value is omitted would
    // change the meaning of files for readers that rely on it.
    if (!m_option.isAutoFontSize())
        jsonObj.AddMember("AutoFontSize", false, allocator);
    if (m_option.isUseRealDataByExcel())
        jsonObj.AddMember("UseRealDataByExcel", true, allocator);
    if (!m_option.isExportNoSpaceCell())
        jsonObj.AddMember("ExportNoSpaceCell", false, allocator);
    if (m_option.isCheckDataTypeFormat())
        jsonObj.AddMember("CheckDataTypeFormat", true, allocator);
    if (m_option.isCompressModelFile())
        jsonObj.AddMember("CompressModelFile", true, allocator);
    if (m_option.isMultiThreadOfDS())
        jsonObj.AddMember("MultiThreadOfDS", true, allocator);
    if (!m_option.isAllowAddRowInCellModel())
        jsonObj.AddMember("AllowAddRowInCellModel", false, allocator);
    if (!m_option.isAllowDelRowInCellModel())
        jsonObj.AddMember("AllowDelRowInCellModel", false, allocator);
    // The text decides for the whole group: without it none of the font, angle and gap settings
    // are written.
    if (!m_option.watermarkText().isEmpty()) {
        addString(jsonObj, "WatermarkText", m_option.watermarkText(), allocator);
        addString(jsonObj, "WatermarkFontName", m_option.watermarkFontName(), allocator);
        jsonObj.AddMember("WatermarkFontSize", m_option.watermarkFontSize(), allocator);
        // The colour carries its alpha in the top byte, the form that drawWatermark hands to
        // QColor::fromRgba. As a signed number an opaque colour would come out negative.
        jsonObj.AddMember("WatermarkFontColor", unsigned(m_option.watermarkFontColor()),
                          allocator);
        jsonObj.AddMember("WatermarkAngle", m_option.watermarkAngle(), allocator);
        jsonObj.AddMember("WatermarkGapH", m_option.watermarkGapH(), allocator);
        jsonObj.AddMember("WatermarkGapV", m_option.watermarkGapV(), allocator);
    }
    if (!isAllowFrameSel())
        jsonObj.AddMember("AllowFrameSel", false, allocator);
    if (isShowDragGridAni())
        jsonObj.AddMember("ShowDragGridAni", true, allocator);
}

// ---- Pages ----

void HTabulex::onExportJsonPageCustomData(Value &spreadsheetObj, Value &pageObj,
                                          Document::AllocatorType &allocator, int pageIndex,
                                          const QString &, HSheet *pSheet, HCell, HCell)
{
    HReportSheet *sheet = outputSheet(pSheet);
    // Controls and chains belong to the sheet, not to a page, so they are added once, with its
    // first page. Adding them for later pages as well would repeat the controls in the spreadsheet
    // object.
    if (!sheet || pageIndex != 0 || !spreadsheetObj.IsObject() || !pageObj.IsObject())
        return;

    // Control descriptions come from the template: one that is not a JSON
    // object, or nests deeper than templates may, is left out.
    Value controls(rapidjson::kArrayType);
    for (const QString &text : qAsConst(sheet->controlInfos)) {
        const QByteArray utf8 = text.toUtf8();
        rapidjson::Document doc;
        if (!HJson::parse(doc, utf8) || !doc.IsObject())
            continue;
        const Value &object = doc;
        // The copy constructor with an allocator makes a deep copy. It is needed because doc and
        // the memory behind its values end with this pass of the loop, while controls goes on to
        // live in the exported document.
        controls.PushBack(Value(object, allocator), allocator);
    }
    // The controls of several sheets share one array in the spreadsheet object. The first sheet
    // that has some creates it and later ones append to it; a second AddMember would create a
    // duplicate key. If the key exists with a value that is no array, that value is left alone.
    auto existing = spreadsheetObj.FindMember("ControlInfos");
    if (existing != spreadsheetObj.MemberEnd()) {
        if (existing->value.IsArray()) {
            for (Value &control : controls.GetArray())
                existing->value.PushBack(control, allocator);
        }
    } else if (!controls.Empty()) {
        spreadsheetObj.AddMember("ControlInfos", controls, allocator);
    }

    Value chains(rapidjson::kArrayType);
    // Each chain becomes an array of entries such as {"RawCell":[2,5],"DataType":10}, where the
    // number is the QVariant::Type value. The order of entries is the map's key order.
    // RawCellChains is written even when the sheet has no chains.
    for (const QMap<HCell, QVariant::Type> &chain : qAsConst(sheet->rawCellChains)) {
        Value entries(rapidjson::kArrayType);
        for (auto it = chain.cbegin(); it != chain.cend(); ++it) {
            Value cell(rapidjson::kArrayType);
            cell.PushBack(it.key().x(), allocator).PushBack(it.key().y(), allocator);
            Value entry(rapidjson::kObjectType);
            entry.AddMember("RawCell", cell, allocator);
            entry.AddMember("DataType", int(it.value()), allocator);
            entries.PushBack(entry, allocator);
        }
        chains.PushBack(entries, allocator);
    }
    pageObj.AddMember("RawCellChains", chains, allocator);
}

// ---- Cells ----

void HTabulex::onExportJsonCellCustomData(HSheet *pSheet, int col, int row, int colIndex,
                                          int rowIndex, Value &jsonObj,
                                          Document::AllocatorType &allocator,
                                          const QString &dirName)
{
    HReportSheet *sheet = outputSheet(pSheet);
    if (!sheet || !jsonObj.IsObject())
        return;
    const HCell cell(col, row);
    // Distance between the cell's place in the output sheet and its place on the page. A cell in
    // column 7 that is exported at page column 3 gives dx 4, and a related cell in column 9 is
    // then written as page column 5.
    const int dx = col - colIndex;
    const int dy = row - rowIndex;
    // True when the sheet has edit settings for some cell or has upload information. Just then are
    // the actual value "V" and the raw cell "R" written, which keeps plain output pages smaller.
    const bool editable = !sheet->allowEditCells.isEmpty() || sheet->hasUploadInfo;

    if (editable) {
        auto value = sheet->actualValues.constFind(cell);
        if (value != sheet->actualValues.cend())
            addString(jsonObj, "V", *value, allocator);
    }
    auto hyperlink = sheet->cellHyperlinks.constFind(cell);
    if (hyperlink != sheet->cellHyperlinks.cend())
        addString(jsonObj, "HyperLink", *hyperlink, allocator);
    auto regions = sheet->cellRepaintRegions.constFind(cell);
    if (regions != sheet->cellRepaintRegions.cend())
        addString(jsonObj, "RepaintRegions", *regions, allocator);

    if (sheet->pluginCells.contains(cell)) {
        // Names as the plug-in requests gave them to the service.
        const QString stem = safeFileNamePart(sheet->sheetName()) + QLatin1Char('_')
            + QString::number(col) + QLatin1Char('_') + QString::number(row);
        // The stem is built from the sheet coordinates, not the page indices: column 2, row 5 of
        // sheet "S" gives "S_2_5". It has to match the name under which the plug-in file was
        // stored, or the cell gets no HtmlFile.
        const QString path
            = pluginFile(dirName, stem, exportPluginExtFileName(sheet->designSheet));
        if (!path.isEmpty())
            addString(jsonObj, "HtmlFile", path, allocator);
    }

    // The lookup yields null for a cell without a sub-report, and the block is skipped. Inside it
    // the scroll and size settings are written even when the list of sheet names is empty.
    if (const HDBCellData *sub = sheet->subReportCells.value(cell, nullptr)) {
        if (!sub->subReportSheetNameList().isEmpty()) {
            Value names(rapidjson::kArrayType);
            for (const QString &name : sub->subReportSheetNameList())
                names.PushBack(HJson::stringValue(name, allocator), allocator);
            jsonObj.AddMember("SubReportSheetNames", names, allocator);
        }
        jsonObj.AddMember("IntervalScrollH", sub->intervalScrollH(), allocator);
        jsonObj.AddMember("IntervalScrollV", sub->intervalScrollV(), allocator);
        jsonObj.AddMember("StepScrollV", sub->stepScrollV(), allocator);
        jsonObj.AddMember("IsShowSubReportScrollBar", sub->isShowSubReportScrollBar(), allocator);
        jsonObj.AddMember("IsShowCenterSubReport", sub->isShowCenterSubReport(), allocator);
        jsonObj.AddMember("IsSubReportCellPercent", sub->isSubReportCellPercent(), allocator);
        jsonObj.AddMember("IsSubReportKeepHVRatio", sub->isSubReportKeepHVRatio(), allocator);
    }

    // Retract groups: bits 0-31 the count n, bit 32 the last stays shown,
    // bit 33 retracted at start. The group runs from the cell after this one
    // (this one when the last stays) over n - 1 page lines.
    auto addRetract = [&](long long v, int index, const char *flag, const char *begin,
                          const char *end, const char *showLast) {
        // Example with index 4: the value 3 means n = 3 with bit 32 clear, so the group begins at
        // 5 and ends at 5 + 3 - 2 = 6. With bit 32 set as well it begins at 4 and ends at 5. Both
        // cover n - 1 = 2 lines. The mask keeps the flag bits out of the count.
        const qint64 n = v & 0xFFFFFFFFLL;
        const int last = int((v >> 32) & 1);
        const int atInit = int((v >> 33) & 1);
        const qint64 first = last == 0 ? qint64(index) + 1 : qint64(index);
        // StringRef stores the pointer without copying the text, so the key names passed to this
        // lambda must outlive the document. String literals do.
        jsonObj.AddMember(StringRef(flag), 1, allocator);
        jsonObj.AddMember(StringRef(begin), int64_t(first), allocator);
        jsonObj.AddMember(StringRef(end), int64_t(first + n - 2), allocator);
        jsonObj.AddMember(StringRef(showLast), last, allocator);
        jsonObj.AddMember("RetractAtInit", atInit, allocator);
    };
    auto retractColumn = sheet->columnRetracts.constFind(cell);
    if (retractColumn != sheet->columnRetracts.cend())
        addRetract(*retractColumn, colIndex, "RetractCol", "RetractBeginCol", "RetractEndCol",
                   "ShowLastRetractCol");
    auto retractRow = sheet->rowRetracts.constFind(cell);
    if (retractRow != sheet->rowRetracts.cend())
        addRetract(*retractRow, rowIndex, "RetractRow", "RetractBeginRow", "RetractEndRow",
                   "ShowLastRetractRow");

    if (editable) {
        auto raw = sheet->rawCellRelations.constFind(cell);
        // Written without the page shift, because a raw cell is not a position on this page. The
        // relations that follow are shifted by dx and dy.
        if (raw != sheet->rawCellRelations.cend())
            addString(jsonObj, "R", cellText(*raw), allocator);
    }

    auto relation = sheet->cellRelations.constFind(cell);
    if (relation != sheet->cellRelations.cend())
        addString(jsonObj, "CellRelation", cellText(*relation, dx, dy), allocator);
    auto left = sheet->leftParentCellRelations.constFind(cell);
    if (left != sheet->leftParentCellRelations.cend())
        addString(jsonObj, "LeftParentCellRelation", cellText(*left, dx, dy), allocator);
    auto top = sheet->topParentCellRelations.constFind(cell);
    if (top != sheet->topParentCellRelations.cend())
        addString(jsonObj, "TopParentCellRelation", cellText(*top, dx, dy), allocator);

    const QString firstRelation = sheet->firstCellRelations.value(cell);
    // The raw location and the upload name accompany a first-cell relation and are left out when
    // that relation is missing or empty, even if their tables have an entry for the cell.
    if (!firstRelation.isEmpty()) {
        addString(jsonObj, "FirstCellRelation", firstRelation, allocator);
        auto rawLoc = sheet->firstCellRelationRawLocs.constFind(cell);
        if (rawLoc != sheet->firstCellRelationRawLocs.cend())
            addString(jsonObj, "FirstCellRelationRawLoc", *rawLoc, allocator);
        auto uploadName = sheet->firstCellUploadNames.constFind(cell);
        if (uploadName != sheet->firstCellUploadNames.cend())
            addString(jsonObj, "FirstCellUploadName", *uploadName, allocator);
    }

    if (sheet->primaryKeyCells.contains(cell))
        jsonObj.AddMember("IsPK", true, allocator);

    auto noField = sheet->noFieldUploadCellRelations.constFind(cell);
    if (noField != sheet->noFieldUploadCellRelations.cend()) {
        // Each cell is closed by a semicolon, the last one too: cells (3,4) and (5,4) give
        // "3,4;5,4;". These are sheet coordinates, without the page shift.
        QString relations;
        for (const HCell &c : *noField)
            relations += cellText(c) + QLatin1Char(';');
        Value obj(rapidjson::kObjectType);
        addString(obj, "Relation", relations, allocator);
        addString(obj, "UploadName", sheet->noFieldUploadNames.value(cell), allocator);
        jsonObj.AddMember("NoFieldUploadCellRelation", obj, allocator);
    }

    auto allowEdit = sheet->allowEditCells.constFind(cell);
    if (allowEdit != sheet->allowEditCells.cend()) {
        // One member: a reader that takes the first of two would see a
        // locked cell as editable. A cell is locked when the cell it stands
        // for (its relation cell, else itself) is in the locked-cell table.
        bool allowed = *allowEdit;
        if (allowed) {
            // Example: if cell (4,8) has the relation cell (4,3), then (4,3) is looked up in the
            // table; a cell without a relation is looked up under its own coordinates. The lookup
            // can just withdraw permission: a cell that was not editable stays so.
            const HCell key = sheet->cellRelations.value(cell, cell);
            if (sheet->controlHiddenCells.contains(key))
                allowed = false;
        }
        jsonObj.AddMember("IsAllowEdit", allowed, allocator);
        // X1 and Y1 hold the cell's position in the whole output sheet, which a reader could not
        // derive from the page indices alone.
        jsonObj.AddMember("X1", col, allocator);
        jsonObj.AddMember("Y1", row, allocator);
    }

    if (sheet->nullRecordCells.contains(cell))
        jsonObj.AddMember("NullRecord", true, allocator);
}

// ---- Plug-in shapes ----

void HTabulex::onExportJsonShapePluginsCustomData(Value &shapePluginJsonArray,
                                                  Document::AllocatorType &allocator,
                                                  HSheet *pSheet, int, const QString &dirName)
{
    HReportSheet *sheet = outputSheet(pSheet);
    if (!sheet || !shapePluginJsonArray.IsArray())
        return;
    const bool isForm = sheet->sheetType() == HStyle::SheetType_Form;
    // On sheets that are not forms, shapes are offset by the size of column 0 and row 0: a column
    // 0 that is 40 wide gives dx -40. Form sheets are passed no offset.
    const double dx = isForm ? 0 : -sheet->getColumnWidth(0);
    const double dy = isForm ? 0 : -sheet->getRowHeight(0);
    const QString ext = exportPluginExtFileName(sheet->designSheet);
    for (auto it = sheet->pluginShapes.cbegin(); it != sheet->pluginShapes.cend(); ++it) {
        // Shapes of another class can't be exported this way and are passed over; they leave no
        // placeholder in the array.
        auto *item = dynamic_cast<HGraphicsRectItem *>(it.key());
        if (!item)
            continue;
        Value obj(rapidjson::kObjectType);
        item->exportToJsonObj(obj, allocator, dx, dy, dirName);
        // The export of the item may have added these two members. They are taken out before the
        // object is appended, and the plug-in is represented by the HtmlFile reference instead,
        // when its file exists.
        eraseMembers(obj, "PluginInfo");
        eraseMembers(obj, "PluginType");
        const QStringList &strings = it.value();
        // The size is tested first because at(1) asserts on a shorter list. A shape without a
        // second string is still exported, but without a file reference.
        if (strings.size() >= 2 && !strings.at(1).isEmpty()) {
            const QString stem = safeFileNamePart(sheet->sheetName()) + QLatin1Char('_')
                + safeFileNamePart(item->name());
            const QString path = pluginFile(dirName, stem, ext);
            if (!path.isEmpty())
                addString(obj, "HtmlFile", path, allocator);
        }
        shapePluginJsonArray.PushBack(obj, allocator);
    }
}

// ---- Cell pictures ----

void HTabulex::onExportCellImage(HSheet *pSheet, int col, int row, bool &isExport, bool &isChart)
{
    // A null sheet or a cell without a record leaves both flags as the caller set them. isExport
    // is only ever raised here and not lowered, so a yes from another receiver of the signal
    // survives.
    const HCellData *record = pSheet ? pSheet->getCellDataPConst(col, row) : nullptr;
    if (record && isPictureCell(*pSheet, *record, isChart))
        isExport = true;
}

// Writes isChart just when it returns true; on false the caller's value is unchanged. The picture
// tests come first, so a cell with a background picture whose text also contains the chart mark is
// reported as a picture and not as a chart.
bool HTabulex::isPictureCell(const HSheet &sheet, const HCellData &record, bool &isChart)
{
    if (record.bkPicIndex() > 0 || record.m_cellType == HStyle::DecliningLine
        || record.m_cellType == HStyle::BarCode) {
        isChart = false;
        return true;
    }
    // A sheet that belongs to no workbook has no text library, so its cells can't be recognised as
    // charts.
    const HSpreadsheet *book = sheet.spreadsheet();
    const HTextsLibrary *texts = book ? book->textsLibrary() : nullptr;
    if (texts && texts->at(record.getTextIndex()).contains(QLatin1String(s_chartMark))) {
        isChart = true;
        return true;
    }
    return false;
}

// Requires that the report's own connection is in place and that the signal has exactly one
// receiver, which must then be that connection. As soon as somebody else connects, the count is 2
// and the answer is false, since the other receiver may decide differently. The text in SIGNAL has
// to match the declared signature or receivers finds nothing.
bool HTabulex::answersCellPicturesAlone() const
{
    return m_cellPictureConnection
        && receivers(SIGNAL(sig_exportCellImage(HSheet *, int, int, bool &, bool &))) == 1;
}

// ---- Watermark ----

void HTabulex::drawWatermark(QPainter &painter, const QRect &)
{
    const QString &text = m_option.watermarkText();
    const QFont plain(m_option.watermarkFontName(), m_option.watermarkFontSize());
    painter.setFont(HFont(m_option.watermarkFontName(), m_option.watermarkFontSize(), -1, false));
    painter.setPen(QColor::fromRgba(m_option.watermarkFontColor()));

    const QFontMetrics metrics(plain);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.lineSpacing();
    QPaintDevice *device = painter.device();
    if (!device)
        return;
    const int width = device->width();
    const int height = device->height();
    // A step below one pixel would never leave its tile: that direction gets
    // one tile.
    const qint64 stepX = qint64(w) + m_option.watermarkGapH();
    // Text height plus gap is the distance between rows, as text width plus gap is between
    // columns. A width of 120 and a gap of 30 give a step of 150, so a device 400 wide gets tiles
    // at 0, 150 and 300. A gap of -120 makes the step 0 and leaves one column. The 64-bit sum
    // can't overflow with int operands.
    const qint64 stepY = qint64(h) + m_option.watermarkGapV();
    const int angle = m_option.watermarkAngle();

    painter.save();
    // The area covered is the whole paint device, not the rectangle passed in. The clip is set
    // after save, so restore removes it again.
    painter.setClipRect(0, 0, width, height);
    for (qint64 y = 0; y < height; y += stepY) {
        for (qint64 x = 0; x < width; x += stepX) {
            painter.translate(qreal(x), qreal(y));
            // Positive angles turn clockwise in QPainter, so the minus sign makes the watermark
            // rise to the right for a positive option value. The calls after drawText undo
            // rotation and shift in reverse order; without them each tile would build on the one
            // before.
            painter.rotate(-angle);
            painter.drawText(0, 0, text);
            painter.rotate(angle);
            painter.translate(-qreal(x), -qreal(y));
            if (stepX < 1)
                break;
        }
        if (stepY < 1)
            break;
    }
    painter.restore();
}

// ---- Plug-in descriptions ----

void HTabulex::getPluginInfoAllDsNameList(Value &pluginInfoObj, QSet<QString> &usedDsNameList)
{
    // Names are added to the caller's set, which is not cleared first, so one set can gather the
    // sources of several plug-ins.
    collectDsNames(pluginInfoObj, usedDsNameList, HSheetModelJson::MaxNestingDepth);
}
