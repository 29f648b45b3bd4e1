// The JSON parameter file of a three-level combo cascade over SQLite through
// the Java layer, 20 choices per level (20 x 20 x 20 leaves): files per
// second, and the queries the writing ran ("queries") against the count of
// one load and one look-up per level and parent choice ("plain_count":
// 2 x (1 + 20 + 400) = 842). In the second row the deepest level does not
// read the parent value, so its query runs once.
//
// Runs in the process of the other Java benchmarks: the virtual machine is
// made once per process (by whichever runs first); this one brings its own
// connection file and database and puts the previous connection file back
// after each run.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

#include "bench/JvmPlatform.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

namespace {

constexpr int Choices = 20;

const char *const s_script = R"(
CREATE TABLE l0 (id TEXT, name TEXT);
CREATE TABLE l1 (id TEXT, parent TEXT, name TEXT);
CREATE TABLE l2 (id TEXT, parent TEXT, name TEXT);
WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 19)
INSERT INTO l0 SELECT 'r' || x, '区域 ' || x FROM c;
WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 399)
INSERT INTO l1 SELECT 'c' || x, 'r' || (x / 20), '城市 ' || x FROM c;
WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 7999)
INSERT INTO l2 SELECT 's' || x, 'c' || (x / 20), '门店 ' || x FROM c;
CREATE INDEX l1_parent ON l1 (parent);
CREATE INDEX l2_parent ON l2 (parent);
)";

struct ParamSetup
{
    QTemporaryDir dir;
    QString connFile;
    std::unique_ptr<HTabulex> report;
    bool ready = false;

    ParamSetup()
    {
        const QString platform = makeJvmPlatform(dir.path());
        const QString db = dir.path() + QStringLiteral("/cascade.db");
        sqlite3 *handle = nullptr;
        if (sqlite3_open(db.toUtf8().constData(), &handle) != SQLITE_OK
            || sqlite3_exec(handle, s_script, nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(handle);
            return;
        }
        sqlite3_close(handle);

        // A connection name of its own: connections are cached by name.
        connFile = dir.path() + QStringLiteral("/conn.json");
        QFile conn(connFile);
        if (!conn.open(QIODevice::WriteOnly))
            return;
        conn.write(QJsonDocument(QJsonArray{QJsonObject{{"IsEncoded", false},
                                                        {"connName", "cascade"},
                                                        {"url", "jdbc:sqlite:" + db}}})
                           .toJson());
        conn.close();
        if (!HJni::env())
            setPlatformPath(platform);
        report = std::make_unique<HTabulex>(nullptr, 1); // makes the machine when none is
        ready = HJni::env() != nullptr;
    }

    // The parameter with its three levels; the deepest reads the parent
    // value or not.
    void buildCascade(bool deepestReadsParent)
    {
        report->getReportParams()->clear();
        report->dataSourceList()->clear();
        report->addDataSource(QStringLiteral("l0"), QStringLiteral("cascade"),
                              QStringLiteral("select id, name from l0 order by id"));
        report->addDataSource(
                QStringLiteral("l1"), QStringLiteral("cascade"),
                QStringLiteral("select id, name from l1 where parent = '@{parentNodeValue}' "
                               "order by id"));
        report->addDataSource(
                QStringLiteral("l2"), QStringLiteral("cascade"),
                deepestReadsParent
                        ? QStringLiteral("select id, name from l2 where parent = "
                                         "'@{parentNodeValue}' order by id")
                        : QStringLiteral("select id, name from l2 where parent = 'c0' order by id"));
        auto *p = new HReportParam(report->getReportParams());
        p->setName(QStringLiteral("store"));
        p->setControlType(2);
        auto *tree = new HComboTree(p);
        for (const char *ds : {"l0", "l1", "l2"}) {
            auto *node = new HComboTreeNode(tree);
            node->setDsName(QLatin1String(ds));
            node->setActualFieldIndex(1);
            node->setShowFieldIndex(2);
            tree->addTreeNode(node);
        }
        p->setComboTree(tree);
        report->getReportParams()->addReportParam(p);
    }
};

ParamSetup &paramSetup()
{
    static ParamSetup s;
    return s;
}

void BM_ParamFileCascade(benchmark::State &state)
{
    ParamSetup &s = paramSetup();
    if (!s.ready) {
        state.SkipWithError("no virtual machine or database");
        return;
    }
    const bool readsParent = state.range(0) == 1;
    s.buildCascade(readsParent);
    const QString previousConn = g_connFilePath;
    setConnFilePath(s.connFile);
    const QString file = s.dir.path() + QStringLiteral("/reportParams.json");
    HReportParams *params = s.report->getReportParams();
    int result = 0;
    for (auto _ : state) {
        result = params->saveJsonToFile(file);
        if (result != 0)
            break;
    }
    setConnFilePath(previousConn);
    if (result != 0) {
        state.SkipWithError("the parameter file was not written");
        return;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(readsParent ? "every level reads the parent" : "deepest level fixed");
    state.counters["queries"] = params->lastWritingQueryCount();
    state.counters["plain_count"] = 2 * (1 + Choices + Choices * Choices);
    state.counters["bytes"] = double(QFile(file).size());
}
BENCHMARK(BM_ParamFileCascade)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
