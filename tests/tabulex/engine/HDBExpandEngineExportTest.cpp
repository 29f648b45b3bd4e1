// Writing an expanded design sheet into its output sheet: which cells reach
// the sheet, their texts, colours, merges and pictures, the lines dropped
// from the finished sheet with every table following them, the page set-up,
// and the picture path service at a local stub server.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HTableRegions.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HCustomUploadSqlInfo.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HUploadSqlInfo.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

using Attr = HDBStyle::HDataAttribution;
constexpr Attr List = HDBStyle::DataAttribution_List;

// A report object of one design sheet; run() expands it and writes the
// output sheet.
class ExportTest : public OutputSheetFixture
{
protected:
    // The cell data is created on demand, with no left or top parent, so a bound cell expands
    // downwards on its own. Tests that need a group or a dependent list change the attribution or
    // the parents through the returned pointer afterwards.
    HDBCellData *bind(int x, int y, const QString &field)
    {
        HDBCellData *b = sheet->getDBCellDataP(HCell(x, y), true);
        b->setDataSourceName(QStringLiteral("ds"));
        b->setFieldName(field);
        b->setDataAttribution(List);
        b->setExpandOri(HDBStyle::ExpandOri_Vertical);
        b->setLeftParentType(HDBStyle::DataParentType_None);
        b->setTopParentType(HDBStyle::DataParentType_None);
        return b;
    }
    // Stores the rows straight in the report's data map under "ds", the source name that bind()
    // writes into each cell. Each field holds one list, and entry n of every list belongs to data
    // row n.
    void source(const QMap<QString, QList<QVariant>> &fields)
    {
        report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
                              QStringLiteral("select 1"));
        report->dsDataMap()[QStringLiteral("ds")] = fields;
    }

    // Expands the sheet and writes it; false when the expansion failed.
    bool run(bool isPaging = false)
    {
        // The engine is made here and not earlier, so a test must finish its design sheet, data
        // and options before it calls run(). Tests that have to alter the engine between expansion
        // and export repeat these steps by hand.
        newEngine();
        if (engine->generateReport(true, false, false, false) != 0)
            return false;
        // The export works with line indexes, so the lists are brought up to date between the
        // expansion and the writing. The tests that export by hand keep the same order.
        engine->updateColumnRowsIndexList();
        out = new HReportSheet(report.get());
        addMallocCount();
        // This name is what a sub-report cell leaves in the report's sheet reference map, where
        // the sub-report test looks for "out".
        out->setSheetName(QStringLiteral("out"));
        engine->m_reportSheet = out;
        engine->exportToSheet(out, isPaging, false);
        return true;
    }
    // The cell whose text is t; (-1, -1) when none has it.
    HCell find(const QString &t) const
    {
        // The scan runs row by row from index 0 and stops at the first match, so a test that looks
        // up a position needs a text that occurs once, or must want its topmost cell.
        for (int y = 0; y < out->rowCount(); ++y)
            for (int x = 0; x < out->columnCount(); ++x)
                if (out->getCellText(x, y) == t)
                    return HCell(x, y);
        return HCell(-1, -1);
    }
};

// ---- Which cells are written ----

TEST_F(ExportTest, CellsOnHiddenLinesFollowWriteBackAndTheNoSpaceOption)
{
    // Plain fills the ordinary upload list of the design sheet and CustomOnly fills the custom
    // list alone. The two differ when the no-space option is off: a plain entry keeps the hidden
    // row, a custom one does not.
    enum WriteBack { None, Plain, CustomOnly };
    const struct {
        bool hidden;
        WriteBack writeBack;
        bool noSpace;
        bool written; // the hidden row's cell reaches the sheet
        bool rowKept; // the hidden row stays (height 0)
    } cases[] = {
        { false, None, false, true, true },
        { true, None, false, false, false },
        { true, None, true, true, true },
        { true, Plain, false, true, true },
        { true, Plain, true, true, true },
        // Written, but the sheet has no plain write-back, so the row goes.
        { true, CustomOnly, false, false, false },
        { true, CustomOnly, true, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "hidden " << c.hidden << " write-back " << c.writeBack
                                        << " no-space " << c.noSpace);
        // Each case starts from a new design sheet, since the hidden row and the upload entries of
        // the case before would otherwise still apply.
        fresh();
        text(1, 1, QStringLiteral("head"));
        text(1, 2, QStringLiteral("secret"));
        text(1, 3, QStringLiteral("tail"));
        if (c.hidden)
            sheet->setRowVisible(2, false);
        if (c.writeBack == Plain)
            sheet->uploadInfoListPtr()->append(HUploadSqlInfo());
        if (c.writeBack == CustomOnly)
            sheet->customUploadInfoListPtr()->append(HCustomUploadSqlInfo());
        report->option().setExportNoSpaceCell(c.noSpace);
        ASSERT_TRUE(run());
        // find() gives x = -1 for a missing text, so the sign of x tells whether the cell of the
        // hidden row arrived.
        EXPECT_EQ(find(QStringLiteral("secret")).x() >= 0, c.written);
        // "tail" stands in design row 3. It stays there when hidden row 2 is kept and moves up to
        // row 2 when that row is dropped.
        EXPECT_EQ(find(QStringLiteral("tail")), HCell(1, c.rowKept ? 3 : 2));
        // The row count includes index 0: rows 1 to 3 give 4, and one dropped row leaves 3.
        EXPECT_EQ(out->rowCount(), c.rowKept ? 4 : 3);
        EXPECT_EQ(out->hasUploadInfo, c.writeBack == Plain);
    }
}

