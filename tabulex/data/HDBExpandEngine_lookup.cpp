// The look-ups that hand their values straight to the caller: the key
// look-ups of dictionary controls and parameter choice lists, and the SQL
// look-up of SQLGETDATA. None of them touches the report object's tables.
#include "tabulex/engine/HDBExpandEngine.h"

#include "tabulex/data/HQueryResult_p.h"
#include "tabulex/data/HSqlGetDataCall.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParams.h"

namespace {
const QString s_keyTypeLabel = QStringLiteral("getDatasetByKey fieldType: ");
const QString s_tableTypeLabel = QStringLiteral("getTableData fieldType: ");
// The look-up by column files its lists under these two fixed keys, actual values under "0" and
// shown values under "1", whatever the fields are called. The look-up by data source name uses the
// field names as keys instead.
const QString s_actualKey = QStringLiteral("0");
const QString s_shownKey = QStringLiteral("1");
} // namespace

// Returns 0 for an unknown data source and for a field the result does not have, just as for
// success; only a query that fails to open gives another code. The caller has to look into map to
// see whether values arrived.
int HDBExpandEngine::getDatasetByKey(HTabulex *report, QMap<QString, QList<QVariant>> &map,
    const QString &dsName, const QString &actualField, const QString &showField)
{
    const HDataSource *source = report ? report->dataSourceList()->find(dsName) : nullptr;
    if (!source)
        return 0;
    HQueryResult result;
    const int opened = result.open(report, source->connName(), source->queryStr(), s_keyTypeLabel);
    if (opened != 0)
        return opened;

    int actual = 0;
    int shown = 0;
    while (result.next()) {
        // Lists are cleared and positions resolved on the first row only, so a query without rows
        // leaves map as it was passed in.
        if (result.isFirstRow()) {
            map[actualField].clear();
            actual = result.position(actualField);
            if (actual == 0)
                return 0;
            map[showField].clear();
            shown = result.position(showField);
            if (shown == 0)
                return 0;
        }
        map[actualField].append(result.value(actual));
        // With one field for both roles there is a single list, and a second append would double
        // it: A, B would become A, A, B, B.
        if (showField != actualField)
            map[showField].append(result.value(shown));
    }
    return 0;
}

int HDBExpandEngine::getDatasetByKey(HTabulex *report, QMap<QString, QList<QVariant>> &map,
    const HDataSource &source, QVariant &, int actualColumn, int showColumn,
    const QString &actualField, const QString &showField, int)
{
    return getDatasetByKey(
        report, map, source, {}, actualColumn, showColumn, actualField, showField);
}

// A non-empty actualField overrides both column numbers, so showField must then name a column of
// the result too.
int HDBExpandEngine::getDatasetByKey(HTabulex *report, QMap<QString, QList<QVariant>> &map,
    const HDataSource &source, const QVector<HQueryInsert> &placed, int actualColumn,
    int showColumn, const QString &actualField, const QString &showField, qint64 *actualCode)
{
    // Set before anything can fail, so an early return never leaves the caller an old code.
    if (actualCode)
        *actualCode = 0;
    HQueryResult result;
    const int opened = result.open(report, source.connName(), source.queryStr(), s_keyTypeLabel,
        HQueryResult::Query::WithParams, placed);
    if (opened != 0)
        return opened;
    if (!actualField.isEmpty()) {
        actualColumn = result.position(actualField);
        showColumn = result.position(showField);
    }
    // A column the result does not have is never asked of Java: both lists
    // stay empty, rows or not.
    const auto inResult = [&](int column) { return column >= 1 && column <= result.fieldCount(); };
    if (!inResult(actualColumn) || !inResult(showColumn)) {
        map[s_actualKey].clear();
        map[s_shownKey].clear();
        return 0;
    }
    if (actualCode)
        *actualCode = result.code(actualColumn);

    while (result.next()) {
        if (result.isFirstRow()) {
            map[s_actualKey].clear();
            map[s_shownKey].clear();
        }
        // A NULL stays NULL: a cascade binds the chosen value by its kind.
        map[s_actualKey].append(result.valueOrNull(actualColumn));
        map[s_shownKey].append(result.valueOrNull(showColumn));
    }
    return 0;
}

// Types grows by one code per column, data by one list more, the names. Two columns on an empty
// data give names in data[0] and values in data[1] and data[2]; a second call then starts at base
// 3.
int HDBExpandEngine::getTableData(HTabulex *report, const QString &connName, const QString &sql,
    QList<int> &types, QList<QList<QVariant>> &data, int rowLimit)
{
    HQueryResult result;
    const int opened = result.open(report, connName, sql, s_tableTypeLabel);
    if (opened != 0)
        return opened;
    const int count = result.fieldCount();
    QList<QVariant> names;
    for (int k = 1; k <= count; ++k) {
        types.append(result.code(k));
        names.append(result.names().at(k - 1));
    }
    // Appended, like the types: entry 0 of this call's part holds its names.
    const int base = data.size();
    data.append(names);
    // The value lists exist before the first row is read, so a result without rows still has one
    // empty list per column.
    for (int k = 1; k <= count; ++k)
        data.append(QList<QVariant>());
    int rows = 0;
    // The limit is tested before next(), so no row beyond it is fetched; a limit of 0 or less
    // reads all rows.
    while ((rowLimit <= 0 || rows < rowLimit) && result.next()) {
        ++rows;
        for (int k = 1; k <= count; ++k)
            data[base + k].append(result.value(k));
    }
    return 0;
}

QString HDBExpandEngine::evaluateSql(HTabulex *report, QString call)
{
    HSqlGetDataCall parsed;
    // A row of -1 ends the call before any query runs, with the same null string as a text that
    // does not parse or a query that fails.
    if (!parsed.parse(call) || parsed.row() == -1)
        return QString();
    QList<int> types;
    QList<QList<QVariant>> data;
    if (getTableData(report, parsed.connName(), parsed.sql(), types, data, parsed.rowLimit()) != 0)
        return QString();
    return parsed.result(types, data);
}

QString HDBExpandEngine::sqlGetData(HDBCellExpander *, const QString &call)
{
    return evaluateSql(m_tabulex, call);
}
