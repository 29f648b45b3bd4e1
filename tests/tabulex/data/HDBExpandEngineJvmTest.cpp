// Scenarios of the Java virtual machine and the connection step. A machine
// is made once per process, so ctest runs each suite Jvm<scenario> in a
// process of its own (see CMakeLists.txt); the plain entry filters them out.
// The recording stand-in for NorvaleDB (java/full) answers what the statics
// below set and logs every call as "#<object number> <call>".
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

namespace {

// Links the runtime library and the given jars into a platform folder.
void installRuntime(TestSupport::PlatformDir &platform, const QStringList &sqldrivers,
                    const QStringList &extra, const QString &jar)
{
    // An ASSERT in this void helper leaves only the helper, so a caller runs on with a half-built
    // folder; the later checks on g_jvm or HJni::env() then catch it.
    const QString p = platform.platformPath();
    QDir().mkpath(p + "/jre/lib/amd64/server");
    ASSERT_TRUE(QFile::link(QStringLiteral(NORVALE_TEST_JVM_LIBRARY),
                            p + "/jre/lib/amd64/server/jvm.so"));
    // The folder is made for both entries, even when its list of names is empty, so a scenario
    // without extra engines still has an empty extradbengines directory.
    for (const auto &[folder, names] :
         {std::pair{QStringLiteral("sqldrivers"), sqldrivers},
          std::pair{QStringLiteral("extradbengines"), extra}}) {
        QDir().mkpath(p + '/' + folder);
        // Every name becomes a link to the same jar, so a scenario can choose file names freely to
        // examine the class path while the classes behind them stay identical.
        for (const QString &name : names)
            ASSERT_TRUE(QFile::link(jar, p + '/' + folder + '/' + name));
    }
}

// A static method of NorvaleDB; arguments as the signature says.
jmethodID staticMethod(const char *name, const char *signature)
{
    // When the class lacks the method, GetStaticMethodID returns null and leaves a
    // NoSuchMethodError pending. It has to be cleared before the next JNI call, so callers only
    // need to test the result for null. A machine must be running on this thread and
    // g_norvaleDBClass must be set.
    jmethodID id = HJni::env()->GetStaticMethodID(g_norvaleDBClass, name, signature);
    HJni::clearException();
    return id;
}

// Reading the log also empties it, so each call returns just what was recorded since the previous
// one. The two bracketed texts make a failing lookup or a Java exception show up in a comparison
// instead of passing for an empty log.
QString takeLog()
{
    jmethodID id = staticMethod("takeLog", "()Ljava/lang/String;");
    if (!id)
        return QStringLiteral("<no takeLog>");
    HJavaLocalRef s(HJni::env()->CallStaticObjectMethod(g_norvaleDBClass, id));
    if (HJni::clearException())
        return QStringLiteral("<takeLog threw>");
    return HJni::toQString(static_cast<jstring>(s.get()));
}

// The variable arguments go to Java unconverted, so each must already have the exact JNI type that
// the signature names; this is why callers write jlong(...) or jboolean(...) around plain numbers.
// A method the class does not have is skipped silently.
void callStatic(const char *name, const char *signature, ...)
{
    va_list args;
    va_start(args, signature);
    if (jmethodID id = staticMethod(name, signature))
        HJni::env()->CallStaticVoidMethodV(g_norvaleDBClass, id, args);
    va_end(args);
    HJni::clearException();
}

void setUrl(const QString &name, const QString &url)
{
    // Both local references must outlive the call below, as the raw handles passed there are only
    // borrowed from them.
    HJavaLocalRef n(HJni::newString(name));
    HJavaLocalRef u(HJni::newString(url));
    callStatic("setUrl", "(Ljava/lang/String;Ljava/lang/String;)V", n.get(), u.get());
}

// Time seen by the code under test once HJni::setClock(&testClock) is in force. Tests assign it
// directly, which makes the idle limit testable to the millisecond without waiting.
qint64 s_now = 0;
qint64 testClock() { return s_now; }

} // namespace

// ---- No runtime in the platform folder ----