// The list pushes everything below it down by two rows, then the drop takes one row and one column
// away again. Every expected position is therefore the design position plus the growth minus the
// dropped lines before it.
TEST_F(ExportTest, DroppedLinesMoveCellsMergesAndEveryTableWithThem)
{
    // Column B and row 3 are hidden; the list in A2 covers rows 2 to 4 of
    // the output before the drop.
    bind(1, 2, QStringLiteral("name"));
    text(2, 1, QStringLiteral("hiddenColumn"));
    text(3, 1, QStringLiteral("C"));
    text(1, 3, QStringLiteral("hiddenRow"));
    text(1, 4, QStringLiteral("end"));
    // C4:D5 is moved by the list to C6:D7. Losing column B and output row 5 then brings it to (2,
    // 5) to (3, 6), the pair checked in the merge table below.
    sheet->mergeCells(HCell(3, 4), HCell(4, 5));
    sheet->setColumnVisible(2, false);
    sheet->setRowVisible(3, false);
    source({ { QStringLiteral("name"), { "x", "y", "z" } } });
    // Hidden lines leave the sheet only with this option off; with it on, they stay in place.
    report->option().setExportNoSpaceCell(false);
    ASSERT_TRUE(run());

    // Output rows: 1 head, 2..4 the list, 5 hidden, 6 end, 7 merge end.
    EXPECT_EQ(out->columnCount(), 4);
    // Indexes 0 to 7 make eight rows before the drop, and removing the hidden row leaves seven.
    // The columns go from five to four in the same way.
    EXPECT_EQ(out->rowCount(), 7);
    EXPECT_EQ(find(QStringLiteral("C")), HCell(2, 1));
    EXPECT_EQ(find(QStringLiteral("z")), HCell(1, 4));
    EXPECT_EQ(find(QStringLiteral("end")), HCell(1, 5));
    EXPECT_EQ(find(QStringLiteral("hiddenRow")).x(), -1);
    EXPECT_EQ(find(QStringLiteral("hiddenColumn")).x(), -1);
    EXPECT_EQ(out->getAllGroupCells().value(HCell(2, 5)), HCell(3, 6));
    const HCellMap<QString> values {
        { HCell(1, 2), QStringLiteral("x") }, { HCell(1, 3), QStringLiteral("y") },
        { HCell(1, 4), QStringLiteral("z") }, { HCell(1, 5), QStringLiteral("end") },
        { HCell(2, 1), QStringLiteral("C") }, { HCell(2, 5), QString() },
    };
    // The whole map is compared, so a leftover entry of a dropped cell would fail the test. The
    // merge's first cell has no text but still owns an entry, with an empty value.
    EXPECT_EQ(out->actualValues, values);
    // The fetched data of the run are released.
    EXPECT_TRUE(report->dsDataMap().isEmpty());
    // The reading positions have to go together with the data, as they would otherwise point into
    // lists that are gone.
    EXPECT_TRUE(report->dsGetDataIndexMap().isEmpty());
    EXPECT_FALSE(report->m_isPrinting);
}

// A number read from the data becomes a text per row; a value that repeats
// down the column then keeps one string, which the sheet's value table and
// every expander of that value share (the first of them, as the sheet's text
// pool holds it).
TEST_F(ExportTest, EqualValuesOfAColumnShareOneString)
{
    bind(1, 2, QStringLiteral("amount"));
    // The value 2.5 comes in data rows 1, 3 and 4, which are output rows 2, 4 and 5. The 7 between
    // them shows that sharing does not depend on the equal values being neighbours.
    source({ { QStringLiteral("amount"), { 2.5, 7, 2.5, 2.5 } } });
    ASSERT_TRUE(run());

    const QString first = out->actualValues.value(HCell(1, 2));
    // This check must stop the test on failure, because all later comparisons take this string as
    // their reference.
    ASSERT_EQ(first, QStringLiteral("2.5"));
    EXPECT_EQ(out->actualValues.value(HCell(1, 3)), QStringLiteral("7"));
    for (const int y : { 4, 5 }) {
        SCOPED_TRACE(y);
        const QString again = out->actualValues.value(HCell(1, y));
        EXPECT_EQ(again, first);
        // QString shares its buffer between copies, so equal data pointers prove one common
        // string, where equal text alone would also hold for separate copies.
        EXPECT_EQ(again.constData(), first.constData());
        EXPECT_EQ(out->getCellText(1, y), first);
    }
    int sharing = 0;
    for (const HDBCellExpander *e : qAsConst(engine->m_allExpanderList)) {
        if (e->m_value != first)
            continue;
        EXPECT_EQ(e->m_value.constData(), first.constData());
        // An expander may have no shown text of its own; where it has one, it must equal the
        // value.
        if (!e->m_showText.isEmpty())
            EXPECT_EQ(e->m_showText, first);
        ++sharing;
    }
    // The loop skips expanders with other values, so without this count it would also pass when it
    // matched nothing. Three rows hold 2.5.
    EXPECT_EQ(sharing, 3);
}

