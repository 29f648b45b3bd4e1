// The loads before expansion: merged sources built from their parts' rows,
// and, per cell model, the sources, dictionaries and effect-cell sources
// its binding needs. A source already in the report object's tables is never
// loaded again, so a second design sheet of the same run reuses what the
// first one fetched.
#include "tabulex/engine/HDBExpandEngine.h"

#include "spreadsheet/model/HCommon.h"
#include "tabulex/data/HDBNames.h"
#include "tabulex/data/HQueryResult_p.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HControlInfo.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"

namespace {

const QString s_mergeMark = QStringLiteral("MERGE(");
const QString s_parentMark = QStringLiteral("@{parent.");
const QString s_dictTypeLabel = QStringLiteral("copyTableToDictList fieldType: ");

// The part names of a merged source's query, trimmed; empty when the text
// holds no complete MERGE( ... ) or names fewer than two parts.
QStringList mergeParts(const QString &query)
{
    const int mark = query.indexOf(s_mergeMark);
    if (mark < 0)
        return {};
    int open = -1;
    int close = -1;
    if (!searchPairOfChar(query, QLatin1Char('('), QLatin1Char(')'), mark, open, close))
        return {};
    QStringList parts
        = getStringListFromString(query.mid(open + 1, close - open - 1), QLatin1Char(','));
    for (QString &part : parts)
        part = part.trimmed();
    return parts.size() < 2 ? QStringList() : parts;
}

} // namespace

QStringList HDBExpandEngine::fetchedFieldNames(HTabulex *report, const QString &source)
{
    const auto types = report->dsFieldTypeMap().constFind(source);
    if (types != report->dsFieldTypeMap().constEnd())
        return types->keys();
    return report->dsDataMap().value(source).keys();
}

// ---- Merged sources ----

void HDBExpandEngine::mergeDataSources(HTabulex *report)
{
    if (!report)
        return;
    auto &data = report->dsDataMap();
    auto &types = report->dsFieldTypeMap();
    QStringList partNames;
    const QStringList names = report->dataSourceList()->dataSourceNames();
    for (const QString &name : names) {
        const HDataSource *merged = report->dataSource(name);
        if (!merged || !merged->queryStr().contains(s_mergeMark))
            continue;
        const QStringList parts = mergeParts(merged->queryStr());
        if (parts.isEmpty())
            continue;
        HTimingLog log;

        for (const QString &part : parts) {
            partNames.append(part);
            if (data.contains(part))
                continue;
            if (HDataSource *source = report->dataSource(part))
                (void)copyTableToList(*source, report);
        }

        // Every part must have been fetched and have the first part's
        // fields (QMap keys: both lists are sorted).
        QMap<QString, QList<QVariant>> table;
        const bool firstFetched = data.contains(parts.first());
        if (firstFetched) {
            const QStringList reference = fetchedFieldNames(report, parts.first());
            bool same = true;
            for (int i = 1; i < parts.size() && same; ++i)
                same = data.contains(parts.at(i)) && fetchedFieldNames(report, parts.at(i)) == reference;
            if (!same)
                continue;
            for (const QString &part : parts) {
                const auto fields = data.value(part);
                for (auto it = fields.cbegin(); it != fields.cend(); ++it)
                    table[it.key()].append(it.value());
            }
        }
        data.insert(name, table);
        report->dropDsGetDataIndex(name);
        // Readers quote and convert by type code: the merged fields are the
        // first part's, so they take its codes.
        types.insert(name, firstFetched ? types.value(parts.first()) : QMap<QString, qint64>());
        log.addElapsed(QStringLiteral("mergeDataSources time: "));
    }
    for (const QString &part : qAsConst(partNames)) {
        data.remove(part);
        types.remove(part);
        report->dropDsGetDataIndex(part);
    }
}

// ---- Cell-model queries ----