TEST(JvmNoRuntime, ConnectionStepFailsWith3027)
{
    TestSupport::PlatformDir platform;
    QTemporaryDir exportDir;
    ASSERT_TRUE(exportDir.isValid());
    // Directs error.json into the temporary directory. It is cleared at the end of the test,
    // because the directory is deleted there and the global would otherwise name a path that is
    // gone.
    g_currExportJsonPath = exportDir.path();

    // The return value is 0 with and without a machine, so it says nothing about success; g_jvm
    // does.
    EXPECT_EQ(HDBExpandEngine::createJVM(), 0);
    EXPECT_NE(g_pLib, nullptr) << "the attempt is recorded";
    EXPECT_EQ(g_jvm, nullptr);
    // Installing the runtime afterwards changes nothing: loading is tried once.
    installRuntime(platform, {QStringLiteral("fake.jar")}, {}, NORVALE_TEST_FAKE_JAR);
    EXPECT_EQ(HDBExpandEngine::createJVM(), 0);
    EXPECT_EQ(g_jvm, nullptr);

    HTabulex report(nullptr, 1);
    // Zeroed so that the 3027 checked below can only come from this call.
    HTabulex::s_errorID = 0;
    // A deliberately non-null value that is no Java reference. It shows that a failing getJREConn
    // overwrites its output with null; nothing may use it as an object before that.
    jobject obj = reinterpret_cast<jobject>(&report);
    EXPECT_EQ(HDBExpandEngine::getJREConn(&report, QStringLiteral("sales"), obj),
              HDBExpandEngine::JREConnNoObject);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(HTabulex::s_errorID, 3027);
    QFile error(exportDir.filePath(QStringLiteral("error.json")));
    ASSERT_TRUE(error.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(error.readAll()),
              QStringLiteral("{\"ID\":3027,\"Info\":\"生成JRE对象失败。\"}"));

    // The other operations have nothing to work on and must not fail.
    HDBExpandEngine::testConn();
    // Given a value first, so that the check shows the name being cleared even when there is no
    // connection and no machine.
    g_currConnName = QStringLiteral("sales");
    HDBExpandEngine::closeAllJREConn();
    EXPECT_TRUE(g_currConnName.isEmpty());
    // Starts as true because judgeExpr1 must return false here without touching its output; a
    // false start could not tell the two apart.
    bool result = true;
    EXPECT_FALSE(HDBExpandEngine::judgeExpr1(QStringLiteral("1 == 1"), result));
    EXPECT_TRUE(result);
    g_currExportJsonPath.clear();
}

// ---- Class path and a second start ----