TEST_F(ExportTest, OutputCellsNameTheirDesignCellsWhetherOrNotLinesAreDropped)
{
    // The list in A2 grows two rows; column C and row 4 are empty and, when
    // hidden, leave the sheet, moving D1 and A5 with them.
    const struct {
        bool hide;
        // Empty cells have no entry. All three list rows point back to the one design cell A2, so
        // several output cells may name the same design cell.
        HCellMap<HCell> expected; // output cell -> design cell
    } cases[] = {
        { false,
          { { HCell(4, 1), HCell(4, 1) }, { HCell(1, 2), HCell(1, 2) },
            { HCell(1, 3), HCell(1, 2) }, { HCell(1, 4), HCell(1, 2) },
            { HCell(1, 5), HCell(1, 3) }, { HCell(1, 7), HCell(1, 5) } } },
        { true,
          { { HCell(3, 1), HCell(4, 1) }, { HCell(1, 2), HCell(1, 2) },
            { HCell(1, 3), HCell(1, 2) }, { HCell(1, 4), HCell(1, 2) },
            { HCell(1, 5), HCell(1, 3) }, { HCell(1, 6), HCell(1, 5) } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "hidden lines " << c.hide);
        fresh();
        text(4, 1, QStringLiteral("D1"));
        bind(1, 2, QStringLiteral("name"));
        text(1, 3, QStringLiteral("after"));
        text(1, 5, QStringLiteral("last"));
        if (c.hide) {
            // Output row 6 comes from design row 4, two rows lower because of the list. With it
            // and column C gone, D1 lands at (3, 1) and A5 goes from row 7 to row 6.
            sheet->setColumnVisible(3, false);
            sheet->setRowVisible(4, false);
        }
        source({ { QStringLiteral("name"), { "x", "y", "z" } } });
        report->option().setExportNoSpaceCell(false);
        ASSERT_TRUE(run());
        // The map is walked by row first, so its first key is the cell of "D1" in row 1 and its
        // last key is the cell of "last".
        EXPECT_EQ(find(QStringLiteral("D1")), c.expected.cbegin().key());
        EXPECT_EQ(find(QStringLiteral("last")), std::prev(c.expected.cend()).key());
        EXPECT_EQ(out->rawCellRelations, c.expected);
        // The sheet's table is its own: the engine let go of its copy, and
        // its later changes stay there.
        EXPECT_TRUE(engine->m_outputToDesignCells.isEmpty());
        engine->m_outputToDesignCells.insert(HCell(9, 9), HCell(1, 1));
        EXPECT_FALSE(out->rawCellRelations.contains(HCell(9, 9)));
    }
}

// ---- Cell contents ----

TEST_F(ExportTest, BackgroundFallsBackToRowsAndColumnsByTheShapeOfTheSpan)
{
    // QRgb values are written as alpha, red, green, blue. Full alpha is spelled out because the
    // colours are compared as whole numbers.
    const QRgb red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, own = 0xFF123456;
    const QRgb yellow = 0xFFFFFF00;
    // Row 2 red; columns D green, E blue, G green; row 5 yellow.
    sheet->setRowBKColor(2, red);
    sheet->setColumnBKColor(4, green);
    sheet->setColumnBKColor(5, blue);
    sheet->setColumnBKColor(7, green);
    sheet->setRowBKColor(5, yellow);
    // The expected colour is the green of column D. The red of row 2 does not win for a span lying
    // in one row, C has no colour to give, and E's blue comes after D.
    text(3, 2, QStringLiteral("rowSpan")); // C2:E2, one row over three columns
    sheet->mergeCells(HCell(3, 2), HCell(5, 2));
    text(7, 2, QStringLiteral("single")); // G2: row before column
    text(7, 3, QStringLiteral("column")); // G3: only its column
    // Row 4 has no colour, so the yellow of row 5 is used: a span in one column looks through its
    // rows.
    text(1, 4, QStringLiteral("colSpan")); // A4:A5, one column over two rows
    sheet->mergeCells(HCell(1, 4), HCell(1, 5));
    // Both sources have a colour here, yellow from row 5 and green from column D. The column is
    // applied last, so green remains.
    text(4, 4, QStringLiteral("block")); // D4:E5: row colour, then column over it
    sheet->mergeCells(HCell(4, 4), HCell(5, 5));
    text(2, 2, QStringLiteral("owned")); // B2 has its own colour
    // A colour set on the cell itself beats row 2, which is red.
    sheet->setSingleCellBKColor(2, 2, own);
    text(1, 3, QStringLiteral("none"));
    ASSERT_TRUE(run());

    const struct {
        const char *text;
        QRgb colour;
    } cases[] = {
        { "rowSpan", green }, { "single", red },  { "column", green }, { "colSpan", yellow },
        { "block", green },   { "owned", own },   { "none", 0xFFFFFFFF },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const HCell cell = find(QLatin1String(c.text));
        // A text that was not found has x = -1, which must not be passed on as a cell position.
        ASSERT_GE(cell.x(), 0);
        EXPECT_EQ(out->getSingleCellBKColor(cell.x(), cell.y()), c.colour);
    }
}

// The steps of run() are written out here, because condition results have to be computed and
// further entries planted after the expansion and before the export.
TEST_F(ExportTest, ConditionalResultsOverrideTheCellOnlyWhereTheDesignHasProperties)
{
    text(1, 1, QStringLiteral("flagged"));
    text(2, 1, QStringLiteral("plain"));
    // A1's property always applies (no condition): red, blue text, a frame
    // of width class 2.
    auto *property = new HCondProperty;
    addMallocCount();
    property->addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Cell, QColor(0xFFFF0000));
    property->addCondProperty_Font(HFont(), QColor(0xFF0000FF));
    property->addCondProperty_Frame(HStyle::LineWidthType3, QColor(0xFF00FF00));
    (*sheet->condPropertysMapPtr())[HCell(1, 1)].append(property);
    sheet->setColumnBKColor(3, 0xFF00FF00);
    newEngine();
    ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
    engine->updateColumnRowsIndexList();
    // Must run before the export, which writes the results that this call collects for A1.
    engine->calcAllCondExpr();
    // B1 has no property in the design, so this red entry must have no effect, even though the
    // export finds an expander with a colour stored for it.
    engine->m_condBKColors.insert(expanderAt(2, 1), 0xFFFF0000);
    // The key is the engine's row object and not its number. A1 in the same row still ends red, so
    // a cell's own condition colour goes before that of the row.
    engine->m_condRowBKColors.insert(engine->m_rowByIndex.value(1), 0xFFABCDEF);
    out = new HReportSheet(report.get());
    addMallocCount();
    engine->m_reportSheet = out;
    engine->exportToSheet(out, false, false);

    EXPECT_EQ(out->getSingleCellBKColor(1, 1), 0xFFFF0000u);
    EXPECT_EQ(out->getSingleCellFontColor(1, 1), 0xFF0000FFu);
    HStyle::HPenStyle style = HStyle::NoPen;
    double width = 0;
    QColor colour;
    out->getSingleCellLineStyle(HCell(1, 1), HStyle::BottomSide, &style, &width, &colour);
    EXPECT_EQ(style, HStyle::SolidLine);
    EXPECT_DOUBLE_EQ(width, 2.0);
    EXPECT_EQ(colour.rgba(), 0xFF00FF00u);
    // No properties at B1: its entry is not applied, the row colour is.
    EXPECT_EQ(out->getSingleCellBKColor(2, 1), 0xFFABCDEFu);
    // The colour is set on the output row as well as on the cells in it.
    EXPECT_EQ(out->getRowBKColor(1), 0xFFABCDEFu);
}

