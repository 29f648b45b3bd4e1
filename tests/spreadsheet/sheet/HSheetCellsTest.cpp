/*
 * Checks how a sheet reads, writes, copies, clears and measures the attributes of its cells. A
 * sheet keeps a sparse map of rows, each a map from column to record, so the tests look both at
 * the values the getters return and at which records exist afterwards. Setters create records,
 * getters must not, and range setters pass over the cells a merged group covers. Texts, fonts and
 * pictures live in pools of the workbook, and records refer to them by index. The helpers turn
 * record positions and borders into short strings, so that a whole block is compared at once.
 */
#include <QFontMetricsF>
#include <QStringList>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// The corners are handed on as given and not put in order, so a test can pass them reversed on
// purpose.
HCellRanges ranges(const HCell &b, const HCell &e)
{
    return HCellRanges {HCellRange(b, e)};
}

// The used cells of a sheet as "A1 B3 ..." in map order.
QString cellsInUse(const HSheet &sheet)
{
    // The outer map is keyed by row and the inner one by column, so the text runs along each row
    // before the next: "A1 B1 A2". A record counts as soon as it exists, even with default values,
    // which makes a record created by accident visible.
    QStringList cells;
    for (auto row = sheet.cellDataMap().cbegin(); row != sheet.cellDataMap().cend(); ++row) {
        for (auto col = row.value()->cbegin(); col != row.value()->cend(); ++col)
            cells << HSheet::HCellToCellIndex(HCell(col.key(), row.key()));
    }
    return cells.join(QLatin1Char(' '));
}