TEST(JvmClassPath, JarsInListingOrderAndOneMachine)
{
    TestSupport::PlatformDir platform;
    // The names are passed in the order b, A while the expected class path has A.jar before b.jar,
    // so the order comes from the directory listing and not from the order of creation. The
    // sqldrivers entries precede those of extradbengines, and each entry, the last included, ends
    // in a colon.
    installRuntime(platform, {QStringLiteral("b.jar"), QStringLiteral("A.jar")},
                   {QStringLiteral("x.jar")}, NORVALE_TEST_FAKE_JAR);
    ASSERT_EQ(HDBExpandEngine::createJVM(), 0);
    ASSERT_NE(g_jvm, nullptr);
    ASSERT_NE(HJni::env(), nullptr);

    JNIEnv *env = HJni::env();
    HJavaLocalRef system(env->FindClass("java/lang/System"));
    jmethodID getProperty = env->GetStaticMethodID(static_cast<jclass>(system.get()),
        "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    HJavaLocalRef key(HJni::newString(QStringLiteral("java.class.path")));
    HJavaLocalRef value(env->CallStaticObjectMethod(static_cast<jclass>(system.get()),
                                                    getProperty, key.get()));
    ASSERT_FALSE(HJni::clearException());
    const QString p = platform.platformPath();
    EXPECT_EQ(HJni::toQString(static_cast<jstring>(value.get())),
              p + "/sqldrivers/A.jar:" + p + "/sqldrivers/b.jar:" + p + "/extradbengines/x.jar:");

    // Both classes are found; methods the stand-in lacks stay missing.
    EXPECT_NE(g_norvaleDBClass, nullptr);
    EXPECT_NE(g_norvaleDBMTClass, nullptr);
    EXPECT_NE(HJni::dbMethod(HJni::DBConnect), nullptr);
    EXPECT_NE(HJni::dbMethod(HJni::DBOpen), nullptr);
    // An absent method yields a null id and does not stop the lookup of the others: connect and
    // open are found although next is not.
    EXPECT_EQ(HJni::dbMethod(HJni::DBNext), nullptr);
    EXPECT_NE(HJni::mtMethod(HJni::MTInit), nullptr);
    EXPECT_EQ(HJni::mtMethod(HJni::MTGetDataByMultiThread), nullptr);

    // Kept to prove that neither the second createJVM nor the HTabulex constructor replaces the
    // running machine.
    JavaVM *const first = g_jvm;
    EXPECT_EQ(HDBExpandEngine::createJVM(), 0);
    HTabulex report(nullptr, 1); // its constructor asks again
    EXPECT_EQ(g_jvm, first);

    // Only the creating thread reaches Java.
    const QString here = HJni::toQString(static_cast<jstring>(value.get()));
    // The start value shows whether the lambda ran at all. On the second thread env() is null,
    // which contributes an empty string, and the connection step returns 3027 even with a null
    // report, so the result is exactly "3027".
    QString there = QStringLiteral("untouched");
    std::thread other([&] {
        there = HJni::env() ? QStringLiteral("env") : QString();
        jobject obj = nullptr;
        there += QString::number(
            HDBExpandEngine::getJREConn(nullptr, QStringLiteral("sales"), obj));
    });
    // Joining comes before the read of the captured string; without it the two threads would race
    // on it.
    other.join();
    EXPECT_EQ(there, QStringLiteral("3027"));
    EXPECT_FALSE(here.isEmpty());
}

// ---- The connection step against the recording stand-in ----

class JvmFake : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One machine serves all tests of the suite, since a process gets only one. The folder
        // must be complete before createJVM, because loading is tried once and a later
        // installation changes nothing.
        s_platform = std::make_unique<TestSupport::PlatformDir>();
        installRuntime(*s_platform, {QStringLiteral("fake.jar")}, {}, NORVALE_TEST_FAKE_JAR);
        s_platform->writeFile(QStringLiteral("conn/conn.json"), "[]");
        s_platform->writeFile(QStringLiteral("conn/1/conn.json"), "[]");
        HDBExpandEngine::createJVM();
    }
    static void TearDownTestSuite()
    {
        // Connections are closed while the platform folder still exists; resetting the pointer
        // afterwards deletes it.
        HDBExpandEngine::closeAllJREConn();
        s_platform.reset();
    }

    void SetUp() override
    {
        ASSERT_NE(HJni::env(), nullptr) << "no virtual machine";
        // The order matters: closing the connections left by the previous test writes disConnect
        // lines, and the reset after it drops them and restarts the numbering, so the first object
        // of each test is #1.
        HDBExpandEngine::closeAllJREConn();
        callStatic("reset", "()V");
        HJni::setClock(nullptr);
        g_dynamicDataFile.clear();
        // A whole number of seconds, so file systems that store coarse times keep it unchanged.
        setStamp(1700000000000);
        m_report = std::make_unique<HTabulex>(nullptr, 1);
    }
    void TearDown() override { HJni::setClock(nullptr); }

    static QString connFile() { return HSpreadsheet::getConnFilePath(); }

    // Sets the connection file's modification time, which the stand-in
    // reports as its update stamp.
    static void setStamp(qint64 ms)
    {
        // The file has to be open for setFileTime to work. Nothing is written, so the connection
        // list stays as it was and only the stamp moves.
        QFile f(connFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms),
                                  QFileDevice::FileModificationTime));
    }
    static qint64 stamp()
    {
        // Read back from the file, so expectations hold whatever precision the file system stored.
        return QFileInfo(connFile()).lastModified().toMSecsSinceEpoch();
    }

    // Runs the connection step; the log of calls it made, or "refused".
    QString conn(const QString &name)
    {
        // The object handed out is wrapped at once, so its local reference is released on every
        // return path. A refusal is tested before the general failure because its log matters too:
        // callers check that it contains no connect. The log is not taken on other failures.
        jobject obj = nullptr;
        const int r = HDBExpandEngine::getJREConn(m_report.get(), name, obj);
        HJavaLocalRef held(obj);
        if (r == HDBExpandEngine::JREConnUrlRefused)
            return QStringLiteral("refused\n") + takeLog();
        if (r != HDBExpandEngine::JREConnOk || !obj)
            return QStringLiteral("failed ") + QString::number(r);
        return takeLog();
    }

    // The calls of one pass of object n over a connection.
    static QString pass(int n, const QString &name, const QString &url)
    {
        // For example, pass(1, "sales", "jdbc:fake:sales") gives five lines, each starting with
        // "#1 ": setConnFileName with the file, getLastUpdateTime, getConnURL sales,
        // getLastConnectTime, and connect sales jdbc:fake:sales. It holds no disConnect, so it
        // matches only passes in which the idle limit was not exceeded.
        const QString o = '#' + QString::number(n) + ' ';
        return o + "setConnFileName " + connFile() + '\n' + o + "getLastUpdateTime\n" + o
            + "getConnURL " + name + '\n' + o + "getLastConnectTime\n" + o + "connect " + name
            + ' ' + url + '\n';
    }

    static std::unique_ptr<TestSupport::PlatformDir> s_platform;
    std::unique_ptr<HTabulex> m_report;
};