// Only the shown text changes with these settings. The value table keeps "0" in every case, as the
// last check demands.
TEST_F(ExportTest, ZeroIsBlankedUnlessShownOrWrittenToXlsx)
{
    const struct {
        HStyle::HCellType type;
        bool showZero;
        const char *nullText;
        bool xlsx;
        const char *expected;
    } cases[] = {
        { HStyle::Number, false, "", false, "" },
        { HStyle::Number, false, "-", false, "-" },
        { HStyle::Number, true, "", false, "0" },
        { HStyle::Number, false, "", true, "0" },
        { HStyle::Text, false, "", false, "" },
        { HStyle::Text, false, "", true, "0" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " show zero " << c.showZero
                                        << " null text " << c.nullText << " xlsx " << c.xlsx);
        fresh();
        text(1, 1, QStringLiteral("0"));
        sheet->setSingleCellType(1, 1, c.type);
        sheet->setSingleCellShowZero(1, 1, c.showZero);
        // This text replaces a zero that is not shown: "-" gives "-", and an empty text leaves the
        // cell blank. It has no effect once the zero is shown.
        sheet->setSingleCellNullConvertStr(1, 1, QLatin1String(c.nullText));
        // For xlsx the zero is written as it is, even with show zero off, for number cells and
        // text cells alike.
        report->m_isExportXlsx = c.xlsx;
        ASSERT_TRUE(run());
        EXPECT_EQ(out->getCellText(1, 1), QLatin1String(c.expected));
        EXPECT_EQ(out->actualValues.value(HCell(1, 1)), QStringLiteral("0"));
    }
}

