// The run of one design sheet: the rows and columns the mission hides, the
// paper of data-entry sheets, models and their side tables, the data, the
// parent check, the first level, the repeated head blocks, the level loop,
// and the tables the later passes read (control relations, output cell ->
// design cell).
#include "tabulex/engine/HDBExpandEngine.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <rapidjson/document.h>

#include <algorithm>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSourceList.h"

namespace {

namespace ExpandRunKey {
    constexpr char NoShowRowIndexs[] = "NoShowRowIndexs";
    constexpr char NoShowColIndexs[] = "NoShowColIndexs";
}

// The paper of a data-entry sheet: one page, however large the sheet grows.
constexpr int s_customPaperType = 30;
constexpr double s_entryPaperSize = 1000000;

enum RunError {
    ErrorParentCycle = 3007,
    ErrorControlData = 3016,
    ErrorHeadFootOverlap = 3026,
};

// Hides the lines that the text names, a comma-separated list; parts that
// are no integers are skipped.
template <typename Hide>
void hideLines(const rapidjson::Value &root, const char *key, Hide hide)
{
    const auto member = root.FindMember(key);
    if (member == root.MemberEnd() || !member->value.IsString())
        return;
    const QString text = QString::fromUtf8(member->value.GetString(),
                                           int(member->value.GetStringLength()));
    for (const QString &part : getStringListFromString(text, QLatin1Char(','))) {
        bool ok = false;
        const int line = part.toInt(&ok);
        if (ok)
            hide(line);
    }
}

} // namespace

bool HDBExpandEngine::checkFixedHeadFootOverlap() const
{
    if (!m_designSheet)
        return false;
    return m_designSheet->getFixedFootRowCount() > 0
        && m_designSheet->getFixedFootBeginRow() < m_designSheet->getFixRowCount();
}

