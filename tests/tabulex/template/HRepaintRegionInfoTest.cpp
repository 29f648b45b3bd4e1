/*
 * Pins how a repaint descriptor, made of a parameter text, a main sheet name and a list of cells,
 * is written to and read from JSON, copied and compared, and how a list keyed by trigger cell
 * edits its entries. Most tests start from sample() and flatten the outcome with describe(), so a
 * whole state is compared with one literal. Reading merges into the object: a member that is
 * present replaces its text, but cells are appended, which is why many expected results begin with
 * the sample's two cells.
 */
#include "tabulex/template/HRepaintRegionInfo.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/TestSupport.h"

namespace {

// Has to agree with sample() in values and member order, since ExactTexts compares saveJson's
// output with it character by character.
const char *const s_sample
    = R"({"Params":"P1 = 5","MainSheetName":"sheet1","Regions":[{"X":3,"Y":1},{"X":3,"Y":6}]})";

HRepaintRegionInfo sample()
{
    HRepaintRegionInfo info;
    info.setParams(QStringLiteral("P1 = 5"));
    info.setMainSheetName(QStringLiteral("sheet1"));
    info.setRepaintRegions({ HCell(3, 1), HCell(3, 6) });
    return info;
}

// "params|sheet|x,y x,y" of a descriptor.
QString describe(const HRepaintRegionInfo &info)
{
    // The cells come last, so a descriptor without cells ends in a bare "|".
    QStringList cells;
    for (const HCell &c : info.constRepaintRegions())
        cells << QString::number(c.x()) + QLatin1Char(',') + QString::number(c.y());
    return info.params() + QLatin1Char('|') + info.mainSheetName() + QLatin1Char('|')
        + cells.join(QLatin1Char(' '));
}

} // namespace

TEST(HRepaintRegionInfoTest, ExactTexts)
{
    // Empty fields are written too; no member is left out.
    EXPECT_EQ(HRepaintRegionInfo().saveToJson(),
        QStringLiteral(R"({"Params":"","MainSheetName":"","Regions":[]})"));
    EXPECT_EQ(sample().saveToJson(), QString::fromLatin1(s_sample));

    HRepaintRegionInfo back;
    back.loadFromJson(QString::fromLatin1(s_sample));
    EXPECT_EQ(describe(back), QStringLiteral("P1 = 5|sheet1|3,1 3,6"));

    // Non-Latin text and apostrophes have to survive writing and reading.
    HRepaintRegionInfo wide;
    wide.setParams(QStringLiteral("地区 = '华东'"));
    wide.setMainSheetName(QStringLiteral("主表"));
    HRepaintRegionInfo wideBack;
    wideBack.loadFromJson(wide.saveToJson());
    EXPECT_EQ(describe(wideBack), QStringLiteral("地区 = '华东'|主表|"));
}

TEST(HRepaintRegionInfoTest, SecondReadDoublesRegions)
{
    HRepaintRegionInfo info;
    info.loadFromJson(QString::fromLatin1(s_sample));
    info.setParams(QStringLiteral("changed"));
    // The second read puts "P1 = 5" back over "changed" but adds the two cells again. Whoever
    // wants just the text's content must read into a new descriptor.
    info.loadFromJson(QString::fromLatin1(s_sample));
    EXPECT_EQ(describe(info), QStringLiteral("P1 = 5|sheet1|3,1 3,6 3,1 3,6"));
}

