/*
 * Checks what a report does when it is built, configured, cleared and destroyed. The tests build
 * real HTabulex objects and judge them by state that lives outside them: the object counter read
 * through mallocCount(), the global settings that construction fills from config.json, and the
 * static lists shared between reports. That state outlasts a single test, so baselines are taken
 * before the objects under test exist, and the tests that change settings first make a
 * ConfigGlobals to put them back. The engine helper attaches a hand-made engine to a report, so
 * that clearing and destruction have nested objects to free without a real generation run.
 */
#include "tabulex/report/HTabulex.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJSValue>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HSaveSqlLogThread.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Drops the leading minus sign and reads the rest as a 64-bit number, so "-17" gives 17. A missing
// sign is only recorded as a failure, because gtest's ASSERT macros cannot return from a function
// that has a result. Text that is not a number gives 0.
qint64 connNumber(const HTabulex &report)
{
    const QString id = report.getDBConnID();
    EXPECT_TRUE(id.startsWith(QLatin1Char('-'))) << id.toStdString();
    return id.mid(1).toLongLong();
}

// Saves the globals that config.json sets and puts them back afterwards.
struct ConfigGlobals {
    // The member initialisers take the copies at the moment the object is declared. It must
    // therefore be declared before the test changes a setting, and a new global set from
    // config.json needs both a member here and a line in the destructor.
    QString httpToLocal = g_NvHttpToLocalService;
    bool saveSqlLog = g_isSaveSqlLog;
    bool testModel = g_isTestModel;
    QString testFilePath = g_testFilePath;
    QString testFileName = g_testFileName;
    int deleteThreads = g_deleteThreadCount;
    int dsThreads = g_dsGetDataThreadCount;
    bool forceString = g_isForceGetString;
    QString dynamicFile = g_dynamicDataFile;
    bool allPlugins = g_isExportAllPluginInfoWhenPDF;
    int sqlLogTimeout = g_sqlLogTimeoutMs;
    int httpToLocalTimeout = g_NvHttpToLocalTimeoutMs;
    int pluginInFlight = g_NvPluginRequestsInFlight;
    // Restoring in the destructor also covers a test that is left early by a failed ASSERT, so
    // changed settings do not leak into the next test.
    ~ConfigGlobals()
    {
        g_NvHttpToLocalService = httpToLocal;
        g_isSaveSqlLog = saveSqlLog;
        g_isTestModel = testModel;
        g_testFilePath = testFilePath;
        g_testFileName = testFileName;
        g_deleteThreadCount = deleteThreads;
        g_dsGetDataThreadCount = dsThreads;
        g_isForceGetString = forceString;
        g_dynamicDataFile = dynamicFile;
        g_isExportAllPluginInfoWhenPDF = allPlugins;
        g_sqlLogTimeoutMs = sqlLogTimeout;
        g_NvHttpToLocalTimeoutMs = httpToLocalTimeout;
        g_NvPluginRequestsInFlight = pluginInFlight;
    }
};

} // namespace