int HDBExpandEngine::generateReport(bool firstSheet, bool, bool, bool)
{
    if (!m_designSheet || !m_tabulex)
        return 0;
    HTimingLog log;
    const auto fail = [this](int id, const QString &message) {
        m_tabulex->exportErrorInfoFile(id, message);
        m_tabulex->setErrorID(id);
        return id;
    };

    log.add(QString(), QString());
    log.add(QString(), QString());
    log.add(QString(), QString());
    log.add(QStringLiteral("start generateReport: "),
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                + QStringLiteral(" SheetName: ") + m_designSheet->sheetName()
                + QStringLiteral(" =========================="));

    // ---- Rows and columns the mission hides ----
    const QString &info = m_tabulex->additionInfo();
    if (!info.isEmpty()) {
        const QByteArray utf8 = info.toUtf8();
        rapidjson::Document doc;
        if (HJson::parse(doc, utf8) && doc.IsObject()) {
            hideLines(doc, ExpandRunKey::NoShowRowIndexs,
                      [this](int row) { m_designSheet->setRowVisible(row, false); });
            hideLines(doc, ExpandRunKey::NoShowColIndexs,
                      [this](int column) { m_designSheet->setColumnVisible(column, false); });
        }
    }

    // ---- Paper ----
    HPageSetupInfo &setup = m_designSheet->pageSetupInfo();
    const int savedType = setup.m_paperType;
    const double savedWidth = setup.m_paperWidth;
    const double savedHeight = setup.m_paperHeight;
    if (m_reportSheet) {
        m_reportSheet->savedPaperType = savedType;
        m_reportSheet->savedPaperWidth = savedWidth;
        m_reportSheet->savedPaperHeight = savedHeight;
    }
    if ((hasUploadInfo() || hasDataCheckInfo()) && !m_tabulex->m_isExportPdf) {
        setup.m_paperType = s_customPaperType;
        setup.m_paperWidth = s_entryPaperSize;
        setup.m_paperHeight = s_entryPaperSize;
    }

    if (checkFixedHeadFootOverlap())
        return fail(ErrorHeadFootOverlap, QStringLiteral("重复首行尾行有重叠。"));

    // ---- Models and side tables ----
    generateUploadPrimaryKeyRawCellList();
    generateCellModelList();
    generateAllShapePluginList();
    generateAllUploadCellArray();
    generateNoFieldUploadCellRelationList();
    generateUploadTextCellRelationList();
    generateRawRowCol();
    // Report parameters into the links; the cell values follow after
    // expansion.
    replaceCellsHyperlink();
    replaceShapesHyperlink();
    replaceCellsRepaintRegion();
    replaceShapesRepaintRegion();
    generateCellModelsRelation();
    checkAllCellModelRowAreaWithSon();

    // ---- Data ----
    if (firstSheet)
        warnUndeclaredParams();
    if (firstSheet && m_tabulex->option().isMultiThreadOfDS()) {
        QElapsedTimer fetch;
        fetch.start();
        copyTableToListByMT(m_tabulex);
        log.add(QStringLiteral("copyTableToListByMT time: "), fetch.elapsed());
    }
    mergeDataSources(m_tabulex);

    const HCell cycle = checkCellModelList();
    if (!cycle.isEmpty()) {
        return fail(ErrorParentCycle,
                    QStringLiteral("父格指定存在循环，涉及以下单元格:") + itos_27(cycle.x())
                        + QString::number(cycle.y()) + QStringLiteral("。"));
    }

    // ---- Control descriptors ----
    // Their dictionaries are read before expansion; a look-up that fails has
    // reported its own error already, the sheet is not expanded.
    if (generateLocalDB(firstSheet) == 0 && !generateControlInfos())
        return fail(ErrorControlData, QStringLiteral("生成控件数据字典失败。"));
    // With the data fetched, a bound cell shows its field's data as the
    // data's type.
    generateFieldDataType();

    // ---- First level ----
    struct DynamicSourcesKnown {
        int &known;
        ~DynamicSourcesKnown() { known = -1; }
    } dynamicKnown { m_dynamicSourcesInRun };
    m_dynamicSourcesInRun =
            m_tabulex->dataSourceList() && m_tabulex->dataSourceList()->isExistDynamicDS() ? 1 : 0;
    updateColumnRowsIndexList();
    generateAllPrimalExpander();
    generateExpanderRelationList();

    // ---- Repeated head blocks ----
    QList<HCell> fixedCells;
    if (m_designSheet->hasDBCellInFixedRow(fixedCells)) {
        generateFirstLevelExpandListInFixedRow();
        QHash<HDBCellExpander *, QList<QString>> values;
        QHash<HDBCellExpander *, QList<int>> ids;
        int rowCount = 0;
        int lastRow = 0;
        for (HDBCellExpander *e : qAsConst(m_expanderList)) {
            (void)generateExpanderDataMap(e);
            // An attribution or order without a value list gets an empty one.
            generateExpanderValueList(e, values[e], ids[e]);
            HColumnAttribute *firstCol = nullptr;
            HColumnAttribute *lastCol = nullptr;
            HRowAttribute *firstRow = nullptr;
            HRowAttribute *areaLastRow = nullptr;
            getDBCellExpanderArea(e, true, firstCol, firstRow, lastCol, areaLastRow);
            const HDBCellData *binding = e->m_model->m_dbCellData;
            rowCount = std::max({ rowCount, binding ? binding->minRecordCount() : 0,
                                  int(values.value(e).size()) });
            lastRow = std::max(lastRow, m_rowIndexes.value(areaLastRow, 0));
        }
        generateExpandDataVInFixedRow(values, ids, rowCount, lastRow);
    }

    // ---- The level loop ----
    generateFirstLevelExpandListWithoutFixedRow();
    updateColumnRowsIndexList();
    log.add(QStringLiteral("m_allExpanderList.count(without fixedrow): "),
            QString::number(m_allExpanderList.size()) + QLatin1Char(' ')
                + QString::number(m_expanderList.size()));
    log.addElapsed(QStringLiteral("start expand."));

    QElapsedTimer levels;
    levels.start();
    const qint64 expandBefore = s_expandInterval;
    const qint64 dataMapBefore = s_dataMapInterval;
    const qint64 expandVBefore = s_expandVInterval;
    QElapsedTimer step;
    while (!m_expanderList.isEmpty()) {
        step.start();
        clearExpanderTag();
        generateExpandersTag();
        checkExpanderListOverlap();
        // The tags serve the joining of bands only: the level's set per row
        // would stand while the level makes its copies.
        clearExpanderTag();
        setExpandersOffset();
        log.add(QStringLiteral("t1_1: "), step.restart());

        const QList<HDBCellExpander *> level = m_expanderList;
        for (HDBCellExpander *e : level)
            expandDBCellWithoutFixedRow(e);
        log.add(QStringLiteral("t1_2: "), step.restart());

        // The bands joined to an expander were expanded with it: its list of
        // them is not read again (one list per band copy of a large report).
        for (HDBCellExpander *e : level)
            e->releaseLevelData();
        m_expanderList.clear();
        m_expanderList.swap(m_nextLevelList);
        log.add(QStringLiteral("t1_3: "), step.restart());

        updateColumnRowsIndexList();
        log.add(QStringLiteral("t1_4: "), step.restart());
        log.add(QStringLiteral("next Level m_expanderList.Count: "), m_expanderList.size());
    }
    // Only the levels read their bands: they go before the passes below add
    // to the run's peak.
    for (HDBCellExpander *e : qAsConst(m_allExpanderList))
        e->releaseBands();
    warnUnboundCells();
    warnFormulaTexts();
    warnFormulaParents();
    log.add(QStringLiteral("expand interval: "), levels.elapsed());
    log.add(QStringLiteral("generateExpanderDataMapInterval: "),
            s_dataMapInterval - dataMapBefore);
    log.add(QStringLiteral("expandVInterval: "), s_expandVInterval - expandVBefore);
    log.add(QStringLiteral("expandTotalInterval: "), s_expandInterval - expandBefore);
    log.add(QStringLiteral("memory count: "), mallocCount());

    // ---- Lists shown as groups ----
    for (HDBCellModel *model : getCellModelsOfListToGroup()) {
        const HDBCellData *binding = model->m_dbCellData;
        if (!binding || binding->dataAttribution() != HDBStyle::DataAttribution_List
            || !binding->isDataListToGroup() || model->m_ownerTable.isEmpty())
            continue;
        QList<HDBCellExpander *> list;
        for (const HExpanderGroup &owned : qAsConst(model->m_ownerTable))
            owned.appendTo(list);
        std::stable_sort(list.begin(), list.end(),
                         [this](const HDBCellExpander *a, const HDBCellExpander *b) {
                             const int ra = m_rowIndexes.value(a->m_firstRow, 0);
                             const int rb = m_rowIndexes.value(b->m_firstRow, 0);
                             if (ra != rb)
                                 return ra < rb;
                             return m_columnIndexes.value(a->m_firstColumn, 0)
                                 < m_columnIndexes.value(b->m_firstColumn, 0);
                         });
        convertExpandListToGroup(list);
    }

    prepareAllExpanders();

    const auto outputCell = [this](const HDBCellExpander *e) {
        return HCell(m_columnIndexes.value(e->m_firstColumn, 0),
                     m_rowIndexes.value(e->m_firstRow, 0));
    };

    // ---- Control relations ----
    if (hasControl()) {
        QMap<HCell, HCell> rowOf;
        QMap<HCell, HCell> leftOf;
        QMap<HCell, HCell> topOf;
        for (HDBCellModel *model : qAsConst(*m_rootFieldModels)) {
            if (model->m_ownerTable.isEmpty())
                continue;
            const HExpanderGroup &roots = model->m_ownerTable.constBegin().value();
            for (HDBCellExpander *x : roots) {
                const HCell c = outputCell(x);
                m_controlOutputCells.insert(c, QString());
                m_controlDesignCells.insert(c, QString());
                generateCellRelation(c, x, m_controlOutputCells[c], m_controlDesignCells[c], x,
                                     rowOf, leftOf, topOf);
                const auto name = m_uploadCellNames.constFind(model->m_anchorCell);
                if (name != m_uploadCellNames.constEnd())
                    m_controlUploadNames.insert(c, name.value());
            }
            QMap<HCell, QVariant::Type> types;
            const auto typeOf = [](const HDBCellModel *m) {
                return m->m_cellData ? m->m_cellData->getDataType() : QVariant::String;
            };
            types.insert(model->m_anchorCell, typeOf(model));
            for (const HDBCellModel *sub : qAsConst(model->m_subModels))
                types.insert(sub->m_anchorCell, typeOf(sub));
            m_controlValueTypes.append(types);
        }
        m_controlRowRoots = rowOf;
        m_controlLeftParents = leftOf;
        m_controlTopParents = topOf;
    }

    // ---- Output cell -> design cell ----
    // The expanders are not in cell order: the map sorts them once.
    HCellMap<HCell>::Entries outputs;
    outputs.reserve(m_allExpanderList.size());
    for (const HDBCellExpander *e : qAsConst(m_allExpanderList))
        outputs.append({ outputCell(e), e->m_model->m_anchorCell });
    m_outputToDesignCells.insertMany(std::move(outputs));

    if (m_tabulex->isSpreadReport()) {
        setup.m_paperType = savedType;
        setup.m_paperWidth = savedWidth;
        setup.m_paperHeight = savedHeight;
    }
    return 0;
}

void HDBExpandEngine::releaseExpansionData()
{
    // Stretchers stand with the parents of bands, row ids with the list and
    // group instances: a large report's rows among both.
    for (HDBCellExpander *e : qAsConst(m_allExpanderList))
        e->releaseWork();
}
