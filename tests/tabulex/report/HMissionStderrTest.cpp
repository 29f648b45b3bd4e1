#include "tabulex/report/HMissionStderr.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace {

// The file behind standard error now.
ino_t stderrInode()
{
    struct stat st;
    return ::fstat(STDERR_FILENO, &st) == 0 ? st.st_ino : 0;
}

void say(const char *text)
{
    (void)!::write(STDERR_FILENO, text, strlen(text));
}

} // namespace

// Standard error during a mission lands in its file, whoever writes it (the
// C library's stream, a plain write, another thread, Qt's default
// handler), in order; past the bound the bytes are counted, not kept. A
// mission that says nothing leaves no file. Afterwards standard error is
// the former one again.
TEST(HMissionStderrTest, MissionMessagesGoToTheirBoundedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ino_t before = stderrInode();
    const struct {
        const char *name;
        std::function<void()> write;
        qint64 limit;
        QByteArray expected; // empty: no file
    } cases[] = {
        {"nothing said", [] {}, 100, QByteArray()},
        {"every writer",
         [] {
             std::fprintf(stderr, "one ");
             say("two ");
             std::thread([] { say("three "); }).join();
             qWarning("four");
         },
         100, "one two three four\n"},
        {"past the bound", [] { say("0123456789abcdef"); }, 10,
         "0123456789\n[6 more bytes of standard error left out]\n"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("stderr_%1.txt").arg(++n));
        {
            const HMissionStderr capture(path, false, c.limit);
            ASSERT_TRUE(capture.isCapturing());
            EXPECT_NE(stderrInode(), before);
            c.write();
        }
        EXPECT_EQ(stderrInode(), before);
        EXPECT_EQ(QFile::exists(path), !c.expected.isEmpty());
        EXPECT_EQ(TestSupport::readFile(path), c.expected);
        if (!c.expected.isEmpty())
            EXPECT_EQ(TestSupport::fileMode(path), 0600u);
    }
    EXPECT_EQ(HMissionStderr::path(QStringLiteral("/i/inst/bin"), QStringLiteral("10001")),
              QStringLiteral("/i/export/10001/stderr_10001.txt"));
}