TEST(HTabulexLifecycleTest, HoldsExactlyTheRequestedDesignSheets)
{
    // A report may hold no design sheet at all. The look-ups then have to answer with null, an
    // empty name or an empty list instead of reaching for a first sheet.
    HTabulex none(nullptr, 0);
    EXPECT_EQ(none.sheetCount(), 0);
    EXPECT_EQ(none.getDBSheetCount(), 0);
    EXPECT_EQ(none.getCurrDBSheet(), nullptr);
    EXPECT_EQ(none.mainDBSheetName(), QString());
    EXPECT_TRUE(none.getAllSubReportCellOfMainSheet().isEmpty());

    HTabulex three(nullptr, 3);
    ASSERT_EQ(three.sheetCount(), 3);
    ASSERT_EQ(three.getDBSheetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(dynamic_cast<HDBSheet *>(three.getSheetByIndex(i)), nullptr) << i;
    // The base's own first sheet had its name emptied and is gone.
    for (const QString &name : three.getAllSheetName())
        EXPECT_FALSE(name.isEmpty());
    // The list, the index and the name must lead to the same object, with the main sheet being the
    // one at index 0.
    EXPECT_EQ(three.getDBSheetsList().first(), three.getDBSheetByIndex(0));
    EXPECT_EQ(three.mainDBSheetName(), three.getDBSheetByIndex(0)->sheetName());
    EXPECT_EQ(three.getDBSheetByName(three.mainDBSheetName()), three.getDBSheetByIndex(0));
    // Index 3 is one past the last of three sheets, whose valid indexes are 0 to 2. Like an
    // unknown name, it is answered with a null pointer.
    EXPECT_EQ(three.getDBSheetByIndex(3), nullptr);
    EXPECT_EQ(three.getDBSheetByName(QStringLiteral("no such sheet")), nullptr);
}

TEST(HTabulexLifecycleTest, ConnectionIdsOnlyGrow)
{
    // Held by pointer so that this report can be destroyed in the middle of the test while the
    // second one lives on.
    auto first = std::make_unique<HTabulex>(nullptr, 0);
    HTabulex second(nullptr, 0);
    const qint64 n = connNumber(*first);
    EXPECT_EQ(connNumber(second), n + 1);
    first.reset();
    HTabulex third(nullptr, 0);
    // Destroying the first report must not free its number. If the first two ids are "-5" and
    // "-6", the third is "-7" and not "-5" again. The exact steps of one also rely on no other
    // report being built in between.
    EXPECT_EQ(connNumber(third), n + 2);
    EXPECT_EQ(third.getDBConnID(), QStringLiteral("-") + QString::number(n + 2));
}

namespace {

// An engine on the report's first design sheet holding a model and an
// expander, made and counted the way the generation steps make them, and
// handed to the report's engine list.
HDBExpandEngine *addEngine(HTabulex &report)
{
    // The counter is kept by hand, so each plain new here is followed by one addMallocCount().
    // LeavesNoLiveObjectsBehind compares the count before and after, and would fail if an object
    // were created here without being counted. The report needs at least one design sheet, since
    // the engine and the model are built on index 0.
    auto *engine = new HDBExpandEngine(report.getDBSheetByIndex(0));
    addMallocCount();
    engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    addMallocCount();
    auto *model = new HDBCellModel(report.getDBSheetByIndex(0), engine);
    addMallocCount();
    engine->m_cellModelMap->insert(HCell(2, 3), model);
    auto *expander = new HDBCellExpander(model);
    addMallocCount();
    engine->m_allExpanderList.append(expander);
    // From here on the report answers for the engine: clearAllDatas() deletes it. Callers must not
    // delete the returned pointer, and should watch it through a QPointer if they look at it after
    // a clear.
    report.expandEngineList().append(engine);
    return engine;
}

} // namespace

TEST(HTabulexLifecycleTest, LeavesNoLiveObjectsBehind)
{
    // The first workbook of a process makes once-per-process objects that
    // stay; make them before counting.
    { HTabulex warmUp; }
    // The baseline is read after the warm-up report is gone and before the inner scope opens. The
    // report is destroyed at the end of that scope, so the comparison below sees the count after
    // its destructor has run.
    const qint64 before = mallocCount();
    {
        HTabulex report(nullptr, 2);
        report.addDataSource(QStringLiteral("ds"), QStringLiteral("c"), QStringLiteral("select 1"));
        HDBCellData data;
        data.setDataSourceName(QStringLiteral("ds"));
        data.setFieldName(QStringLiteral("f"));
        report.getDBSheetByIndex(0)->setSingleDBCellData(HCell(2, 3), data);
        addEngine(report);
    }
    EXPECT_EQ(mallocCount(), before);
}

TEST(HTabulexLifecycleTest, ReadsConfigKeysOfTheRightTypeOnly)
{
    // One config.json text with the values expected after a report has been built. The settings
    // without a field here are derived from the case name further down.
    struct Case {
        const char *name;
        QByteArray json;
        int dsThreads;
        int deleteThreads;
        bool saveSqlLog;
        QString testFilePath;
    };
    const QString path0 = QStringLiteral("/keep");
    // The starting values are 2, 8, false and "/keep", so a row that ends with those expects no
    // change. An object inside an array is not searched, and a text with its closing brace missing
    // yields nothing, although the key stands before the error. In the row of wrong types, "4" is
    // not converted, 2.5 is not rounded and 1 is not taken for true, yet the valid keys beside
    // them are still read.
    const Case cases[] = {
        {"one key only", "{\"DsGetDataThreadCount\": 4}", 4, 8, false, path0},
        {"array root", "[{\"DsGetDataThreadCount\": 4}]", 2, 8, false, path0},
        {"not JSON", "{\"DsGetDataThreadCount\": 4", 2, 8, false, path0},
        {"wrong types skipped, the rest read",
         "{\"DsGetDataThreadCount\": \"4\", \"DeleteThreadCount\": 2.5, \"SaveSqlLog\": 1,"
         " \"TestFilePath\": true, \"IsTestMode\": true, \"HttpToLocal\": \"http://h\","
         " \"SqlLogTimeoutMs\": \"5\", \"HttpToLocalTimeoutMs\": 1.5,"
         " \"PluginRequestsInFlight\": \"3\"}",
         2, 8, false, path0},
        {"every key", "{\"HttpToLocal\": \"http://h\", \"SaveSqlLog\": true, \"IsTestMode\": true,"
         " \"TestFilePath\": \"/logs\", \"DeleteThreadCount\": 3, \"DsGetDataThreadCount\": 5,"
         " \"ForceGetString\": true, \"DynamicDataFile\": \"dyn\","
         " \"ExportAllPluginInfoWhenPDF\": true, \"SqlLogTimeoutMs\": 2500,"
         " \"HttpToLocalTimeoutMs\": 700, \"PluginRequestsInFlight\": 3}",
         5, 3, true, QStringLiteral("/logs")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop and before the other objects, so it is destroyed last in each
        // pass and the settings are back before the next case starts.
        ConfigGlobals saved;
        // Each setting gets a known value first. Otherwise a value left by the process could match
        // the expected one by chance and hide a key that was not read.
        g_NvHttpToLocalService.clear();
        g_isSaveSqlLog = false;
        g_isTestModel = false;
        g_testFilePath = path0;
        g_deleteThreadCount = 8;
        g_dsGetDataThreadCount = 2;
        g_isForceGetString = false;
        g_dynamicDataFile.clear();
        g_isExportAllPluginInfoWhenPDF = false;
        g_sqlLogTimeoutMs = 10000;
        g_NvHttpToLocalTimeoutMs = 10000;
        g_NvPluginRequestsInFlight = 8;

        TestSupport::PlatformDir platform;
        // The file has to be in place before the report is built, because it is the construction
        // that reads it.
        ASSERT_TRUE(platform.writeFile(QStringLiteral("config.json"), c.json));
        HTabulex report(nullptr, 1);
        EXPECT_EQ(g_dsGetDataThreadCount, c.dsThreads);
        EXPECT_EQ(g_deleteThreadCount, c.deleteThreads);
        EXPECT_EQ(g_isSaveSqlLog, c.saveSqlLog);
        EXPECT_EQ(g_testFilePath, c.testFilePath);
        // The expectations hang on the case names, so renaming a case changes what is checked. The
        // two rows matched by someRead are the ones that hold a valid IsTestMode and HttpToLocal.
        const bool all = QByteArray(c.name) == "every key";
        const bool someRead = all || QByteArray(c.name).startsWith("wrong");
        EXPECT_EQ(g_isTestModel, someRead);
        EXPECT_EQ(g_NvHttpToLocalService, someRead ? QStringLiteral("http://h") : QString());
        EXPECT_EQ(g_isForceGetString, all);
        EXPECT_EQ(g_dynamicDataFile, all ? QStringLiteral("dyn") : QString());
        EXPECT_EQ(g_isExportAllPluginInfoWhenPDF, all);
        EXPECT_EQ(g_sqlLogTimeoutMs, all ? 2500 : 10000);
        EXPECT_EQ(g_NvHttpToLocalTimeoutMs, all ? 700 : 10000);
        EXPECT_EQ(g_NvPluginRequestsInFlight, all ? 3 : 8);
    }
}

TEST(HTabulexLifecycleTest, MissingConfigChangesNothing)
{
    ConfigGlobals saved;
    // A value chosen by the test: no config.json is written into the platform directory, so
    // building the report has to leave the 7 alone.
    g_dsGetDataThreadCount = 7;
    TestSupport::PlatformDir platform;
    HTabulex report(nullptr, 1);
    EXPECT_EQ(g_dsGetDataThreadCount, 7);
}

TEST(HTabulexLifecycleTest, TimingLogOnlyWithATestFilePathAndASafeId)
{
    ConfigGlobals saved;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HTabulex report(nullptr, 1);

    // The directory must be set before the mission id, since setMissionID() is the call that puts
    // the log's file name together from both.
    g_testFilePath = dir.path();
    report.setMissionID(QStringLiteral("123"));
    EXPECT_EQ(g_testFileName, dir.path() + QStringLiteral("/nvtest_123.txt"));
    {
        HTimingLog log;
        // The break comes before an entry that starts a new line of the log, not after every add:
        // the count is joined to the 12 as "reportEvent: 12 count:3", and "result: ok" stands on
        // its own line. The file is read only after the log object has been destroyed.
        log.add(QStringLiteral("reportEvent: "), 12);
        log.add(QStringLiteral(" count:"), QStringLiteral("3"));
        log.add(QStringLiteral("result: "), QStringLiteral("ok"));
    }
    QFile file(g_testFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("reportEvent: 12 count:3\nresult: ok\n"));
    file.close();

    // An id that could reach outside the log directory: the mission keeps
    // its id but gets no log.
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral("a/b"),
                              QStringLiteral("a\\b"), QStringLiteral("..")}) {
        SCOPED_TRACE(id.toStdString());
        report.setMissionID(id);
        EXPECT_EQ(report.missionID(), id);
        // The name was valid after mission 123, so an empty one shows that a refused id clears it.
        // Were it left standing, this mission would write into the log of an earlier one.
        EXPECT_TRUE(g_testFileName.isEmpty());
        HTimingLog log;
        log.add(QStringLiteral("result: "), 1);
    }
    EXPECT_FALSE(QFile::exists(QFileInfo(dir.path()).path() + QStringLiteral("/x.txt")));

    // Without a log directory even a plain id such as 456 gets no file name, and adding to the log
    // then has to do nothing.
    g_testFilePath.clear();
    report.setMissionID(QStringLiteral("456"));
    EXPECT_TRUE(g_testFileName.isEmpty());
    {
        HTimingLog log;
        log.add(QStringLiteral("result: "), 1);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("nvtest_123.txt")});
}

