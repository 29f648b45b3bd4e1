/*
 * Prepares a test process for real SQL: it fills a platform folder, starts the Java virtual
 * machine on it and runs fixture scripts through JNI. The start function drives the rest, and its
 * order matters: the links and the connection file are in place before the machine is created, and
 * scripts need that machine. The first failing step ends the sequence, leaving earlier work in
 * place.
 */
#include "tests/tabulex/data/JvmDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBExpandEngine.h"

namespace JvmDatabases {

QString linkRuntime(const TestSupport::PlatformDir &platform)
{
    const QString p = platform.platformPath();
    QDir().mkpath(p + "/jre/lib/amd64/server");
    QDir().mkpath(p + "/sqldrivers");
    QFile::link(QStringLiteral(NORVALE_TEST_JVM_LIBRARY), p + "/jre/lib/amd64/server/jvm.so");
    return p + "/sqldrivers";
}

bool runScript(const QString &url, const QString &script)
{
    JNIEnv *env = HJni::env();
    if (!env)
        return false;
    HJavaLocalRef cls(env->FindClass("com/norvale/database/SqlScript"));
    // A failed class lookup leaves a Java exception pending, which must be cleared before further
    // JNI calls; the null reference still tells of the failure.
    HJni::clearException();
    if (!cls.get())
        return false;
    const jmethodID main
        = env->GetStaticMethodID(static_cast<jclass>(cls.get()), "main", "([Ljava/lang/String;)V");
    HJavaLocalRef stringClass(env->FindClass("java/lang/String"));
    HJavaLocalRef args(env->NewObjectArray(2, static_cast<jclass>(stringClass.get()), nullptr));
    HJavaLocalRef a0(HJni::newString(url));
    HJavaLocalRef a1(HJni::newString(script));
    env->SetObjectArrayElement(static_cast<jobjectArray>(args.get()), 0, a0.get());
    env->SetObjectArrayElement(static_cast<jobjectArray>(args.get()), 1, a1.get());
    env->CallStaticVoidMethod(static_cast<jclass>(cls.get()), main, args.get());
    if (env->ExceptionCheck())
        env->ExceptionDescribe(); // the reason, on stderr
    return !HJni::clearException();
}

const char *start(TestSupport::PlatformDir &platform, const QByteArray &connections,
    const QStringList &h2Scripts, const QStringList &liteScripts)
{
    const QString drivers = linkRuntime(platform);
    // Splits at colons and keeps each file name: "/a/x.jar:/b/y.jar" gives x.jar and y.jar in the
    // drivers folder.
    for (const QString &jar : QStringLiteral(NORVALE_TEST_DB_CLASSPATH).split(':'))
        QFile::link(jar, drivers + "/" + QFileInfo(jar).fileName());
    // Relative database paths resolve against the connection file's folder.
    const QString conn = platform.platformPath() + "/conn";
    QDir().mkpath(conn);
    platform.writeFile(QStringLiteral("conn/conn.json"), connections);
    setConnFilePath(conn + "/conn.json");
    HDBExpandEngine::createJVM();
    if (!HJni::env())
        return "no virtual machine";

    // The script lists are references to the caller's, valid during this call. An empty list runs
    // nothing on its database.
    const struct {
        QString url;
        const QStringList &scripts;
    } databases[] = {
        { "jdbc:h2:" + conn + "/fixture", h2Scripts },
        { "jdbc:sqlite:" + conn + "/lite.db", liteScripts },
    };
    for (const auto &db : databases) {
        for (const QString &script : db.scripts) {
            if (!runScript(db.url, TestSupport::dataPath(script)))
                return "a fixture script failed";
        }
    }
    // Every result is a string literal, so callers may keep the pointer; success is an empty
    // string, not null.
    return "";
}

} // namespace JvmDatabases
