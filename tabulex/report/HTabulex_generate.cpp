// The generation driver: template to output sheets. One engine and one output
// sheet per design sheet; each engine owns its output sheet, the sheet list
// only borrows it. Runs on the thread of the report object.
#include "tabulex/report/HTabulex.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HSheetExpression.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HSpreadJSEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HSheetXlsx.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

int g_templateLookupTimeoutMs = 10000;

namespace {

namespace TabulexGenerateKey {
    constexpr char SheetNames[] = "SheetNames";
    constexpr char Regions[] = "regions";
    constexpr char RefreshParam[] = "refreshParam";
    constexpr char X[] = "x";
    constexpr char Y[] = "y";
}

constexpr char s_templateSuffix[] = ".cel";
constexpr char s_reportSuffix[] = ".rpt";
constexpr char s_lookUpPath[] = "/template/getTempateNameByNum";
constexpr int s_errorExprCycle = 3008;
// Stacking order of a design sheet's shapes starts above the grid's own items.
constexpr int s_firstShapeZ = 1001;

// Report objects made by generateOtherModelReport: each counts as one live
// object until it is deleted, whoever deletes it.
QSet<const HTabulex *> s_countedOthers;

// A template name becomes a file name beside the current template: one that
// could name a file elsewhere is refused.
bool isSafeTemplateName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QStringLiteral(".."));
}

// The five fixed settings of a design sheet, kept across its run.
struct FixedSettings {
    int columns = 0;
    int rows = 0;
    int footColumns = 0;
    int footBegin = 0;
    int footRows = 0;

    static FixedSettings of(const HSheet &s)
    {
        return { s.getFixColumnCount(), s.getFixRowCount(), s.getFixedFootColumnCount(),
            s.getFixedFootBeginRow(), s.getFixedFootRowCount() };
    }
    void restore(HSheet &s) const
    {
        s.setFixedColumnCount(columns);
        s.setFixedRowCount(rows);
        s.setFixedFootColumnCount(footColumns);
        s.setFixedFootBeginRow(footBegin);
        s.setFixedFootRowCount(footRows);
    }
};

// No head columns or rows and no foot: the sheet expands as one body.
void clearFixedSettings(HSheet &s)
{
    s.setFixedColumnCount(1);
    s.setFixedRowCount(1);
    s.setFixedFootBeginRow(0);
    s.setFixedFootRowCount(0);
}

// The name of an output sheet whose design name starts with "=": evaluated
// with every parameter as its script literal; the text with the values as
// they stand when the evaluation fails. Made a name that spreadsheet
// programs accept, as the workbook writer makes every sheet name.
QString evaluatedSheetName(HTabulex &report, QString name)
{
    name.remove(0, 1);
    const QChar quote(QLatin1Char('\''));
    if (name.size() >= 2 && name.startsWith(quote) && name.endsWith(quote)) {
        name = name.mid(1, name.size() - 2);
        if (name.startsWith(QLatin1Char('=')))
            name.remove(0, 1);
    } else if (!name.startsWith(quote) && name.startsWith(QLatin1Char('='))) {
        name.remove(0, 1);
    }
    HReportParams *params = report.getReportParams();
    QString script = name;
    QString shown = name;
    if (params) {
        params->replaceParamsAsScript(script);
        params->replaceParamsAsText(shown);
    }
    QString result;
    if (shown.isEmpty()
        || !HPyExpr::runCalcExpr(script, QString(), result, report.showInfiniteStr()))
        result = shown;
    if (result.isEmpty())
        return result;
    QStringList used;
    return HSheetXlsx::worksheetName(result, QString(), used);
}

// Output cell of an expander: its first column and row in the engine's
// output numbering.
HCell outputCellOf(const HDBExpandEngine &engine, const HDBCellExpander *e)
{
    return HCell(engine.m_columnIndexes.value(e->m_firstColumn, 0),
        engine.m_rowIndexes.value(e->m_firstRow, 0));
}

// Whether writing the engine's sheet evaluates expressions: links whose
// target sheet is a formula are evaluated as the cells are written, and an
// expression may read a source's fetched rows.
bool evaluatesWhileWriting(const HDBExpandEngine &engine)
{
    for (const QString &link : engine.m_expanderHyperlinks) {
        if (link.contains(QLatin1String("\"sheetName\"")))
            return true;
    }
    return false;
}

} // namespace