TEST_F(ExportTest, XlsxTurnsCurrencyTextStylesIntoTextCellsShowingTheShownValue)
{
    text(1, 1, QStringLiteral("12.5"));
    sheet->setSingleCellType(1, 1, HStyle::CurrencyType);
    sheet->setSingleCellProperty(1, 1, 10);
    report->m_isExportXlsx = true;
    newEngine();
    ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
    engine->updateColumnRowsIndexList();
    // The shown text is set by hand after the expansion, so that it differs from the value 12.5
    // and the checks can tell which of the two was written.
    expanderAt(1, 1)->m_showText = QStringLiteral("$12.50");
    out = new HReportSheet(report.get());
    addMallocCount();
    engine->m_reportSheet = out;
    engine->exportToSheet(out, false, false);
    EXPECT_EQ(out->getSingleCellType(1, 1), HStyle::Text);
    EXPECT_EQ(out->getSingleCellDataType(1, 1), QVariant::String);
    EXPECT_EQ(out->getCellText(1, 1), QStringLiteral("$12.50"));
}

// A comment is a JSON text with its words in "t" and its box size in "w" and "h". It is written
// anew only when the box is too small or an expression supplied the words.
TEST_F(ExportTest, CommentsGrowToTheirTextAndOthersStayByteForByte)
{
    const QString longText(400, QLatin1Char('w'));
    const QString tall = QStringLiteral("{\"t\":\"ok\",\"w\":200,\"h\":300}");
    // 400 wide letters cannot fit a box of 60 by 20, so the height has to grow.
    const QString shortBox = QStringLiteral("{\"t\":\"%1\",\"w\":60,\"h\":20}").arg(longText);
    const struct {
        QString comment;
        QString evaluated; // empty: no comment expression
        bool rewritten;
        bool grown;
    } cases[] = {
        { tall, QString(), false, false },
        { QStringLiteral("not json"), QString(), false, false },
        { shortBox, QString(), true, true },
        { tall, QStringLiteral("computed"), true, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.comment.left(40) + QLatin1Char(' ') + c.evaluated).toStdString());
        fresh();
        text(1, 1, QStringLiteral("x"));
        sheet->setSingleCellComment(1, 1, c.comment);
        newEngine();
        ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
        engine->updateColumnRowsIndexList();
        // The map holds the finished result of a comment expression for each expander, so no
        // expression is evaluated in this test.
        if (!c.evaluated.isEmpty())
            engine->m_commentExprs.insert(expanderAt(1, 1), c.evaluated);
        out = new HReportSheet(report.get());
        addMallocCount();
        engine->m_reportSheet = out;
        engine->exportToSheet(out, false, false);
        const QString written = out->getSingleCellComment(1, 1);
        if (!c.rewritten) {
            // Compared as plain text: passing the comment through QJsonDocument would already
            // reorder its keys, even with the same content.
            EXPECT_EQ(written, c.comment);
            continue;
        }
        const QJsonObject o = QJsonDocument::fromJson(written.toUtf8()).object();
        EXPECT_EQ(o.value(QStringLiteral("t")).toString(),
                  c.evaluated.isEmpty() ? longText : c.evaluated);
        // Only a lower bound is checked for a grown box, since its exact height depends on text
        // measurement. "computed" fits into the box of 200 by 300, so that height must stay 300.
        if (c.grown)
            EXPECT_GT(o.value(QStringLiteral("h")).toInt(), 20);
        else
            EXPECT_EQ(o.value(QStringLiteral("h")).toInt(), 300);
    }
}

// The merge A2:A3 is split on export, and both cells get the text and the colour of the first.
// Neither the merge table nor the list of merged groups may keep a trace of it.
TEST_F(ExportTest, DemergeAndCopyLeavesEqualUnmergedCells)
{
    HDBCellData *b = sheet->getDBCellDataP(HCell(1, 2), true);
    b->setDemergeAndCopyCell(true);
    text(1, 2, QStringLiteral("copied"));
    sheet->setSingleCellBKColor(1, 2, 0xFF00FF00);
    sheet->mergeCells(HCell(1, 2), HCell(1, 3));
    ASSERT_TRUE(run(true));
    EXPECT_TRUE(out->getAllGroupCells().isEmpty());
    EXPECT_TRUE(out->mergedGroups.isEmpty());
    for (int y : { 2, 3 }) {
        SCOPED_TRACE(y);
        EXPECT_EQ(out->getCellText(1, y), QStringLiteral("copied"));
        EXPECT_EQ(out->getSingleCellBKColor(1, y), 0xFF00FF00u);
    }
}

// The paper size is computed backwards from the content: pixels at 96 per inch are turned into
// millimetres, and the margins are added.
TEST_F(ExportTest, AutomaticPaperFitsColumnsAndRowsBetweenTheDesignMargins)
{
    // Twelve data columns of 80 pixels: 960 pixels; margins 20 and 15 mm.
    for (int x = 1; x <= 12; ++x)
        sheet->setColumnWidth(x, 80);
    // A text in the twelfth column makes the sheet reach that far, so that all twelve widths
    // count.
    text(12, 2, QStringLiteral("last"));
    sheet->pageSetupInfo().m_leftMargin = 20;
    sheet->pageSetupInfo().m_rightMargin = 15;
    sheet->pageSetupInfo().m_topMargin = 20;
    sheet->pageSetupInfo().m_bottomMargin = 15;
    report->option().setAutoPaperSize(true);
    ASSERT_TRUE(run());
    const HPageSetupInfo &page = out->pageSetupInfo();
    EXPECT_EQ(page.m_paperType, 30);
    EXPECT_EQ(page.m_orientation, 0);
    // 960 pixels plus 5 spare ones are 965 * 25.4 / 96 = 255.3 mm, and the margins of 35 mm bring
    // this to 290.3.
    EXPECT_NEAR(page.m_paperWidth, 290.3, 0.05);
    // The row count includes index 0, so the last row is one less than the count.
    const int h = out->getRowsHeight(1, out->rowCount() - 1);
    EXPECT_NEAR(page.m_paperHeight, 35 + (h + 5) * 25.4 / 96, 1e-9);
}

