#include "spreadsheet/sheet/HSheetExpression.h"

#include <QImage>
#include <QJSValue>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Script library for the whole executable ----

// Every test of this executable that builds a workbook creates the process's
// script engine, in whatever order the tests run. Installing the library
// before the first test makes that engine one with the library (SUM,
// ASSERTDIVZERO...), as an installation has it.
class ScriptLibraryEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(TestSupport::ensureScriptLibrary()); }
};

::testing::Environment *const s_scriptLibrary =
    ::testing::AddGlobalTestEnvironment(new ScriptLibraryEnvironment);

HCell at(const char *ref)
{
    return HSheet::cellIndexToHCell(QString::fromLatin1(ref));
}

QString cellList(const QMap<HCell, uchar> &cells)
{
    QStringList names;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        names << HSheet::HCellToCellIndex(it.key());
    return names.join(QLatin1Char(' '));
}

// ---- Parsers ----

TEST(HSheetExpressionParseTest, ParseGroupCell)
{
    const struct {
        const char *name;
        const char *expr;
        const char *expanded;
    } cases[] = {
        {"range in a function", "=SUM(A1:B2)", "=SUM([A1,B1,A2,B2])"},
        {"single cell", "=A1:A1", "=[A1]"},
        {"reversed", "=B2:A1", "=[]"},
        {"end left of begin", "=B1:A2", "=[]"},
        {"dollars dropped", "=$A$1:B$2", "=[A1,B1,A2,B2]"},
        {"letters past Z", "=Z1:AB1", "=[Z1,AA1,AB1]"},
        {"repeated range", "=A1:A2*A1:A2", "=[A1,A2]*[A1,A2]"},
        // Each occurrence is replaced on its own: the shorter range must not
        // eat the beginning of the longer one.
        {"prefix of a longer range", "=A1:B1+A1:B10",
         "=[A1,B1]+[A1,B1,A2,B2,A3,B3,A4,B4,A5,B5,A6,B6,A7,B7,A8,B8,A9,B9,A10,B10]"},
        {"reversed prefix", "=A9:A1+A9:A10", "=[]+[A9,A10]"},
        {"no range", "=A1+B2", "=A1+B2"},
        {"lower case is no reference", "=a1:b2", "=a1:b2"},
        {"dollar between letters and digits outside a range", "=A$1+1", "=A$1+1"},
        // Too large to expand: left as written, so its evaluation fails.
        {"huge range", "=SUM(A1:ZZ1000000)", "=SUM(A1:ZZ1000000)"},
        {"just past the bound", "=A1:A32769", "=A1:A32769"},
        // Repeats are paid for at every occurrence: the third one of 12 000
        // cells is past the bound, and so is every one after it.
        {"repeated past the bound", "=A1:L1000+A1:L1000+A1:L1000+A1:L1000",
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString expr = QString::fromLatin1(c.expr);
        HSheetExpression::parseGroupCell(expr);
        if (c.expanded) {
            EXPECT_EQ(expr, QString::fromLatin1(c.expanded));
            continue;
        }
        // Compared by size and shape: the lists are long.
        const QString list = expr.section(QLatin1Char('+'), 1, 1);
        EXPECT_EQ(list.count(QLatin1Char(',')), 11999);
        EXPECT_TRUE(expr == QLatin1Char('=') + list + QLatin1Char('+') + list
                            + QStringLiteral("+A1:L1000+A1:L1000"));
    }
}

TEST(HSheetExpressionParseTest, ParseSheetGroupCell)
{
    const struct {
        const char *name;
        const char *expr;
        const char *expanded;
    } cases[] = {
        {"name repeated", "=Sheet2!A1:Sheet2!B1", "=[Sheet2!A1,Sheet2!B1]"},
        {"name once", "=Sheet2!A1:B1", "=[Sheet2!A1,Sheet2!B1]"},
        {"two sheets", "=Sheet2!A1:Sheet3!B1", "=[]"},
        {"in a function", "=SUM(Sheet2!A1:B2)", "=SUM([Sheet2!A1,Sheet2!B1,Sheet2!A2,Sheet2!B2])"},
        {"ideographic name", u8"=表一!A1:A2", u8"=[表一!A1,表一!A2]"},
        {"prefix of a longer range", "=Sheet2!A2:A1+Sheet2!A2:A10",
         "=[]+[Sheet2!A2,Sheet2!A3,Sheet2!A4,Sheet2!A5,Sheet2!A6,Sheet2!A7,Sheet2!A8,Sheet2!A9,"
         "Sheet2!A10]"},
        {"plain ranges untouched", "=A1:B2+Sheet2!C3", "=A1:B2+Sheet2!C3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString expr = QString::fromUtf8(c.expr);
        HSheetExpression::parseSheetGroupCell(expr);
        EXPECT_EQ(expr, QString::fromUtf8(c.expanded));
    }
}

TEST(HSheetExpressionParseTest, ParseCellStrWithCellKeys)
{
    const struct {
        const char *expr;
        const char *cells;
    } cases[] = {
        // Function names that look like references count (column LOG).
        {"=A1+Sheet2!B7+LOG10(C3)", "A1 C3 LOG10"},
        {"=A1+A1+B2", "A1 B2"},
        {"=$A$1+A$1+$B2", "B2"},
        // Both ends of a range of another sheet belong to that sheet.
        {"=SUM(Sheet2!A1:B2)+C1", "C1"},
        {"=SUM(1,2)+x", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        QMap<HCell, uchar> cells {{HCell(9, 9), 0}}; // emptied first
        HSheetExpression::parseCellStr(QString::fromLatin1(c.expr), cells);
        EXPECT_EQ(cellList(cells), QString::fromLatin1(c.cells));
    }
}

TEST(HSheetExpressionParseTest, ParseCellStrWithTextKeys)
{
    const QMap<QString, uchar> before {{QStringLiteral("Z9"), 0}};
    const struct {
        const char *expr;
        QStringList texts;
    } cases[] = {
        {"=A1+B2", {"Z9"}}, // no "!": the map keeps what it had
        {"=A1+Sheet2!B7", {"A1"}},
        {"=B10+A2+Sheet2!B7+B10", {"A2", "B10"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        QMap<QString, uchar> texts = before;
        HSheetExpression::parseCellStr(QString::fromLatin1(c.expr), texts);
        EXPECT_EQ(texts.keys(), c.texts);
    }
}

// ---- Computing formula cells ----

class HSheetExpressionTest : public ::testing::Test
{
protected:
    void setText(const char *ref, const QString &text, bool isFormula)
    {
        HCellData *p = sheet.getCellDataP(at(ref), true);
        p->setTextIndex(text.isEmpty() ? 0 : book.textsLibrary()->appendText(text));
        p->m_isExpression = isFormula;
    }
    void setFormula(const char *ref, const char *text)
    {
        setText(ref, QString::fromUtf8(text), true);
    }
    // The stored value, or "<none>".
    QString valueOf(const char *ref) const
    {
        return sheet.m_cellsExpressValue->value(at(ref), QStringLiteral("<none>"));
    }

    HSpreadsheet book;
    HSheet &sheet = *book.getCurrSheet();
};

// Gives every name that a prepared formula refers to a value in the script
// engine, as a receiver of sig_prepareCalcExpression may do; the names go
// again with the binder.
class NameBinder
{
public:
    NameBinder(HSpreadsheet &book, const QJSValue &value)
        : m_value(value)
    {
        m_connection = QObject::connect(&book, &HSpreadsheet::sig_prepareCalcExpression,
                                        [this](QString &expr) { bind(expr); });
    }
    ~NameBinder()
    {
        QObject::disconnect(m_connection);
        for (const QString &name : qAsConst(m_names))
            g_pScriptEngine->globalObject().deleteProperty(name);
    }

private:
    void bind(const QString &expr)
    {
        QMap<HCell, uchar> cells;
        HSheetExpression::parseCellStr(expr, cells);
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            const QString name = HSheet::HCellToCellIndex(it.key());
            g_pScriptEngine->globalObject().setProperty(name, m_value);
            m_names << name;
        }
    }

    QJSValue m_value;
    QMetaObject::Connection m_connection;
    QStringList m_names;
};

TEST_F(HSheetExpressionTest, SingleCellStoresOrRemovesItsValue)
{
    int errors = 0;
    QObject::connect(&book, &HSpreadsheet::sig_errorExpressionValue, [&](QString &) { ++errors; });
    const struct {
        const char *name;
        const char *formula;
        const char *value;
    } cases[] = {
        {"arithmetic", "=1+2", "3"},
        {"text", "=\"a\"+1", "a1"},
        {"library function", "=SUM(1,[2,3],\"x\")", "6"},
        {"empty formula", "", ""},
        {"engine failure removes the value", "=foo(", "<none>"},
        // References are names; without a receiver giving them values the
        // engine fails and the cell shows its text.
        {"unbound reference", "=B1+1", "<none>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setFormula("A1", c.formula);
        sheet.m_cellsExpressValue->insert(at("A1"), QStringLiteral("stale"));
        sheet.calcSingleCellExpression(1, 1);
        EXPECT_EQ(valueOf("A1"), QString::fromUtf8(c.value));
    }
    EXPECT_EQ(errors, 0); // the plain overload reports no failure

    // Cells without a record or without the flag are left alone.
    setText("B1", QStringLiteral("=1+2"), false);
    sheet.calcSingleCellExpression(2, 1);
    sheet.calcSingleCellExpression(3, 1);
    EXPECT_EQ(valueOf("B1"), QStringLiteral("<none>"));
    EXPECT_EQ(valueOf("C1"), QStringLiteral("<none>"));
    EXPECT_EQ(sheet.getCellDataP(3, 1), nullptr);
}

TEST_F(HSheetExpressionTest, CalcExpressionOfMissingAndEmptyCells)
{
    QString result = QStringLiteral("stale");
    EXPECT_TRUE(sheet.sheetExpression().calcExpression(4, 4, true, result));
    EXPECT_EQ(result, QStringLiteral("0"));
    setFormula("A1", "");
    EXPECT_TRUE(sheet.sheetExpression().calcExpression(1, 1, true, result));
    EXPECT_EQ(result, QString());
}

TEST_F(HSheetExpressionTest, RecordOverloadStoresTheReceiversErrorText)
{
    QStringList received;
    QObject::connect(&book, &HSpreadsheet::sig_errorExpressionValue, [&](QString &value) {
        received << value;
        value = QStringLiteral("#ERR");
    });
    setFormula("A1", "=foo(");
    setFormula("A2", "=2*3");
    sheet.calcAllCellsExpression();
    EXPECT_EQ(valueOf("A1"), QStringLiteral("#ERR"));
    EXPECT_EQ(valueOf("A2"), QStringLiteral("6"));
    EXPECT_EQ(received, QStringList {QString()}); // once, for A1, with an empty text
}

TEST_F(HSheetExpressionTest, RangesReachTheEngineAsArraysOfNames)
{
    QStringList prepared;
    QObject::connect(&book, &HSpreadsheet::sig_prepareCalcExpression,
                     [&](QString &expr) { prepared << expr; });
    setFormula("C3", "=SUM(A1:B2)");
    sheet.calcSingleCellExpression(3, 3);
    EXPECT_EQ(prepared, QStringList {QStringLiteral("=SUM([A1,B1,A2,B2])")});

    // A receiver gives the names their meaning: here each name is 2.5.
    const NameBinder binder(book, QJSValue(2.5));
    sheet.calcSingleCellExpression(3, 3);
    EXPECT_EQ(valueOf("C3"), QStringLiteral("10"));
}

TEST_F(HSheetExpressionTest, ReceiverMayRewriteTheFormula)
{
    QObject::connect(&book, &HSpreadsheet::sig_prepareCalcExpression,
                     [](QString &expr) { expr.replace(QStringLiteral("X"), QStringLiteral("40")); });
    setFormula("A1", "=X+2");
    sheet.calcSingleCellExpression(1, 1);
    EXPECT_EQ(valueOf("A1"), QStringLiteral("42"));
}

TEST_F(HSheetExpressionTest, SheetQualifiedReferences)
{
    QStringList prepared;
    QObject::connect(&book, &HSpreadsheet::sig_prepareCalcExpression,
                     [&](QString &expr) { prepared << expr; });
    // Formula cells of this sheet with the names the other sheet's cells
    // carry: the walk must not enter them.
    setFormula("A1", "=1");
    setFormula("C4", "=2");
    setFormula("D1", "=SUM(Sheet2!A1:B1)+Sheet2!C4");
    sheet.calcSingleCellExpression(4, 1);
    EXPECT_EQ(prepared,
              QStringList {QStringLiteral("=SUM([Sheet2!A1,Sheet2!B1])+Sheet2!C4")});

    sheet.selFrame()->setSelBeginEndCell(at("D1"), at("D1"));
    sheet.fillExpressSubCellList();
    EXPECT_TRUE(sheet.m_expressSubCells.isEmpty());
}

TEST_F(HSheetExpressionTest, CyclesAreReportedAndEnd)
{
    const NameBinder binder(book, QJSValue(1));
    QStringList received;
    QObject::connect(&book, &HSpreadsheet::sig_errorExpressionValue,
                     [&](QString &value) { received << value; });
    setFormula("A1", "=B1+1");
    setFormula("B1", "=A1+1");
    setFormula("C1", "=A1"); // refers to the cycle without being on it
    setFormula("A2", "=A2*3"); // refers to itself
    setFormula("B2", "=C1+C1"); // reaches C1 twice: no cycle

    // One report per cell of a cycle; the values are what the cells' own
    // texts compute to.
    sheet.calcCellsExpression(at("A1"), at("C2"));
    EXPECT_EQ(received.size(), 3);
    EXPECT_EQ(valueOf("A1"), QStringLiteral("2"));
    EXPECT_EQ(valueOf("B1"), QStringLiteral("2"));
    EXPECT_EQ(valueOf("C1"), QStringLiteral("1"));
    EXPECT_EQ(valueOf("A2"), QStringLiteral("3"));
    EXPECT_EQ(valueOf("B2"), QStringLiteral("2"));

    received.clear();
    sheet.calcAllCellsExpression();
    EXPECT_EQ(received.size(), 3);
    EXPECT_EQ(valueOf("A1"), QStringLiteral("2"));

    received.clear();
    sheet.calcSingleCellExpression(3, 1);
    sheet.calcSingleCellExpression(2, 1);
    EXPECT_EQ(received.size(), 1); // B1 only
    EXPECT_EQ(sheet.sheetExpression().faults(), HSheetExpression::CycleFault);

    // A nested call for a cell that the walk entered gives "0" and false.
    QString result;
    EXPECT_TRUE(sheet.sheetExpression().calcExpression(3, 1, true, result));
    EXPECT_EQ(sheet.sheetExpression().faults(), HSheetExpression::NoFault);
    EXPECT_FALSE(sheet.sheetExpression().calcExpression(2, 1, false, result));
    EXPECT_EQ(result, QStringLiteral("0"));
}

TEST_F(HSheetExpressionTest, LongChainsAreWalkedOnceWithoutRecursion)
{
    int prepared = 0;
    QObject::connect(&book, &HSpreadsheet::sig_prepareCalcExpression,
                     [&](QString &) { ++prepared; });
    // A1 = A2, A2 = A3, ...: deep enough to overflow a recursive walk.
    const int chain = 50000;
    for (int row = 1; row < chain; ++row) {
        HCellData *p = sheet.getCellDataP(1, row, true);
        p->setTextIndex(book.textsLibrary()->appendText(QStringLiteral("=A%1").arg(row + 1)));
        p->m_isExpression = true;
    }
    setText("A50000", QStringLiteral("=7"), true);
    int errors = 0;
    QObject::connect(&book, &HSpreadsheet::sig_errorExpressionValue, [&](QString &) { ++errors; });
    sheet.calcSingleCellExpression(1, 1);
    EXPECT_EQ(prepared, chain);
    EXPECT_EQ(errors, 0);

    // Computing many cells in one run walks each formula once more at most:
    // 2 × n preparations instead of n² / 2.
    sheet.clearSheetDataMap();
    for (int row = 1; row < 300; ++row) {
        HCellData *p = sheet.getCellDataP(2, row, true);
        p->setTextIndex(book.textsLibrary()->appendText(QStringLiteral("=B%1").arg(row + 1)));
        p->m_isExpression = true;
    }
    setText("B300", QStringLiteral("=7"), true);
    prepared = 0;
    sheet.calcCellsExpression(HCell(1, 1), HCell(2, 300));
    EXPECT_LE(prepared, 2 * 300);
    EXPECT_EQ(valueOf("B300"), QStringLiteral("7"));
}

TEST_F(HSheetExpressionTest, DataCellsAreNotRunAsScripts)
{
    int prepared = 0;
    QObject::connect(&book, &HSpreadsheet::sig_prepareCalcExpression,
                     [&](QString &) { ++prepared; });
    setText("B1", QStringLiteral("formulaProbe = 7"), false);
    setFormula("A1", "=B1");
    sheet.calcAllCellsExpression();
    EXPECT_EQ(prepared, 1);
    EXPECT_FALSE(g_pScriptEngine->globalObject().hasProperty(QStringLiteral("formulaProbe")));
}

TEST_F(HSheetExpressionTest, ReferencesToRemovedCellsAreErrors)
{
    QStringList received;
    QObject::connect(&book, &HSpreadsheet::sig_errorExpressionValue,
                     [&](QString &value) { received << value; });
    setFormula("A1", "=B1+#REF!");
    sheet.calcSingleCellExpression(1, 1);
    EXPECT_EQ(valueOf("A1"), QStringLiteral("#REF!"));
    EXPECT_EQ(received, QStringList {QStringLiteral("#REF!")});
    EXPECT_EQ(sheet.sheetExpression().faults(), HSheetExpression::DeletedReferenceFault);
    EXPECT_FALSE(sheet.checkExpressionVaild(QStringLiteral("=B1+#REF!")));

    // Inside a text literal it is no reference.
    setFormula("A2", "=\"#REF!\"");
    sheet.calcSingleCellExpression(1, 2);
    EXPECT_EQ(valueOf("A2"), QStringLiteral("#REF!"));
    EXPECT_EQ(sheet.sheetExpression().faults(), HSheetExpression::NoFault);
    EXPECT_EQ(received.size(), 1);

    // The receiver may put its own error text in its place.
    QObject::connect(&book, &HSpreadsheet::sig_errorExpressionValue,
                     [](QString &value) { value = QStringLiteral("bad reference"); });
    sheet.calcAllCellsExpression();
    EXPECT_EQ(valueOf("A1"), QStringLiteral("bad reference"));
    EXPECT_EQ(valueOf("A2"), QStringLiteral("#REF!"));
}

class InfiniteTextBook : public HSpreadsheet
{
public:
    QString showInfiniteStr() const override { return QStringLiteral("inf"); }
};

TEST(HSheetExpressionBookTest, InfiniteValuesUseTheWorkbooksText)
{
    for (const bool custom : {false, true}) {
        SCOPED_TRACE(custom);
        std::unique_ptr<HSpreadsheet> book(custom ? new InfiniteTextBook : new HSpreadsheet);
        HSheet &sheet = *book->getCurrSheet();
        QString result;
        EXPECT_TRUE(sheet.sheetExpression().runPyExpr(QStringLiteral("=1/0"), QString(), result));
        EXPECT_EQ(result, custom ? QStringLiteral("inf") : QStringLiteral("#ERROR!"));
        bool truth = false;
        EXPECT_TRUE(sheet.sheetExpression().judgePyExpr(QStringLiteral("=2>1"), truth));
        EXPECT_TRUE(truth);
    }
}

TEST_F(HSheetExpressionTest, WhichCellsAreComputed)
{
    for (const char *ref : {"A1", "B2", "C3", "G10"})
        setFormula(ref, "=1+1");
    setText("A2", QStringLiteral("=1+1"), false);

    sheet.calcCellsExpression(at("B2"), at("C3"));
    EXPECT_EQ(sheet.m_cellsExpressValue->keys(), (QList<HCell> {at("B2"), at("C3")}));

    // Visible cells only: the canvas shows columns A and B and rows 1 and 2.
    sheet.clearAllCellsExpressValue();
    EXPECT_TRUE(sheet.m_cellsExpressValue->isEmpty());
    sheet.setEndCell(QSize(sheet.getColumnsWidth(0, 2), sheet.getRowsHeight(0, 2)));
    ASSERT_EQ(sheet.getEndCell(), HCell(2, 2));
    sheet.calcShowCellsExpression();
    EXPECT_EQ(sheet.m_cellsExpressValue->keys(), (QList<HCell> {at("A1"), at("B2")}));

    sheet.calcAllCellsExpression();
    EXPECT_EQ(sheet.m_cellsExpressValue->keys(),
              (QList<HCell> {at("A1"), at("B2"), at("C3"), at("G10")}));
}

TEST_F(HSheetExpressionTest, CheckExpressionVaild)
{
    const struct {
        const char *expr;
        bool valid;
    } cases[] = {
        {"=1+2", true},
        {"=SUM(1,2)", true},
        {"=1+", false},
        {"=SUM(A1:B2)", false}, // the names have no values
        {"", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(sheet.checkExpressionVaild(QString::fromLatin1(c.expr)), c.valid);
    }
}

// ---- Outlining the cells the current formula refers to ----

TEST_F(HSheetExpressionTest, ReferencedCellsFollowTheSelection)
{
    setFormula("A1", "=B2+SUM(C1:C2)+Sheet2!D4");
    setText("D5", QStringLiteral("B2"), false);
    sheet.setEndCell(QSize(800, 400));

    const auto draw = [&] {
        QImage image(800, 400, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        sheet.drawExpressionSubCells(painter);
        return image;
    };
    const QRectF b2 = sheet.getSingleCellRect(2, 2, true);
    const QPoint leftEdge(int(b2.left()), int(b2.center().y()));
    const QPoint inside(int(b2.center().x()), int(b2.center().y()));

    sheet.selFrame()->setSelBeginEndCell(at("A1"), at("A1"));
    sheet.fillExpressSubCellList();
    EXPECT_EQ(cellList(sheet.m_expressSubCells), QStringLiteral("C1 B2 C2"));
    QImage image = draw();
    EXPECT_EQ(image.pixel(leftEdge), 0xff5858ffu);
    EXPECT_EQ(image.pixel(inside), 0xffffffffu);

    // A cell without a formula outlines nothing, even when its text reads
    // like a reference.
    sheet.selFrame()->setSelBeginEndCell(at("D5"), at("D5"));
    sheet.fillExpressSubCellList();
    EXPECT_TRUE(sheet.m_expressSubCells.isEmpty());
    image = draw();
    EXPECT_EQ(image.pixel(leftEdge), 0xffffffffu);
}

} // namespace