// ---- The run ----

bool HTabulex::chargeScriptBytes(qint64 bytes)
{
    m_scriptBytes += bytes;
    return g_scriptReportMemoryMB <= 0 || m_scriptBytes <= (qint64(g_scriptReportMemoryMB) << 20);
}

int HTabulex::generateReportSheets(
    bool isPaging, bool isExportXML, bool isExportPDF, bool isExportXlsx, bool isExportDoc)
{
    HTimingLog log;
    m_pageCount = 0;
    m_pageIndex = 0;
    m_expandedCells = 0;
    m_resultChars = 0;
    m_scriptBytes = 0;
    if (m_mainReport) {
        // Scripts of this run reach it as "sheet" of the script engine that
        // exists now. The object of an earlier run leaves the engine first.
        if (m_jsEngine) {
            delete m_jsEngine;
            minusMallocCount();
        }
        m_jsEngine = new HSpreadJSEngine(this);
        addMallocCount();
        m_jsEngine->publish(g_pScriptEngine);
    }

    m_hasDynamicDS = m_dataSourceList && m_dataSourceList->isExistDynamicDS();
    m_reportParams->checkReportParams();
    m_sheetRefMap.clear();
    // The engines own the output sheets: the list only drops its pointers.
    m_reportSheetList.clear();
    m_expandEngineList.clear();
    m_subReportSheetNames.clear();
    resetPluginService();
    // However the generation ends, the design cells keep their designer's
    // data types, which the engines change to their fields' for the run.
    struct DesignDataTypes {
        HDBExpandEngineList &engines;
        ~DesignDataTypes()
        {
            for (HDBExpandEngine *engine : qAsConst(engines))
                engine->restoreDesignDataTypes();
        }
    } designDataTypes { m_expandEngineList };

    // ---- One engine and one output sheet per design sheet ----
    const QList<HDBSheet *> designSheets = getDBSheetsList();
    for (int i = 0; i < designSheets.size(); ++i) {
        HDBSheet *design = designSheets.at(i);
        if (HGraphicsScene *scene = design->getGraphicsSceneP()) {
            int z = s_firstShapeZ;
            for (QGraphicsItem *item : scene->items(Qt::AscendingOrder))
                item->setZValue(z++);
        }
        const FixedSettings saved = FixedSettings::of(*design);
        if (!isPaging || isSpreadReport())
            clearFixedSettings(*design);

        auto *sheet = new HReportSheet(this);
        addMallocCount();
        sheet->designSheet = design;
        m_reportSheetList.append(sheet);
        sheet->setSheetName(design->sheetName());

        auto *engine = new HDBExpandEngine(design);
        addMallocCount();
        engine->m_reportSheet = sheet;

        if (sheet->sheetName().startsWith(QLatin1Char('=')))
            sheet->setSheetName(evaluatedSheetName(*this, sheet->sheetName()));

        if (i == 0)
            m_reportVariables.calcReportVars(engine);

        m_expandEngineList.append(engine);

        const QString &before = design->sheetOption().reportBeforeEvent();
        if (!before.isEmpty()) {
            if (m_jsEngine)
                m_jsEngine->setCurrExpandEngine(engine);
            runSheetScript(engine, before, false);
        }

        const int result = engine->generateReport(i == 0, isExportXML, isExportPDF, isExportXlsx);
        if (result != 0) {
            saved.restore(*design);
            return result;
        }
        engine->releaseExpansionData();

        sheet->pageSetupInfo() = design->pageSetupInfo();
        if (isPaging && !isSpreadReport() && !m_option.isAutoPaperSize()) {
            // Paged output carries its own copies of the title rows and
            // columns at every page start: printing the sheet's fixed rows
            // and columns on every page as well would show them twice.
            HPageSetupInfo &page = sheet->pageSetupInfo();
            if (design->getFixRowCount() > 1)
                page.m_isPrintFixedRows = false;
            if (design->getFixColumnCount() > 1)
                page.m_isPrintFixedCols = false;
        }
        // Restored whether or not the run pages: the cleared settings only
        // serve the expansion, and the loaded template must not lose its
        // title and foot rows to an unpaged run (a later paged run or a save
        // would miss them).
        saved.restore(*design);
    }
    log.addElapsed(QStringLiteral("generateReport all sheets time: "));

    // ---- Expressions, texts, sizes, conditions ----
    int result = runExpressionSweeps(isExportXML, isExportPDF, isExportXlsx, isExportDoc);
    if (result != 0)
        return result;
    for (HDBExpandEngine *engine : qAsConst(m_expandEngineList))
        engine->m_exprExpanders.clear();

    for (HDBExpandEngine *engine : qAsConst(m_expandEngineList)) {
        if (m_jsEngine)
            m_jsEngine->setCurrExpandEngine(engine);
        engine->setAllExpanderText();
        engine->calcAllAdaptHeightExpander();
        engine->calcAllAdaptWidthExpander();
        engine->calcAllCondExpr();
        engine->calcAllCommentExpr();
        if (isPaging && !m_option.isAutoPaperSize()) {
            engine->prepareRepeatedRow();
            engine->insertFixedColRow();
        }
        engine->updateColumnRowsIndexList();
        engine->replaceCellsHyperlink1();
        engine->replaceShapesHyperlink1();
        engine->calcAllControlShowExpr();
        engine->calcAllPluginInfo();
        engine->calcAllShapePluginInfo();
    }
    // Repaint regions may name cells of a later sheet: they are mapped once
    // every sheet has its repeated and fixed rows and its final numbering.
    for (HDBExpandEngine *engine : qAsConst(m_expandEngineList)) {
        if (m_jsEngine)
            m_jsEngine->setCurrExpandEngine(engine);
        engine->replaceCellsRepaintRegion1();
        engine->replaceShapesRepaintRegion1();
    }

    result = runExpressionSweeps(isExportXML, isExportPDF, isExportXlsx, isExportDoc);
    if (result != 0)
        return result;

    for (HDBExpandEngine *engine : qAsConst(m_expandEngineList)) {
        const HDBSheet *design = engine->m_designSheet;
        if (design && (design->getFixRowCount() > 1 || design->getFixColumnCount() > 1))
            engine->setAllExpanderText();
        (void)engine->convertNotFieldExpandersMacroText();
    }
    log.addElapsed(QStringLiteral("expressions and texts time: "));

    if (!m_mainReport)
        return 0;

    // ---- Print conditions: a sheet whose condition holds leaves the report ----
    for (int k = 0; k < m_expandEngineList.size();) {
        HDBExpandEngine *engine = m_expandEngineList.at(k);
        QString condition = engine->m_designSheet
            ? engine->m_designSheet->sheetOption().isPrintExpr()
            : QString();
        bool drop = false;
        if (!condition.isEmpty()) {
            (void)engine->parseExpression(nullptr, condition, 0, true, false, true);
            bool truth = false;
            drop = HPyExpr::judgeExpr(condition, truth) && truth;
        }
        if (!drop) {
            ++k;
            continue;
        }
        // The engine deletes its output sheet with itself.
        m_reportSheetList.removeAt(k);
        m_expandEngineList.removeAt(k);
        delete engine;
        minusMallocCount();
    }

    if (!m_expandEngineList.isEmpty())
        applyModelRepaintRegions();

    // ---- Writing every output sheet ----
    // The expansion and the expressions are done with the fetched rows: they
    // go before the sheets take their cells, and their pages with them,
    // unless the writing evaluates expressions (then the first sheet's
    // writing lets them go, as it would anyway).
    if (std::none_of(m_expandEngineList.cbegin(), m_expandEngineList.cend(),
            [](const HDBExpandEngine *engine) { return evaluatesWhileWriting(*engine); }))
        releaseFetchedDataAndPages();
    const bool pictures = isExportPDF || isExportXlsx;
    const QStringList &notCounted = m_option.sheetNameListOfTotalPageCount();
    for (HDBExpandEngine *engine : qAsConst(m_expandEngineList)) {
        HReportSheet *sheet = engine->m_reportSheet;
        if (!sheet)
            continue;
        engine->exportToSheet(sheet, isPaging, pictures);
        sheet->adjustPositionOfGroupCell();
        sheet->moveAllCellsByAlign();
        engine->calcAllShapePluginLocation();
        if (!engine->m_designSheet || !notCounted.contains(engine->m_designSheet->sheetName()))
            m_pageCount += sheet->pageCount;
        if (m_jsEngine)
            m_jsEngine->setCurrExpandEngine(engine);
        if (engine->m_designSheet) {
            const QString &after = engine->m_designSheet->sheetOption().reportEvent();
            if (!after.isEmpty())
                runSheetScript(engine, after, true);
        }
    }
    log.addElapsed(QStringLiteral("exportToSheet all sheets time: "));

    if (m_option.isNotCalcExpr())
        m_expandEngineList.calcAllReportSheetExprCells();

    // The page and data requests that the writing of the sheets queued.
    postPluginRequests();
    warnPluginServiceFailure();

    // ---- Sheet names given by the caller ----
    if (!m_resetOption.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(m_resetOption.toUtf8());
        const QJsonValue names
            = doc.isObject() ? doc.object().value(QLatin1String(TabulexGenerateKey::SheetNames)) : QJsonValue();
        if (names.isArray()) {
            const QJsonArray array = names.toArray();
            const int n = std::min(int(array.size()), int(m_reportSheetList.size()));
            for (int j = 0; j < n; ++j) {
                const QString name = array.at(j).toString();
                if (!name.isEmpty() && m_reportSheetList.at(j))
                    m_reportSheetList.at(j)->setSheetName(name);
            }
        }
    }

    m_expandEngineList.generatePageIndexs(m_reportSheetList);

    if (checkSheetNameCircle())
        return 1;
    for (HSheet *sheet : qAsConst(m_reportSheetList)) {
        if (sheet
            && (m_sheetRefMap.contains(sheet->sheetName())
                || m_expandEngineList.sheetNameListOfShapes.contains(sheet->sheetName())))
            sheet->setSubReportSheet(true);
    }
    log.addElapsed(QStringLiteral("generateReportSheets time: "));
    return 0;
}