TEST_F(ExportTest, RetractGroupsCountTheLinesTheSheetKeeps)
{
    // A2 a group with a list under it in B2; the group folds its rows.
    HDBCellData *group = bind(1, 2, QStringLiteral("g"));
    // Replaces the list setting of bind(), so the three equal "a" values form one group beside i1
    // to i3, and "b" forms another beside i4.
    group->setDataAttribution(HDBStyle::DataAttribution_Group);
    HDBCellData *item = bind(2, 2, QStringLiteral("item"));
    item->setLeftParentType(HDBStyle::DataParentType_Custom);
    item->setLeftParentCell(HCell(1, 2));
    // The flags come back in the stored number: this call leads to the show-last bit for the rows,
    // the one for C1 to the at-init bit for the columns.
    sheet->setSingleRetractSubCell(HCell(1, 2), true, true, false);
    // C1:E1 folds its columns; D is hidden and dropped from the sheet.
    text(3, 1, QStringLiteral("wide"));
    sheet->mergeCells(HCell(3, 1), HCell(5, 1));
    sheet->setSingleRetractSubCell(HCell(3, 1), true, false, true);
    sheet->setColumnVisible(4, false);
    source({ { QStringLiteral("g"), { "a", "a", "a", "b" } },
             { QStringLiteral("item"), { "i1", "i2", "i3", "i4" } } });
    report->option().setExportNoSpaceCell(false);
    newEngine();
    ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
    engine->updateColumnRowsIndexList();
    // The groups' own cells end on their first row: their fold reaches as
    // far as the rows of the items below them.
    for (HDBCellExpander *e : qAsConst(engine->m_allExpanderList))
        if (e->m_model->m_anchorCell == HCell(1, 2))
            e->m_lastRow = e->m_firstRow;
    out = new HReportSheet(report.get());
    addMallocCount();
    engine->m_reportSheet = out;
    engine->exportToSheet(out, false, false);

    // The flags lie above the low 32 bits, which hold the number of folded lines. The long long
    // constant is needed, as shifting an int that far is undefined.
    const long long showLast = 1LL << 32;
    const long long atInit = 1LL << 33;
    const HCell a = find(QStringLiteral("a"));
    const HCell b = find(QStringLiteral("b"));
    ASSERT_EQ(a, HCell(1, 2));
    ASSERT_EQ(b, HCell(1, 5));
    // Group "a" covers output rows 2 to 4 and counts 3 lines; "b" covers row 5 alone and counts 1.
    const QMap<HCell, long long> rows { { a, showLast + 3 }, { b, showLast + 1 } };
    EXPECT_EQ(out->rowRetracts, rows);
    // C1:E1 spans three columns, but D has left the sheet, so the count is 2. The key stays (3, 1)
    // because nothing before C was dropped.
    const QMap<HCell, long long> columns { { HCell(3, 1), atInit + 2 } };
    EXPECT_EQ(out->columnRetracts, columns);
}

TEST_F(ExportTest, HyperlinkTargetsAreComputedAndOtherTextsKeptAsJson)
{
    // In an array, a "sheetName" that starts with "=" after trimming is calculated, and the other
    // elements are kept, even the bare 3. An object outside an array stays as it is, and text that
    // is no JSON becomes "null". The new "sheetName" stands behind "x", which matters as the
    // result is compared as text.
    const struct {
        const char *link;
        const char *written;
    } cases[] = {
        { R"([{"sheetName":" =\"S\"+\"1\" ","x":1},{"sheetName":"plain"},3])",
          R"([{"x":1,"sheetName":"S1"},{"sheetName":"plain"},3])" },
        { R"({"sheetName":"=1+1"})", R"({"sheetName":"=1+1"})" },
        { "not json", "null" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        fresh();
        text(1, 1, QStringLiteral("link"));
        // The design link only marks A1 as a linked cell. What reaches the sheet is the engine's
        // entry for its expander, not this text.
        sheet->setSingleCellHyperlink(1, 1, QStringLiteral("design link"));
        text(2, 1, QStringLiteral("nolink"));
        newEngine();
        ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
        engine->updateColumnRowsIndexList();
        engine->m_expanderHyperlinks.insert(expanderAt(1, 1), QString::fromUtf8(c.link));
        engine->m_expanderHyperlinks.insert(expanderAt(2, 1), QString::fromUtf8(c.link));
        out = new HReportSheet(report.get());
        addMallocCount();
        engine->m_reportSheet = out;
        engine->exportToSheet(out, false, false);
        // B1 has no hyperlink of its own: its rewritten entry is not used.
        const QMap<HCell, QString> links { { HCell(1, 1), QString::fromUtf8(c.written) } };
        EXPECT_EQ(out->cellHyperlinks, links);
    }
}