TEST(HTabulexLifecycleTest, ClearOtherTabulexListEndsOnlyOtherTemplates)
{
    ASSERT_TRUE(TestSupport::ensureScriptLibrary());
    const qint64 before = mallocCount();
    HTabulex mainReport(nullptr, 1);
    // A QPointer turns null when its object is deleted, which lets the test ask later who
    // survived. The main report lives on the stack and must not be deleted by the clearing, while
    // the other one is on the heap because the clearing ends it.
    QPointer<HTabulex> main(&mainReport);
    QPointer<HTabulex> other(new HTabulex(nullptr, 1));
    other->setMainReport(false);
    HTabulex::s_otherTabulexList.insert(QStringLiteral("main"), &mainReport);
    HTabulex::s_otherTabulexList.insert(QStringLiteral("other"), other);
    // A name may be listed with no report behind it, and the clearing has to step over such an
    // entry.
    HTabulex::s_otherTabulexList.insert(QStringLiteral("null"), nullptr);
    HTabulex::s_otherTabulexLevelList.insert(QStringLiteral("other"), 1);
    HTabulex::s_errorID = 3007;

    ASSERT_NE(g_pScriptEngine, nullptr);
    // A mark on the global object of the present engine. It can only vanish if the engine, or at
    // least its global object, is replaced.
    g_pScriptEngine->globalObject().setProperty(QStringLiteral("leftOver"), 1);

    HTabulex::clearOtherTabulexList();
    // No event loop runs in this test, so objects waiting on deleteLater() have to be delivered by
    // hand before their pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(main);
    EXPECT_FALSE(other);
    EXPECT_TRUE(HTabulex::s_otherTabulexList.isEmpty());
    EXPECT_TRUE(HTabulex::s_otherTabulexLevelList.isEmpty());
    EXPECT_EQ(HTabulex::s_errorID, 0);
    // The global pointer is read again here, because the engine it named before the call may no
    // longer exist.
    ASSERT_NE(g_pScriptEngine, nullptr);
    EXPECT_FALSE(g_pScriptEngine->globalObject().hasProperty(QStringLiteral("leftOver")));
    // The fresh engine still knows the script library.
    QString result;
    EXPECT_TRUE(mainReport.getPyExpr()->runCalcExpr(QStringLiteral("=SUM(1,2)"), QString(),
                                                   result, QString()));
    EXPECT_EQ(result, QStringLiteral("3"));

    // An empty list still resets the id and renews the engine.
    HTabulex::s_errorID = 5;
    HTabulex::clearOtherTabulexList();
    EXPECT_EQ(HTabulex::s_errorID, 0);
    EXPECT_FALSE(g_pScriptEngine->globalObject().hasProperty(QStringLiteral("leftOver")));
    // Only the main report remains counted.
    const qint64 withMain = mallocCount();
    EXPECT_GT(withMain, before);
}