// Sweeps of expression passes over every engine until every expression
// expander is computed. A sweep that computes nothing means the remaining
// expressions wait for each other: 3008 names them. Every sweep that goes on
// has computed at least one expander, so there are never more sweeps than
// expanders; the limit also ends a pass that lowers the count without
// computing anything.
int HTabulex::runExpressionSweeps(
    bool isExportXML, bool isExportPDF, bool isExportXlsx, bool isExportDoc)
{
    int remaining = 0;
    for (const HDBExpandEngine *engine : qAsConst(m_expandEngineList))
        remaining += engine->m_exprExpanders.size();
    const int sweepLimit = remaining + 1;
    int sweeps = 0;
    while (remaining > 0) {
        const int previous = remaining;
        for (HDBExpandEngine *engine : qAsConst(m_expandEngineList)) {
            engine->generateAllExprExpanderListByOrder();
            (void)engine->parseAllExpressions(
                remaining, isExportXML, isExportPDF, isExportXlsx, isExportDoc);
            if (s_errorID != 0)
                return s_errorID;
            if (remaining <= 0)
                return 0;
        }
        if (remaining != previous && ++sweeps < sweepLimit)
            continue;

        // Within an engine the cells are named in design-cell order, then
        // in output order, so the message does not depend on hashing.
        QString message = QStringLiteral("公式循环涉及以下单元格:");
        for (const HDBExpandEngine *engine : qAsConst(m_expandEngineList)) {
            const QSet<HDBCellExpander *> open = engine->getAllNotCalcExpander();
            QList<HDBCellExpander *> ordered(open.begin(), open.end());
            std::sort(ordered.begin(), ordered.end(),
                [engine](const HDBCellExpander *a, const HDBCellExpander *b) {
                    const HCell da = a->m_model ? a->m_model->m_anchorCell : HCell();
                    const HCell db = b->m_model ? b->m_model->m_anchorCell : HCell();
                    if (da != db)
                        return da < db;
                    return outputCellOf(*engine, a) < outputCellOf(*engine, b);
                });
            const QString sheetName
                = engine->m_designSheet ? engine->m_designSheet->sheetName() : QString();
            for (const HDBCellExpander *e : qAsConst(ordered)) {
                const HCell cell = e->m_model ? e->m_model->m_anchorCell : HCell();
                message += sheetName + QLatin1Char('.') + itos_27(cell.x())
                    + QString::number(cell.y()) + QLatin1Char(',');
            }
        }
        if (message.endsWith(QLatin1Char(',')))
            message.chop(1);
        message += QStringLiteral("。");
        exportErrorInfoFile(s_errorExprCycle, message);
        setErrorID(s_errorExprCycle);
        return s_errorExprCycle;
    }
    return 0;
}

