#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

// The four ways callers scan: everything, only the function calls, only
// cell references, nothing.
enum Scan { All, CallsOnly, RefsOnly, Nothing };

struct TokenCase
{
    const char *name;
    Scan scan;
    const char *expr; // UTF-8
    const char *text; // the rewritten expression
    QStringList items;
    QList<int> kinds;
};

struct Tokens
{
    QString text;
    QStringList items;
    QList<int> kinds;
};

Tokens distill(const QString &expr, Scan scan)
{
    Tokens t;
    t.text = expr;
    HDBExpandEngine::distillExprStr(t.text, t.items, t.kinds, scan == RefsOnly || scan == Nothing,
                                    scan == All || scan == RefsOnly);
    return t;
}

const std::vector<TokenCase> &tokenCases()
{
    static const std::vector<TokenCase> cases = {
        // plain references; the end marker finds one at the very end and
        // leaves no "~"
        {"two characters", All, "A1", "!@1@!", {"A1"}, {4}},
        {"two references", All, "=A1+B2", "=!@1@!+!@2@!", {"A1", "B2"}, {4, 4}},
        {"reference at the end", All, "1+A1", "1+!@1@!", {"A1"}, {4}},
        {"lower case never starts one", All, "a1", "a1", {}, {}},
        {"capital inside a word", All, "xA1", "x!@1@!", {"A1"}, {4}},
        {"function name is no reference", All, "LOG10(A1)", "LOG10(!@1@!)", {"A1"}, {4}},
        {"each occurrence its own item", All, "A1*A1", "!@1@!*!@2@!", {"A1", "A1"}, {4, 4}},
        {"placeholders past nine", All, "A1+B1+C1+D1+E1+F1+G1+H1+I1+J1+K1",
         "!@1@!+!@2@!+!@3@!+!@4@!+!@5@!+!@6@!+!@7@!+!@8@!+!@9@!+!@10@!+!@11@!",
         {"A1", "B1", "C1", "D1", "E1", "F1", "G1", "H1", "I1", "J1", "K1"},
         {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        // a reference longer than its placeholder must not hide the next one
        {"long reference then short", All, "AA10000+B1", "!@1@!+!@2@!", {"AA10000", "B1"},
         {4, 4}},
        {"long & reference then &", All, "&AA10000+&B1", "!@1@!+!@2@!", {"&AA10000", "&B1"},
         {1, 1}},

        // "$" anchors
        {"both anchored", All, "$A$1", "!@1@!", {"$A$1"}, {4}},
        {"capitals before the anchor", All, "AB$1+x", "!@1@!+x", {"AB$1"}, {4}},
        {"row anchored, then both behind a letter", All, "A$1+x$B$2", "!@1@!+x!@2@!",
         {"A$1", "$B$2"}, {4, 4}},

        // "&" references
        {"& reference", All, "&A1+1", "!@1@!+1", {"&A1"}, {1}},
        // the step stops at "&a"; A1 is then a plain reference and its "&" stays
        {"& scan stops at a lower-case letter", All, "&a+&A1", "&a+&!@1@!", {"A1"}, {4}},

        // ranges, offsets and bracketed positions
        {"range", All, "A1:B2", "!@1@!", {"A1:B2"}, {14}},
        {"range in a call", All, "SUM(A1:B2)", "SUM(!@1@!)", {"A1:B2"}, {14}},
        {"offset", All, "A1:-1", "!@1@!", {"A1:-1"}, {3}},
        {"offsets forward and back", All, "A1:2+B3:-10", "!@1@!+!@2@!", {"A1:2", "B3:-10"},
         {3, 3}},
        {"offset on the sheet", All, "A1:!-1", "!@1@!", {"A1:!-1"}, {3}},
        {"bracketed position", All, "A1[B2:-1]", "!@1@!", {"A1[B2:-1]"}, {2}},
        {"bracketed position on the sheet", All, "A1[B2:!-1]+1", "!@1@!+1", {"A1[B2:!-1]"},
         {2}},

        // other sheets and templates
        {"other sheet", All, "Sheet2!A1*2", "!@1@!*2", {"Sheet2!A1"}, {5}},
        {"other sheet with a CJK name", All, "销售_表|1!B3+1", "!@1@!+1", {"销售_表|1!B3"},
         {5}},
        // word characters of every script, as the classic syntax reads \w
        {"other sheet with accented letters", All, "Café!A1", "!@1@!", {"Café!A1"}, {5}},
        {"other template", All, "[report2](p=1)Sheet1!A1+1", "!@1@!+1",
         {"[report2](p=1)Sheet1!A1"}, {10}},

        // column and row index: only the first of each
        {"first COLINDEX() only", All, "COLINDEX()+COLINDEX()", "!@1@!+COLINDEX()",
         {"COLINDEX()"}, {12}},
        {"COLINDEX() is taken before ROWINDEX()", All, "ROWINDEX()*COLINDEX()", "!@2@!*!@1@!",
         {"COLINDEX()", "ROWINDEX()"}, {12, 13}},

        // data-set and SQL calls
        {"identical data-set calls share one item", All,
         "DSGETDATA(\"ds\",\"f\")+DSGETDATA(\"ds\",\"f\")", "!@1@!+!@1@!",
         {"DSGETDATA(\"ds\",\"f\")"}, {6}},
        {"array calls, then plain, then all", All,
         "DSGETDATA(\"a\",\"b\")+DSGETALLDATA(\"a\")+DSGETDATAARRAY(\"a\",\"b\")",
         "!@2@!+!@3@!+!@1@!",
         {"DSGETDATAARRAY(\"a\",\"b\")", "DSGETDATA(\"a\",\"b\")", "DSGETALLDATA(\"a\")"},
         {7, 6, 8}},
        {"unclosed data-set call stays", All, "DSGETDATA(\"a\",\"b\"",
         "DSGETDATA(\"a\",\"b\"", {}, {}},
        {"two data-set calls", All, "DSGETDATA(\"a\",\"b\")-DSGETDATA(\"c\",\"d\")",
         "!@1@!-!@2@!", {"DSGETDATA(\"a\",\"b\")", "DSGETDATA(\"c\",\"d\")"}, {6, 6}},
        // the outer call never closes; the search passes it and takes the inner
        {"unclosed SQL call around a closed one", All, "SQLGETDATA(1+SQLGETDATA(\"s\")",
         "SQLGETDATA(1+!@1@!", {"SQLGETDATA(\"s\")"}, {15}},

        // double-quoted texts
        {"quoted text at the start is kept out", All, "\"A1\" + B1", "\"A1\" + !@1@!", {"B1"},
         {4}},
        {"quoted texts are kept out", All, "1+\"A1:B2\"+\"C3\"", "1+\"A1:B2\"+\"C3\"", {}, {}},
        // a single quote before the closing quote: the text is scanned
        {"quoted text ending in a single quote", All, "x+\"A1'\"", "x+\"!@1@!'\"", {"A1"},
         {4}},
        // the pair "x" is left (a single quote before it), so its closing
        // quote opens the next pair, "+", and A1 is scanned
        {"closing quote of a scanned pair opens the next", All, "'\"x\"+\"A1\"",
         "'\"x\"+\"!@1@!\"", {"A1"}, {4}},
        {"quoted text reading like a mark", All, "\"^%2%^\"+\"x\"+A1",
         "\"^%2%^\"+\"x\"+!@1@!", {"A1"}, {4}},

        // the other flag combinations
        {"calls only", CallsOnly,
         "DSGETDATA(\"a\",\"b\")+SQLGETDATA(\"q\")+A1+COLINDEX()+\"x\"+&B1",
         "!@1@!+!@2@!+A1+COLINDEX()+\"x\"+&B1", {"DSGETDATA(\"a\",\"b\")", "SQLGETDATA(\"q\")"},
         {6, 15}},
        {"calls only, two characters", CallsOnly, "A1", "A1", {}, {}},
        // no calls, no ranges and no quoted texts: A1:B2 is two references
        // and C3 in quotes is taken
        {"references only", RefsOnly,
         "Sheet2!A1+A1:B2+$B$2+\"C3\"+DSGETDATA(\"a\",\"b\")",
         "!@1@!+!@2@!:!@3@!+!@5@!+\"!@4@!\"+DSGETDATA(\"a\",\"b\")",
         {"Sheet2!A1", "A1", "B2", "C3", "$B$2"}, {5, 4, 4, 4, 4}},
        {"references only, two characters", RefsOnly, "A1", "!@1@!", {"A1"}, {4}},
        {"nothing", Nothing, "Sheet2!A1+A1+$B$2+DSGETDATA(\"a\",\"b\")+\"x\"",
         "Sheet2!A1+A1+$B$2+DSGETDATA(\"a\",\"b\")+\"x\"", {}, {}},
        {"a final ~ of the expression stays", Nothing, "a~", "a~", {}, {}},
    };
    return cases;
}

TEST(HDBExpandEngineTokensTest, DistillExprStr)
{
    for (const TokenCase &c : tokenCases()) {
        SCOPED_TRACE(c.name);
        const Tokens t = distill(QString::fromUtf8(c.expr), c.scan);
        EXPECT_EQ(t.text, QString::fromUtf8(c.text));
        EXPECT_EQ(t.items, c.items);
        EXPECT_EQ(t.kinds, c.kinds);
    }
}

TEST(HDBExpandEngineTokensTest, ItemsAreClearedAndKindsAppended)
{
    QString expr = QStringLiteral("A1");
    QStringList items{QStringLiteral("old")};
    QList<int> kinds{99};
    HDBExpandEngine::distillExprStr(expr, items, kinds, false, true);
    EXPECT_EQ(items, QStringList{QStringLiteral("A1")});
    EXPECT_EQ(kinds, (QList<int>{99, 4}));
}

// The data-set functions tokenize on worker threads while the generation
// thread does too: every call must get the results it gets alone.
TEST(HDBExpandEngineTokensTest, ConcurrentCallsKeepTheirOwnMatches)
{
    const auto &cases = tokenCases();
    std::vector<Tokens> expected;
    for (const TokenCase &c : cases)
        expected.push_back(distill(QString::fromUtf8(c.expr), c.scan));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // threads walk the table from different places, so different
                // patterns run at the same moment
                for (size_t i = 0; i < cases.size(); ++i) {
                    const size_t k = (i + size_t(t) * 7) % cases.size();
                    const Tokens got = distill(QString::fromUtf8(cases[k].expr), cases[k].scan);
                    if (got.text != expected[k].text || got.items != expected[k].items
                        || got.kinds != expected[k].kinds)
                        ++mismatches;
                }
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(HDBExpandEngineTokensTest, DistillPriorityExprStr)
{
    const struct {
        const char *name;
        const char *expr;
        QStringList parts;
    } cases[] = {
        {"innermost of the first chain", "$(a+$(b*2))+$(c)", {"b*2"}},
        {"one group", "$(1+2)", {"1+2"}},
        {"first of two groups", "$(a)+$(b)", {"a"}},
        {"plain brackets are no group", "$(f(x)+$(y))", {"y"}},
        {"group inside plain brackets", "(1+$(2))", {"2"}},
        {"no group", "1+2", {}},
        {"unclosed group", "$(1+2", {}},
        // the outer group does not close, so there is no chain at all
        {"unclosed outer group", "$(a+$(b)", {}},
        {"empty group", "$()", {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList parts;
        const bool found = HDBExpandEngine::distillPriorityExprStr(QString::fromUtf8(c.expr), parts);
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(found, !c.parts.isEmpty());
    }
    QStringList parts{QStringLiteral("kept")};
    HDBExpandEngine::distillPriorityExprStr(QStringLiteral("$(1)+$(2)"), parts);
    EXPECT_EQ(parts, (QStringList{QStringLiteral("kept"), QStringLiteral("1")}));
}

// The engine is made and counted the way the generation driver does it; the
// live-object counter must come back to where it was.
class ReplaceByTypeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The script engine lives for the process; made once, before the
        // count is taken.
        const HPyExpr createsTheScriptEngine;
        baseline = mallocCount();
        engine = new HDBExpandEngine(nullptr);
        addMallocCount();
    }
    void TearDown() override
    {
        delete engine;
        minusMallocCount();
        EXPECT_EQ(mallocCount(), baseline);
    }
    QString replaced(const QString &expr, const QString &value, QVariant::Type type) const
    {
        QString s = expr;
        engine->replaceExpressionByDataType(s, QStringLiteral("!@1@!"), value, type);
        return s;
    }

    int baseline = 0;
    HDBExpandEngine *engine = nullptr;
};

TEST_F(ReplaceByTypeTest, TextsAndDatesBecomeLiterals)
{
    const struct {
        const char *name;
        const char *expr;
        const char *value;
        QVariant::Type type;
        const char *result;
    } cases[] = {
        {"integer as it is", "!@1@!+1", "5", QVariant::Int, "5+1"},
        {"double as it is", "!@1@!+1", "2.5", QVariant::Double, "2.5+1"},
        {"text", "!@1@!+1", "ab", QVariant::String, "\"ab\"+1"},
        {"date", "!@1@!", "2024-01-31", QVariant::Date, "\"2024-01-31\""},
        {"time", "!@1@!", "08:30:00", QVariant::Time, "\"08:30:00\""},
        {"date-time", "!@1@!", "2024-01-31 08:30:00", QVariant::DateTime,
         "\"2024-01-31 08:30:00\""},
        {"every occurrence, no other placeholder", "!@1@!*!@1@!+!@11@!", "3", QVariant::Int,
         "3*3+!@11@!"},
        {"quotes escaped", "!@1@!", "O'B \"x\"", QVariant::String, "\"O'B \\u0022x\\u0022\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replaced(QString::fromUtf8(c.expr), QString::fromUtf8(c.value), c.type),
                  QString::fromUtf8(c.result));
    }
}

TEST_F(ReplaceByTypeTest, TextValuesComeBackUnchangedThroughTheScript)
{
    const QStringList values = EngineSteps::scriptHostileTexts() << QStringLiteral("\\");
    for (const QString &v : values) {
        SCOPED_TRACE(v.toStdString());
        QString result;
        EXPECT_TRUE(HPyExpr::runCalcExpr(replaced(QStringLiteral("!@1@!"), v, QVariant::String),
                                         QString(), result, QString()));
        EXPECT_EQ(result, v);
        // inside a longer expression the literal still ends where it should
        ASSERT_TRUE(HPyExpr::runCalcExpr(
            replaced(QStringLiteral("!@1@!+\"|\"+!@1@!"), v, QVariant::DateTime), QString(),
            result, QString()));
        EXPECT_EQ(result, v + QStringLiteral("|") + v);
    }
    QString probe;
    ASSERT_TRUE(HPyExpr::runCalcExpr(
        QStringLiteral("typeof hacked === 'undefined' ? 'clean' : 'ran'"), QString(), probe,
        QString()));
    EXPECT_EQ(probe, "clean") << "a data value ran as code";
}

} // namespace
