// The Java virtual machine and the connection cache of HDBExpandEngine: the
// statics that every query path runs before it opens a result.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QDir>
#include <QLibrary>
#include <QRegularExpression>

#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/data/HConnUrl.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HEngineTables.h"
#include "tabulex/report/HTabulex.h"

namespace {

// A connection that has been idle this long is disconnected before it is
// connected again.
constexpr qint64 IdleDisconnectMs = 300000;

const QString s_noObjectMessage = QStringLiteral("生成JRE对象失败。");

void reportNoObject(HTabulex *report)
{
    if (!report)
        return;
    report->exportErrorInfoFile(HDBExpandEngine::JREConnNoObject, s_noObjectMessage);
    report->setErrorID(HDBExpandEngine::JREConnNoObject);
}

} // namespace

// ---- Loading the machine ----

QString HJni::classPathOption(const QString &platformPath)
{
    QString option = QStringLiteral("-Djava.class.path=");
    for (const char *folder : {"/sqldrivers", "/extradbengines"}) {
        const QDir dir(platformPath + QLatin1String(folder));
        const QStringList jars = dir.entryList({QStringLiteral("*.jar")}, QDir::Files,
                                               QDir::Name | QDir::IgnoreCase);
        for (const QString &jar : jars)
            option += dir.path() + QLatin1Char('/') + jar + QLatin1Char(':');
    }
    return option;
}

QString HJni::crashReportFolder(const QString &platformPath)
{
    return g_currExportJsonPath.isEmpty() ? platformPath + QStringLiteral("/logs")
                                          : g_currExportJsonPath;
}

int HDBExpandEngine::createJVM()
{
    // Once per process, whatever the outcome.
    if (!g_pLib)
        HJni::startMachine(g_platformPath, true);
    return 0;
}

void HJni::startMachine(const QString &platformPath, bool interpreted)
{
    g_pLib = new QLibrary(platformPath + QStringLiteral("/jre/lib/amd64/server/jvm.so"));
    if (!g_pLib->load())
        return;
    g_JNI_CreateJavaVM = reinterpret_cast<HCreateJavaVMFun>(g_pLib->resolve("JNI_CreateJavaVM"));
    if (!g_JNI_CreateJavaVM)
        return;

    // The option texts must live until the creation returns.
    const QByteArray classPath = classPathOption(platformPath).toUtf8();
    const QByteArray errorFile = ("-XX:ErrorFile=" + crashReportFolder(platformPath)
                                  + QStringLiteral("/hs_err_pid%p.log"))
                                         .toUtf8();
    // -Xrs: the machine leaves SIGTERM, SIGINT and SIGHUP to the process.
    // With its own handlers it would end a stopped worker with exit(143), a
    // normal exit, and the mission it ran would not count as a death.
    // -XX:ErrorLogTimeout: a crash report whose steps hang (the machine
    // handles a SIGSEGV of ours as its own crash) would hold the dying
    // worker, and its mission's end, for two minutes.
    constexpr int count = 7;
    QByteArray texts[count] = {"-Djava.compiler=NONE", classPath, "-Djava.library.path=.",
                               "-verbose:NONE", errorFile, "-Xrs", "-XX:ErrorLogTimeout=4"};
    const int first = interpreted ? 0 : 1;
    JavaVMOption options[count];
    for (int i = first; i < count; ++i) {
        options[i - first].optionString = texts[i].data();
        options[i - first].extraInfo = nullptr;
    }
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = count - first;
    args.options = options;
    args.ignoreUnrecognized = JNI_TRUE;

    JavaVM *vm = nullptr;
    void *env = nullptr;
    if (g_JNI_CreateJavaVM(&vm, &env, &args) != JNI_OK || !vm || !env)
        return;
    g_jvm = vm;
    g_env = static_cast<JNIEnv *>(env);
    bindToCurrentThread();

    // Global references: local ones of this thread would never be freed, and
    // the classes are used for the life of the process.
    const auto findClass = [](const char *name) -> jclass {
        jclass local = g_env->FindClass(name);
        if (clearException() || !local)
            return nullptr;
        auto global = static_cast<jclass>(g_env->NewGlobalRef(local));
        g_env->DeleteLocalRef(local);
        return global;
    };
    g_norvaleDBClass = findClass("com/norvale/database/NorvaleDB");
    g_norvaleDBMTClass = findClass("com/norvale/database/NorvaleDBMT");
    lookUpMethods();
}

// ---- The connection step ----

