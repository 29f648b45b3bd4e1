/*
 * Checks that a sub-report record keeps its ordered names and its two intervals through JSON text.
 * The tests fill a record through its setters and compare what saveToJsonStr writes, so member
 * order and the lack of spaces are part of what is checked. Loading is judged the same way: the
 * record is loaded, saved again and its text compared. No state is shared, as the tests build
 * their own records.
 */
#include "tabulex/template/HSubReportInfo.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/TestSupport.h"

TEST(HSubReportInfoTest, SavesExactTextAndReadsItBack)
{
    HSubReportInfo info(nullptr);
    QString text = QStringLiteral("old");
    // Saving must replace the "old" already in the string; appending to it would fail the
    // comparison below.
    info.saveToJsonStr(text);
    EXPECT_EQ(text, QStringLiteral(R"({"SubReportNames":[],"SlideInterval":0,"ScrollInterval":0})"));

    // The repeated name must be written twice and in the order added, so the list neither merges
    // duplicates nor sorts.
    for (const char *name : {"月报", "detail", "月报"})
        info.appendSubReport(QString::fromUtf8(name));
    info.setSlideInterval(5);
    info.setScrollInterval(-2);
    info.saveToJsonStr(text);
    EXPECT_EQ(text, QString::fromUtf8(R"({"SubReportNames":[{"SubReportName":"月报"},)"
                                      R"({"SubReportName":"detail"},{"SubReportName":"月报"}],)"
                                      R"("SlideInterval":5,"ScrollInterval":-2})"));

    HSubReportInfo back(nullptr);
    // This name must be gone after loading, which shows that loading replaces the list and does
    // not add to it.
    back.appendSubReport(QStringLiteral("stale"));
    back.loadFromJsonStr(text);
    QString again;
    back.saveToJsonStr(again);
    EXPECT_EQ(again, text);
}

TEST(HSubReportInfoTest, RemovesByIndexAndFirstMatchingName)
{
    const struct {
        const char *name;
        // A callback lets one table cover removal by name, removal by index and clearing. Indexes
        // -1 and 3 lie just outside the three names and must change nothing.
        std::function<void(HSubReportInfo &)> remove;
        QString names;
    } cases[] = {
        {"by name, first of two", [](HSubReportInfo &i) { i.removeSubReport(QStringLiteral("a")); },
         R"("b","a")"},
        {"by name, case differs", [](HSubReportInfo &i) { i.removeSubReport(QStringLiteral("A")); },
         R"("a","b","a")"},
        {"index 1", [](HSubReportInfo &i) { i.removeSubReport(1); }, R"("a","a")"},
        {"index -1", [](HSubReportInfo &i) { i.removeSubReport(-1); }, R"("a","b","a")"},
        {"index = count", [](HSubReportInfo &i) { i.removeSubReport(3); }, R"("a","b","a")"},
        {"clear", [](HSubReportInfo &i) { i.clearSubReportList(); }, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSubReportInfo info(nullptr);
        for (const char *n : {"a", "b", "a"})
            info.appendSubReport(QString::fromLatin1(n));
        c.remove(info);
        QString text;
        info.saveToJsonStr(text);
        // Cuts out what stands between the first "[" and the next "]", then strips the object
        // wrapping: {"SubReportName":"b"},{"SubReportName":"a"} becomes "b","a". An empty list
        // leaves an empty string.
        QString names = text.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
        names.remove(QStringLiteral("{\"SubReportName\":")).remove(QLatin1Char('}'));
        EXPECT_EQ(names, c.names);
    }
}

TEST(HSubReportInfoTest, LoadsWhatIsUsableAndKeepsIntervalsOtherwise)
{
    // Each case loads into a record holding "x" with intervals 7 and 8.
    const struct {
        const char *name;
        // Text that does not parse as a whole is dropped as a whole: in the case with trailing
        // characters the valid SlideInterval of 3 is not taken and 7 stays.
        const char *json;
        QString saved;
    } cases[] = {
        {"only SlideInterval", R"({"SlideInterval":3})",
         R"({"SubReportNames":[],"SlideInterval":3,"ScrollInterval":8})"},
        {"empty text", "", R"({"SubReportNames":[],"SlideInterval":7,"ScrollInterval":8})"},
        {"array root", R"([{"SlideInterval":3}])",
         R"({"SubReportNames":[],"SlideInterval":7,"ScrollInterval":8})"},
        {"trailing characters", R"({"SlideInterval":3} x)",
         R"({"SubReportNames":[],"SlideInterval":7,"ScrollInterval":8})"},
        {"trailing blanks are fine", "{\"ScrollInterval\":1}\n ",
         R"({"SubReportNames":[],"SlideInterval":7,"ScrollInterval":1})"},
        {"damaged names and intervals",
         R"({"SubReportNames":[1,{"SubReportName":2},{"Other":"q"},{"SubReportName":"ok"}],)"
         R"("SlideInterval":"3","ScrollInterval":1.5})",
         R"({"SubReportNames":[{"SubReportName":"ok"}],"SlideInterval":7,"ScrollInterval":8})"},
        {"names not an array", R"({"SubReportNames":{"SubReportName":"a"},"ScrollInterval":0})",
         R"({"SubReportNames":[],"SlideInterval":7,"ScrollInterval":0})"},
        {"deep nesting", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
         R"({"SubReportNames":[],"SlideInterval":7,"ScrollInterval":8})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSubReportInfo info(nullptr);
        // No expected text contains "x": the old names go even when the text is empty or unusable,
        // while an interval stays unless a usable integer replaces it.
        info.appendSubReport(QStringLiteral("x"));
        info.setSlideInterval(7);
        info.setScrollInterval(8);
        info.loadFromJsonStr(QString::fromUtf8(c.json));
        QString text;
        info.saveToJsonStr(text);
        EXPECT_EQ(text, c.saved);
    }
}