// Border sides of a block, one text line per row: per cell the sides that
// have a pen (LTRB), "-" for a record without any, "." for no record.
QString bordersText(const HSheet &sheet, const HCell &b, const HCell &e)
{
    // Needs b to be the top-left and e the bottom-right corner; with reversed corners the loops do
    // not run and the text is empty.
    QStringList lines;
    for (int y = b.y(); y <= e.y(); ++y) {
        QStringList cells;
        for (int x = b.x(); x <= e.x(); ++x) {
            // The record has to be looked for first: the border getter reports NoPen for a cell
            // without a record too, so "." and "-" could not be told apart by the sides alone. The
            // const lookup also keeps the dump from creating records.
            if (!sheet.getCellDataPConst(x, y)) {
                cells << QStringLiteral(".");
                continue;
            }
            QString sides;
            // This table fixes the order of the letters, so a cell with top and right borders
            // always reads "TR", whatever the order in which the sides were set.
            const struct {
                HStyle::HSideType side;
                char letter;
            } order[] = {{HStyle::LeftSide, 'L'}, {HStyle::TopSide, 'T'},
                         {HStyle::RightSide, 'R'}, {HStyle::BottomSide, 'B'}};
            for (const auto &o : order) {
                HStyle::HPenStyle style = HStyle::NoPen;
                sheet.getSingleCellLineStyle(HCell(x, y), o.side, &style, nullptr, nullptr);
                if (style != HStyle::NoPen)
                    sides += QLatin1Char(o.letter);
            }
            // Without the "-" a record with no borders would leave an empty field, which is easy
            // to miss when two dumps are compared.
            cells << (sides.isEmpty() ? QStringLiteral("-") : sides);
        }
        lines << cells.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

// The fixture gives each test a new workbook and works on its current sheet. Nothing carries over
// between tests, so they may count pool entries and list records from a known start.
class HSheetCellsTest : public ::testing::Test
{
protected:
    // Registers begin..end as a group the way merging leaves it: the group
    // in the registry and the mark on the begin cell's record.
    void group(const HCell &b, const HCell &e)
    {
        // Covered cells get no record here, just the begin cell. A test that lists the used cells
        // after grouping therefore sees the begin cell even before a setter has run.
        sheet.getCellGroups()->insertCellGroup(b, e);
        sheet.getCellDataP(b, true)->setIsCellGroup(true);
    }

    // Getters and setters for the selection take no cell position, so a test has to call this
    // before them.
    void select(const HCell &b, const HCell &e) { sheet.selFrame()->setSelBeginEndCell(b, e); }

    // Must stay declared before the sheet reference below: members are initialised in declaration
    // order, and the reference is taken from this workbook.
    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
};

} // namespace

// Asks for one cell, D's left neighbour C4, that has no record. The values matter, but so does the
// check for an empty map near the end, which fails if one of the calls before it inserted a
// record.
TEST_F(HSheetCellsTest, GettersWithoutRecordReportDefaultsAndCreateNothing)
{
    EXPECT_EQ(int(sheet.getSingleCellAlign(3, 4)), 0);
    EXPECT_EQ(sheet.getSingleCellAlignH(3, 4), HStyle::AlignFlagDefault);
    EXPECT_EQ(sheet.getSingleCellAlignV(3, 4), HStyle::AlignFlagDefault);
    EXPECT_EQ(sheet.getSingleCellBKColor(3, 4), 0xFFFFFFFFu);
    EXPECT_EQ(sheet.getSingleCellFont(3, 4), book.fontLibrary()->at(0));
    // A cell without a record answers 0xFFFFFFFF, while a new record has the opaque black
    // 0xFF000000. The font colour thus shows which of the two cases a getter took.
    EXPECT_EQ(sheet.getSingleCellFontColor(3, 4), 0xFFFFFFFFu);
    EXPECT_EQ(sheet.getSingleCellLetterSpacing(3, 4), 0);
    EXPECT_EQ(sheet.getSingleCellLineSpacing(3, 4), 0);
    EXPECT_EQ(sheet.getSingleCellParagraphSpaceCount(3, 4), 0);
    EXPECT_EQ(sheet.getSingleCellMargin(3, 4), 0u);
    EXPECT_EQ(sheet.getSingleCellType(3, 4), HStyle::Unknown);
    EXPECT_EQ(sheet.getSingleCellProperty(3, 4), 0);
    EXPECT_EQ(sheet.getSingleCellDataType(3, 4), QVariant::String);
    EXPECT_EQ(sheet.getSingleCellImageAlignX(3, 4), Qt::AlignLeft);
    EXPECT_EQ(sheet.getSingleCellImageAlignY(3, 4), Qt::AlignTop);
    EXPECT_EQ(sheet.getSingleCellMoveAlign(3, 4), HStyle::AlignFlagDefault);
    // A new record has these flags set; a cell without one reports them off.
    EXPECT_FALSE(sheet.isSingleCellShowZero(3, 4));
    EXPECT_FALSE(sheet.getSingleCellShowEveryPage(3, 4));
    EXPECT_FALSE(sheet.isSingleCellAdaptImageSize(3, 4));
    EXPECT_FALSE(sheet.isSingleCellHidedData(3, 4) || sheet.isSingleCellForceAllowedEdit(3, 4)
                 || sheet.isSingleCellExpression(3, 4) || sheet.isSingleCellAdaptTextHeight(3, 4)
                 || sheet.isSingleCellAdaptTextWidth(3, 4) || sheet.isSingleCellExtendH(3, 4)
                 || sheet.isSingleCellExtendV(3, 4) || sheet.isSingleCellRawImageScale(3, 4));
    EXPECT_TRUE(sheet.getSingleCellNullConvertStr(3, 4).isEmpty());
    EXPECT_TRUE(sheet.getSingleCellHyperlink(3, 4).isEmpty());
    EXPECT_TRUE(sheet.getSingleCellMemo(3, 4).isEmpty());
    EXPECT_TRUE(sheet.getSingleCellComment(3, 4).isEmpty());
    EXPECT_TRUE(sheet.getSelCellText().isEmpty());
    EXPECT_TRUE(sheet.isAllowEditCell(HCell(3, 4)));

    // The three variables start with values other than the expected defaults, so a getter that
    // returns early without writing them fails the checks.
    HStyle::HPenStyle style = HStyle::SolidLine;
    double width = 0;
    QColor color(Qt::red);
    sheet.getSingleCellLineStyle(HCell(3, 4), HStyle::TopSide, &style, &width, &color);
    EXPECT_EQ(style, HStyle::NoPen);
    // The default width is 0.6 point scaled to the logical resolution: at 96 dpi it is 0.6 * 96 /
    // 72 = 0.8.
    EXPECT_DOUBLE_EQ(width, 0.6 * g_logicalDpiX / 72.0);
    EXPECT_EQ(color, QColor(Qt::black));
    // Each output may be null when the caller does not want it. There is nothing to compare here;
    // the call just has to get through.
    sheet.getSingleCellLineStyle(HCell(3, 4), HStyle::LeftSide, nullptr, nullptr, nullptr);

    // Starting at -1 makes sure that the 0 is written by the call and was not there before.
    int w = -1, h = -1;
    sheet.getCellSize(3, 4, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Removing and clearing change cells, yet with no record there is nothing to take away, so
    // these two calls must leave the map empty as well.
    sheet.removeSingleCellBkPic(3, 4);
    sheet.clearCellsFormat(HCell(1, 1), HCell(7, 10));

    EXPECT_TRUE(sheet.cellDataMap().isEmpty());

    // Once the record exists the record's own defaults show.
    sheet.getCellDataP(3, 4, true);
    EXPECT_EQ(sheet.getSingleCellFontColor(3, 4), 0xFF000000u);
    // 65 is 1 for left plus 64 for the vertical part. Without a record the same getter gave 0, so
    // creating a record changes what the cell reports.
    EXPECT_EQ(int(sheet.getSingleCellAlign(3, 4)), 65);
    EXPECT_TRUE(sheet.isSingleCellShowZero(3, 4));
}

TEST_F(HSheetCellsTest, SingleSettersWriteTheirOwnAttribute)
{
    // The setters all run on one cell before the first getter does. If one of them wrote into the
    // attribute of another, the later checks would show it; checking after each setter would miss
    // that. Flags that a new record already has set are written as false, the others as true, so
    // that each write is a change.
    const HFont font(QStringLiteral("DejaVu Sans"), 14, QFont::Bold, true);
    sheet.setSingleCellBKColor(2, 3, 0xFF102030);
    sheet.setSingleCellFont(2, 3, font);
    sheet.setSingleCellFontColor(2, 3, 0xFF405060);
    sheet.setSingleCellLetterSpacing(2, 3, 3);
    sheet.setSingleCellLineSpacing(2, 3, 5);
    sheet.setSingleCellParagraphSpaceCount(2, 3, 2);
    // Four different bytes, so a byte that is lost or swaps places shows up in the comparison.
    sheet.setSingleCellMargin(2, 3, 0x01020304);
    sheet.setSingleCellHidedData(2, 3, true);
    sheet.setSingleCellForceAllowedEdit(2, 3, true);
    sheet.setSingleCellExpression(2, 3, true);
    sheet.setSingleCellShowZero(2, 3, false);
    sheet.setSingleCellNullConvertStr(2, 3, QStringLiteral("无"));
    sheet.setSingleCellAdaptTextHeight(2, 3, true);
    sheet.setSingleCellAdaptTextWidth(2, 3, true);
    sheet.setSingleCellExtendH(2, 3, true);
    sheet.setSingleCellExtendV(2, 3, true);
    sheet.setSingleCellHyperlink(2, 3, QStringLiteral("http://example.org"));
    sheet.setSingleCellDataType(2, 3, QVariant::Double);
    sheet.setSingleCellImageAlignX(2, 3, Qt::AlignRight);
    sheet.setSingleCellImageAlignY(2, 3, Qt::AlignBottom);
    sheet.setSingleCellShowEveryPage(2, 3, false);
    sheet.setSingleCellMemo(2, 3, QStringLiteral("memo"));
    sheet.setSingleCellAdaptImageSize(2, 3, false);
    sheet.setSingleCellRawImageScale(2, 3, true);
    sheet.setSingleCellComment(2, 3, QStringLiteral("{\"t\":\"note\"}"));
    sheet.setSingleCellMoveAlign(2, 3, HStyle::AlignFlagRight);

    EXPECT_EQ(sheet.getSingleCellBKColor(2, 3), 0xFF102030u);
    // The getter returns a pointer, so the fonts are compared by value and not by address.
    EXPECT_EQ(*sheet.getSingleCellFont(2, 3), font);
    EXPECT_EQ(sheet.getSingleCellFontColor(2, 3), 0xFF405060u);
    EXPECT_EQ(sheet.getSingleCellLetterSpacing(2, 3), 3);
    EXPECT_EQ(sheet.getSingleCellLineSpacing(2, 3), 5);
    EXPECT_EQ(sheet.getSingleCellParagraphSpaceCount(2, 3), 2);
    EXPECT_EQ(sheet.getSingleCellMargin(2, 3), 0x01020304u);
    EXPECT_TRUE(sheet.isSingleCellHidedData(2, 3));
    EXPECT_TRUE(sheet.isSingleCellForceAllowedEdit(2, 3));
    EXPECT_TRUE(sheet.isSingleCellExpression(2, 3));
    EXPECT_FALSE(sheet.isSingleCellShowZero(2, 3));
    EXPECT_EQ(sheet.getSingleCellNullConvertStr(2, 3), QStringLiteral("无"));
    EXPECT_TRUE(sheet.isSingleCellAdaptTextHeight(2, 3));
    EXPECT_TRUE(sheet.isSingleCellAdaptTextWidth(2, 3));
    EXPECT_TRUE(sheet.isSingleCellExtendH(2, 3));
    EXPECT_TRUE(sheet.isSingleCellExtendV(2, 3));
    EXPECT_EQ(sheet.getSingleCellHyperlink(2, 3), QStringLiteral("http://example.org"));
    EXPECT_EQ(sheet.getSingleCellDataType(2, 3), QVariant::Double);
    EXPECT_EQ(sheet.getSingleCellImageAlignX(2, 3), Qt::AlignRight);
    EXPECT_EQ(sheet.getSingleCellImageAlignY(2, 3), Qt::AlignBottom);
    EXPECT_FALSE(sheet.getSingleCellShowEveryPage(2, 3));
    EXPECT_EQ(sheet.getSingleCellMemo(2, 3), QStringLiteral("memo"));
    EXPECT_FALSE(sheet.isSingleCellAdaptImageSize(2, 3));
    EXPECT_TRUE(sheet.isSingleCellRawImageScale(2, 3));
    EXPECT_EQ(sheet.getSingleCellComment(2, 3), QStringLiteral("{\"t\":\"note\"}"));
    EXPECT_EQ(sheet.getSingleCellMoveAlign(2, 3), HStyle::AlignFlagRight);
    // Column 2, row 3 is B3: positions are given column first. One entry means that the setters
    // shared a single record.
    EXPECT_EQ(cellsInUse(sheet), QStringLiteral("B3"));

    // A given record is written instead of the cell's.
    HCellData other(&book);
    // With a record passed in, the position 5, 5 is not used to find one. That is why E5 is
    // missing from the list of used cells below.
    sheet.setSingleCellBKColor(5, 5, 0xFF00FF00, &other);
    sheet.setSingleCellAlignH(5, 5, HStyle::AlignFlagRight, &other);
    EXPECT_EQ(other.m_bkColor, 0xFF00FF00u);
    // The record starts at 65 = 1 + 64. Setting right replaces the horizontal 1 by 2 and leaves
    // the vertical 64, which gives 66.
    EXPECT_EQ(int(other.alignFlags()), 66);
    EXPECT_EQ(cellsInUse(sheet), QStringLiteral("B3"));

    // The selection getters read the selection's begin cell.
    select(HCell(2, 3), HCell(4, 5));
    // The begin cell B3 alone decides the answer; the rest of the selected block has no records,
    // and that does not matter.
    EXPECT_EQ(sheet.getSelCellBKColor(), 0xFF102030u);
    EXPECT_EQ(*sheet.getSelFont(), font);
    EXPECT_EQ(sheet.getSelCellHyperlink(), QStringLiteral("http://example.org"));
    EXPECT_TRUE(sheet.isSelCellExtendV());
}

TEST_F(HSheetCellsTest, AlignmentSequences)
{
    // Each case runs its steps one after the other and then compares the whole flag word and its
    // two halves. The horizontal values are 1, 2 and 4, the vertical ones 16, 32 and 64, so right
    // with bottom is 2 + 32 = 34.
    const struct {
        const char *name;
        int start; // -1: no record yet, so a new one (65)
        // The letter picks the setter, 'H' for the horizontal and 'V' for the vertical one.
        QList<QPair<char, HStyle::HAlignFlag>> steps;
        int flags, h, v;
    } cases[] = {
        {"right on a new record", -1, {{'H', HStyle::AlignFlagRight}}, 66, 2, 64},
        {"then bottom", -1, {{'H', HStyle::AlignFlagRight}, {'V', HStyle::AlignFlagBottom}}, 34,
         2, 32},
        {"centre twice keeps one bit", 0, {{'H', HStyle::AlignFlagHCenter},
                                           {'H', HStyle::AlignFlagHCenter}}, 4, 4, 0},
        // Shrink (bit 8) is neither horizontal nor vertical: both keep it.
        {"vertical keeps shrink", 0x141, {{'V', HStyle::AlignFlagTop}}, 0x111, 1, 16},
        {"horizontal keeps shrink", 0x141, {{'H', HStyle::AlignFlagRight}}, 0x142, 2, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a workbook of its own: a start of -1 relies on A1 having no record yet,
        // which would not hold after the first case.
        HSpreadsheet b;
        HSheet &s = *b.getCurrSheet();
        if (c.start >= 0)
            s.setSingleCellAlign(1, 1, HStyle::HAlignFlags(QFlag(c.start)));
        // A step has to clear its own half before setting the new bit and leave the other bits
        // alone. From 0x141, top removes 0x40 and adds 0x10, giving 0x111, while right turns the 1
        // into 2, giving 0x142. Setting centre twice must stay at 4; adding the value would give
        // 8.
        for (const auto &step : c.steps) {
            if (step.first == 'H')
                s.setSingleCellAlignH(1, 1, step.second);
            else
                s.setSingleCellAlignV(1, 1, step.second);
        }
        EXPECT_EQ(int(s.getSingleCellAlign(1, 1)), c.flags);
        EXPECT_EQ(int(s.getSingleCellAlignH(1, 1)), c.h);
        EXPECT_EQ(int(s.getSingleCellAlignV(1, 1)), c.v);
    }

    // Ranges: every cell, and the selection getters read the begin cell.
    sheet.setSelCellAlign(ranges(HCell(1, 1), HCell(2, 1)), HStyle::AlignFlagCenter);
    // Left goes to both cells and bottom to B1 alone. A1 ends as 1 + 64 = 65 and B1 as 1 + 32 =
    // 33.
    sheet.setSelCellAlignH(ranges(HCell(1, 1), HCell(2, 1)), HStyle::AlignFlagLeft);
    sheet.setSelCellAlignV(ranges(HCell(2, 1), HCell(2, 1)), HStyle::AlignFlagBottom);
    EXPECT_EQ(int(sheet.getSingleCellAlign(1, 1)), 65);
    EXPECT_EQ(int(sheet.getSingleCellAlign(2, 1)), 33);
    select(HCell(2, 1), HCell(2, 1));
    EXPECT_EQ(int(sheet.getSelCellAlign()), 33);
    EXPECT_EQ(sheet.getSelCellAlignH(), HStyle::AlignFlagLeft);
    EXPECT_EQ(sheet.getSelCellAlignV(), HStyle::AlignFlagBottom);
}

TEST_F(HSheetCellsTest, RangeSettersSkipCoveredCellsOfMergedGroups)
{
    // Merges B2:C3, which leaves C2, B3 and C3 covered by B2.
    group(HCell(2, 2), HCell(3, 3));
    // Reversed corners still cover the block.
    sheet.setSelCellBKColor(ranges(HCell(4, 3), HCell(1, 1)), 0xFFFF0000);
    // A1:D3 has 12 cells, and without the 3 covered ones 9 records remain. B2, the group's begin
    // cell, is written like a cell of its own.
    EXPECT_EQ(cellsInUse(sheet), QStringLiteral("A1 B1 C1 D1 A2 B2 D2 A3 D3"));
    EXPECT_EQ(sheet.getSingleCellBKColor(2, 2), 0xFFFF0000u);
    // C3 has no record, so this is the answer for a missing one and not a stored white.
    EXPECT_EQ(sheet.getSingleCellBKColor(3, 3), 0xFFFFFFFFu);

    // Several ranges apply in list order, so the last one wins on overlaps.
    HCellRanges list {HCellRange(HCell(5, 1), HCell(5, 2)), HCellRange(HCell(5, 2), HCell(6, 2))};
    sheet.setSelCellsMemo(list, QStringLiteral("x"));
    // The two ranges share E2. It gets 7 from this call and 9 from the next, while E1 keeps its 7.
    sheet.setSelCellsProperty(HCellRanges {list.first()}, 7);
    sheet.setSelCellsProperty(HCellRanges {list.last()}, 9);
    EXPECT_EQ(sheet.getSingleCellMemo(6, 2), QStringLiteral("x"));
    EXPECT_EQ(sheet.getSingleCellProperty(5, 1), 7);
    EXPECT_EQ(sheet.getSingleCellProperty(5, 2), 9);

    // The same skip for a setter of another kind.
    sheet.setSelCellComment(ranges(HCell(2, 2), HCell(3, 3)), QStringLiteral("c"));
    EXPECT_EQ(sheet.getSingleCellComment(2, 2), QStringLiteral("c"));
    // C2 is inside the range but covered, so the setter must not have created a record for it.
    EXPECT_EQ(sheet.getCellDataPConst(3, 2), nullptr);
}

TEST_F(HSheetCellsTest, TypeAndPropertyKeepTheWholeBarCodeIndex)
{
    // The type goes first, because a change of type resets the property and would wipe an index
    // written earlier.
    sheet.setSingleCellType(2, 2, HStyle::BarCode);
    // Bar-code pool indices beyond one byte must survive the getters.
    sheet.setSingleCellProperty(2, 2, 300);
    // Cut down to one byte, 300 would come back as 300 - 256 = 44.
    EXPECT_EQ(sheet.getSingleCellProperty(2, 2), 300);
    select(HCell(2, 2), HCell(2, 2));
    EXPECT_EQ(sheet.getSelCellsProperty(), 300);
    // 65535 is the largest value of an unsigned 16-bit number, so the setter, the record and the
    // getter must all carry at least that width.
    sheet.setSelCellsProperty(sheet.selFrame()->getAllSelCellRanges(), 65535);
    EXPECT_EQ(sheet.getSelCellsProperty(), 65535);

    sheet.setSingleCellType(2, 2, HStyle::BarCode);
    EXPECT_EQ(sheet.getSingleCellProperty(2, 2), 65535) << "same type keeps the property";
    // BarCode to Number is a real change of type, so the stored 65535 is dropped. The step before
    // set the same type again and had to keep it.
    sheet.setSelCellsType(ranges(HCell(2, 2), HCell(2, 2)), HStyle::Number);
    EXPECT_EQ(sheet.getSelCellsType(), HStyle::Number);
    EXPECT_EQ(sheet.getSingleCellProperty(2, 2), 0) << "another type resets it";

    HCellTypeInfo info;
    info.setControlOptions({{QStringLiteral("1"), QStringLiteral("是")}});
    // This form of the setter stores the type together with its options, and the getter must
    // return an equal description.
    sheet.setSingleCellType(3, 3, HStyle::ComboBox, info);
    EXPECT_EQ(sheet.getSingleCellType(3, 3), HStyle::ComboBox);
    EXPECT_EQ(sheet.getSingleCellTypeInfo(3, 3), info);

    // No group exists here, so C2 gets a record too. A missing record would report String, which
    // is why Int at C2 proves the write. The selection is still B2 from above.
    sheet.setSelCellsDataType(ranges(HCell(2, 2), HCell(3, 3)), QVariant::Int);
    EXPECT_EQ(sheet.getSelCellsDataType(), QVariant::Int);
    EXPECT_EQ(sheet.getSingleCellDataType(3, 2), QVariant::Int);
}

TEST_F(HSheetCellsTest, RichAndPlainText)
{
    HTextsLibrary &texts = *book.textsLibrary();
    // The types have to be set before the texts, since the single setter looks at the type to
    // choose between its two texts.
    sheet.setSingleCellType(1, 1, HStyle::RichText);
    sheet.setSingleCellType(2, 1, HStyle::Text);

    // The single setter picks by type.
    sheet.setSingleCellText(1, 1, QStringLiteral("plain"), QStringLiteral("<b>rich</b>"));
    sheet.setSingleCellText(2, 1, QStringLiteral("plain"), QStringLiteral("<b>rich</b>"));
    EXPECT_EQ(sheet.getCellText(1, 1), QStringLiteral("<b>rich</b>"));
    EXPECT_EQ(sheet.getCellText(2, 1), QStringLiteral("plain"));

    // Over a range, str reaches both cells; htmlStr neither.
    sheet.setCellText(ranges(HCell(1, 1), HCell(2, 1)), QStringLiteral("<i>s</i>"),
                      QStringLiteral("<u>h</u>"));
    EXPECT_EQ(sheet.getCellText(1, 1), QStringLiteral("<i>s</i>"));
    EXPECT_EQ(sheet.getCellText(2, 1), QStringLiteral("<i>s</i>"));
    // -1 means that the pool does not hold the text, so it was not merely left unused by the cells
    // but never stored.
    EXPECT_EQ(texts.findText(QStringLiteral("<u>h</u>"), false), -1);

    // An empty text stores index 0 and adds nothing to the pool.
    const int count = texts.count();
    // The count is taken just before this call, so even one extra entry for the empty text would
    // be noticed.
    sheet.setCellText(ranges(HCell(1, 1), HCell(2, 1)), QString(), QString());
    EXPECT_EQ(sheet.getCellDataPConst(1, 1)->getTextIndex(), 0);
    EXPECT_EQ(sheet.getCellDataPConst(2, 1)->getTextIndex(), 0);
    EXPECT_EQ(texts.count(), count);

    // Rich text cannot be edited in the cell, plain text can. A cell without a record counts as
    // editable as well, as the defaults test shows.
    EXPECT_FALSE(sheet.isAllowEditCell(HCell(1, 1)));
    EXPECT_TRUE(sheet.isAllowEditCell(HCell(2, 1)));

    // The selection: only its begin cell, or all its ranges.
    select(HCell(3, 1), HCell(4, 2));
    // The selection now has two parts, C1:D2 and the separate cell F6. Adding the second part
    // leaves C1 as the begin cell.
    sheet.selFrame()->addCellRange(HCellRange(HCell(6, 6), HCell(6, 6)));
    sheet.setSelCellText(QStringLiteral("one"), QString(), true);
    // With true as the last argument just C1 is written; A1 and B1 are there from the earlier
    // steps.
    EXPECT_EQ(cellsInUse(sheet), QStringLiteral("A1 B1 C1"));
    EXPECT_EQ(sheet.getSelCellText(), QStringLiteral("one"));
    sheet.setSelCellText(QStringLiteral("all"), QString(), false);
    // With false the text reaches both parts: C1, D1, C2 and D2 from the block, and F6.
    EXPECT_EQ(cellsInUse(sheet), QStringLiteral("A1 B1 C1 D1 C2 D2 F6"));
    EXPECT_EQ(sheet.getCellText(6, 6), QStringLiteral("all"));
}

TEST_F(HSheetCellsTest, ExpressionFlagOverRange)
{
    // Setting the flag may also change the text: plain text that is not empty and has no leading
    // '=' gets one. Rich text keeps its content although the flag is still set, and clearing the
    // flag does not touch the text.
    const struct {
        const char *name;
        HStyle::HCellType type;
        const char *text;
        bool flag;
        const char *expected;
    } cases[] = {
        {"plain text gains '='", HStyle::Text, "1+2", true, "=1+2"},
        {"formula stays", HStyle::Text, "=A1", true, "=A1"},
        {"empty stays empty", HStyle::Text, "", true, ""},
        {"rich text untouched", HStyle::RichText, "1+2", true, "1+2"},
        {"clearing leaves text", HStyle::Text, "1+2", false, "1+2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet b;
        HSheet &s = *b.getCurrSheet();
        s.setSingleCellType(1, 1, c.type);
        // The same string goes in as plain and as rich text, so the cell holds it whichever one
        // its type selects.
        s.setSingleCellText(1, 1, QString::fromUtf8(c.text), QString::fromUtf8(c.text));
        s.setSelCellExpression(ranges(HCell(1, 1), HCell(1, 1)), c.flag);
        EXPECT_EQ(s.isSingleCellExpression(1, 1), c.flag);
        EXPECT_EQ(s.getCellText(1, 1), QString::fromUtf8(c.expected));
    }
}

TEST_F(HSheetCellsTest, CommentsOnlyOnDataAndFormSheets)
{
    // Whether a comment is kept depends on the type of the sheet. On a page header or footer the
    // call must leave nothing behind, not even an empty record.
    const struct {
        HStyle::HSheetType type;
        bool kept;
    } cases[] = {
        {HStyle::SheetType_Data, true},
        {HStyle::SheetType_Form, true},
        {HStyle::SheetType_PageHeader, false},
        {HStyle::SheetType_PageFooter, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.type));
        // A further sheet on the fixture's workbook. It is destroyed at the end of each round,
        // before the workbook it points to.
        HSheet s(&book);
        s.setSheetType(c.type);
        s.setSelCellComment(ranges(HCell(1, 1), HCell(2, 1)), QStringLiteral("{\"t\":\"x\"}"));
        // For the refused types the map must be empty, so the setter has to check the sheet type
        // before it asks for records.
        EXPECT_EQ(s.cellDataMap().isEmpty(), !c.kept);
        EXPECT_EQ(s.getSingleCellComment(2, 1).isEmpty(), !c.kept);
    }
}

TEST_F(HSheetCellsTest, BackgroundPictures)
{
    HPicLibrary &pics = *book.picLibrary();
    const int before = pics.count();
    // The length is given explicitly, 1 + 14 bytes. The hex escape ends at P, which is not a hex
    // digit. The bytes are not a real picture; the pool is searched by content alone.
    const QByteArray png("\x89PNG fake bytes", 15);

    // Interned once, then shared by index; a covered cell gets nothing.
    group(HCell(2, 1), HCell(3, 1));
    // A1, B1 and D1 receive the picture. C1 is covered by B1 and must stay without a record.
    sheet.setSelBkPic(ranges(HCell(1, 1), HCell(4, 1)), png);
    EXPECT_EQ(pics.count(), before + 1);
    const int index = pics.find(png);
    // Index 0 stands for "no picture" in a record, so a stored one has to be above it. The checks
    // that follow mean nothing otherwise, hence the ASSERT.
    ASSERT_GT(index, 0);
    for (int x : {1, 2, 4})
        EXPECT_EQ(sheet.getCellDataPConst(x, 1)->bkPicIndex(), index) << x;
    EXPECT_EQ(sheet.getCellDataPConst(3, 1), nullptr);
    // The single setter returns the pool index. The same bytes are found again, so the count does
    // not rise.
    EXPECT_EQ(sheet.setSingleCellBkPic(5, 1, png), index);
    EXPECT_EQ(pics.count(), before + 1);

    // Empty bytes store nothing, and nothing spreads to the other cells.
    EXPECT_EQ(sheet.setSingleCellBkPic(1, 1, QByteArray()), -1);
    // A refused call keeps the old picture; empty bytes are no way to remove one.
    EXPECT_EQ(sheet.getCellDataPConst(1, 1)->bkPicIndex(), index);
    sheet.setSelBkPic(ranges(HCell(4, 1), HCell(5, 1)), QByteArray());
    EXPECT_EQ(sheet.getCellDataPConst(5, 1)->bkPicIndex(), index);

    // Removing sets the record's index to 0 and keeps the record. For F6, which has none, the call
    // must not create one.
    sheet.removeSingleCellBkPic(1, 1);
    sheet.removeSingleCellBkPic(6, 6);
    EXPECT_EQ(sheet.getCellDataPConst(1, 1)->bkPicIndex(), 0);
    EXPECT_EQ(sheet.getCellDataPConst(6, 6), nullptr);

    sheet.removeSelBkPic(ranges(HCell(4, 1), HCell(4, 2)));
    EXPECT_EQ(sheet.getCellDataPConst(4, 1)->bkPicIndex(), 0);
    // The range form differs from the single one: it creates a record for D2 although there was no
    // picture to remove.
    EXPECT_NE(sheet.getCellDataPConst(4, 2), nullptr) << "records are created";
}

TEST_F(HSheetCellsTest, BordersOnAMergedBlock)
{
    const QColor blue(Qt::blue);
    // In each case C3:D4 is merged, so D3, C4 and D4 are covered and read ".". Borders meant for
    // them belong to C3. In the outline case the right edge at D3 and the bottom edge at C4 both
    // end up there, so C3 reads "RB".
    const struct {
        const char *name;
        HStyle::HSideType side;
        HCell b, e;
        const char *borders; // B2:D4, C3:D4 merged
    } cases[] = {
        {"all sides", HStyle::AllSide, {2, 2}, {4, 4},
         "LTRB LTRB LTRB\n"
         "LTRB LTRB .\n"
         "LTRB . ."},
        {"one side", HStyle::BottomSide, {2, 2}, {4, 4},
         "B B B\n"
         "B B .\n"
         "B . ."},
        // Edges of the group reach its top-left cell.
        {"outline", HStyle::OutSide, {2, 2}, {4, 4},
         "LT T TR\n"
         "L RB .\n"
         "LB . ."},
        {"inside", HStyle::InSide, {2, 2}, {4, 4},
         "LTRB LTRB LTRB\n"
         "LTRB LTRB .\n"
         "LTRB . ."},
        // A range holding only covered cells still reaches the group's
        // top-left cell through the edge passes.
        {"inside of covered cells", HStyle::InSide, {3, 4}, {4, 4},
         ". . .\n"
         ". RB .\n"
         ". . ."},
        {"outline of covered cells", HStyle::OutSide, {3, 4}, {4, 4},
         ". . .\n"
         ". TRB .\n"
         ". . ."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet b;
        HSheet &s = *b.getCurrSheet();
        // Does by hand what the fixture's helper does, because that one works on the fixture's
        // sheet and each case has its own workbook.
        s.getCellGroups()->insertCellGroup(HCell(3, 3), HCell(4, 4));
        s.getCellDataP(3, 3, true)->setIsCellGroup(true);
        s.setSelCellLineStyle(ranges(c.b, c.e), c.side, HStyle::SolidLine, 2.0, blue);
        EXPECT_EQ(bordersText(s, HCell(2, 2), HCell(4, 4)), QString::fromUtf8(c.borders));
    }

    // One property on the current pens: style, width and colour alone; the
    // outline and inside kinds then mean every side of every cell.
    sheet.setSingleCellLineStyle(1, 1, HStyle::TopSide, HStyle::DashLine, 2.0, blue);
    // The type of the last argument selects the property to change: a number is the width, a
    // colour the colour, a pen style the style. The top side starts dashed, 2.0 wide and blue, and
    // ends dashed, 3.0 wide and red.
    sheet.setSelCellLineStyle(ranges(HCell(1, 1), HCell(1, 1)), HStyle::TopSide, 3.0);
    sheet.setSelCellLineStyle(ranges(HCell(1, 1), HCell(1, 1)), HStyle::OutSide,
                              QColor(Qt::red));
    HStyle::HPenStyle style;
    double width;
    QColor color;
    sheet.getSingleCellLineStyle(HCell(1, 1), HStyle::TopSide, &style, &width, &color);
    EXPECT_EQ(style, HStyle::DashLine);
    EXPECT_DOUBLE_EQ(width, 3.0);
    EXPECT_EQ(color, QColor(Qt::red));
    select(HCell(1, 1), HCell(1, 1));
    // The left side draws no line but is red all the same: the colour change through the outline
    // kind reached sides without a pen.
    sheet.getSelCellLineStyle(HStyle::LeftSide, &style, &width, &color);
    EXPECT_EQ(style, HStyle::NoPen);
    EXPECT_EQ(color, QColor(Qt::red));
    sheet.setSelCellLineStyle(ranges(HCell(1, 1), HCell(1, 1)), HStyle::InSide,
                              HStyle::DotLine);
    // A single cell has no inner edges, yet all four sides are drawn, since this form takes the
    // inside kind as every side.
    EXPECT_EQ(bordersText(sheet, HCell(1, 1), HCell(1, 1)), QStringLiteral("LTRB"));
    // A side beyond the four edges reads as the defaults even on a record.
    sheet.getSingleCellLineStyle(HCell(1, 1), HStyle::AllSide, &style, &width, &color);
    EXPECT_EQ(style, HStyle::NoPen);
    EXPECT_EQ(color, QColor(Qt::black));
}

TEST_F(HSheetCellsTest, FormatOperationsOnRecords)
{
    // Each field gets a value other than that of a new record, so a field left out by a copy is
    // noticed. The pens, the picture and the font have different indices, 1 to 4, so a value
    // copied into the wrong field shows too.
    HCellData src(&book);
    src.m_bkColor = 0xFF112233;
    src.m_alignFlags = HStyle::AlignFlagCenter;
    src.m_leftPenIndex = 1;
    src.m_bottomPenIndex = 2;
    src.setBkPicIndex(3);
    src.m_font = 4;
    src.m_fontColor = 0xFF445566;
    src.m_isShowZero = false;
    src.setNullConvertStr(QStringLiteral("n/a"));
    src.m_isExtendV = true;
    src.setImageAlignX(Qt::AlignHCenter);
    src.setLetterSpacing(2);
    src.m_cellMargin = 0x05050505;
    src.setComment(QStringLiteral("{\"t\":\"c\"}"));
    src.m_isRawImageScale = true;
    src.m_isAdaptImageSize = false;
    src.m_textIndex = 7;
    src.m_cellType = HStyle::Number;
    src.m_property = 300;
    src.m_dataType = QVariant::Double;
    src.m_isHidedData = true;
    src.m_isForceAllowedEdit = true;
    src.m_isExpression = true;
    src.setMemo(QStringLiteral("memo"));
    src.setHyperlink(QStringLiteral("link"));
    src.m_isCellGroup = true;

    HCellData dst(&book);
    dst.m_textIndex = 9;
    // The destination comes first, then the source. Swapped, the call would still compile and
    // overwrite the source.
    HSheet::copyFormatToSingleCell(&dst, &src);
    EXPECT_EQ(dst.m_bkColor, src.m_bkColor);
    EXPECT_EQ(dst.m_alignFlags, src.m_alignFlags);
    EXPECT_EQ(dst.m_leftPenIndex, 1);
    EXPECT_EQ(dst.m_bottomPenIndex, 2);
    EXPECT_EQ(dst.bkPicIndex(), 3);
    EXPECT_EQ(dst.m_font, 4);
    EXPECT_EQ(dst.m_fontColor, src.m_fontColor);
    EXPECT_FALSE(dst.m_isShowZero);
    EXPECT_EQ(dst.nullConvertStr(), src.nullConvertStr());
    EXPECT_TRUE(dst.m_isExtendV);
    EXPECT_EQ(dst.imageAlignX(), int(Qt::AlignHCenter));
    EXPECT_EQ(dst.letterSpacing(), 2);
    EXPECT_EQ(dst.m_cellMargin, 0x05050505u);
    EXPECT_EQ(dst.comment(), src.comment());
    EXPECT_TRUE(dst.m_isRawImageScale);
    EXPECT_FALSE(dst.m_isAdaptImageSize);
    // Content stays.
    EXPECT_EQ(dst.m_textIndex, 9);
    // Type and property still have the values of a new record, though the source has Number and
    // 300: what the cell contains is not part of its format.
    EXPECT_EQ(dst.m_cellType, HStyle::Text);
    EXPECT_EQ(dst.m_property, 0);
    EXPECT_FALSE(dst.m_isHidedData || dst.m_isExpression || dst.m_isCellGroup);
    EXPECT_TRUE(dst.memo().isEmpty() && dst.hyperlink().isEmpty());

    // Adds the type, the property, the data type and the flags for hiding and editing. The text
    // index, the expression flag and the group mark stay out, so the destination keeps its text 9
    // and does not turn into a group.
    HSheet::copyDataToSingleCellWithoutText(&dst, &src);
    EXPECT_EQ(dst.m_cellType, HStyle::Number);
    EXPECT_EQ(dst.m_property, 300);
    EXPECT_EQ(dst.m_dataType, QVariant::Double);
    EXPECT_TRUE(dst.m_isHidedData && dst.m_isForceAllowedEdit);
    EXPECT_EQ(dst.m_textIndex, 9);
    EXPECT_FALSE(dst.m_isExpression || dst.m_isCellGroup);

    HSheet::clearSingleCellFormat(&src);
    // Clearing the format takes the group mark off as well, although both copies above leave that
    // mark alone.
    EXPECT_FALSE(src.m_isCellGroup);
    EXPECT_EQ(src.m_bkColor, 0xFFFFFFFFu);
    // The alignment goes to 0 and not back to the 65 of a new record, so a cleared record and a
    // new one are not the same.
    EXPECT_EQ(int(src.m_alignFlags), 0);
    EXPECT_EQ(src.m_leftPenIndex + src.m_bottomPenIndex + src.bkPicIndex() + src.m_font, 0);
    // The font colour becomes black, as in a new record, and not the 0xFFFFFFFF that stands for a
    // missing one.
    EXPECT_EQ(src.m_fontColor, 0xFF000000u);
    EXPECT_EQ(src.letterSpacing(), 2) << "other fields stay";
    EXPECT_EQ(src.m_textIndex, 7);
}

TEST_F(HSheetCellsTest, PainterTilesOneCellOverTheSelection)
{
    sheet.setSingleCellBKColor(1, 1, 0xFF00AA00);
    sheet.setSingleCellFontColor(1, 1, 0xFFAA0000);
    sheet.setSingleCellAlignH(1, 1, HStyle::AlignFlagRight);
    sheet.setSingleCellType(1, 1, HStyle::Number);
    sheet.setSingleCellText(1, 1, QStringLiteral("src"), QString());
    // A destination cell with content and a format of its own.
    sheet.setSingleCellText(3, 4, QStringLiteral("keep"), QString());
    // This border has to disappear: the source has none, and the painter copies the absence of a
    // border too.
    sheet.setSingleCellLineStyle(3, 4, HStyle::AllSide, HStyle::SolidLine, 1.0, Qt::black);

    // The painter takes the source block as arguments and the target from the selection, so the
    // target B3:D4 has to be selected first.
    select(HCell(2, 3), HCell(4, 4));
    sheet.setSelCellsFormat(HCell(1, 1), HCell(1, 1));

    for (int y = 3; y <= 4; ++y) {
        for (int x = 2; x <= 4; ++x) {
            SCOPED_TRACE(HSheet::HCellToCellIndex(HCell(x, y)).toStdString());
            EXPECT_EQ(sheet.getSingleCellBKColor(x, y), 0xFF00AA00u);
            EXPECT_EQ(sheet.getSingleCellFontColor(x, y), 0xFFAA0000u);
            // Right, 2, on the 64 of a new record, as the source cell has it.
            EXPECT_EQ(int(sheet.getSingleCellAlign(x, y)), 66);
            EXPECT_EQ(sheet.getSingleCellType(x, y), HStyle::Text) << "type is content";
        }
    }
    EXPECT_EQ(sheet.getCellText(3, 4), QStringLiteral("keep"));
    // C4 keeps its record and its text but loses all four borders, hence "-" and not ".".
    EXPECT_EQ(bordersText(sheet, HCell(3, 4), HCell(3, 4)), QStringLiteral("-"));
    EXPECT_EQ(cellsInUse(sheet), QStringLiteral("A1 B3 C3 D3 B4 C4 D4"));
}

TEST_F(HSheetCellsTest, PainterOverAMergedSelectionUnmergesIt)
{
    sheet.setSingleCellBKColor(1, 1, 0xFF00AA00);
    // The selection is exactly the merged pair A3:B3, while the source is one unmerged cell.
    group(HCell(1, 3), HCell(2, 3));
    select(HCell(1, 3), HCell(2, 3));

    sheet.setSelCellsFormat(HCell(1, 1), HCell(1, 1));

    // Both halves of a group must go, the entry in the registry and the mark on the begin record.
    // If one stayed, the two would contradict each other.
    EXPECT_FALSE(sheet.isCellGroup(2, 3));
    EXPECT_FALSE(sheet.getCellDataPConst(1, 3)->getIsCellGroup());
    EXPECT_EQ(sheet.getSingleCellBKColor(1, 3), 0xFF00AA00u);
    // B3 was covered and had no record. Once unmerged it is a cell of its own and takes the format
    // like A3.
    EXPECT_EQ(sheet.getSingleCellBKColor(2, 3), 0xFF00AA00u);
}

TEST_F(HSheetCellsTest, PainterCarriesMergedGroupsThatFit)
{
    sheet.setSingleCellBKColor(1, 1, 0xFF00AA00);
    sheet.setSingleCellBKColor(3, 1, 0xFF0000AA);
    group(HCell(1, 1), HCell(2, 1));
    select(HCell(1, 3), HCell(5, 3));

    // A block A1:C1 (merged pair, single cell) tiled over A3:E3: the second
    // tile D3:E3 has room for the pair only, clipped from C on.
    sheet.setSelCellsFormat(HCell(1, 1), HCell(3, 1));

    HCell b, e;
    // The call also returns the corners of the group it found. They are compared next, so the test
    // stops here if there is no group.
    ASSERT_TRUE(sheet.isCellGroup(1, 3, &b, &e));
    EXPECT_EQ(e, HCell(2, 3));
    EXPECT_TRUE(sheet.getCellDataPConst(1, 3)->getIsCellGroup());
    EXPECT_EQ(sheet.getSingleCellBKColor(3, 3), 0xFF0000AAu);
    // The source is 3 columns wide, so the second tile begins at column 1 + 3 = 4. Its pair fills
    // D3:E3, and the source's third column falls outside the selection.
    ASSERT_TRUE(sheet.isCellGroup(4, 3, &b, &e));
    EXPECT_EQ(b, HCell(4, 3));
    EXPECT_EQ(e, HCell(5, 3));
    EXPECT_EQ(sheet.getSingleCellBKColor(4, 3), 0xFF00AA00u);
    // E3 is covered by the group the painter just made, so it must not have received a record.
    EXPECT_EQ(sheet.getCellDataPConst(5, 3), nullptr);

    // A pair over a 3 x 1 selection: the first two cells merge, the third
    // only takes the format.
    select(HCell(1, 5), HCell(3, 5));
    sheet.setSelCellsFormat(HCell(1, 1), HCell(2, 1));
    // Asked about the covered cell B5, the sheet answers with the whole group and its begin cell
    // A5. The next tile starts at C5 with one column left, too little for the pair.
    EXPECT_TRUE(sheet.isCellGroup(2, 5, &b, &e));
    EXPECT_EQ(b, HCell(1, 5));
    EXPECT_FALSE(sheet.isCellGroup(3, 5));
    EXPECT_EQ(sheet.getSingleCellBKColor(3, 5), 0xFF00AA00u);
}

TEST_F(HSheetCellsTest, CellSize)
{
    // Columns and rows not set here keep their defaults, 80 wide and 26 high.
    sheet.setColumnWidth(3, 50);
    sheet.setColumnVisible(4, false);
    sheet.setRowHeight(2, 40);
    group(HCell(3, 2), HCell(5, 3));
    // B2 needs a record, because a cell without one has the size 0 by 0, whatever its column and
    // row measure. B5 in the table shows that case.
    sheet.getCellDataP(2, 2, true);

    // The group C2:E3 adds up its columns and rows: 50 for C, 0 for the hidden D and 80 for E make
    // 130, and 40 + 26 make 66.
    const struct {
        HCell cell;
        int width, height;
    } cases[] = {
        {{3, 2}, 50 + 0 + 80, 40 + 26}, // group; the hidden column counts 0
        {{2, 2}, 80, 40},
        {{4, 2}, 0, 0}, // covered cell: no record
        {{2, 5}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(HSheet::HCellToCellIndex(c.cell).toStdString());
        int w = -1, h = -1;
        sheet.getCellSize(c.cell.x(), c.cell.y(), &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    // Both outputs may be null; the call just has to return.
    sheet.getCellSize(3, 2, nullptr, nullptr);
}

TEST_F(HSheetCellsTest, RowHeightFollowsText)
{
    // One short line fits the default row: nothing changes.
    sheet.setSingleCellText(1, 1, QStringLiteral("a"), QString());
    // The arguments are column and row, as in the setters, and it is the height of that row which
    // changes.
    sheet.adaptTextRowHeight(1, 1);
    EXPECT_EQ(sheet.getRowHeight(1), 26);

    // More lines, a taller row; a larger font, taller still.
    const QString lines = QStringLiteral("a\nb\nc\nd");
    sheet.setSingleCellText(1, 2, lines, QString());
    sheet.setSingleCellText(1, 3, lines, QString());
    sheet.setSingleCellFont(1, 3, HFont(QStringLiteral("DejaVu Sans"), 20, -1, false));
    // Goes over the used cells in one call. Rows 2 and 3 hold the same text, so the larger font
    // alone explains why row 3 ends up higher.
    sheet.adaptTextRowHeightAllCells();
    EXPECT_GT(sheet.getRowHeight(2), 26);
    EXPECT_GT(sheet.getRowHeight(3), sheet.getRowHeight(2));
    EXPECT_EQ(sheet.getRowHeight(1), 26);

    // Never lower: a row already higher than its text stays.
    sheet.setRowHeight(2, 300);
    // Four lines need far less than 300, so a call that simply assigned the computed height would
    // shrink the row.
    sheet.adaptTextRowHeight(1, 2);
    EXPECT_EQ(sheet.getRowHeight(2), 300);

    // With line spacing every line takes the font's line spacing plus it,
    // and 4 pixels go on top.
    sheet.setSingleCellText(2, 4, QStringLiteral("x\ny\nz"), QString());
    sheet.setSingleCellLineSpacing(2, 4, 10);
    sheet.adaptTextRowHeight(2, 4);
    // The cell has no font of its own and uses entry 0 of the library, so the expected height is
    // measured with that one.
    const double lineSpacing = QFontMetricsF(*book.fontLibrary()->at(0)).lineSpacing();
    // Were the font's line spacing 15.4, three lines would give 3 * (10 + 15.4) + 4 = 80.2, cut to
    // 80.
    EXPECT_EQ(sheet.getRowHeight(4), int(3 * (10 + lineSpacing) + 4));

    // Wrapping in a narrow column also raises the row.
    sheet.setColumnWidth(5, 20);
    // The text has no line break, so wrapping at the width of 20 is what raises the row. Where it
    // wraps depends on the font, hence the check for more than 26 and not for an exact height.
    sheet.setSingleCellText(5, 5, QStringLiteral("wrapping text in a narrow cell"), QString());
    sheet.adaptTextRowHeight(5, 5);
    EXPECT_GT(sheet.getRowHeight(5), 26);
}