int HDBExpandEngine::getJREConn(HTabulex *report, const QString &connName, jobject &dbObj)
{
    dbObj = nullptr;
    // A changed stamp empties the whole cache and starts again; the second
    // pass then works on a new object, which has no stamp to differ from.
    for (int pass = 0; pass < 2; ++pass) {
        HJavaLocalRef obj;
        JNIEnv *env = HJni::env();
        const auto cached = g_dbObj.constFind(connName);
        if (env && cached != g_dbObj.constEnd())
            obj.reset(env->NewLocalRef(cached.value()));
        else
            obj.reset(HJni::newObject(g_norvaleDBClass, HJni::dbMethod(HJni::DBInit)));
        if (!obj.get()) {
            reportNoObject(report);
            return JREConnNoObject;
        }

        {
            HJavaLocalRef file(HJni::newString(HSpreadsheet::getConnFilePath()));
            HJni::callBoolean(obj.get(), HJni::dbMethod(HJni::DBSetConnFileName), file.get());
        }

        qint64 stamp = 0;
        if (jmethodID id = HJni::dbMethod(HJni::DBGetLastUpdateTime)) {
            stamp = HJni::callLong(obj.get(), id);
            const auto known = g_dbObj1.constFind(connName);
            if (pass == 0 && known != g_dbObj1.constEnd() && known.value() != stamp) {
                closeAllJREConn();
                continue;
            }
        }

        QString url;
        {
            HJavaLocalRef name(HJni::newString(connName));
            url = HJni::callString(obj.get(), HJni::dbMethod(HJni::DBGetConnURL), name.get());
        }
        if (!HConnUrl::substituteParams(report, url))
            return JREConnUrlRefused;

        const qint64 lastConnect
            = HJni::callLong(obj.get(), HJni::dbMethod(HJni::DBGetLastConnectTime));
        if (lastConnect != 0 && HJni::currentMSecsSinceEpoch() - lastConnect > IdleDisconnectMs)
            HJni::callBoolean(obj.get(), HJni::dbMethod(HJni::DBDisConnect));

        const QString additionInfo = report ? report->additionInfo() : QString();
        if (!HConnUrl::resolveDynamicDataFile(additionInfo, g_dynamicDataFile, url))
            return JREConnUrlRefused;

        if (jmethodID connect = HJni::dbMethod(HJni::DBConnect)) {
            HJavaLocalRef name(HJni::newString(connName));
            HJavaLocalRef jurl(HJni::newString(url));
            if (HJni::callBoolean(obj.get(), connect, name.get(), jurl.get())) {
                const auto old = g_dbObj.constFind(connName);
                if (old == g_dbObj.constEnd() || !env->IsSameObject(old.value(), obj.get())) {
                    if (old != g_dbObj.constEnd())
                        env->DeleteGlobalRef(old.value());
                    g_dbObj.insert(connName, env->NewGlobalRef(obj.get()));
                }
                g_dbObj1.insert(connName, stamp);
            }
        }
        dbObj = obj.release();
        return JREConnOk;
    }
    // Not reached: the second pass never restarts.
    return JREConnNoObject;
}

void HDBExpandEngine::closeAllJREConn()
{
    // The cache is emptied even when the class cannot disconnect: a kept
    // stale stamp would make every connection step start again for ever.
    JNIEnv *env = HJni::env();
    const jmethodID disConnect = HJni::dbMethod(HJni::DBDisConnect);
    for (auto it = g_dbObj.constBegin(); it != g_dbObj.constEnd(); ++it) {
        HJni::callBoolean(it.value(), disConnect);
        if (env)
            env->DeleteGlobalRef(it.value());
    }
    g_currConnName.clear();
    g_dbObj.clear();
    g_dbObj1.clear();
}

