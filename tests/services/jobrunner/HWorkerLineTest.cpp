// How the worker splits one line from the manager: the words only as
// prefixes, in their order, and everything after them is one mission text.
#include <gtest/gtest.h>

#include "services/jobrunner/HWorkerLine.h"
#include "tests/support/TestSupport.h"

TEST(HWorkerLineTest, Parse)
{
    const struct {
        const char *name;
        QByteArray line;
        bool hello, allowClose;
        QByteArray mission;
    } cases[] = {
        { "greeting", "newsocket", true, false, "" },
        { "greeting and mission", "newsocketQUJD", true, false, "QUJD" },
        { "allowclose", "allowclose", false, true, "" },
        { "allowclose and mission", "allowcloseQUJD", false, true, "QUJD" },
        { "all three", "newsocketallowcloseQUJD", true, true, "QUJD" },
        // The greeting comes first or not at all: after "allowclose" it is
        // part of the mission text.
        { "words reversed", "allowclosenewsocket", false, true, "newsocket" },
        { "cut word is a mission", "newsock", false, false, "newsock" },
        { "mission only", "QUJD", false, false, "QUJD" },
        { "empty", "", false, false, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HWorkerLine parsed = HWorkerLine::parse(c.line);
        EXPECT_EQ(parsed.hello, c.hello);
        EXPECT_EQ(parsed.allowClose, c.allowClose);
        EXPECT_EQ(parsed.mission, c.mission);
    }
}
