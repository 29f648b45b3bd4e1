#pragma once
// The virtual machine of a test process over the project's own database
// jars, for the suites that run real queries: a platform folder with the
// runtime linked in, and fixture databases made by SQL scripts. A process
// creates one virtual machine and never another, so each such suite runs in
// a process of its own (see CMakeLists.txt).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "tabulex/data/HJni_p.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace JvmDatabases {

// Links the runtime library in as jre/lib/amd64/server/jvm.so and makes the
// jar folder sqldrivers/, whose path it returns.
QString linkRuntime(const TestSupport::PlatformDir &platform);

// Runs an SQL script file on a JDBC URL with the jar's own script runner;
// the Java reason of a failure goes to stderr.
bool runScript(const QString &url, const QString &script);

// The runtime and the project's database jars linked in, `connections`
// written as conn/conn.json and made the process's connection file, and the
// virtual machine created; then the scripts (paths under tests/data) run in
// order on the H2 database conn/fixture and on the SQLite database
// conn/lite.db. Empty when all went well, else what failed.
const char *start(TestSupport::PlatformDir &platform, const QByteArray &connections,
    const QStringList &h2Scripts, const QStringList &liteScripts);

} // namespace JvmDatabases

// A report fixture over the virtual machine and fixture databases of start,
// made once by the suite's SetUpTestSuite through startDatabases. While the
// start failed, every test of the suite fails with the reason. Suite is the
// derived fixture, so each suite keeps its own state.
template <class Suite>
class JvmReportFixture : public ReportFixture
{
protected:
    static void startDatabases(const QByteArray &connections, const QStringList &h2Scripts,
        const QStringList &liteScripts)
    {
        if (s_platform)
            return;
        s_platform = new TestSupport::PlatformDir;
        s_problem = JvmDatabases::start(*s_platform, connections, h2Scripts, liteScripts);
        s_ready = !*s_problem;
        if (HJni::env())
            ReportFixture::SetUpTestSuite();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << s_problem;
        ReportFixture::SetUp();
    }

private:
    static inline TestSupport::PlatformDir *s_platform = nullptr; // kept to the end of the process
    static inline bool s_ready = false;
    static inline const char *s_problem = "";
};

// The same with an engine on the report's first design sheet for each test,
// and models and expanders of list cells made on it.
template <class Suite>
class JvmEngineFixture : public JvmReportFixture<Suite>
{
protected:
    void SetUp() override
    {
        JvmReportFixture<Suite>::SetUp();
        if (this->HasFatalFailure())
            return;
        sheet = this->report->getDBSheetByIndex(0);
        engine = EngineSteps::newEngine(sheet);
    }
    void TearDown() override
    {
        EngineSteps::deleteEngine(engine);
        ReportFixture::TearDown();
    }

    HDBCellModel *model(int x, int y, const char *source, const char *field,
        QVariant::Type dataType)
    {
        return EngineSteps::newListModel(engine, sheet, x, y, source, field, dataType);
    }
    HDBCellExpander *expander(HDBCellModel *m, HDBCellExpander *left, const QString &value)
    {
        return EngineSteps::newExpander(engine, m, left, value);
    }

    HDBSheet *sheet = nullptr;
    HDBExpandEngine *engine = nullptr;
};