void HTabulex::runSheetScript(HDBExpandEngine *engine, const QString &script, bool timed)
{
    // The report script object is told the current engine here once it
    // exists.
    QString text = script;
    (void)engine->parseExpression(nullptr, text, 0, true, false, true);
    QString result;
    (void)HPyExpr::runCalcExpr(text, QString(), result, showInfiniteStr());
    if (timed) {
        HTimingLog log;
        log.add(QStringLiteral("reportEvent: "), text);
        log.add(QStringLiteral("result: "), result);
    }
}

// The repaint regions of the report option name design cells; the page
// viewer needs the cells of the written first sheet. Elements without "regions", or whose
// "regions" is not an array, and elements that are not objects, are left
// out of the new list.
void HTabulex::applyModelRepaintRegions()
{
    const QString &text = m_option.modelRepaintRegions();
    if (text.isEmpty())
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return;
    HDBExpandEngine *first = m_expandEngineList.first();
    const QVector<int> sheetColumns = first->sheetColumnNumbers();
    const QVector<int> sheetRows = first->sheetRowNumbers();

    // Design cells listed and output cells written, over all elements: a
    // short text names ranges of a million cells, and may repeat them.
    qint64 budget = MaxRepaintRegionCells;
    QJsonArray rewritten;
    for (const QJsonValue &value : doc.array()) {
        if (!value.isObject())
            continue;
        QJsonObject element = value.toObject();
        const QJsonValue regions = element.value(QLatin1String(TabulexGenerateKey::Regions));
        if (!regions.isArray())
            continue;
        // Each design cell once per element, in the order first named; a
        // region past what is left of the budget is left out.
        QList<HCell> designCells;
        QSet<HCell> named;
        const auto add = [&](const HCell &cell) {
            if (!named.contains(cell)) {
                named.insert(cell);
                designCells.append(cell);
            }
        };
        QSet<QString> seen;
        for (const QJsonValue &region : regions.toArray()) {
            const QString cellText = region.toString();
            if (seen.contains(cellText))
                continue;
            seen.insert(cellText);
            if (!cellText.contains(QLatin1Char(':'))) {
                if (budget > 0) {
                    --budget;
                    add(HSheet::cellIndexToHCell(cellText));
                }
                continue;
            }
            HCell begin;
            HCell end;
            if (!HSheetExpression::rangeCorners(cellText, begin, end))
                continue;
            const qint64 columns = qint64(end.x()) - begin.x() + 1;
            const qint64 rows = qint64(end.y()) - begin.y() + 1;
            if (columns <= 0 || rows <= 0 || columns > budget || rows > budget
                || columns * rows > budget)
                continue;
            budget -= columns * rows;
            for (int y = begin.y(); y <= end.y(); ++y) {
                for (int x = begin.x(); x <= end.x(); ++x)
                    add(HCell(x, y));
            }
        }
        QJsonArray outputCells;
        for (const HCell &cell : qAsConst(designCells)) {
            const HDBCellModel *model
                = first->m_cellModelMap ? first->m_cellModelMap->value(cell) : nullptr;
            if (!model)
                continue;
            QList<HCell> cells;
            for (const HExpanderGroup &owned : model->m_ownerTable) {
                for (const HDBCellExpander *e : owned) {
                    // The cell as the written sheet numbers it; none when
                    // the sheet leaves out its column or row.
                    const HCell out = outputCellOf(*first, e);
                    const int x = sheetColumns.value(out.x(), -1);
                    const int y = sheetRows.value(out.y(), -1);
                    if (x >= 0 && y >= 0)
                        cells.append(HCell(x, y));
                }
            }
            std::sort(cells.begin(), cells.end());
            if (cells.size() > budget)
                continue;
            budget -= cells.size();
            for (const HCell &c : qAsConst(cells))
                outputCells.append(QJsonObject {
                    { QLatin1String(TabulexGenerateKey::X), c.x() }, { QLatin1String(TabulexGenerateKey::Y), c.y() } });
        }
        element.insert(QLatin1String(TabulexGenerateKey::Regions), outputCells);
        rewritten.append(element);
    }

    for (int i = 0; i < rewritten.size(); ++i) {
        QJsonObject element = rewritten.at(i).toObject();
        const QJsonValue refresh = element.value(QLatin1String(TabulexGenerateKey::RefreshParam));
        if (!refresh.isString())
            continue;
        QStringList parts = refresh.toString().split(QLatin1Char(';'));
        for (QString &part : parts) {
            const int eq = part.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            QString value = part.mid(eq + 1);
            const int dot = value.indexOf(QLatin1Char('.'));
            if (dot < 0) {
                QString parsed = value;
                QString result;
                if (first->parseExpression(nullptr, parsed, 0, true, false, true) == 0
                    && HPyExpr::runCalcExpr(parsed, QString(), result, showInfiniteStr()))
                    value = result;
            } else if (HDBExpandEngine *engine = m_expandEngineList.find(value.left(dot))) {
                QString parsed = value.mid(dot + 1);
                (void)engine->parseExpression(nullptr, parsed, 0, true, false, true);
                value = parsed;
            }
            // A computed value is one entry, whatever it holds.
            part = part.left(eq + 1) + HParamValue::listValue(value);
        }
        element.insert(QLatin1String(TabulexGenerateKey::RefreshParam), parts.join(QLatin1Char(';')));
        rewritten.replace(i, element);
    }
    m_option.setModelRepaintRegions(
        QString::fromUtf8(QJsonDocument(rewritten).toJson(QJsonDocument::Compact)));
}