std::unique_ptr<TestSupport::PlatformDir> JvmFake::s_platform;

TEST_F(JvmFake, ConnectsOnceAndReusesTheCachedObject)
{
    EXPECT_EQ(conn("sales"), "#1 new\n" + pass(1, "sales", "jdbc:fake:sales"));
    // The two maps share their keys: g_dbObj holds the object of a connection name and g_dbObj1
    // the file stamp it was connected under. The stamp decides on the next request whether the
    // object may be reused.
    ASSERT_EQ(g_dbObj.keys(), QStringList{"sales"});
    EXPECT_EQ(g_dbObj1.value("sales"), stamp());
    // Connect is called on every pass, on the same object.
    EXPECT_EQ(conn("sales"), pass(1, "sales", "jdbc:fake:sales"));
    EXPECT_EQ(conn("stock"), "#2 new\n" + pass(2, "stock", "jdbc:fake:stock"));
    EXPECT_EQ(g_dbObj.keys(), (QStringList{"sales", "stock"}));
}

TEST_F(JvmFake, TouchedConnectionFileDropsAllConnections)
{
    // These calls create #1 for sales and #2 for stock. Only #2 is asked for its stamp below, as
    // stock is requested, yet #1 is dropped as well.
    conn("sales");
    conn("stock");
    setStamp(1700000005000);
    // The stamp of the cached object differs: both cached objects are
    // disconnected (by name order), and a new object serves the request.
    EXPECT_EQ(conn("stock"),
              "#2 setConnFileName " + connFile() + "\n#2 getLastUpdateTime\n#1 disConnect\n"
                  + "#2 disConnect\n#3 new\n" + pass(3, "stock", "jdbc:fake:stock"));
    EXPECT_EQ(g_dbObj.keys(), QStringList{"stock"});
    EXPECT_EQ(g_dbObj1.value("stock"), 1700000005000);
}

TEST_F(JvmFake, IdleConnectionIsDisconnectedAfterFiveMinutes)
{
    const qint64 last = 1700000000000;
    // The limit is exclusive: a difference of 300000 ms keeps the connection and 300001 ms drops
    // it. A last connect time of 0 means none yet; without that exception the third case, with a
    // difference of 1700000000000 ms, would disconnect.
    const struct {
        const char *name;
        qint64 lastConnect, now;
        bool disconnects;
    } cases[] = {
        {"exactly 300000 ms", last, last + 300000, false},
        {"one millisecond longer", last, last + 300001, true},
        {"never connected", 0, last, false},
    };
    HJni::setClock(&testClock);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        callStatic("setLastConnectTime", "(J)V", jlong(c.lastConnect));
        s_now = c.now;
        const QString log = conn("sales");
        // The match spans three consecutive lines, so it also fixes the order: the time is read,
        // then the old connection is closed, then connect runs on the same object #1. Whole logs
        // are not compared, because only the first case has the "#1 new" line.
        const QString disconnect = QStringLiteral("getLastConnectTime\n#1 disConnect\n#1 connect");
        EXPECT_EQ(log.contains(disconnect), c.disconnects) << log.toStdString();
        EXPECT_TRUE(log.endsWith("#1 connect sales jdbc:fake:sales\n")) << log.toStdString();
    }
}

TEST_F(JvmFake, FailedConnectIsNotCached)
{
    // With connect reporting failure the step still returns JREConnOk and an object, but stores
    // nothing in either map, so the second request makes #2 instead of reusing #1.
    callStatic("setConnectResult", "(Z)V", jboolean(false));
    // The object is still handed out: the query runs on it.
    EXPECT_EQ(conn("sales"), "#1 new\n" + pass(1, "sales", "jdbc:fake:sales"));
    EXPECT_TRUE(g_dbObj.isEmpty());
    EXPECT_TRUE(g_dbObj1.isEmpty());
    EXPECT_EQ(conn("sales"), "#2 new\n" + pass(2, "sales", "jdbc:fake:sales"));
}

