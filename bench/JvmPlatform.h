#pragma once
// The platform folder the Java benchmarks load Java and their drivers from:
// root + "/server/bin" with the runtime link, the driver jars and an empty
// connection folder. NORVALE_BENCH_JVM_LIBRARY and NORVALE_BENCH_DB_CLASSPATH
// come from the build.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

inline QString makeJvmPlatform(const QString &root)
{
    const QString platform = root + QStringLiteral("/server/bin");
    QDir().mkpath(platform + "/jre/lib/amd64/server");
    QDir().mkpath(platform + "/sqldrivers");
    QDir().mkpath(platform + "/conn");
    QFile::link(
        QStringLiteral(NORVALE_BENCH_JVM_LIBRARY), platform + "/jre/lib/amd64/server/jvm.so");
    for (const QString &jar : QStringLiteral(NORVALE_BENCH_DB_CLASSPATH).split(':'))
        QFile::link(jar, platform + "/sqldrivers/" + QFileInfo(jar).fileName());
    return platform;
}
