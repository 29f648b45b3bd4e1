// The report script object as scripts see it: every call goes through the
// process's script engine, on the global "sheet", against an engine of the
// first design sheet with an output sheet of 5 data rows and 4 data columns.
#include "tabulex/engine/HSpreadJSEngine.h"

#include <gtest/gtest.h>

#include <QJSValue>

#include <iterator>
#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HScriptProcess.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

// Publishes the script object but leaves no engine current, so a test decides with current() when
// the object gets something to work on. Two things share a name here: the C++ member sheet is the
// design sheet, while "sheet" inside a script is the published HSpreadJSEngine object. Its cell
// texts land in output, its raw texts in the design sheet.
class ScriptObjectTest : public EngineRunFixture {
protected:
    ScriptObjectTest()
        : EngineRunFixture(1)
    {
    }

    void SetUp() override
    {
        // A fatal failure here ends SetUp and gtest then skips the test body; TearDown still runs
        // and finds js empty.
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        EngineRunFixture::SetUp();
        newEngine();
        output = new HReportSheet(report.get());
        addMallocCount();
        // Both counts include the header line: 6 rows are the header and data rows 1 to 5, 5
        // columns the header and data columns 1 to 4.
        output->setRowCount_i(6);
        output->setColumnCount_i(5);
        // Ties the output sheet to the engine, not to the script object; scripts reach it once the
        // engine is made current.
        engine->m_reportSheet = output;
        js = std::make_unique<HSpreadJSEngine>(report.get());
        js->publish(g_pScriptEngine);
    }
    void TearDown() override
    {
        // The object was given the report's raw pointer, so it goes before the base fixture takes
        // down its own part.
        js.reset();
        EngineRunFixture::TearDown();
    }

    // The script's result as text; a script error fails the test.
    QString run(const QString &script)
    {
        const QJSValue value = g_pScriptEngine->evaluate(script);
        // Not fatal, so the checks after a failing script still run, and the message names the
        // script together with the error text.
        EXPECT_FALSE(value.isError())
            << script.toStdString() << ": " << value.toString().toStdString();
        return value.toString();
    }
    // Makes the fixture's engine current, and with it the output sheet that SetUp gave the engine.
    void current() { js->setCurrExpandEngine(engine); }

    HReportSheet *output = nullptr;
    std::unique_ptr<HSpreadJSEngine> js;
};