// The rules themselves are HConnUrlTest's; here, that the step applies them
// and connects nothing when they refuse.
TEST_F(JvmFake, OutsideInputInTheUrl)
{
    // The pointer is kept so that each case can give the same parameter another value; the "@{db}"
    // in the sales URL is replaced by it on every connection step.
    auto *param = new HReportParam(m_report->getReportParams());
    param->setName(QStringLiteral("db"));
    m_report->getReportParams()->addReportParam(param);
    setUrl("sales", "jdbc:h2:/data/@{db}");
    setUrl("dyn", "$DynamicDataFile");
    // Used for "$DynamicDataFile" when the additional information names no file. The fourth case
    // follows one that did name a file, so it also shows that the earlier file does not linger.
    g_dynamicDataFile = QStringLiteral("/srv/default.db");
    const struct {
        const char *name;
        const char *value, *additionInfo, *conn;
        const char *url; // null: refused
    } cases[] = {
        {"a safe parameter value", "Sales_2024", "", "sales", "jdbc:h2:/data/Sales_2024"},
        {"a parameter value adding a setting", "x;INIT=RUNSCRIPT FROM 'a.sql'", "", "sales",
         nullptr},
        {"the mission's file", "", R"({"DynamicDataFile":"/srv/m1/销量.db"})", "dyn",
         "/srv/m1/销量.db"},
        {"no mission file", "", "", "dyn", "/srv/default.db"},
        {"a mission URL", "", R"({"DynamicDataFile":"jdbc:h2:tcp://evil/x"})", "dyn", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        param->setValue(QString::fromUtf8(c.value));
        m_report->setAdditionInfo(QString::fromUtf8(c.additionInfo));
        const QString log = conn(QString::fromLatin1(c.conn));
        if (!c.url) {
            EXPECT_TRUE(log.startsWith("refused\n")) << log.toStdString();
            // The lower-case word with its space matches only the connect call; getLastConnectTime
            // and disConnect are spelled with a capital C and do not match.
            EXPECT_FALSE(log.contains("connect ")) << log.toStdString();
        } else {
            EXPECT_TRUE(log.endsWith(QStringLiteral("connect ") + c.conn + ' '
                                     + QString::fromUtf8(c.url) + '\n'))
                << log.toStdString();
        }
    }
    // Both names were stored by accepted cases. The refused cases reuse these names, so a refusal
    // neither adds an entry nor removes the one already there.
    EXPECT_EQ(g_dbObj.keys(), (QStringList{"dyn", "sales"})) << "refusals cache nothing new";
}

TEST_F(JvmFake, TextsAndJavaExceptions)
{
    // Text outside the basic plane crosses both ways unchanged.
    const QString name = QStringLiteral("报表\U0001F600");
    // The emoji takes two UTF-16 units. JNI's own modified UTF-8 writes such characters
    // differently from standard UTF-8, so a conversion that mixes the two would change the name in
    // the log.
    EXPECT_EQ(conn(name), "#1 new\n" + pass(1, name, "jdbc:fake:" + name));
    // A method that throws counts as no result, and the next call works.
    EXPECT_EQ(conn("throws"), "#2 new\n" + pass(2, "throws", ""));
    EXPECT_EQ(conn("none"), "#3 new\n" + pass(3, "none", ""));
    // Object #1 is still cached and usable after the exception, which would not hold if it had
    // been left pending.
    EXPECT_EQ(conn(name), pass(1, name, "jdbc:fake:" + name));
}

TEST_F(JvmFake, CloseAll)
{
    g_currConnName = QStringLiteral("sales");
    HDBExpandEngine::closeAllJREConn();
    EXPECT_TRUE(g_currConnName.isEmpty());
    EXPECT_EQ(takeLog(), QString());

    // b becomes #1 and a becomes #2, so the expected log, with #2 first, shows closing by name and
    // not by creation. conn() has already emptied the log of its own calls.
    conn("b");
    conn("a");
    HDBExpandEngine::closeAllJREConn();
    EXPECT_EQ(takeLog(), QStringLiteral("#2 disConnect\n#1 disConnect\n"));
    EXPECT_TRUE(g_dbObj.isEmpty());
    EXPECT_TRUE(g_dbObj1.isEmpty());
}

TEST_F(JvmFake, TestConn)
{
    HJni::setClock(&testClock);
    callStatic("setLastConnectTime", "(J)V", jlong(1000));
    // One millisecond over the limit (301001 - 1000 = 300001), so the log below includes the
    // disConnect before connect. The start-up test reads conn/1/conn.json and never asks for the
    // update stamp.
    s_now = 1000 + 300001;
    HDBExpandEngine::testConn();
    const QString p = s_platform->platformPath();
    EXPECT_EQ(takeLog(), "#1 new\n#1 setConnFileName " + p
                  + "/conn/1/conn.json\n#1 getConnURL demo\n#1 getLastConnectTime\n"
                    "#1 disConnect\n#1 connect demo jdbc:fake:demo\n"
                    "#1 open select * from 销量 limit 1 2000\n#1 close\n");
    EXPECT_TRUE(g_dbObj.isEmpty()) << "the test object is not kept";
}

// ---- A class without getConnURL and connect ----

TEST(JvmThin, MissingMethodsAreSkipped)
{
    TestSupport::PlatformDir platform;
    installRuntime(platform, {QStringLiteral("thin.jar")}, {}, NORVALE_TEST_THIN_JAR);
    HDBExpandEngine::createJVM();
    ASSERT_NE(HJni::env(), nullptr);
    EXPECT_EQ(HJni::dbMethod(HJni::DBGetConnURL), nullptr);
    EXPECT_EQ(HJni::dbMethod(HJni::DBConnect), nullptr);

    HTabulex report(nullptr, 1);
    // Two rounds must log the same calls, including "new": without a connect method nothing gets
    // cached, so every request builds another object.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        jobject obj = nullptr;
        ASSERT_EQ(HDBExpandEngine::getJREConn(&report, QStringLiteral("sales"), obj),
                  HDBExpandEngine::JREConnOk);
        HJavaLocalRef held(obj);
        EXPECT_NE(obj, nullptr) << "the query still runs on the object";
        EXPECT_TRUE(g_dbObj.isEmpty());
        EXPECT_EQ(takeLog(), QStringLiteral("new\nsetConnFileName\ngetLastUpdateTime\n"
                                            "getLastConnectTime\n"));
    }
}