void HDBExpandEngine::testConn()
{
    HJavaLocalRef obj(HJni::newObject(g_norvaleDBClass, HJni::dbMethod(HJni::DBInit)));
    if (!obj.get())
        return;
    {
        HJavaLocalRef file(HJni::newString(g_platformPath + QStringLiteral("/conn/1/conn.json")));
        HJni::callBoolean(obj.get(), HJni::dbMethod(HJni::DBSetConnFileName), file.get());
    }
    HJavaLocalRef name(HJni::newString(QStringLiteral("demo")));
    const QString url
        = HJni::callString(obj.get(), HJni::dbMethod(HJni::DBGetConnURL), name.get());
    const qint64 lastConnect
        = HJni::callLong(obj.get(), HJni::dbMethod(HJni::DBGetLastConnectTime));
    if (lastConnect != 0 && HJni::currentMSecsSinceEpoch() - lastConnect > IdleDisconnectMs)
        HJni::callBoolean(obj.get(), HJni::dbMethod(HJni::DBDisConnect));
    {
        HJavaLocalRef jurl(HJni::newString(url));
        HJni::callBoolean(obj.get(), HJni::dbMethod(HJni::DBConnect), name.get(), jurl.get());
    }
    {
        HJavaLocalRef sql(HJni::newString(QStringLiteral("select * from 销量 limit 1")));
        HJni::callBoolean(obj.get(), HJni::dbMethod(HJni::DBOpen), sql.get(), jint(2000));
    }
    HJni::callBoolean(obj.get(), HJni::dbMethod(HJni::DBClose));
}

// ---- Small operations ----

bool HDBExpandEngine::judgeExpr1(const QString &expr, bool &result)
{
    // The id is kept for the class it was looked up on.
    static jclass s_class = nullptr;
    static jmethodID s_executeBoolean = nullptr;
    JNIEnv *env = HJni::env();
    if (!env || !g_jsCls || !g_javaJsScriptEngine)
        return false;
    if (s_class != g_jsCls) {
        s_class = g_jsCls;
        s_executeBoolean = env->GetMethodID(g_jsCls, "executeBoolean", "(Ljava/lang/String;)Z");
        HJni::clearException();
    }
    if (!s_executeBoolean)
        return false;
    HJavaLocalRef text(HJni::newString(expr));
    result = HJni::callBoolean(g_javaJsScriptEngine, s_executeBoolean, text.get());
    return true;
}

bool HDBExpandEngine::checkSqlString(const QString &sql)
{
    // The forbidden texts are words, matched as whole words of the text in
    // any letter case: whatever is no letter, digit or "_" (a blank, a
    // quote, a bracket, a comment marker) ends a word, so "update\"t\"set"
    // holds "update" and "drop/**/table" holds "drop", while "updated"
    // and "insert_time" are other words. Quotes are not read: a quoted
    // "update" counts too.
    QStringList words;
    QString word;
    for (const QChar c : sql) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            word += c.toLower();
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    for (const QString &forbidden : g_sqlInvaildStr) {
        const QStringList sequence = forbidden.split(QLatin1Char(' '));
        for (int i = 0; i + sequence.size() <= words.size(); ++i) {
            int n = 0;
            while (n < sequence.size() && words.at(i + n) == sequence.at(n))
                ++n;
            if (n == sequence.size())
                return false;
        }
    }
    return true;
}

int HDBExpandEngine::copyTableToLocal(HDataSource &, HTabulex *, QString) { return 0; }

QString HDBExpandEngine::maskCredentials(const QString &text)
{
    static const QString s_mask = QStringLiteral("***");
    // user:password@ after a scheme, and Oracle's user/password@.
    static const QRegularExpression s_userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://)[^/?#@\\s\"]+@"));
    static const QRegularExpression s_slashUser(
        QStringLiteral("(jdbc:oracle:[A-Za-z]+:)[^@/\\s\"]*/[^@\\s\"]*@"),
        QRegularExpression::CaseInsensitiveOption);
    // key=value settings of URLs, connection strings and forms.
    static const QRegularExpression s_setting(
        QStringLiteral("\\b(password|passwd|pwd|user|username|userid|uid|secret|token|apikey)"
                       "(\\s*=\\s*)[^;&\\s,\"'}]*"),
        QRegularExpression::CaseInsensitiveOption);
    // JSON members of the same names.
    static const QRegularExpression s_member(
        QStringLiteral("\"(password|passwd|pwd|user|username|userid|uid|secret|token|apikey)\""
                       "(\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""),
        QRegularExpression::CaseInsensitiveOption);

    // The Oracle form first: masking it takes the slash out of what stands
    // before its @, which may then read as the user information of a URL
    // around it; the other way round a second masking would mask more.
    QString out = text;
    out.replace(s_slashUser, QStringLiteral("\\1") + s_mask + QLatin1Char('@'));
    out.replace(s_userInfo, QStringLiteral("\\1") + s_mask + QLatin1Char('@'));
    out.replace(s_setting, QStringLiteral("\\1\\2") + s_mask);
    out.replace(s_member, QStringLiteral("\"\\1\"\\2\"") + s_mask + QLatin1Char('"'));
    return out;
}