TEST(HTabulexLifecycleTest, ClearAllDatasDropsFetchedDataAndBindings)
{
    HTabulex report(nullptr, 2);
    HDBCellData data;
    data.setDataSourceName(QStringLiteral("ds"));
    data.setFieldName(QStringLiteral("f"));
    report.getDBSheetByIndex(0)->setSingleDBCellData(HCell(2, 3), data);
    report.getDBSheetByIndex(1)->setSingleDBCellData(HCell(1, 1), data);
    // Plain text on a design sheet is part of the template, so it has to outlast the clearing,
    // unlike the bindings set above.
    report.getDBSheetByIndex(0)->setSingleCellText(4, 4, QStringLiteral("kept"), QString());
    report.dsDataMap()[QStringLiteral("ds")][QStringLiteral("f")] = {1, 2};
    report.dsFieldTypeMap()[QStringLiteral("ds")][QStringLiteral("f")] = 4;
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("c"), QStringLiteral("select 1"));
    const QPointer<HDBExpandEngine> engine = addEngine(report);

    report.clearAllDatas();
    EXPECT_TRUE(report.expandEngineList().isEmpty());
    EXPECT_TRUE(engine.isNull()) << "the engines of the last run are deleted";
    EXPECT_TRUE(report.dsDataMap().isEmpty());
    EXPECT_TRUE(report.dsFieldTypeMap().isEmpty());
    EXPECT_EQ(report.getDBSheetByIndex(0)->getDBCellDataP(2, 3), nullptr);
    EXPECT_EQ(report.getDBSheetByIndex(1)->getDBCellDataP(1, 1), nullptr);
    EXPECT_EQ(report.getDBSheetByIndex(0)->getCellText(4, 4), QStringLiteral("kept"));
    // Only the fetched values and field types go. The definition of the data source stays, so that
    // the report can be run again.
    EXPECT_EQ(report.dataSourceCount(), 1);
}

TEST(HTabulexLifecycleTest, DesignSheetUpdatesReachTheWorkbookTimer)
{
    HTabulex report(nullptr, 1);
    // The spy has to be connected before the signal is sent. The count is checked straight
    // afterwards, so the forwarding must happen within the emit, with both arguments unchanged.
    QSignalSpy spy(&report.privateSignal(), &HSpreadsheetPrivateSignal::sig_SheetUpdate);
    emit report.dbPrivateSignal().sig_DBSheetUpdate(true, 250);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 250);
}