// ---- A class without disConnect ----

TEST(JvmNoDisConnect, ChangedStampStillEmptiesTheCache)
{
    TestSupport::PlatformDir platform;
    installRuntime(platform, {QStringLiteral("nodisconnect.jar")}, {},
                   NORVALE_TEST_NODISCONNECT_JAR);
    HDBExpandEngine::createJVM();
    ASSERT_NE(HJni::env(), nullptr);
    // The scenario depends on this method being absent; with it present the test would repeat the
    // ordinary change of stamp.
    ASSERT_EQ(HJni::dbMethod(HJni::DBDisConnect), nullptr);
    HTabulex report(nullptr, 1);
    const auto conn = [&](const char *name) {
        jobject obj = nullptr;
        const int r = HDBExpandEngine::getJREConn(&report, QString::fromLatin1(name), obj);
        HJavaLocalRef held(obj);
        return r;
    };
    ASSERT_EQ(conn("a"), HDBExpandEngine::JREConnOk);
    ASSERT_EQ(conn("b"), HDBExpandEngine::JREConnOk);
    // Discards the log of objects #1 and #2, so the comparison below covers only the request after
    // the change.
    takeLog();

    // Here the stamp comes from the class itself and not from the file time. Changing it makes the
    // request for "a" empty the cache although nothing can be disconnected: "b" disappears too,
    // and #3 serves "a".
    callStatic("setStamp", "(J)V", jlong(2));
    EXPECT_EQ(conn("a"), HDBExpandEngine::JREConnOk);
    EXPECT_EQ(takeLog(), QStringLiteral("#3 new\n#3 connect a\n"));
    EXPECT_EQ(g_dbObj.keys(), QStringList{"a"});
    EXPECT_EQ(g_dbObj1.value("a"), 2);
}

// ---- The project's own database classes, over an H2 memory database and
//      the SQLite demo database ----