// Each text is read into a copy of the sample descriptor.
TEST(HRepaintRegionInfoTest, ReadingOddAndDamagedTexts)
{
    // The whole text is parsed before a field is touched: with a trailing comma, even the
    // well-formed "Params" before it is not taken. Inside "Regions" a missing coordinate counts as
    // 0, while one that is a text, a fraction or outside the int range drops its cell. 4294967296
    // is 2 to the power 32, which would wrap to 0 in 32 bits and pass for a real cell.
    const struct {
        const char *name;
        const char *json;
        const char *result;
    } cases[] = {
        // Nothing read at all.
        { "empty text", "", "P1 = 5|sheet1|3,1 3,6" },
        { "not JSON", "P1 = 5", "P1 = 5|sheet1|3,1 3,6" },
        { "array root", R"([{"X":1,"Y":1}])", "P1 = 5|sheet1|3,1 3,6" },
        { "trailing garbage", R"({"Params":"x"} {"Params":"y"})", "P1 = 5|sheet1|3,1 3,6" },
        { "trailing comma", R"({"Params":"x",})", "P1 = 5|sheet1|3,1 3,6" },
        { "trailing blanks", "{\"Params\":\"x\"} \n\t", "x|sheet1|3,1 3,6" },
        // Partial loads: an absent member keeps its field.
        { "params only", R"({"Params":"x"})", "x|sheet1|3,1 3,6" },
        { "sheet only", R"({"MainSheetName":"s2"})", "P1 = 5|s2|3,1 3,6" },
        { "regions only", R"({"Regions":[{"X":7,"Y":8}]})", "P1 = 5|sheet1|3,1 3,6 7,8" },
        { "missing Y", R"({"Regions":[{"X":4}]})", "P1 = 5|sheet1|3,1 3,6 4,0" },
        { "empty region", R"({"Regions":[{}]})", "P1 = 5|sheet1|3,1 3,6 0,0" },
        { "other members ignored", R"({"Shapes":[{"Name":"s"}],"IsExec":true})",
            "P1 = 5|sheet1|3,1 3,6" },
        // The first of duplicate members counts.
        { "duplicate names",
            R"({"Params":"a","Params":"b","Regions":[{"X":1}],"Regions":[{"X":2}]})",
            "a|sheet1|3,1 3,6 1,0" },
        // Members and regions of another JSON type are ignored.
        { "params a number", R"({"Params":5,"MainSheetName":"s2"})", "P1 = 5|s2|3,1 3,6" },
        { "sheet null", R"({"MainSheetName":null})", "P1 = 5|sheet1|3,1 3,6" },
        { "regions an object", R"({"Regions":{"X":1,"Y":1}})", "P1 = 5|sheet1|3,1 3,6" },
        { "damaged regions skipped",
            R"({"Regions":[1,"a",[],{"X":"2","Y":1},{"X":1.5},{"Y":4294967296},{"X":9,"Y":9}]})",
            "P1 = 5|sheet1|3,1 3,6 9,9" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own copy, because cells read in one row would otherwise show up in
        // the next.
        HRepaintRegionInfo info(sample());
        info.loadFromJson(QString::fromUtf8(c.json));
        EXPECT_EQ(describe(info), QString::fromUtf8(c.result));
    }

    // Nesting far deeper than a recursive parser's stack would take.
    const int depth = 200000;
    // The nested arrays sit in "Shapes", a member the descriptor ignores, yet the parser still has
    // to get through all 200000 levels. "Params" is taken as usual and the cells stay.
    HRepaintRegionInfo deep(sample());
    deep.loadFromJson(QStringLiteral("{\"Params\":\"d\",\"Shapes\":") + QString(depth, '[')
        + QString(depth, ']') + QLatin1Char('}'));
    EXPECT_EQ(describe(deep), QStringLiteral("d|sheet1|3,1 3,6"));
}

TEST(HRepaintRegionInfoTest, ShapesAreNotKept)
{
    HRepaintRegionInfo info;
    // The shapes are accepted on reading but are gone from the text written afterwards, so a read
    // and a save do not reproduce such an input.
    info.loadFromJson(
        QStringLiteral(R"({"Params":"p","Shapes":[{"Name":"chart1"}],"Regions":[]})"));
    EXPECT_EQ(
        info.saveToJson(), QStringLiteral(R"({"Params":"p","MainSheetName":"","Regions":[]})"));
}

TEST(HRepaintRegionInfoTest, CopiesCarryEveryField)
{
    QObject parent;
    HRepaintRegionInfo target;
    // The parent is set before the assignment to show that only the fields are copied; a QObject's
    // parent decides who deletes it, so it must not travel with the value.
    target.setParent(&parent);
    target = sample();
    EXPECT_EQ(describe(target), describe(sample()));
    EXPECT_EQ(target.parent(), &parent) << "assignment keeps the target's parent";
    // Copy construction, unlike assignment, has no earlier parent to keep, so the new object
    // starts without one.
    const HRepaintRegionInfo copy(target);
    EXPECT_EQ(describe(copy), describe(sample()));
    EXPECT_EQ(copy.parent(), nullptr);
    // Ends the ownership, since a parent deletes its children and this one lives on the stack.
    target.setParent(nullptr);

    HRepaintRegionList list;
    list.insert(HCell(2, 2), sample());
    const HRepaintRegionList copied(list);
    // Changes the first list after copying; the entry in the copy must not follow.
    list[HCell(2, 2)].setMainSheetName(QStringLiteral("other"));
    EXPECT_EQ(describe(copied.value(HCell(2, 2))), describe(sample()));
}

TEST(HRepaintRegionInfoTest, Equality)
{
    using Change = std::function<void(HRepaintRegionInfo &)>;
    // Parameter text, cells and the order of the cells decide equality. Each change is applied to
    // a copy of the sample, which is then compared with an unchanged one.
    const struct {
        const char *name;
        Change change;
        bool equal;
    } cases[] = {
        { "copy", [](HRepaintRegionInfo &) {}, true },
        // No part of the system tells descriptors apart by their sheet.
        { "main sheet name", [](HRepaintRegionInfo &i) { i.setMainSheetName(QString()); }, true },
        { "params", [](HRepaintRegionInfo &i) { i.setParams(QString()); }, false },
        { "cells swapped", [](HRepaintRegionInfo &i) { i.repaintRegions().swapItemsAt(0, 1); },
            false },
        { "cell added", [](HRepaintRegionInfo &i) { i.repaintRegions().append(HCell(1, 1)); },
            false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HRepaintRegionInfo other(sample());
        c.change(other);
        EXPECT_EQ(other == sample(), c.equal);
        // Checked apart from "==" so that the two operators cannot drift apart.
        EXPECT_EQ(other != sample(), !c.equal);
    }
}

TEST(HRepaintRegionInfoTest, ListOperations)
{
    const HCell trigger(1, 1);
    const HCell unknown(5, 5);
    using Op = std::function<void(HRepaintRegionList &)>;
    // A new cell goes to the end, and a listed one is not added twice. Removing with a cell takes
    // out that cell only; removing with the trigger alone drops the whole entry.
    const struct {
        const char *name;
        Op op;
        const char *result; // the trigger's entry, "-" when it has none
    } cases[] = {
        { "insert new cell", [&](HRepaintRegionList &l) { l.insertRegion(trigger, HCell(4, 4)); },
            "P1 = 5|sheet1|3,1 3,6 4,4" },
        { "insert listed cell",
            [&](HRepaintRegionList &l) { l.insertRegion(trigger, HCell(3, 6)); },
            "P1 = 5|sheet1|3,1 3,6" },
        { "remove listed cell",
            [&](HRepaintRegionList &l) { l.removeRegion(trigger, HCell(3, 1)); },
            "P1 = 5|sheet1|3,6" },
        { "remove unlisted cell",
            [&](HRepaintRegionList &l) { l.removeRegion(trigger, HCell(9, 9)); },
            "P1 = 5|sheet1|3,1 3,6" },
        { "set params", [&](HRepaintRegionList &l) { l.setRepaintParams(trigger, "q"); },
            "q|sheet1|3,1 3,6" },
        { "remove entry", [&](HRepaintRegionList &l) { l.removeRegion(trigger); }, "-" },
        { "operations on a cell without entry",
            [&](HRepaintRegionList &l) {
                l.insertRegion(unknown, HCell(1, 1));
                l.removeRegion(unknown, HCell(1, 1));
                l.setRepaintParams(unknown, "q");
                l.removeRegion(unknown);
            },
            "P1 = 5|sheet1|3,1 3,6" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HRepaintRegionList list;
        list.insert(trigger, sample());
        c.op(list);
        // A subscript lookup in a Qt map would insert a default entry for the unknown cell; the
        // operations have to look before they write.
        EXPECT_FALSE(list.contains(unknown)) << "no operation creates an entry";
        EXPECT_EQ(list.contains(trigger) ? describe(list.value(trigger)) : QStringLiteral("-"),
            QString::fromUtf8(c.result));
    }

    HRepaintRegionList list;
    list.insert(trigger, sample());
    EXPECT_EQ(list.getRegionList(trigger), (QList<HCell> { HCell(3, 1), HCell(3, 6) }));
    EXPECT_EQ(list.repaintParams(trigger), QStringLiteral("P1 = 5"));
    // Reading for a cell without an entry gives empty results, so callers need no contains() check
    // first.
    EXPECT_TRUE(list.getRegionList(unknown).isEmpty());
    EXPECT_EQ(list.repaintParams(unknown), QString());
}