TEST_F(ExportTest, PagesAndTableRegionsLandOnTheKeptLines)
{
    bind(1, 2, QStringLiteral("name"));
    HDBCellData *amount = bind(2, 2, QStringLiteral("amount"));
    // The amounts hang on the names, so both columns grow together and the region A2:B2 becomes
    // rows 2 to 4.
    amount->setLeftParentType(HDBStyle::DataParentType_Custom);
    amount->setLeftParentCell(HCell(1, 2));
    text(1, 3, QStringLiteral("hidden"));
    text(1, 4, QStringLiteral("end"));
    sheet->setRowVisible(3, false);
    ASSERT_TRUE(sheet->setDesignTableRegion(HCell(1, 2), HCell(2, 2)));
    source({ { QStringLiteral("name"), { "x", "y", "z" } },
             { QStringLiteral("amount"), { 1, 2, 3 } } });
    report->option().setExportNoSpaceCell(false);
    newEngine();
    ASSERT_EQ(engine->generateReport(true, false, false, false), 0);
    engine->updateColumnRowsIndexList();
    // Breaks before the second list row and before the hidden row, which the
    // sheet drops together with its break.
    engine->m_pageBreakRows = { engine->m_rowByIndex.value(3), engine->m_rowByIndex.value(5) };
    out = new HReportSheet(report.get());
    addMallocCount();
    engine->m_reportSheet = out;
    engine->exportToSheet(out, true, false);

    EXPECT_EQ(find(QStringLiteral("end")), HCell(1, 5));
    // The first page always starts at row 1, and the break before row 3 starts the second. The
    // break of the dropped row must not pass to "end", which now stands in row 5.
    EXPECT_EQ(out->pageStartRows.keys(), (QList<int> { 1, 3 }));
    EXPECT_EQ(out->pageStartColumns.keys(), QList<int> { 1 });
    // Two row starts and one column start make two pages.
    EXPECT_EQ(out->pageCount, 2);
    ASSERT_EQ(out->tableRegions().size(), 1);
    int bx = 0, by = 0, ex = 0, ey = 0;
    out->tableRegions().first()->getColRowLocation(&bx, &by, &ex, &ey);
    EXPECT_EQ(QList<int>({ bx, by, ex, ey }), QList<int>({ 1, 2, 2, 4 }));
}

TEST_F(ExportTest, SubReportCellsNameTheOutputSheetForEverySheetTheyShow)
{
    HDBCellData *b = sheet->getDBCellDataP(HCell(1, 1), true);
    b->setDBCellType(HDBStyle::DBCellType_SubReport);
    b->setSubReportSheetNameList({ QStringLiteral("detail"), QStringLiteral("chart") });
    // "detail" already has a reference, so the export must append to the list; "chart" has none,
    // so its list has to be created.
    report->sheetRefMap()[QStringLiteral("detail")] = QStringList { QStringLiteral("earlier") };
    ASSERT_TRUE(run());
    // The sheet keeps a pointer to the cell data held by the engine's cell model, so the pointers
    // themselves are compared.
    EXPECT_EQ(out->subReportCells.value(HCell(1, 1)), engine->m_cellModelMap->value(HCell(1, 1))
                                                          ->m_dbCellData);
    EXPECT_EQ(report->sheetRefMap().value(QStringLiteral("detail")),
              (QStringList { QStringLiteral("earlier"), QStringLiteral("out") }));
    EXPECT_EQ(report->sheetRefMap().value(QStringLiteral("chart")),
              QStringList { QStringLiteral("out") });
}

// ---- Pictures ----

TEST(ExportPicturePath, ValuesStayInsideTheImageFolder)
{
    // Two dots are refused as a path step of their own, but "a..b.png" is an ordinary name. A
    // backslash separates steps as a slash does, and absolute paths, share paths and empty values
    // give an empty result.
    const struct {
        const char *value;
        const char *expected; // empty: refused
    } cases[] = {
        { "a.png", "img/a.png" },
        { "sub/a.png", "img/sub/a.png" },
        { "a..b.png", "img/a..b.png" },
        { "../a.png", "" },
        { "sub/../../a.png", "" },
        { "..\\a.png", "" },
        { "/etc/passwd", "" },
        { "\\\\host\\share\\a.png", "" },
        { "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HDBExpandEngine::pictureFilePath(QStringLiteral("img/"), QLatin1String(c.value)),
                  QLatin1String(c.expected));
    }
}

