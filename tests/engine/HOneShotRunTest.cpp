// The one-shot run: the text on standard input (never in the argument
// list), the exit status, a crash, the time-out kill, a program that does
// not start, and where the programs' output goes.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "engine/HOneShotRun.h"
#include "tests/support/TestSupport.h"

namespace {

// A shell script as the program.
QString script(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(HOneShotRunTest, TextOnStandardInput)
{
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/got");
    const QString program = script(dir, QStringLiteral("copy"),
        "[ \"$#\" = 1 ] && [ \"$1\" = - ] || exit 9\ncat > '" + out.toUtf8() + "'\nexit 0\n");
    // Larger than a pipe's buffer and than one argument may be.
    const QByteArray text(300 * 1024, 'Q');
    const HOneShotRun::Result result = HOneShotRun::run(program, text, 20000);
    EXPECT_EQ(result.kind, HOneShotRun::Result::Exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(TestSupport::readFile(out), text);
}

// The worker bounds its statements on a database server by the wait it is
// given (one value, whatever the caller's environment held).
TEST(HOneShotRunTest, WorkerGetsTheWaitAsItsStatementTimeout)
{
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/got");
    const QString program = script(dir, QStringLiteral("env"),
        "env | grep '^NORVALE_STATEMENT_TIMEOUT_MS=' > '" + out.toUtf8() + "'\nexit 0\n");
    qputenv("NORVALE_STATEMENT_TIMEOUT_MS", "999999");
    const HOneShotRun::Result result = HOneShotRun::run(program, "x", 20000);
    EXPECT_EQ(result.kind, HOneShotRun::Result::Exited);
    EXPECT_EQ(TestSupport::readFile(out), QByteArray("NORVALE_STATEMENT_TIMEOUT_MS=20000\n"));
    // A program started detached (the data check) with a bound gets it the
    // same way; without one, the caller's environment as it is.
    for (const int bound : {7000, 0}) {
        SCOPED_TRACE(bound);
        QFile::remove(out);
        ASSERT_TRUE(HOneShotRun::startDetached(program, {}, QByteArray(), bound));
        QElapsedTimer waited;
        waited.start();
        while (TestSupport::readFile(out).isEmpty() && waited.elapsed() < 60000)
            QThread::msleep(20);
        EXPECT_EQ(TestSupport::readFile(out),
                  "NORVALE_STATEMENT_TIMEOUT_MS=" + QByteArray(bound ? "7000" : "999999") + '\n');
    }
    qunsetenv("NORVALE_STATEMENT_TIMEOUT_MS");
}

TEST(HOneShotRunTest, Outcomes)
{
    QTemporaryDir dir;
    struct Row
    {
        const char *name;
        QByteArray body;
        int waitMs;
        HOneShotRun::Result::Kind kind;
        int exitCode;
    };
    const Row rows[] = {
        {"status", "exit 194\n", 20000, HOneShotRun::Result::Exited, 194},
        {"crash", "kill -SEGV $$\n", 20000, HOneShotRun::Result::Crashed, SIGSEGV},
        {"terminated", "kill -TERM $$\n", 20000, HOneShotRun::Result::Crashed, SIGTERM},
        {"hang", "exec sleep 30\n", 300, HOneShotRun::Result::TimedOut, -1},
    };
    for (const Row &row : rows) {
        QElapsedTimer timer;
        timer.start();
        const HOneShotRun::Result result
            = HOneShotRun::run(script(dir, QLatin1String(row.name), row.body), "x", row.waitMs);
        EXPECT_EQ(result.kind, row.kind) << row.name;
        if (row.kind != HOneShotRun::Result::TimedOut) {
            EXPECT_EQ(result.exitCode, row.exitCode) << row.name;
        }
        EXPECT_LT(timer.elapsed(), 10000) << row.name;
    }
    EXPECT_EQ(HOneShotRun::run(dir.path() + QStringLiteral("/none"), "x", 1000).kind,
              HOneShotRun::Result::NotStarted);
}

// What the programs the library starts write on their standard output and
// error goes to the output log of their folder, never to the host's
// streams; without a logs folder it is dropped. Both kinds of start.
TEST(HOneShotRunTest, ProgramOutputNeverReachesTheHost)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("withlogs/logs"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("nologs"))));
    // The host's streams while the programs run: a file of this test.
    const QString hostFile = dir.filePath(QStringLiteral("host.txt"));
    TestSupport::HostStreamsToFile host(hostFile);
    ASSERT_TRUE(host.isOpen());
    QStringList logs;
    for (const char *folder : {"withlogs", "nologs"}) {
        for (bool detached : {false, true}) {
            const QString name = QStringLiteral("%1/say%2").arg(QLatin1String(folder)).arg(detached);
            const QString done = dir.filePath(name + QStringLiteral(".done"));
            const QString program = script(dir, name,
                "echo out " + name.toUtf8() + "; echo err " + name.toUtf8() + " >&2; touch '"
                    + done.toUtf8() + "'\n");
            if (detached) {
                HOneShotRun::startDetached(program, {});
                QElapsedTimer waited;
                waited.start();
                while (!QFile::exists(done) && waited.elapsed() < 10000)
                    QThread::msleep(10);
            } else {
                HOneShotRun::run(program, "x", 10000);
            }
        }
        logs << QString::fromUtf8(TestSupport::readFile(
            dir.filePath(QLatin1String(folder) + QStringLiteral("/logs/log_programs_output.txt"))));
    }
    host.restore();
    EXPECT_EQ(TestSupport::readFile(hostFile), QByteArray());
    EXPECT_EQ(logs.value(0), QStringLiteral("out withlogs/say0\nerr withlogs/say0\n"
                                            "out withlogs/say1\nerr withlogs/say1\n"));
    EXPECT_EQ(logs.value(1), QString());
    EXPECT_EQ(TestSupport::fileMode(dir.filePath(QStringLiteral("withlogs/logs/log_programs_output.txt"))),
              0600u);
}