TEST(JvmReal, ConnectionRunsQueriesAndFollowsItsFile)
{
    TestSupport::PlatformDir platform;
    const QString p = platform.platformPath();
    QDir().mkpath(p + "/jre/lib/amd64/server");
    ASSERT_TRUE(QFile::link(QStringLiteral(NORVALE_TEST_JVM_LIBRARY),
                            p + "/jre/lib/amd64/server/jvm.so"));
    QDir().mkpath(p + "/sqldrivers");
    // Each jar keeps its own file name, as the class path is built from the links found in the
    // folder.
    for (const QString &jar : QStringLiteral(NORVALE_TEST_DB_CLASSPATH).split(':'))
        ASSERT_TRUE(QFile::link(jar, p + "/sqldrivers/" + QFileInfo(jar).fileName()));
    // "demo" names an H2 database here and an SQLite one in conn/1. If the start-up test left its
    // object in the cache, the queries below would reach SQLite, which has no system_range, and
    // fail.
    const QByteArray conn = R"([{"connName":"demo","url":"jdbc:h2:mem:demo"},)"
                            R"({"connName":"sales","connType":"sqlite","dbName":"demo.db"}])";
    ASSERT_TRUE(platform.writeFile(QStringLiteral("conn/conn.json"), conn));
    // The start-up test's "demo" is the SQLite demo database.
    ASSERT_TRUE(platform.writeFile(QStringLiteral("conn/1/conn.json"),
                                   R"([{"connName":"demo","connType":"sqlite","url":"../demo.db"}])"));
    // One copy serves both files: "demo.db" for sales, and "../demo.db" as seen from conn/1.
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALE_TEST_DEMO_DB), p + "/conn/demo.db"));
    HDBExpandEngine::createJVM();
    ASSERT_NE(HJni::env(), nullptr);
    HTabulex report(nullptr, 1);

    // The start-up test leaves nothing behind that spoils the next calls.
    HDBExpandEngine::testConn();
    EXPECT_TRUE(g_dbObj.isEmpty());

    // Runs a query and joins the first column of its rows with "|"; the column index counts from
    // 1. Each failure has its own text, so a mismatch tells whether connecting or opening went
    // wrong. The casts to jint matter because the arguments are variadic.
    const auto query = [&](const QString &sql, const QString &connName = QStringLiteral("demo")) {
        jobject obj = nullptr;
        if (HDBExpandEngine::getJREConn(&report, connName, obj)
            != HDBExpandEngine::JREConnOk)
            return QStringLiteral("no connection");
        HJavaLocalRef held(obj);
        HJavaLocalRef text(HJni::newString(sql));
        if (!HJni::callBoolean(obj, HJni::dbMethod(HJni::DBOpen), text.get(), jint(0)))
            return QStringLiteral("open failed");
        QStringList rows;
        while (HJni::callBoolean(obj, HJni::dbMethod(HJni::DBNext)))
            rows << HJni::callString(obj, HJni::dbMethod(HJni::DBGetStringValueByIndex), jint(1));
        return rows.join('|');
    };
    // Text outside the basic plane goes to the database and comes back whole.
    EXPECT_EQ(query(QStringLiteral("select 'Ünïcode ✓ \U00020000' || x from system_range(1, 2)")),
              QStringLiteral("Ünïcode ✓ \U000200001|Ünïcode ✓ \U000200002"));
    EXPECT_EQ(query(QStringLiteral("select 备注 from 销量 where id in (3, 5) order by id"),
                    QStringLiteral("sales")),
              QStringLiteral("Ünïcode ✓ \U00020000|Pens, \"fine\""));
    ASSERT_EQ(g_dbObj.keys(), (QStringList{"demo", "sales"}));
    JNIEnv *env = HJni::env();
    // A reference of the test's own keeps the old Java object alive after the cache lets go of it,
    // so that IsSameObject compares two valid references. It has to be deleted by hand.
    const jobject first = env->NewGlobalRef(g_dbObj.value("demo"));

    // A touched connection file: the connection is made anew on a new object.
    QFile file(p + "/conn/conn.json");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A minute ahead, so the new stamp differs from the old one even if the file was written
    // within the same second.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                 QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(query(QStringLiteral("select count(*) from system_range(1, 6)")),
              QStringLiteral("6"));
    ASSERT_EQ(g_dbObj.keys(), QStringList{"demo"}) << "the change drops every connection";
    EXPECT_FALSE(env->IsSameObject(first, g_dbObj.value("demo")));
    env->DeleteGlobalRef(first);
    HDBExpandEngine::closeAllJREConn();
}