TEST_F(ExportTest, PictureCellsShowFilesOfTheFolderOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("img")));
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(root.path() + QStringLiteral("/img/in.png")));
    // This picture really exists and can be loaded, so a missing picture in row 3 can only come
    // from its path and not from a failed read.
    ASSERT_TRUE(image.save(root.path() + QStringLiteral("/out.png")));

    HDBCellData *b = bind(1, 2, QStringLiteral("pic"));
    b->setImageField(true);
    // The folder ends with a slash, as the value is appended to it directly.
    b->setImagePathStr(root.path() + QStringLiteral("/img/"));
    source({ { QStringLiteral("pic"), { "in.png", "../out.png" } } });
    ASSERT_TRUE(run());
    // Index 0 means that the cell has no picture.
    EXPECT_NE(out->getCellDataP(1, 2)->bkPicIndex(), 0);
    EXPECT_EQ(out->getCellDataP(1, 3)->bkPicIndex(), 0);
    for (int y : { 2, 3 })
        EXPECT_EQ(out->getCellText(1, y), QString());
    // The cell text is empty for both rows, but the value table still holds what the data said,
    // including for the refused file.
    EXPECT_EQ(out->actualValues.value(HCell(1, 3)), QStringLiteral("../out.png"));
}

// A local picture path service: answers every POST with a fixed body, or
// never answers; counts the requests and keeps the last body.
class PictureService : public QObject
{
public:
    explicit PictureService(bool answer) : m_answer(answer)
    {
        // No port is given, so the system picks a free one, and url() can name it only after this
        // call. The server runs in the test's own thread and can answer only while the waiting
        // side processes events.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { read(socket); });
            }
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/local").arg(m_server.serverPort());
    }
    int requests = 0;
    QByteArray lastBody;

private:
    void read(QTcpSocket *socket)
    {
        // A request may arrive in several pieces. Each socket collects its own until a whole
        // request can be taken out, and until then read() just returns.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        QByteArray requestLine;
        if (!TestSupport::takeHttpRequest(buffer, &requestLine, &lastBody))
            return;
        // Counted before the check for silence, so that a service that never answers still reports
        // how often it was asked.
        ++requests;
        if (!m_answer)
            return;
        // The length is given because the text contains a zero byte, where a plain C string would
        // end: 19 characters of path, the zero and 7 more make 27. The caller must use only the
        // part before the zero.
        const QByteArray body("/pictures/local.png\0ignored", 27);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes have been sent, so the answer is not cut off.
        socket->disconnectFromHost();
    }

    bool m_answer;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Points the global service address and timeout at a test server and puts the old values back in
// the destructor, so they are restored even when a failed ASSERT leaves the test early.
class ServiceSettings
{
public:
    ServiceSettings(const QString &url, int timeoutMs)
        : m_url(g_NvHttpToLocalService), m_timeout(g_NvHttpToLocalTimeoutMs)
    {
        g_NvHttpToLocalService = url;
        g_NvHttpToLocalTimeoutMs = timeoutMs;
    }
    ~ServiceSettings()
    {
        g_NvHttpToLocalService = m_url;
        g_NvHttpToLocalTimeoutMs = m_timeout;
    }

private:
    QString m_url;
    int m_timeout;
};

TEST_F(ExportTest, APictureUrlIsAskedOncePerReportObject)
{
    PictureService service(true);
    // Declared after the service and so destroyed before it: the old address is back before the
    // server goes away.
    ServiceSettings settings(service.url(), 5000);
    // The space, "?" and "&" have to be percent-encoded in the request body, or "&y=2" would read
    // as a second form field.
    const QString url = QStringLiteral("http://pictures.example/a b.png?x=1&y=2");

    HDBCellData *b = bind(1, 2, QStringLiteral("pic"));
    b->setImageField(true);
    source({ { QStringLiteral("pic"), { url, url } } });
    ASSERT_TRUE(run());
    // Two rows hold the same address, but the answer to the first is stored in the report's
    // picture path map and serves the second.
    EXPECT_EQ(service.requests, 1);
    EXPECT_EQ(service.lastBody, "addr=" + QUrl::toPercentEncoding(url));
    EXPECT_EQ(report->m_picPathMap.value(url), QStringLiteral("/pictures/local.png"));
    EXPECT_EQ(out->actualValues.value(HCell(1, 3)), url);

    // A later sheet of the same report object asks nobody.
    EXPECT_EQ(engine->pictureLocalPath(url), QStringLiteral("/pictures/local.png"));
    EXPECT_EQ(service.requests, 1);
}

// When the wait of 200 ms ends without an answer, the address itself is returned and also stored.
// The second call finds it in the map, so it neither waits nor sends a request.
TEST_F(ExportTest, AServiceThatNeverAnswersCostsOneBoundedWaitPerUrl)
{
    PictureService service(false);
    ServiceSettings settings(service.url(), 200);
    const QString url = QStringLiteral("https://pictures.example/slow.png");
    // No expansion is needed here, as pictureLocalPath() is called directly and works with the
    // report's map.
    newEngine();
    EXPECT_EQ(engine->pictureLocalPath(url), url);
    EXPECT_EQ(engine->pictureLocalPath(url), url);
    EXPECT_EQ(service.requests, 1);
    EXPECT_EQ(report->m_picPathMap.value(url), url);
}

} // namespace