TEST_F(ScriptObjectTest, BeforeAnyEngineIsCurrentOnlyTheNameOperationsAnswer)
{
    // Setters first: they must neither crash nor reach the sheet.
    run(QStringLiteral(
        "sheet.setCellText(1,1,'x'); sheet.setCellText('B2','x');"
        "sheet.setCellRawText(1,1,'=1'); sheet.appendRow(2); sheet.appendColumn(2);"
        "sheet.setBKColor(1,1,1,2,3,4); sheet.setFont(1,1,'{\"bold\":true}');"
        "sheet.setAlignH(1,1,2); sheet.mergeCells(1,1,2,2); sheet.setColWidth(1,9)"));
    // The engine already has this output sheet, but nothing has made the engine current, so none
    // of the writes above may show up here.
    EXPECT_EQ(output->getCellText(1, 1), QString());
    EXPECT_EQ(output->getRowCount(), 6);
    EXPECT_FALSE(output->isCellGroup(1, 1));

    // Without a current engine, counts, types and alignments read 0, sizes -1 and texts empty. The
    // name conversions need no sheet and answer as usual. They take the column first: 28 is 1 * 26
    // + 2, which gives the letters A and B, so (28,5) becomes AB5. In the other direction x is the
    // column and y the row, and the $ signs are dropped, so $B$3 gives x 2 and y 3.
    const struct {
        const char *script;
        const char *result;
    } cases[] = {
        { "sheet.getCellType(1,1)", "0" },
        { "sheet.getAlignH(1,1)", "0" },
        { "sheet.getAlignV(1,1)", "0" },
        { "sheet.getColCount()", "0" },
        { "sheet.getRowCount()", "0" },
        { "sheet.getColWidth(1)", "-1" },
        { "sheet.getRowHeight(1)", "-1" },
        { "sheet.getCellText(1,1)", "" },
        { "sheet.getCellText('A1')", "" },
        { "sheet.getCellRawText(1,1)", "" },
        { "sheet.getBKColor(1,1)", "" },
        { "sheet.getFont(1,1)", "" },
        { "sheet.addDataSource('{\"connName\":\"c\",\"dsName\":\"d\",\"sqlStr\":\"q\"}')",
            "false" },
        { "sheet.removeDataSource('d')", "false" },
        { "sheet.cellIndexToStr(1,1)", "A1" },
        { "sheet.cellIndexToStr(28,5)", "AB5" },
        { "sheet.cellStrToIndex('A1')", R"({"x":1,"y":1})" },
        { "sheet.cellStrToIndex('$B$3')", R"({"x":2,"y":3})" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(QString::fromUtf8(c.script)), QString::fromUtf8(c.result)) << c.script;
    // The description in the table was complete, so the false came from the missing engine, and
    // nothing may have been added on the way.
    EXPECT_EQ(report->dataSourceList()->count(), 0);
}

TEST_F(ScriptObjectTest, CellTextsByNameAndIndexLeaveTheExpressionFlagAlone)
{
    current();
    // The flag is set opposite to what the text suggests. If setCellText derived it from the text,
    // "plain" would clear it on (1,1) and "=1+1" would set it on B3, which is cell (2,3).
    output->setSingleCellExpression(1, 1, true);
    run(QStringLiteral("sheet.setCellText(1,1,'plain'); sheet.setCellText('$B$3','=1+1')"));
    EXPECT_EQ(output->getCellText(1, 1), QStringLiteral("plain"));
    EXPECT_TRUE(output->isSingleCellExpression(1, 1));
    EXPECT_EQ(run(QStringLiteral("sheet.getCellText('B3')")), QStringLiteral("=1+1"));
    EXPECT_FALSE(output->isSingleCellExpression(2, 3));
    // Column 9 and row 9 lie outside the 6 by 5 grid; reading there gives an empty text and no
    // script error.
    EXPECT_EQ(run(QStringLiteral("sheet.getCellText(9,9)")), QString()) << "no record";

    run(QStringLiteral("sheet.setCellType(1,1,2)"));
    EXPECT_EQ(run(QStringLiteral("sheet.getCellType(1,1)")), QStringLiteral("2"));
}

// setCellRawText writes to the design sheet, where a text is an expression exactly if its first
// character is an equals sign. One leading space is enough to make " =A1+1" plain text.
TEST_F(ScriptObjectTest, RawTextWritesTheDesignCellWithAFlagFromItsFirstCharacter)
{
    current();
    const struct {
        const char *text;
        bool expression;
    } cases[] = {
        { "=A1+1", true },
        { " =A1+1", false }, // not trimmed
        { "", false },
        { "plain", false },
        { "==", true },
    };
    for (const auto &c : cases) {
        // A flag left from the case before must be cleared or set anew.
        sheet->setSingleCellExpression(2, 2, !c.expression);
        // Handing the text over as a global variable keeps it out of the script source, so it
        // needs no quoting or escaping there.
        g_pScriptEngine->globalObject().setProperty(QStringLiteral("t"), QString::fromUtf8(c.text));
        run(QStringLiteral("sheet.setCellRawText(2,2,t)"));
        EXPECT_EQ(sheet->getCellText(2, 2), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(sheet->isSingleCellExpression(2, 2), c.expression) << c.text;
        // Written by index and read back by name: B2 is column 2, row 2, so both overloads must
        // mean the same cell.
        EXPECT_EQ(run(QStringLiteral("sheet.getCellRawText('B2')")), QString::fromUtf8(c.text));
    }
    run(QStringLiteral("sheet.setCellRawText('C4','=2')"));
    // C4 is column 3, row 4, so the name form has to turn the letter into the first index and the
    // digit into the second.
    EXPECT_EQ(sheet->getCellText(3, 4), QStringLiteral("=2"));
    EXPECT_EQ(output->getCellText(3, 4), QString()) << "the output sheet is not written";
}

TEST_F(ScriptObjectTest, RawTextNeedsAnEngineAsWellAsAnOutputSheet)
{
    sheet->setSingleCellText(1, 1, QStringLiteral("design"), QString());
    // An output sheet made current alone: the design sheet is unknown.
    js->setCurrReportSheet(output);
    run(QStringLiteral("sheet.setCellRawText(1,1,'=9')"));
    EXPECT_EQ(sheet->getCellText(1, 1), QStringLiteral("design"));
    EXPECT_EQ(run(QStringLiteral("sheet.getCellRawText(1,1)")), QString());
    // The output sheet does answer with its 6 rows, so the raw-text calls above did nothing for
    // want of an engine, not for want of a sheet.
    EXPECT_EQ(run(QStringLiteral("sheet.getRowCount()")), QStringLiteral("6"));

    // An engine without output sheet: the raw-text operations test it too.
    current();
    // The order matters: current() brings the engine's output sheet along, so the sheet is taken
    // away after it. Before it, the call would have no effect on what follows.
    js->setCurrReportSheet(nullptr);
    run(QStringLiteral("sheet.setCellRawText(1,1,'=9')"));
    EXPECT_EQ(sheet->getCellText(1, 1), QStringLiteral("design"));
    EXPECT_EQ(run(QStringLiteral("sheet.getCellRawText(1,1)")), QString());
}

TEST_F(ScriptObjectTest, ColourAndFontOfACellWithoutRecordAreTheDefaults)
{
    current();
    EXPECT_EQ(run(QStringLiteral("sheet.getBKColor(4,4)")),
        QStringLiteral(R"({"r":255,"g":255,"b":255,"a":255})"));
    const HFont *standard = output->getSingleCellFont(4, 4);
    ASSERT_NE(standard, nullptr);
    // Family and size come from the font the sheet itself returns, so the test does not depend on
    // a particular default font. A weight above 57 counts as bold: 50 would read false and 75
    // true.
    const QString expected
        = QStringLiteral(R"({"fontName":"%1","fontSize":%2,"bold":%3,"italic":%4,)"
                         R"("underline":%5,"r":255,"g":255,"b":255})")
              .arg(standard->family())
              .arg(standard->pointSize())
              .arg(standard->weight() > 57 ? "true" : "false")
              .arg(standard->style() != QFont::StyleNormal ? "true" : "false")
              .arg(standard->underline() ? "true" : "false");
    EXPECT_EQ(run(QStringLiteral("sheet.getFont(4,4)")), expected);

    // Components are cut to their low byte; alpha is the top one.
    run(QStringLiteral("sheet.setBKColor(1,1,10,20,30,40); sheet.setBKColor(2,1,257,-1,0,255)"));
    // The value is packed as alpha, red, green, blue: 40 is 0x28, 10 is 0x0A, 20 is 0x14 and 30 is
    // 0x1E, which gives 0x280A141E.
    EXPECT_EQ(output->getSingleCellBKColor(1, 1), 0x280A141Eu);
    EXPECT_EQ(run(QStringLiteral("sheet.getBKColor(1,1)")),
        QStringLiteral(R"({"r":10,"g":20,"b":30,"a":40})"));
    // 257 is 0x101 and keeps 0x01, -1 keeps 0xFF, and 0 and 255 stay as they are. Red 01, green
    // FF, blue 00 under alpha FF give 0xFF01FF00.
    EXPECT_EQ(output->getSingleCellBKColor(2, 1), 0xFF01FF00u);
}

TEST_F(ScriptObjectTest, SetFontAppliesOnlyTheGivenPartsFromTheDefaultFont)
{
    current();
    // The font the cell has before each call. Its family, size and slant would show in the result
    // if setFont built on the cell's font instead of the default one.
    HFont wide(QStringLiteral("Wide"), 30, 50, true);
    const HFont standard;
    HFont bold = standard;
    bold.setWeight(75);
    HFont full = standard;
    full.setFamily(QStringLiteral("Serif"));
    full.setPointSize(14);
    full.setStyle(QFont::StyleItalic);
    full.setUnderline(true);

    // Font and colour are handled apart: naming a font part leaves the colour alone, and naming a
    // colour part leaves the font alone. Once one component is given, the missing ones become 0
    // instead of keeping the cell's value. So r 200, which is 0xC8, turns 0xFF112233 into
    // 0xFFC80000 and not into 0xFFC82233. Text that is no JSON object changes neither font nor
    // colour.
    const struct {
        const char *description;
        HFont font; // the cell's font after the call
        QRgb fontColor; // and its font colour
    } cases[] = {
        // The font starts from the default one, not from the cell's.
        { R"({"bold":true})", bold, 0xFF112233u },
        { R"({"r":200})", wide, 0xFFC80000u },
        { R"({"fontName":"Serif","fontSize":14,"italic":true,"underline":true,"g":5,"b":6})", full,
            0xFF000506u },
        // Members of another type count as missing: nothing is given.
        { R"({"bold":1,"fontSize":"12","r":"7","fontName":3})", wide, 0xFF112233u },
        { R"([{"bold":true}])", wide, 0xFF112233u },
        { "bold", wide, 0xFF112233u },
        { "", wide, 0xFF112233u },
    };
    for (const auto &c : cases) {
        // Font and colour are put back before each case, so that a case expecting no change is not
        // judged by what the one before it left.
        output->setSingleCellFont(1, 1, wide);
        output->setSingleCellFontColor(1, 1, 0xFF112233u);
        // The description is full of double quotes; as a global variable it reaches setFont
        // without being escaped for the script.
        g_pScriptEngine->globalObject().setProperty(
            QStringLiteral("d"), QString::fromUtf8(c.description));
        run(QStringLiteral("sheet.setFont(1,1,d)"));
        // Both sides are turned into QFont, so the comparison is that of QFont and covers more
        // than the parts named in the description.
        EXPECT_EQ(QFont(*output->getSingleCellFont(1, 1)), QFont(c.font)) << c.description;
        EXPECT_EQ(output->getSingleCellFontColor(1, 1), c.fontColor) << c.description;
    }
    // The reading direction on its own: font and colour are stored directly, and getFont must
    // split 0xFF000506 into r 0, g 5 and b 6.
    output->setSingleCellFont(1, 1, full);
    output->setSingleCellFontColor(1, 1, 0xFF000506u);
    EXPECT_EQ(run(QStringLiteral("sheet.getFont(1,1)")),
        QStringLiteral(R"({"fontName":"Serif","fontSize":14,"bold":false,"italic":true,)"
                       R"("underline":true,"r":0,"g":5,"b":6})"));
}

TEST_F(ScriptObjectTest, AlignmentCodesAndStoredFlags)
{
    current();
    using A = HStyle::HAlignFlag;
    // Codes 1 to 3 run from left to right for setAlignH and from top to bottom for setAlignV.
    // Other codes, such as 0, 4 and -1, leave the stored flag as it was.
    const struct {
        int code;
        A horizontal; // stored by setAlignH, AlignFlagRight standing for "unchanged"
        A vertical; // stored by setAlignV, AlignFlagBottom standing for "unchanged"
    } set[] = {
        { 1, HStyle::AlignFlagLeft, HStyle::AlignFlagTop },
        { 2, HStyle::AlignFlagHCenter, HStyle::AlignFlagVCenter },
        { 3, HStyle::AlignFlagRight, HStyle::AlignFlagBottom },
        { 0, HStyle::AlignFlagRight, HStyle::AlignFlagBottom },
        { 4, HStyle::AlignFlagRight, HStyle::AlignFlagBottom },
        { -1, HStyle::AlignFlagRight, HStyle::AlignFlagBottom },
    };
    for (const auto &c : set) {
        // Right and bottom are stored first, since these are the values the table expects to find
        // again after a code that is ignored.
        output->setSingleCellAlignH(1, 1, HStyle::AlignFlagRight);
        output->setSingleCellAlignV(1, 1, HStyle::AlignFlagBottom);
        run(QStringLiteral("sheet.setAlignH(1,1,%1); sheet.setAlignV(1,1,%1)").arg(c.code));
        EXPECT_EQ(output->getSingleCellAlignH(1, 1), c.horizontal) << c.code;
        EXPECT_EQ(output->getSingleCellAlignV(1, 1), c.vertical) << c.code;
    }

    // The getters return the same codes 1 to 3 that the setters take, and 0 for a flag that has no
    // code on their axis. AlignFlagLeft, for example, reads 1 from getAlignH but 0 from getAlignV.
    const struct {
        A stored;
        int horizontal; // getAlignH
        int vertical; // getAlignV
    } get[] = {
        { HStyle::AlignFlagDefault, 0, 0 },
        { HStyle::AlignFlagLeft, 1, 0 },
        { HStyle::AlignFlagRight, 3, 0 },
        { HStyle::AlignFlagHCenter, 2, 0 },
        { HStyle::AlignFlagTop, 0, 1 },
        { HStyle::AlignFlagVCenter, 0, 2 },
        { HStyle::AlignFlagBottom, 0, 3 },
        { HStyle::AlignFlagShrink, 0, 0 },
    };
    for (const auto &c : get) {
        // The same flag is stored on both axes, even where it belongs to the other one, so each
        // getter has to tell its own three flags from the rest.
        output->setSingleCellAlignH(2, 2, c.stored);
        output->setSingleCellAlignV(2, 2, c.stored);
        EXPECT_EQ(run(QStringLiteral("sheet.getAlignH(2,2)")), QString::number(c.horizontal))
            << c.stored;
        EXPECT_EQ(run(QStringLiteral("sheet.getAlignV(2,2)")), QString::number(c.vertical))
            << c.stored;
    }
}

TEST_F(ScriptObjectTest, MergesClearTheRangeAndOneCellCornersChangeNothing)
{
    current();
    output->setSingleCellText(1, 1, QStringLiteral("kept"), QString());
    output->setSingleCellText(2, 2, QStringLiteral("cleared"), QString());
    run(QStringLiteral("sheet.mergeCells(1,1,2,2)"));
    HCell end;
    // The group is found from its top left cell and reports the opposite corner, so end must be
    // (2,2) for the merge just made.
    ASSERT_TRUE(output->isCellGroup(1, 1, nullptr, &end));
    EXPECT_EQ(end, HCell(2, 2));
    // The top left cell keeps its text, while the text of another cell in the range is dropped by
    // the merge.
    EXPECT_EQ(output->getCellText(1, 1), QStringLiteral("kept"));
    EXPECT_EQ(output->getCellText(2, 2), QString());

    // Both corners on one cell make a range of a single cell. On (1,1) such a call may neither
    // replace nor dissolve the group that starts there, and on (3,3) it may not create one.
    run(QStringLiteral("sheet.mergeCells(1,1,1,1); sheet.remergeCells(1,1,1,1);"
                       "sheet.mergeCells(3,3,3,3)"));
    EXPECT_EQ(output->getAllGroupCells().size(), 1);
    EXPECT_TRUE(output->isCellGroup(1, 1));
    EXPECT_FALSE(output->isCellGroup(3, 3));

    // Called with the corners of the group, remergeCells dissolves it. The text of the top left
    // cell outlives this as well.
    run(QStringLiteral("sheet.remergeCells(1,1,2,2)"));
    EXPECT_TRUE(output->getAllGroupCells().isEmpty());
    EXPECT_EQ(output->getCellText(1, 1), QStringLiteral("kept"));
}

TEST_F(ScriptObjectTest, DataSourcesNeedThreeTextsAndReplaceByName)
{
    current();
    HDataSourceList *list = report->dataSourceList();
    // Rows already fetched under the name "a", put in before such a source exists. They must still
    // be there at the end, after the source has been replaced and removed.
    report->dsDataMap()[QStringLiteral("a")] = { { QStringLiteral("f"), { 1 } } };
    // A source is added if the description is a JSON object whose connName, dsName and sqlStr are
    // all non-empty strings. A number, an array or an empty text in one of them refuses it, while
    // further members such as "more" are ignored.
    const struct {
        const char *description;
        bool added;
    } cases[] = {
        { R"({"dsName":"a","sqlStr":"q"})", false },
        { R"({"connName":"c","dsName":"a","sqlStr":""})", false },
        { R"({"connName":"c","dsName":"","sqlStr":"q"})", false },
        { R"({"connName":"c","dsName":5,"sqlStr":"q"})", false },
        { R"({"connName":["c"],"dsName":"a","sqlStr":"q"})", false },
        { R"(["c","a","q"])", false },
        { "connName", false },
        { R"({"sqlStr":"select 1","connName":"c","dsName":"a","more":1})", true },
        // The same name again replaces the entry.
        { R"({"connName":"c2","dsName":"a","sqlStr":"select 2"})", true },
        // Stored as given: the characters a source name may not hold stay.
        { R"({"connName":"c","dsName":"b-1.x","sqlStr":"q"})", true },
    };
    for (const auto &c : cases) {
        g_pScriptEngine->globalObject().setProperty(
            QStringLiteral("d"), QString::fromUtf8(c.description));
        EXPECT_EQ(run(QStringLiteral("sheet.addDataSource(d)")),
            QLatin1String(c.added ? "true" : "false"))
            << c.description;
    }
    // Three descriptions were accepted but two names are listed, because the second "a" took the
    // place of the first.
    EXPECT_EQ(
        list->dataSourceNames(), QStringList({ QStringLiteral("a"), QStringLiteral("b-1.x") }));
    const HDataSource *a = list->find(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    // Connection and query both come from the later description, so replacing leaves nothing of
    // the earlier entry behind.
    EXPECT_EQ(a->connName(), QStringLiteral("c2"));
    EXPECT_EQ(a->queryStr(), QStringLiteral("select 2"));

    // Removing reports whether there was something to remove: false for an unknown name, and false
    // again for "a" once it is gone.
    EXPECT_EQ(run(QStringLiteral("sheet.removeDataSource('nope')")), QStringLiteral("false"));
    EXPECT_EQ(run(QStringLiteral("sheet.removeDataSource('a')")), QStringLiteral("true"));
    EXPECT_FALSE(list->contain(QStringLiteral("a")));
    EXPECT_TRUE(report->dsDataMap().contains(QStringLiteral("a"))) << "fetched rows stay";
    EXPECT_EQ(run(QStringLiteral("sheet.removeDataSource('a')")), QStringLiteral("false"));
}

TEST_F(ScriptObjectTest, CountsAndPositionsThatDoNotFitChangeNothing)
{
    current();
    // Each script runs on the grid the cases before it left: 6 rows and 5
    // columns (headers included) at the start. A count that would take the
    // sheet past what it can hold is refused with an error in the script
    // (marked R); other counts and positions that do not fit are ignored.
    constexpr bool R = true;
    // The limits count data lines, and the header comes on top: 5 columns are 4 data columns, so
    // 16384 - 4 more fit and give a count of 16385. Inserting is allowed from 1 up to the count
    // itself, which means behind the last line: with 8 rows position 8 works and 9 is ignored.
    // Removing needs an existing line and is cut at the end: with 10 rows, removeRow(9, 5) takes
    // only row 9.
    const struct {
        const char *script;
        int rows;
        int columns;
        bool refused = false;
    } cases[] = {
        { "sheet.appendRow(-1)", 6, 5 },
        { "sheet.appendRow(2147483647)", 6, 5, R },
        { "sheet.appendRow(1048576 - 5 + 1)", 6, 5, R },
        { "sheet.appendRow(0)", 6, 5 },
        { "sheet.appendRow(2)", 8, 5 },
        { "sheet.insertRow(0, 1)", 8, 5 },
        { "sheet.insertRow(9, 1)", 8, 5 },
        { "sheet.insertRow(-2147483648, 1)", 8, 5 },
        { "sheet.insertRow(2, -3)", 8, 5 },
        { "sheet.insertRow(2, 2147483647)", 8, 5, R },
        { "sheet.insertRow(8, 1)", 9, 5 },
        { "sheet.insertRow(1, 1)", 10, 5 },
        { "sheet.removeRow(0, 1)", 10, 5 },
        { "sheet.removeRow(10, 1)", 10, 5 },
        { "sheet.removeRow(2, -1)", 10, 5 },
        { "sheet.removeRow(9, 5)", 9, 5 },
        { "sheet.removeRow(2, 2)", 7, 5 },
        { "sheet.appendColumn(-5)", 7, 5 },
        { "sheet.appendColumn(16384 - 4 + 1)", 7, 5, R },
        { "sheet.appendColumn(16384 - 4)", 7, 16385 },
        { "sheet.appendColumn(1)", 7, 16385, R },
        { "sheet.insertColumn(2, 1)", 7, 16385, R },
        { "sheet.removeColumn(5, 16380)", 7, 5 },
        { "sheet.insertColumn(0, 1)", 7, 5 },
        { "sheet.insertColumn(6, 1)", 7, 5 },
        { "sheet.insertColumn(3, -1)", 7, 5 },
        { "sheet.insertColumn(5, 2)", 7, 7 },
        { "sheet.removeColumn(-1, 1)", 7, 7 },
        { "sheet.removeColumn(7, 1)", 7, 7 },
        { "sheet.removeColumn(2, 0)", 7, 7 },
        { "sheet.removeColumn(2, 1)", 7, 6 },
    };
    for (const auto &c : cases) {
        if (c.refused) {
            // Evaluated directly, because run() would report the expected script error as a
            // failure of the test.
            const QJSValue value = g_pScriptEngine->evaluate(QString::fromUtf8(c.script));
            EXPECT_TRUE(value.isError()) << c.script;
            EXPECT_TRUE(value.toString().contains(QLatin1String("a sheet holds no more than")))
                    << c.script << ": " << value.toString().toStdString();
        } else {
            run(QString::fromUtf8(c.script));
        }
        // Checked after refused and ignored calls as well: the counts must stay as they were, both
        // on the sheet and as scripts see them.
        EXPECT_EQ(output->getRowCount(), c.rows) << c.script;
        EXPECT_EQ(output->getColumnCount(), c.columns) << c.script;
        EXPECT_EQ(run(QStringLiteral("sheet.getRowCount()")), QString::number(c.rows));
        EXPECT_EQ(run(QStringLiteral("sheet.getColCount()")), QString::number(c.columns));
    }
}

TEST_F(ScriptObjectTest, SizesAndCellsOutsideWhatASheetCanHoldChangeNothing)
{
    current();
    // Columns 0..4 and rows 0..5 exist; the sheet's own setter would take
    // the nearest line for one outside them.
    const struct {
        // The cases build on each other, so the size 0 set in the fourth still stands in the
        // fifth. Column 4 and row 5 are the last lines of the grid and would take the 77 meant for
        // column 5 and row 6 if the index were moved to the nearest line. A negative size is
        // ignored, while 0 is a valid one.
        const char *script;
        int column4Width;
        int column2Width;
        int row5Height;
        int row2Height;
    } sizes[] = {
        { "sheet.setColWidth(5, 77); sheet.setRowHeight(6, 77)", 60, 60, 20, 20 },
        { "sheet.setColWidth(-1, 77); sheet.setRowHeight(-1, 77)", 60, 60, 20, 20 },
        { "sheet.setColWidth(2, -3); sheet.setRowHeight(2, -3)", 60, 60, 20, 20 },
        { "sheet.setColWidth(2, 0); sheet.setRowHeight(2, 0)", 60, 0, 20, 0 },
        { "sheet.setColWidth(4, 31); sheet.setRowHeight(5, 32)", 31, 0, 32, 0 },
    };
    // The starting sizes the table relies on, set on the sheet itself so that they do not depend
    // on the script calls under test.
    output->setColumnWidth_i(4, 60);
    output->setColumnWidth_i(2, 60);
    output->setRowHeight_i(5, 20);
    output->setRowHeight_i(2, 20);
    for (const auto &c : sizes) {
        run(QString::fromUtf8(c.script));
        EXPECT_EQ(run(QStringLiteral("sheet.getColWidth(4)")), QString::number(c.column4Width))
            << c.script;
        EXPECT_EQ(output->getColumnWidth(2), c.column2Width) << c.script;
        EXPECT_EQ(run(QStringLiteral("sheet.getRowHeight(5)")), QString::number(c.row5Height))
            << c.script;
        EXPECT_EQ(output->getRowHeight(2), c.row2Height) << c.script;
    }

    // A cell past the loaders' limits would carry the sheet's used area
    // there; one inside them but outside the grid is the sheet's to handle.
    run(QStringLiteral("sheet.setCellText(-1,1,'x'); sheet.setCellText(16385,1,'x');"
                       "sheet.setCellText(1,1048577,'x'); sheet.setBKColor(1,-1,1,1,1,1);"
                       "sheet.setFont(2147483647,1,'{\"bold\":true}'); sheet.setCellType(1,-5,2);"
                       "sheet.setAlignH(-1,-1,1); sheet.mergeCells(1,1,1,2147483647);"
                       "sheet.setCellRawText(-3,1,'=1')"));
    // No cell record at all, not just no text: a record far outside would already widen the used
    // area.
    EXPECT_TRUE(output->cellDataMap().isEmpty());
    EXPECT_TRUE(output->getAllGroupCells().isEmpty());
    // The design sheet is checked too, because setCellRawText(-3,1) would have written there and
    // not to the output sheet.
    EXPECT_TRUE(sheet->cellDataMap().isEmpty());
    // The last column and row that are accepted. 16385 and 1048577 above were each one too far,
    // while this cell is written although the grid has only 6 rows and 5 columns.
    run(QStringLiteral("sheet.setCellText(16384,1048576,'edge')"));
    EXPECT_EQ(output->getCellText(16384, 1048576), QStringLiteral("edge"));
}

} // namespace

// ---- Scripts in an evaluation process ----

// Where scripts run in an evaluation process, "sheet" there is a stand-in
// whose calls are made on the object here: every call gives what it gives
// in-process (overloads, value types, refused calls), also after the
// evaluation process was replaced, and nothing but the object's own
// operations is offered.
TEST_F(ScriptObjectTest, ScriptsInAnEvaluationProcessReachTheObjectHere)
{
    current();
    // The order matters: the second script reads the "plain" written by the first. Some scripts
    // show the type of a result and not just its text: with a number, getCellType(1,1) + 1 gives
    // 3, while a string would give 21.
    const char *const scripts[] = {
        "sheet.setCellText(1,1,'plain'); sheet.setCellText('$B$3','=1+1'); sheet.getCellText('B3')",
        "sheet.getCellText(1,1) + '|' + sheet.getCellText(9,9)",
        "sheet.setCellType(1,1,2); sheet.getCellType(1,1) + 1",
        "sheet.setBKColor(2,2,1,2,3,4); sheet.getBKColor(2,2)",
        "sheet.cellStrToIndex('C7')",
        "typeof sheet.getRowCount() + sheet.getRowCount()",
        "typeof sheet.setCellText('A1','x')",
        "typeof sheet.deleteLater",
        "sheet.getCellText()",
        "sheet.noSuchOperation(1)",
    };
    // A failed evaluation becomes the text "failed", so refused calls can be compared between the
    // two ways of running just like results.
    const auto evaluate = [](const char *script) {
        QString result;
        return HPyExpr::runCalcExpr(QString::fromUtf8(script), QString(), result, QString())
            ? result
            : QStringLiteral("failed");
    };
    QStringList here;
    // The reference run, made before setContained(true), so these are the answers of the object
    // called in this process.
    for (const char *script : scripts)
        here << evaluate(script);
    // Two fixed points for the comparison below, which would also hold if all scripts failed
    // alike. The numbers are positions in the table above: 0 is the text read from B3, 8 the call
    // without arguments.
    EXPECT_EQ(here.value(0), QStringLiteral("=1+1"));
    EXPECT_EQ(here.value(8), QStringLiteral("failed"));

    HPyExpr::setContained(true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Clears what the run before wrote to (1,1) and B3, so that the texts read next must come
        // from calls made in this round.
        output->setSingleCellText(1, 1, QString(), QString());
        output->setSingleCellText(2, 3, QString(), QString());
        for (size_t i = 0; i < std::size(scripts); ++i)
            EXPECT_EQ(evaluate(scripts[i]), here.value(int(i))) << scripts[i];
        // Read from the sheet in this process: the write itself arrived here, not just an answer
        // that looks right.
        EXPECT_EQ(output->getCellText(2, 3), QStringLiteral("=1+1"));
        // The next round in a fresh evaluation process.
        EXPECT_EQ(evaluate("Array(4294967295).copyWithin(0,1).length"), QStringLiteral("failed"));
    }
    // Gone from the evaluation process with the object.
    js.reset();
    // Asked while scripts still run in the evaluation process, so this shows that destroying the
    // object here removes the name there.
    EXPECT_EQ(evaluate("typeof sheet"), QStringLiteral("undefined"));
    // The setting is static and would carry over to tests that run later in the same program, so
    // it is switched back here.
    HPyExpr::setContained(false);
    HScriptProcess::instance().end(false);
}

namespace {

// What the calls of one report make it keep counts against
// "ScriptReportMemoryMB": the call that passes it throws in the script,
// changes nothing, and ends the report with 3061. Sizes a sheet cannot
// hold are refused with an error naming the operation; a merge of the whole
// sheet is held.
TEST_F(ScriptObjectTest, WhatCallsMakeTheReportKeepIsBounded)
{
    current();
    // The limit is a global, so it is saved here, lowered only around the scripts that need it,
    // and put back afterwards.
    const int savedMemory = g_scriptReportMemoryMB;
    g_scriptReportMemoryMB = 1;
    // 400 000 bytes a cell: the third passes one MiB.
    const QJSValue kept = g_pScriptEngine->evaluate(QStringLiteral(
            "var b = 'x'.repeat(200000); for (var n = 1; n <= 5; ++n) sheet.setCellText(1, n, b);"));
    // Restored before the first check, so the next table runs under the usual limit.
    g_scriptReportMemoryMB = savedMemory;
    EXPECT_TRUE(kept.isError());
    EXPECT_TRUE(kept.toString().contains(QLatin1String("sheet.setCellText")))
            << kept.toString().toStdString();
    EXPECT_TRUE(kept.toString().contains(QLatin1String("ScriptReportMemoryMB")));
    // 200000 characters of two bytes are 400000 bytes. Two cells make 800000 and stay below
    // 1048576; the third would reach 1200000, so its call throws, the loop stops there and cell
    // (1,3) stays empty.
    EXPECT_EQ(output->getCellText(1, 2).size(), 200000);
    EXPECT_EQ(output->getCellText(1, 3), QString());
    EXPECT_EQ(HTabulex::s_errorID, 3061);
    EXPECT_TRUE(errorFile().contains(QStringLiteral("报表公式的结果超出大小上限。")))
            << errorFile().toStdString();
    // The error number is static and stays set, so it is cleared for the check below that the next
    // table leaves it at 0.
    HTabulex::s_errorID = 0;

    // These refusals concern a single value or size, not the memory limit, so they throw without
    // ending the report. A font size of 409 is taken while 0 and 100000 are not, and a family name
    // of 256 characters is too long. The merge covers 1000 columns by 1000 rows, one million
    // cells, and is accepted.
    const struct {
        const char *script;
        const char *error; // nullptr: no error
    } cases[] = {
        { R"(sheet.setFont(1, 1, '{"fontSize":100000}'))", "sheet.setFont: a font size" },
        { R"(sheet.setFont(1, 1, '{"fontSize":0}'))", "sheet.setFont: a font size" },
        { R"(sheet.setFont(1, 1, '{"fontSize":409}'))", nullptr },
        { R"(sheet.setFont(1, 1, '{"fontName":"' + 'f'.repeat(256) + '"}'))",
          "sheet.setFont: a font name" },
        { "sheet.appendRow(2000000)", "sheet.appendRow: a sheet holds no more than" },
        { "sheet.insertColumn(1, 20000)", "sheet.insertColumn: a sheet holds no more than" },
        { "sheet.mergeCells(1, 2, 1000, 1001)", nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const QJSValue value = g_pScriptEngine->evaluate(QString::fromUtf8(c.script));
        EXPECT_EQ(value.isError(), c.error != nullptr) << value.toString().toStdString();
        if (c.error) {
            EXPECT_TRUE(value.toString().contains(QLatin1String(c.error)))
                    << value.toString().toStdString();
        }
    }
    // Left by the one accepted font call; the refused ones around it changed nothing.
    EXPECT_EQ(output->getSingleCellFont(1, 1)->pointSize(), 409);
    // Column 900 and row 1000 lie inside the group, which spans columns 1 to 1000 and rows 2 to
    // 1001. The group reaches far beyond the grid without adding rows to it.
    EXPECT_TRUE(output->isCellGroup(900, 1000));
    EXPECT_EQ(output->getRowCount(), 6);
    // Still 0 after the refusals above: a size a sheet cannot hold is an error in the script, but
    // not the 3061 that ends the report.
    EXPECT_EQ(HTabulex::s_errorID, 0);

    // The spreadsheet output writes every cell of a group: one of the whole
    // sheet is more than a report holds, and is not made.
    const QJSValue whole = g_pScriptEngine->evaluate(QStringLiteral(
            "sheet.mergeCells(1, 1002, 16384, 1048576)"));
    EXPECT_TRUE(whole.isError());
    EXPECT_TRUE(whole.toString().contains(QLatin1String("sheet.mergeCells")));
    // A cell well inside the refused range, so a group made in spite of the error would be found
    // here.
    EXPECT_FALSE(output->isCellGroup(9000, 500000));
    EXPECT_EQ(HTabulex::s_errorID, 3061);
    HTabulex::s_errorID = 0;

    // Lines are charged what a laid-out page spends on them, and a data
    // source its texts: with one MiB neither a thousand rows nor a source
    // of a megabyte of query is kept.
    g_scriptReportMemoryMB = 1;
    const struct {
        const char *script;
        const char *error;
    } charged[] = {
        { "sheet.appendRow(1000)", "sheet.appendRow" },
        { "sheet.addDataSource(JSON.stringify({connName: 'c', dsName: 'big', sqlStr: 'x'.repeat(600000)}))",
          "sheet.addDataSource" },
    };
    for (const auto &c : charged) {
        SCOPED_TRACE(c.script);
        const QJSValue value = g_pScriptEngine->evaluate(QString::fromUtf8(c.script));
        EXPECT_TRUE(value.isError()) << value.toString().toStdString();
        EXPECT_TRUE(value.toString().contains(QLatin1String(c.error))) << value.toString().toStdString();
        // Cleared after each case, so that neither the next case nor a later test starts with the
        // report already ended.
        HTabulex::s_errorID = 0;
    }
    g_scriptReportMemoryMB = savedMemory;
    // None of the thousand rows was added: the charge is checked before the sheet grows, not
    // after.
    EXPECT_EQ(output->getRowCount(), 6);
}

} // namespace