int HDBExpandEngine::generateLocalDB(bool)
{
    if (!m_cellModelMap)
        return 0;
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (!model || !model->m_dbCellData)
            continue;
        generateCellModelQuery(model);
        generateDataDictQuery(model);
        generateControlEffectCellTextQuery(model);
    }
    return 0;
}

int HDBExpandEngine::generateCellModelQuery(HDBCellModel *model)
{
    HTabulex *report = m_tabulex;
    const HDBCellData *binding = model ? model->m_dbCellData : nullptr;
    if (!report || !binding || binding->dataSourceName().isEmpty())
        return 1;
    const QString &name = binding->dataSourceName();
    if (report->dsDataMap().contains(name))
        return 1;
    HDataSource *source = report->dataSource(name);
    // A query on a parent row's values is loaded per parent row later.
    if (source && !source->queryStr().contains(s_parentMark))
        (void)copyTableToList(*source, report);
    return 1;
}

int HDBExpandEngine::generateDataDictQuery(HDBCellModel *model)
{
    HTabulex *report = m_tabulex;
    const HDBCellData *binding = model ? model->m_dbCellData : nullptr;
    if (!report || !binding || binding->dataDictDsName().isEmpty())
        return 1;
    const QString &name = binding->dataDictDsName();
    if (report->dsDictDataMap().contains(name))
        return 1;
    if (HDataSource *source = report->dataSource(name))
        (void)copyTableToDictList(
            *source, report, binding->actualFieldName(), binding->showFieldName());
    return 1;
}

int HDBExpandEngine::generateControlEffectCellTextQuery(HDBCellModel *model)
{
    HTabulex *report = m_tabulex;
    const HDBCellData *binding = model ? model->m_dbCellData : nullptr;
    if (!report || !binding || binding->controlInfo().isEmpty())
        return 1;
    HControlInfo *control = HControlInfo::getControlInfoByJson(binding->controlInfo(), report);
    if (!control)
        return 1;
    for (const HEffectCellText &text : qAsConst(control->m_effectCellTexts)) {
        if (report->dsDataMap().contains(text.dsName()))
            continue;
        if (HDataSource *source = report->dataSource(text.dsName()))
            (void)copyTableToList(*source, report);
    }
    delete control; // uncounts itself
    return 1;
}

int HDBExpandEngine::generateControlDataDicQuery(HDBCellModel *)
{
    return 1;
}

// ---- Dictionaries ----

int HDBExpandEngine::copyTableToDictList(
    HDataSource &source, HTabulex *report, const QString &actualField, const QString &showField)
{
    if (!report)
        return 0;
    // References first: filling them in may load other sources, which must
    // not run on the connection object while this result is open.
    HLookupStatement::Dialect dialect;
    const bool known = HDBNames::lookupDialect(source.connName(), dialect) == HDBNames::DialectFound::Found;
    const QString sql = queryText(report, source.queryStr(), {}, known ? &dialect : nullptr);
    if (sql.isEmpty() && report->getReportParams()) {
        const QString refused = report->getReportParams()->takeRefusal();
        if (!refused.isEmpty())
            return reportValueRefused(report,
                QStringLiteral("the query of data source \"%1\"").arg(source.dataSourceName()), refused);
    }
    HQueryResult result;
    const int opened = result.open(
        report, source.connName(), sql, s_dictTypeLabel, HQueryResult::Query::Final);
    if (opened != 0)
        return opened;

    QMap<QString, QMap<QString, QVariant>> dict;
    int actual = 0;
    int shown = 0;
    while (result.next()) {
        if (result.isFirstRow()) {
            actual = result.position(actualField);
            shown = result.position(showField);
            if (actual == 0 || shown == 0)
                return 0;
        }
        const QString key = result.text(actual);
        const QString value = result.text(shown);
        auto entry = dict.find(key);
        if (entry == dict.end())
            dict.insert(key, { { showField, convertStrToVar(value, result.code(shown)) } });
        else
            entry->insert(showField, QVariant(value));
    }
    report->dsDictDataMap().insert(source.dataSourceName(), dict);
    return 0;
}
