// The one-shot run: the text on standard input (never in the argument
// list), the exit status, a crash, the time-out kill and a program that
// does not start.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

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
        {"crash", "kill -SEGV $$\n", 20000, HOneShotRun::Result::Crashed, -1},
        {"hang", "exec sleep 30\n", 300, HOneShotRun::Result::TimedOut, -1},
    };
    for (const Row &row : rows) {
        QElapsedTimer timer;
        timer.start();
        const HOneShotRun::Result result
            = HOneShotRun::run(script(dir, QLatin1String(row.name), row.body), "x", row.waitMs);
        EXPECT_EQ(result.kind, row.kind) << row.name;
        if (row.kind == HOneShotRun::Result::Exited) {
            EXPECT_EQ(result.exitCode, row.exitCode) << row.name;
        }
        EXPECT_LT(timer.elapsed(), 10000) << row.name;
    }
    EXPECT_EQ(HOneShotRun::run(dir.path() + QStringLiteral("/none"), "x", 1000).kind,
              HOneShotRun::Result::NotStarted);
}