// ---- Entry points ----

int HTabulex::previewReport_i()
{
    m_reportSheetList.clear();
    const int result = generateReportSheets(true, true, false, true, false);
    if (result == 0)
        m_isPrinting = false;
    return result;
}

HTabulex *HTabulex::generateOtherModelReport(QString &modelName, QString &paramStr)
{
    if (!isSafeTemplateName(modelName))
        return nullptr;
    const QString dir = QFileInfo(m_currModelFileName).absolutePath();
    QString name = modelName;
    QString file = dir + QLatin1Char('/') + name + QLatin1String(s_templateSuffix);
    if (!QFileInfo::exists(file)) {
        name = lookUpTemplateName(modelName);
        if (!isSafeTemplateName(name))
            return nullptr;
        file = dir + QLatin1Char('/') + name + QLatin1String(s_templateSuffix);
    }

    const QString key = name + QLatin1Char('_') + paramStr;
    if (HTabulex *cached = s_otherTabulexList.value(key))
        return cached;
    if (name.isEmpty() || !QFileInfo::exists(file))
        return nullptr;

    auto *other = new HTabulex(nullptr, 1);
    addMallocCount();
    s_countedOthers.insert(other);
    s_otherTabulexList.insert(key, other);
    (void)other->loadFromFile(file);
    other->setSpreadReport(false);

    if (!paramStr.isEmpty()) {
        QString params = paramStr;
        if (!params.endsWith(QLatin1Char(';')))
            params += QLatin1Char(';');
        HReportParams *set = other->getReportParams();
        // Each part ends with ";"; the last split piece is what follows the
        // final ";" and is empty. A value comes as HParamValue::listValue
        // wrote it, so its own ";" and "=" are no separators.
        const QStringList parts = params.split(QLatin1Char(';'));
        for (int i = 0; i + 1 < parts.size(); ++i) {
            const QString &part = parts.at(i);
            const int eq = part.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const int index = set->containReportParam(part.left(eq));
            if (HReportParam *param = set->at(index))
                param->setValue(HParamValue::fromListValue(part.mid(eq + 1)));
        }
    }

    other->setWebsiteName(m_websiteName);
    other->setIPAddress(m_ipAddress);
    other->setJsResourcePath(m_jsResourcePath);
    other->setFieldReferenceStr(m_fieldReferenceStr);
    other->m_missionID = m_missionID;
    other->setModelIDList(m_modelIDList);
    other->setMainReport(false);

    (void)other->generateReportSheets(false, false, false, false, false);
    return other;
}

