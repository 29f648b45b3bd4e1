#pragma once
// The virtual machine of a test process over the project's own database
// jars, for the suites that run real queries: a platform folder with the
// runtime linked in, and fixture databases made by SQL scripts. A process
// creates one virtual machine and never another, so each such suite runs in
// a process of its own (see CMakeLists.txt).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "tests/support/TestSupport.h"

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