// A blocking request bounded by g_templateLookupTimeoutMs; the default TLS
// configuration verifies the peer. The local loop ends with the reply or
// the time-out, whichever comes first.
QString HTabulex::lookUpTemplateName(const QString &number) const
{
    if (m_ipAddress.isEmpty())
        return QString();
    const QUrl url(m_ipAddress + QLatin1String(s_lookUpPath));
    if (!url.isValid())
        return QString();
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = manager.post(request, QByteArrayLiteral("num=") + number.toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    if (!reply->isFinished()) {
        limit.start(g_templateLookupTimeoutMs > 0 ? g_templateLookupTimeoutMs : 10000);
        loop.exec();
    }
    const QString name = reply->error() == QNetworkReply::NoError
        ? QString::fromUtf8(reply->readAll())
        : QString();
    delete reply;
    return name;
}

int HTabulex::loadFromFile(const QString &path)
{
    m_dbConnID = takeNextDBConnID();
    int result = 0;
    if (path.contains(QLatin1String(s_reportSuffix))) {
        result = loadReportModelFile(path);
    } else {
        // The loader has written its error file and set the error id; the
        // id is the result, so a caller never generates from a template
        // that did not load.
        result = HSpreadsheet::loadFromFile(path);
    }
    setCurrModelFileName(path);
    const QString name = QFileInfo(path).fileName().remove(QLatin1String(s_templateSuffix));
    s_otherTabulexLevelList.insert(name, s_otherTabulexList.size());
    s_otherTabulexList.insert(name, this);
    return result;
}

void HTabulex::unregisterReportObject()
{
    for (auto it = s_otherTabulexList.begin(); it != s_otherTabulexList.end();) {
        if (it.value() == this)
            it = s_otherTabulexList.erase(it);
        else
            ++it;
    }
    if (s_countedOthers.remove(this))
        minusMallocCount();
}

// ---- Design-time helpers and checks ----

QList<HCell> HTabulex::getFieldCellChain(HDBSheet *sheet) const
{
    QList<HCell> chain;
    if (!sheet)
        return chain;
    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    engine->generateCellModelList();
    engine->generateCellModelsRelation();

    HDBCellModel *current = engine->m_rootFieldModels && !engine->m_rootFieldModels->isEmpty()
        ? engine->m_rootFieldModels->first()
        : nullptr;
    // Children links come from the template: a cycle among them must end the
    // walk, so each model is visited once.
    QSet<const HDBCellModel *> visited;
    if (current) {
        chain.append(current->m_anchorCell);
        visited.insert(current);
    }
    while (current && current->m_children) {
        HDBCellModel *next = nullptr;
        for (HDBCellModel *child : qAsConst(*current->m_children)) {
            if (child && child->isFieldCellModel()) {
                next = child;
                break;
            }
        }
        if (!next || visited.contains(next))
            break;
        visited.insert(next);
        if (!chain.contains(next->m_anchorCell))
            chain.append(next->m_anchorCell);
        current = next;
    }

    delete engine;
    minusMallocCount();
    return chain;
}

bool HTabulex::checkSheetNameCircle()
{
    for (auto it = m_sheetRefMap.constBegin(); it != m_sheetRefMap.constEnd(); ++it) {
        if (_checkSheetNameCircle(it.key(), it.value()))
            return true;
    }
    return false;
}

bool HTabulex::_checkSheetNameCircle(const QString &name, const QStringList &refs)
{
    // Depth first without recursion, each name followed once: a cycle that
    // does not pass through name is walked once and then left.
    QSet<QString> followed;
    QList<QString> pending;
    for (int i = refs.size() - 1; i >= 0; --i)
        pending.append(refs.at(i));
    while (!pending.isEmpty()) {
        const QString ref = pending.takeLast();
        if (ref == name)
            return true;
        if (followed.contains(ref))
            continue;
        followed.insert(ref);
        const auto next = m_sheetRefMap.constFind(ref);
        if (next == m_sheetRefMap.constEnd())
            continue;
        for (int i = next.value().size() - 1; i >= 0; --i)
            pending.append(next.value().at(i));
    }
    return false;
}
