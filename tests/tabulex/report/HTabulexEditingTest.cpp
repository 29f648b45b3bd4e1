/*
 * Drives the report widget through its public setters, undo calls and hand-made mouse and drag
 * events, then reads the result back from the design sheet and from the report's own getters. Most
 * tests build a Design, select cells, call the report and compare short texts such as "B2=7 C2=7",
 * so one string shows both which cells were written and with what. The selection is the shared
 * state: setters, parent picking and drops all work from it, so it has to be set before the call
 * under test. Mouse tests need the design on screen to turn cells into points, while drag events
 * go straight to the widget. Reports without a sheet are covered too, where getters answer fixed
 * defaults.
 */
#include "tabulex/report/HTabulex.h"

#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"

namespace {

using Read = std::function<QString(HDBSheet &, const HCell &)>;
using SelRead = std::function<QString(HTabulex &)>;
using Apply = std::function<void(HTabulex &)>;

// One character for each boolean, so that several flags can be joined into one expected text:
// "101" is on, off, on.
QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// HCell takes the column first, then the row: HCell(6, 2) reads "F2" and HCell(1, 4) reads "A4".
QString cellName(const HCell &cell)
{
    return HSheet::HCellToCellIndex(cell);
}

// A report object with one design sheet "main" of 9 data columns and 9 data
// rows, F2:G2 merged.
struct Design {
    // A report made with no sheets has no current sheet; the constructor then stops early and
    // leaves sheet null.
    explicit Design(int sheetCount = 1) : report(nullptr, sheetCount)
    {
        sheet = report.getCurrDBSheet();
        if (!sheet)
            return;
        sheet->setSheetName(QStringLiteral("main"));
        // The counts include the header column and the header row, so 10 leaves data columns 1 to
        // 9, A to I, and data rows 1 to 9.
        sheet->setColumnCount(10);
        sheet->setRowCount(10);
        // The merge gives the tests a covered cell: G2 has no value of its own to set, and F2
        // answers for it in the setters and in parent picking.
        sheet->mergeCells(HCell(6, 2), HCell(7, 2));
    }

    // B2:C3 added first, then the current range F2:G3 (begin cell F2).
    void selectTwoRanges()
    {
        // Two ranges of four cells each. G2 is covered by F2, which leaves seven cells to write:
        // B2, C2, B3, C3, F2, F3 and G3.
        sheet->setSelBeginEndCell(HCell(6, 2), HCell(7, 3));
        sheet->selFrame()->removeAllCellRanges();
        sheet->selFrame()->addCellRange(HCellRange(HCell(2, 2), HCell(3, 3)));
    }

    // Every cell of A1:I5 that holds a binding record, with what read says;
    // with gridType, every cell whose grid data type is an integer instead.
    QString bound(const Read &read, bool gridType = false)
    {
        // Cells are visited row by row, left to right, and the expected texts depend on that
        // order: F2 comes before B3. A cell that is not listed leaves no trace in the text, so a
        // write outside the selection shows up as an extra entry.
        QStringList cells;
        for (int r = 1; r <= 5; ++r) {
            for (int c = 1; c <= 9; ++c) {
                const HCell cell(c, r);
                // The integer check finds the written cells only because the grid type row of the
                // setter table sets QVariant::Int. If that row sets another type, this condition
                // has to change with it.
                const bool listed = gridType ? sheet->getFieldDataType(cell) == QVariant::Int
                                             : sheet->getDBCellDataP(cell) != nullptr;
                if (listed)
                    cells << cellName(cell) + '=' + read(*sheet, cell);
            }
        }
        return cells.join(' ');
    }

    // Compared with a count taken after the design is set up, so steps that the set-up itself may
    // have recorded do not matter.
    int undoCount() const { return sheet->operationStep()->undoCount(); }

    HTabulex report;
    // Borrowed from report, so it must not be used after report is gone.
    HDBSheet *sheet = nullptr;
};

// Hands a drag event straight to the widget. QApplication would route drag
// moves and drops to the target of an accepted drag enter of a real drag,
// which a test does not have.
void deliver(QWidget &widget, QEvent &event)
{
    // QWidget::event is protected, while QObject::event is public. The cast only gets past the
    // access check: the call is virtual and still ends in the widget's own handler.
    static_cast<QObject &>(widget).event(&event);
}

// Texts follow each other with no count in front, so a reader can tell the end only by running out
// of bytes. QDataStream writes each one as a four-byte length in bytes and then two bytes per
// UTF-16 unit, which makes "s1" eight bytes long.
QByteArray payload(const QStringList &texts)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const QString &text : texts)
        out << text;
    return bytes;
}

// Gives "source.field/attribution", or "-" for a cell with no record. The two stay distinct when
// names are empty: a record with a source but no field reads "s2./1".
QString binding(HDBSheet &sheet, const HCell &cell)
{
    const HDBCellData *p = sheet.getDBCellDataP(cell);
    if (!p)
        return QStringLiteral("-");
    return p->dataSourceName() + '.' + p->fieldName() + '/'
        + QString::number(int(p->dataAttribution()));
}

} // namespace

// ---- Selection setters ----

TEST(HTabulexEditingTest, SelectionSettersCoverEveryRangeWithOneUndoPair)
{
    // The table's lambdas capture whole and subNames by reference, so both are declared before the
    // table and live as long as it does.
    HDBCellData whole;
    whole.setDataSourceName(QStringLiteral("ds"));
    whole.setFieldName(QStringLiteral("f"));
    const QStringList subNames{QStringLiteral("x"), QStringLiteral("y")};

    // Each row pairs a setter with two ways of reading its value back, from the sheet cell by cell
    // and from the report for the selection. A new row should use a value that an untouched record
    // does not answer, or the row cannot tell a write from a default.
    const struct {
        const char *name;
        Apply apply;
        Read read;     // the value at one cell, through the design sheet
        SelRead selRead; // the same value through the report's getter
        // The text for each written cell, and for the report's getter as well unless selExpected
        // holds something.
        QString expected;
        // An empty text counts as not given; rows that only need to set redone pass "" here to
        // reach it.
        QString selExpected = {}; // when the getter reads other than the cells
        // The record's binary form, which undo snapshots hold, carries the
        // image source and path only for an image field, and no sub-report
        // list: a redo cannot bring those back on their own.
        bool redone = true;
    } cases[] = {
        {"whole record", [&](HTabulex &t) { t.setDBCellData(whole); },
         [](HDBSheet &s, const HCell &c) { return s.getDSName(c) + '.' + s.getFieldName(c); },
         [](HTabulex &t) { return t.getDBCellData().dataSourceName() + '.'
                               + t.getDBCellData().fieldName(); },
         "ds.f"},
        {"field paging", [](HTabulex &t) { t.setSelCellFieldPaging(true, true); },
         [](HDBSheet &s, const HCell &c) { return flag(s.isFieldPaging(c)) + flag(s.isPagingAfterRow(c)); },
         [](HTabulex &t) { return flag(t.isFieldPaging())
                               + flag(t.isPagingAfterRow(t.getSelBeginCell())); },
         "11"},
        {"paging after row", [](HTabulex &t) { t.setSelCellPagingAtferRow(true); },
         [](HDBSheet &s, const HCell &c) { return flag(s.isPagingAfterRow(c)); },
         [](HTabulex &t) { return flag(t.isPagingAfterRow(t.getSelBeginCell())); }, "1"},
        {"paging row count", [](HTabulex &t) { t.setSelCellPagingFieldRowCount(7); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.pagingFieldRowCount(c)); },
         [](HTabulex &t) { return QString::number(t.pagingFieldRowCount()); }, "7"},
        {"multi column", [](HTabulex &t) { t.setSelCellExpandByMutliColumn(true, 3, true); },
         [](HDBSheet &s, const HCell &c) {
             // The starting values differ from what the setter stores, so "131" (on, 3 columns,
             // first flag on) can come out only if both out-arguments are filled in.
             int n = -1;
             bool first = false;
             const bool multi = s.isExpandByMutliColumn(c, n, first);
             return flag(multi) + QString::number(n) + flag(first);
         },
         [](HTabulex &t) {
             int n = -1;
             bool first = false;
             const bool multi = t.isExpandByMutliColumn(n, first);
             return flag(multi) + QString::number(n) + flag(first);
         },
         "131"},
        {"data source", [](HTabulex &t) { t.setSelCellDSName(QStringLiteral("orders")); },
         [](HDBSheet &s, const HCell &c) { return s.getDSName(c); },
         [](HTabulex &t) { return t.getDSName(); }, "orders"},
        {"field", [](HTabulex &t) { t.setSelCellFieldName(QStringLiteral("qty")); },
         [](HDBSheet &s, const HCell &c) { return s.getFieldName(c); },
         [](HTabulex &t) { return t.getFieldName(); }, "qty"},
        {"grid data type", [](HTabulex &t) { t.setSelCellFieldDataType(QVariant::Int); },
         [](HDBSheet &s, const HCell &c) { return QString::number(int(s.getFieldDataType(c))); },
         [](HTabulex &t) { return QString::number(int(t.getFieldDataType())); }, "2"},
        {"attribution", [](HTabulex &t) { t.setSelCellDataAttribution(HDBStyle::DataAttribution_List); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.getDataAttribution(c)); },
         [](HTabulex &t) { return QString::number(t.getDataAttribution()); }, "2"},
        {"min records", [](HTabulex &t) { t.setSelCellMinRecordCount(5); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.getMinRecordCount(c)); },
         [](HTabulex &t) { return QString::number(t.getMinRecordCount()); }, "5"},
        {"list to group", [](HTabulex &t) { t.setSelCellDataAttrListToGroup(true); },
         [](HDBSheet &s, const HCell &c) { return flag(s.getDataAttrListToGroup(c)); },
         [](HTabulex &t) { return flag(t.getCellDataAttrListToGroup()); }, "1"},
        // A cell without a record answers parent type 1, so 0 shows the write.
        {"left parent type", [](HTabulex &t) { t.setLeftParentCellType(HDBStyle::DataParentType_None); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.getLeftParentCellType(c)); },
         [](HTabulex &t) { return QString::number(t.getLeftParentCellType()); }, "0"},
        {"top parent type", [](HTabulex &t) { t.setTopParentCellType(HDBStyle::DataParentType_None); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.getTopParentCellType(c)); },
         [](HTabulex &t) { return QString::number(t.getTopParentCellType()); }, "0"},
        {"cancel parents", [](HTabulex &t) { t.cancelParentCell(); },
         [](HDBSheet &s, const HCell &c) {
             return QString::number(s.getLeftParentCellType(c))
                 + QString::number(s.getTopParentCellType(c));
         },
         [](HTabulex &t) {
             return QString::number(t.getLeftParentCellType())
                 + QString::number(t.getTopParentCellType());
         },
         "00"},
        {"left parent", [](HTabulex &t) { t.setLeftParentCell(HCell(1, 4)); },
         [](HDBSheet &s, const HCell &c) {
             // "2A4" is parent type 2 followed by the cell HCell(1, 4). Reading both shows that
             // one call stores the parent cell and also switches the type; the top parent row does
             // the same with "2D1".
             return QString::number(s.getLeftParentCellType(c)) + cellName(s.getCustomLeftParentCell(c));
         },
         [](HTabulex &t) { return QString::number(t.getLeftParentCellType()) + cellName(t.leftParentCell()); },
         "2A4"},
        {"top parent", [](HTabulex &t) { t.setTopParentCell(HCell(4, 1)); },
         [](HDBSheet &s, const HCell &c) {
             return QString::number(s.getTopParentCellType(c)) + cellName(s.getCustomTopParentCell(c));
         },
         [](HTabulex &t) { return QString::number(t.getTopParentCellType()) + cellName(t.topParentCell()); },
         "2D1"},
        {"expand orientation", [](HTabulex &t) { t.setExpandOri(HDBStyle::HExpandOri(2)); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.getExpandOri(c)); },
         [](HTabulex &t) { return QString::number(t.getExpandOri()); }, "2"},
        {"order", [](HTabulex &t) { t.setOrderType(HDBStyle::HOrderType(2)); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.getOrderType(c)); },
         [](HTabulex &t) { return QString::number(t.getOrderType()); }, "2"},
        {"filter", [](HTabulex &t) { t.setFilterExpr(QStringLiteral("qty>1")); },
         [](HDBSheet &s, const HCell &c) { return s.getFilterExpr(c); },
         [](HTabulex &t) { return t.getFilterExpr(); }, "qty>1"},
        {"data dictionary", [](HTabulex &t) {
             // Three names set by one call must still cost a single undo step. The three rows
             // after this one set the same names one at a time.
             t.setDataDict(QStringLiteral("dict"), QStringLiteral("id"), QStringLiteral("name"));
         },
         [](HDBSheet &s, const HCell &c) {
             return s.getDataDictDsName(c) + ',' + s.getActualFieldName(c) + ',' + s.getShowFieldName(c);
         },
         [](HTabulex &t) {
             return t.getDataDictDsName() + ',' + t.getActualFieldName() + ',' + t.getShowFieldName();
         },
         "dict,id,name"},
        {"dictionary source", [](HTabulex &t) { t.setDataDictDsName(QStringLiteral("dict")); },
         [](HDBSheet &s, const HCell &c) { return s.getDataDictDsName(c); },
         [](HTabulex &t) { return t.getDataDictDsName(); }, "dict"},
        {"dictionary actual field", [](HTabulex &t) { t.setActualFieldName(QStringLiteral("id")); },
         [](HDBSheet &s, const HCell &c) { return s.getActualFieldName(c); },
         [](HTabulex &t) { return t.getActualFieldName(); }, "id"},
        {"dictionary shown field", [](HTabulex &t) { t.setShowFieldName(QStringLiteral("name")); },
         [](HDBSheet &s, const HCell &c) { return s.getShowFieldName(c); },
         [](HTabulex &t) { return t.getShowFieldName(); }, "name"},
        {"sub-report", [](HTabulex &t) {
             // Apply returns nothing, so the setter's result is checked inside the lambda, where 0
             // means accepted. The design has no sheet called "detail": the name is taken without
             // one.
             EXPECT_EQ(t.setSubReportSheetName(QStringLiteral("detail"), HCell(2, 2), HCell(4, 5)), 0);
         },
         [](HDBSheet &s, const HCell &c) {
             // The cells hold the name and the range B2:D5, while the report's getter used in this
             // row answers the name alone. That is why the row needs a selExpected of its own.
             return s.subReportSheetName(c) + cellName(s.subReportBeginCell(c))
                 + cellName(s.subReportEndCell(c));
         },
         [](HTabulex &t) { return t.subReportSheetName(); }, "detailB2D5", "detail"},
        {"sub-report list", [&](HTabulex &t) { EXPECT_EQ(t.setSubReportSheetNameList(subNames), 0); },
         [](HDBSheet &s, const HCell &c) { return s.subReportSheetNameList(c).join(','); },
         [](HTabulex &t) { return t.subReportSheetNameList().join(','); }, "x,y", "", false},
        {"image field", [](HTabulex &t) { t.setImageField(true); },
         [](HDBSheet &s, const HCell &c) { return flag(s.isImageField(c)); },
         [](HTabulex &t) { return flag(t.isImageField()); }, "1"},
        {"image source", [](HTabulex &t) { t.setDBImageSource(HDBStyle::HDBImageSource(2)); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.dbImageSource(c)); },
         [](HTabulex &t) { return QString::number(t.dbImageSource()); }, "2", "", false},
        {"image path", [](HTabulex &t) { t.setImagePathStr(QStringLiteral("/p.png")); },
         [](HDBSheet &s, const HCell &c) { return s.imagePathStr(c); },
         [](HTabulex &t) { return t.imagePathStr(); }, "/p.png", "", false},
        {"retract", [](HTabulex &t) { t.setRetractSubCell(true, false, true); },
         [](HDBSheet &s, const HCell &c) {
             // The middle flag is off and the outer two are on, so mixing up the middle one with
             // either neighbour changes the text.
             return flag(s.isRetractSubCell(c)) + flag(s.isShowLastSubCell(c)) + flag(s.isRetractAtInit(c));
         },
         [](HTabulex &t) {
             return flag(t.isRetractSubCell()) + flag(t.isShowLastSubCell()) + flag(t.isRetractAtInit());
         },
         "101"},
        {"repaint regions", [](HTabulex &t) { t.setRepaintRegions(QStringLiteral("r1")); },
         [](HDBSheet &s, const HCell &c) { return s.repaintRegions(c); },
         [](HTabulex &t) { return t.repaintRegions(); }, "r1"},
        {"complete last page", [](HTabulex &t) { t.setSelCellCompleteRowForLastPage(true); },
         [](HDBSheet &s, const HCell &c) { return flag(s.isCompleteRowForLastPage(c)); },
         [](HTabulex &t) { return flag(t.isCompleteRowForLastPage()); }, "1"},
        {"complete every page", [](HTabulex &t) { t.setSelCellCompleteRowForEveryPage(true); },
         [](HDBSheet &s, const HCell &c) { return flag(s.isCompleteRowForEveryPage(c)); },
         [](HTabulex &t) { return flag(t.isCompleteRowForEveryPage()); }, "1"},
        {"scroll interval H", [](HTabulex &t) { t.setSelCellIntervalScrollH(11); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.intervalScrollH(c)); },
         [](HTabulex &t) { return QString::number(t.intervalScrollH()); }, "11"},
        {"scroll interval V", [](HTabulex &t) { t.setSelCellIntervalScrollV(12); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.intervalScrollV(c)); },
         [](HTabulex &t) { return QString::number(t.intervalScrollV()); }, "12"},
        {"scroll step V", [](HTabulex &t) { t.setSelCellStepScrollV(13); },
         [](HDBSheet &s, const HCell &c) { return QString::number(s.stepScrollV(c)); },
         [](HTabulex &t) { return QString::number(t.stepScrollV()); }, "13"},
        {"control", [](HTabulex &t) { t.setSelCellControlInfo(QStringLiteral("{\"T\":1}")); },
         [](HDBSheet &s, const HCell &c) { return s.controlInfo(c); },
         [](HTabulex &t) { return t.controlInfo(); }, "{\"T\":1}"},
        {"plug-in", [](HTabulex &t) { t.setSelCellPluginInfo(QStringLiteral("{\"P\":2}")); },
         [](HDBSheet &s, const HCell &c) { return s.pluginInfo(c); },
         [](HTabulex &t) {
             // What follows the JSON text is "1107": 1 for the selection, 1 for B2, 0 for D2 and
             // then 7, the number of plug-in cells. The arguments 2, 2 and 4, 2 are column and
             // row.
             return t.pluginInfo() + flag(t.isSelCellPluginInfo())
                 + flag(t.isCellPluginInfo(2, 2)) + flag(t.isCellPluginInfo(4, 2))
                 + QString::number(t.getPluginCells().size());
         },
         // B2 bound, D2 outside the ranges; seven controllable cells.
         "{\"P\":2}", "{\"P\":2}1107"},
        {"plug-in type", [](HTabulex &t) { t.setSelCellPluginType(QStringLiteral("bar")); },
         [](HDBSheet &s, const HCell &c) { return s.pluginType(c); },
         [](HTabulex &t) { return t.pluginType(); }, "bar"},
    };
    // Adding or removing a row means changing this number too, so a row cannot drop out of the
    // table unnoticed.
    EXPECT_EQ(std::size(cases), size_t(38));

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh design for each row keeps the records and undo steps of one setter out of the
        // next one's comparison.
        Design d;
        d.selectTwoRanges();
        // The row is recognised by its name. Renaming it in the table without changing this text
        // would list cells by binding record instead of by grid type.
        const bool gridType = QString(c.name) == "grid data type";
        // Read after selecting and before the setter runs, this is the exact text that one undo
        // has to bring back.
        const QString before = d.bound(c.read, gridType);
        const int steps = d.undoCount();

        c.apply(d.report);
        // F2 stands for the merged F2:G2; G2 takes nothing.
        const QString v = c.expected;
        // arg replaces each %1 in the text at once, so with a value of 7 it reads "B2=7 C2=7 F2=7
        // B3=7 C3=7 F3=7 G3=7". The cells must stand in the order in which bound visits them.
        const QString after = QStringLiteral("B2=%1 C2=%1 F2=%1 B3=%1 C3=%1 F3=%1 G3=%1").arg(v);
        EXPECT_EQ(d.bound(c.read, gridType), after);
        EXPECT_EQ(c.selRead(d.report), c.selExpected.isEmpty() ? v : c.selExpected);
        // Seven cells in two ranges are written, yet the count may grow by one only; otherwise a
        // user would have to undo a single action several times.
        EXPECT_EQ(d.undoCount(), steps + 1) << "one undo pair per setter";

        d.report.undo();
        EXPECT_EQ(d.bound(c.read, gridType), before);
        // comeback is the redo of the step just undone. It runs for every row, but the cells are
        // compared only where the undo snapshot can carry the value.
        d.report.comeback();
        if (c.redone) {
            EXPECT_EQ(d.bound(c.read, gridType), after);
        }
    }
}

// The second argument, the after-row flag, counts only when the first one is true, and leaving it
// out acts like true. Switching off is therefore tried with both values against the opposite
// stored state: (false, true) must leave off as off, and (false, false) must leave on as on.
TEST(HTabulexEditingTest, FieldPagingSetsAfterRowOnlyWhenSwitchedOn)
{
    Design d;
    d.sheet->setSelBeginEndCell(HCell(2, 2), HCell(2, 2));
    const HCell b2(2, 2);
    // After-row starts switched off, so the true seen below can only come from switching field
    // paging on.
    d.report.setSelCellPagingAtferRow(false);

    d.report.setSelCellFieldPaging(true);
    EXPECT_TRUE(d.report.isFieldPaging());
    EXPECT_TRUE(d.report.isPagingAfterRow(b2)) << "switching on also sets after-row";

    d.report.setSelCellPagingAtferRow(false);
    d.report.setSelCellFieldPaging(false, true);
    EXPECT_FALSE(d.report.isFieldPaging());
    EXPECT_FALSE(d.report.isPagingAfterRow(b2)) << "switching off leaves after-row as it was";

    d.report.setSelCellPagingAtferRow(true);
    d.report.setSelCellFieldPaging(false, false);
    EXPECT_TRUE(d.report.isPagingAfterRow(b2));
}

// A sheet must not be its own sub-report. The names are checked before anything is written, so a
// refused call leaves neither an undo step nor a binding record behind.
TEST(HTabulexEditingTest, SubReportRefusesItsOwnSheetWithoutAnUndoStep)
{
    Design d;
    d.sheet->setSelBeginEndCell(HCell(2, 2), HCell(3, 3));
    const int steps = d.undoCount();

    EXPECT_EQ(d.report.setSubReportSheetName(QStringLiteral("main")), 3006);
    // One bad name refuses the whole list, even when a usable name stands before it.
    EXPECT_EQ(d.report.setSubReportSheetNameList({QStringLiteral("a"), QStringLiteral("main")}),
              3006);
    EXPECT_EQ(d.undoCount(), steps);
    // Still null: the refusal comes before a record is made for the cell.
    EXPECT_EQ(d.sheet->getDBCellDataP(HCell(2, 2)), nullptr);

    // The name alone: the whole sheet from (1,1), end (0,0).
    EXPECT_EQ(d.report.setSubReportSheetName(QStringLiteral("detail")), 0);
    // Read at C3, the far corner of the selection B2:C3, to show that the defaults reach more than
    // the begin cell.
    EXPECT_EQ(d.sheet->subReportBeginCell(HCell(3, 3)), HCell(1, 1));
    EXPECT_EQ(d.sheet->subReportEndCell(HCell(3, 3)), HCell(0, 0));

    // With no sheet at all the answer is 3005, which callers can tell from the 3006 for a sheet
    // naming itself.
    HTabulex empty(nullptr, 0);
    EXPECT_EQ(empty.setSubReportSheetName(QStringLiteral("detail")), 3005);
    EXPECT_EQ(empty.setSubReportSheetNameList({QStringLiteral("detail")}), 3005);
}

// A signal goes out once per call, not once per cell: four cells are selected here and each spy
// counts one. Its arguments are the begin cell of the selection and the new parent.
TEST(HTabulexEditingTest, ParentCellsSignalAndSurviveCancel)
{
    Design d;
    d.sheet->setSelBeginEndCell(HCell(3, 3), HCell(4, 4));
    QSignalSpy left(&d.report, &HTabulex::leftParentChanged);
    QSignalSpy top(&d.report, &HTabulex::topParentChanged);

    d.report.setLeftParentCell(HCell(1, 3));
    d.report.setTopParentCell(HCell(3, 1));
    ASSERT_EQ(left.count(), 1);
    EXPECT_EQ(left.at(0).at(0).value<HCell>(), HCell(3, 3));
    EXPECT_EQ(left.at(0).at(1).value<HCell>(), HCell(1, 3));
    ASSERT_EQ(top.count(), 1);
    EXPECT_EQ(top.at(0).at(1).value<HCell>(), HCell(3, 1));

    // Cancelling only sets both types to none and leaves the cells stored, so a non-empty parent
    // cell does not mean that a parent is in force. Code that reads the cell has to look at the
    // type first.
    d.report.cancelParentCell();
    EXPECT_EQ(d.report.getLeftParentCellType(), HDBStyle::DataParentType_None);
    EXPECT_EQ(d.report.getTopParentCellType(), HDBStyle::DataParentType_None);
    EXPECT_EQ(d.report.leftParentCell(), HCell(1, 3)) << "cancel keeps the stored cells";
    EXPECT_EQ(d.report.topParentCell(), HCell(3, 1));
    EXPECT_EQ(left.count(), 1) << "only setting a parent signals";
}

// Pins down what callers get before a design sheet exists: setters return quietly, getters give
// fixed values, and a drag is turned away.
TEST(HTabulexEditingTest, WithoutADesignSheetGettersAnswerTheirDefaults)
{
    HTabulex report(nullptr, 0);
    ASSERT_EQ(report.getCurrDBSheet(), nullptr);

    // Setters and picking do nothing, and nothing breaks.
    report.setSelCellDSName(QStringLiteral("x"));
    report.setDBCellData(HCell(1, 1), HDBCellData());
    report.cancelParentCell();
    report.setLeftParentCellFrame();
    report.cancelParentCellFrame();

    // Values that a real answer is unlikely to leave in place, so that a write to either argument
    // would be noticed.
    int count = -7;
    bool first = true;
    EXPECT_FALSE(report.isExpandByMutliColumn(count, first));
    EXPECT_EQ(count, -7) << "out-arguments stay untouched";
    EXPECT_TRUE(first);

    EXPECT_TRUE(report.getDBCellData() == HDBCellData());
    EXPECT_TRUE(report.getDBCellData(HCell(1, 1)) == HDBCellData());
    EXPECT_EQ(report.getFieldDataType(), QVariant::String);
    // The number is pinned as well as the name; in the setter table the grid type appears as a
    // number in the same way, with 2 for QVariant::Int.
    EXPECT_EQ(int(report.getFieldDataType()), 10);
    // 0 is the answer for want of a sheet. A cell without a record on an existing sheet answers 1
    // instead, so the two cases must not be merged.
    EXPECT_EQ(report.getLeftParentCellType(), 0);
    EXPECT_EQ(report.getTopParentCellType(), 0);
    // Data cells count from 1, so (0, 0) can stand for no cell.
    EXPECT_EQ(report.leftParentCell(), HCell(0, 0));
    EXPECT_EQ(report.topParentCell(), HCell(0, 0));
    EXPECT_EQ(report.pagingFieldRowCount(), 0);
    EXPECT_FALSE(report.isFieldPaging());
    EXPECT_FALSE(report.isPagingAfterRow(HCell(1, 1)));
    EXPECT_TRUE(report.getDSName().isEmpty());
    EXPECT_TRUE(report.subReportSheetNameList().isEmpty());
    EXPECT_TRUE(report.getPluginCells().isEmpty());
    EXPECT_TRUE(report.pluginInfo(1, 1).isEmpty());
    EXPECT_FALSE(report.isCellPluginInfo(1, 1));
    EXPECT_FALSE(report.hasParentCellFrame());
    EXPECT_FALSE(report.isChanged());

    QMimeData mime;
    mime.setData(HTabulex::dsMimeType(), payload({QStringLiteral("s"), QStringLiteral("f")}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Accepted beforehand, so the refusal below has to come from the handler. The format and the
    // payload are both good, which leaves the absent sheet as the reason.
    enter.setAccepted(true);
    deliver(report, enter);
    EXPECT_FALSE(enter.isAccepted());
}

// ---- Parent picking with the mouse ----

namespace {

// The design shown offscreen, so that points map to cells.
struct ShownDesign : Design {
    // Shows the widget and waits until it is exposed before asking for the canvas size. If that
    // size is empty the widget's own is used, so the sheet is not handed an empty area.
    ShownDesign()
    {
        report.resize(800, 500);
        report.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&report));
        const QSize canvas = report.getCanvasSize();
        sheet->setEndCell(canvas.isEmpty() ? report.size() : canvas);
    }

    // The point goes unchanged into mouse and drag events sent to the report, so it relies on cell
    // rectangles being in the widget's coordinates.
    QPoint centre(int column, int row) const
    {
        return sheet->getCellRect(column, row, true).toRect().center();
    }
    // A move first, as the window system sends one: the workbook's press
    // acts on what the hover prepared.
    void hover(const QPoint &p)
    {
        // No button is held, which makes this a hover and not a drag. sendEvent returns after the
        // event is handled, so a press sent next finds the hover's work done.
        QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&report, &move);
    }
    // Includes the hover. A test that needs a press without one has to call QTest::mousePress
    // itself.
    void press(const QPoint &p)
    {
        hover(p);
        QTest::mousePress(&report, Qt::LeftButton, Qt::NoModifier, p);
    }
    void release(const QPoint &p)
    {
        QTest::mouseRelease(&report, Qt::LeftButton, Qt::NoModifier, p);
    }
    // A single selected cell still has both ends, as in "E5:E5".
    QString selection() const
    {
        return cellName(sheet->getSelBeginCell()) + ':' + cellName(sheet->getSelEndCell());
    }
};

} // namespace

// While a parent is being picked, the press does nothing to the selection and the release takes
// the cell under the pointer as parent, then ends the mode. Were the press to reach the workbook,
// the selection would move and the parent would be given to the wrong cells.
TEST(HTabulexEditingTest, PickingAParentSwallowsThePressAndTakesTheGroupBegin)
{
    ShownDesign d;
    d.sheet->setSelBeginEndCell(HCell(2, 4), HCell(3, 5));
    // The pointer last rested over a cell, so a press there would select it.
    d.hover(d.centre(7, 2));
    d.report.setLeftParentCellFrame();
    ASSERT_EQ(d.sheet->getDBOperateState(), HDBSheet::DBOperateState_LeftParent);
    // Asking for the top parent while the left one is still being picked changes nothing; the
    // first request has to end before another can start.
    d.report.setTopParentCellFrame();
    EXPECT_EQ(d.sheet->getDBOperateState(), HDBSheet::DBOperateState_LeftParent)
        << "a shown frame keeps its mode";

    // G2 lies in the merged F2:G2: the parent is F2. No move comes first:
    // the press must not act on what the earlier hover prepared.
    QTest::mousePress(&d.report, Qt::LeftButton, Qt::NoModifier, d.centre(7, 2));
    EXPECT_EQ(d.selection(), "B4:C5") << "the press must not move the selection";
    d.release(d.centre(7, 2));
    EXPECT_EQ(d.sheet->getDBOperateState(), HDBSheet::DBOperateState_None);
    EXPECT_FALSE(d.report.hasParentCellFrame());
    // All four selected cells get the parent, not just the begin cell, and each stores F2 although
    // the pointer was over G2.
    for (const HCell &cell : {HCell(2, 4), HCell(3, 4), HCell(2, 5), HCell(3, 5)}) {
        EXPECT_EQ(d.sheet->getLeftParentCellType(cell), HDBStyle::DataParentType_Custom);
        EXPECT_EQ(d.sheet->getCustomLeftParentCell(cell), HCell(6, 2));
    }

    // A release on the column header is no pick: the mode stays.
    d.report.setTopParentCellFrame();
    // The x of column D but only 2 pixels from the top, which lies in the header row: a valid
    // column without a data row.
    const QPoint header(d.centre(4, 1).x(), 2);
    d.press(header);
    d.release(header);
    EXPECT_EQ(d.sheet->getDBOperateState(), HDBSheet::DBOperateState_TopParent);
    EXPECT_TRUE(d.report.hasParentCellFrame());
    // B4 already has a record from the left pick, so this shows that the missed release left its
    // top parent alone.
    EXPECT_EQ(d.sheet->getTopParentCellType(HCell(2, 4)), HDBStyle::DataParentType_Default);

    d.press(d.centre(4, 1));
    d.release(d.centre(4, 1));
    // Read at C5, the last cell of the selection, which is still B4:C5 after the header press and
    // the pick.
    EXPECT_EQ(d.sheet->getCustomTopParentCell(HCell(3, 5)), HCell(4, 1));
    EXPECT_EQ(d.sheet->getDBOperateState(), HDBSheet::DBOperateState_None);

    // Out of picking mode the workbook's press selects again.
    d.press(d.centre(5, 5));
    d.release(d.centre(5, 5));
    EXPECT_EQ(d.selection(), "E5:E5");
}

// ---- Drag and drop of data-source fields ----

TEST(HTabulexEditingTest, DragEnterAcceptsOnlyDataSourceFields)
{
    // The accepted format is spelled out here, while the other tests ask dsMimeType() for it, so a
    // change to that text shows up in this test.
    const struct {
        const char *name;
        QString format;
        bool accepted;
    } cases[] = {
        {"data-source fields", QStringLiteral("HTabulex/ds"), true},
        {"plain text", QStringLiteral("text/plain"), false},
        {"the workbook's cells", HSpreadsheet::className(), false},
    };
    Design d;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        mime.setData(c.format, payload({QStringLiteral("s"), QStringLiteral("f")}));
        QDragEnterEvent enter(QPoint(40, 40), Qt::MoveAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        // Each event starts with the opposite of the expected answer, so the handler has to accept
        // or refuse it actively; leaving the event as it came fails in every row.
        enter.setAccepted(!c.accepted);
        deliver(d.report, enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
    }
}

// Three source and field pairs dropped on I3 need columns 9, 10 and 11. Only column 9 exists, so
// two are added and the count goes from 10 to 12. Each pair is an undo step of its own, and the
// last one is undone first.
TEST(HTabulexEditingTest, DropInTheLastColumnAppendsAndEachPairUndoesAlone)
{
    ShownDesign d;
    // I is the last data column.
    QMimeData mime;
    mime.setData(HTabulex::dsMimeType(),
                 payload({QStringLiteral("orders"), QStringLiteral("id"), QStringLiteral("orders"),
                          QStringLiteral("qty"), QStringLiteral("items"), QStringLiteral("name")}));
    const QPoint at = d.centre(9, 3);
    // The drag move selects the cell under the pointer, and the drop then binds from the selection
    // onwards. Without the move, the drop would start wherever the selection was before.
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    deliver(d.report, move);
    EXPECT_EQ(d.selection(), "I3:I3");
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    deliver(d.report, drop);

    EXPECT_EQ(d.sheet->getColumnCount(), 12);
    EXPECT_EQ(d.sheet->getRowCount(), 10);
    const HCell cells[] = {HCell(9, 3), HCell(10, 3), HCell(11, 3)};
    // The 1 after the slash is the attribution that a dropped field receives.
    EXPECT_EQ(binding(*d.sheet, cells[0]), "orders.id/1");
    EXPECT_EQ(binding(*d.sheet, cells[1]), "orders.qty/1");
    EXPECT_EQ(binding(*d.sheet, cells[2]), "items.name/1");

    // Each pair's steps cover its own cell, wherever the selection is.
    d.report.undo();
    EXPECT_EQ(binding(*d.sheet, cells[2]), "-");
    EXPECT_EQ(binding(*d.sheet, cells[1]), "orders.qty/1");
    d.report.undo();
    d.report.undo();
    for (const HCell &cell : cells)
        EXPECT_EQ(binding(*d.sheet, cell), "-") << cellName(cell).toStdString();
}

// Pairs read before the damage are kept and nothing after it is bound. The intact payload is 32
// bytes, four texts of eight, so cutting three bytes leaves the last text one of its four data
// bytes; its source name "s2" was read whole, but the pair is dropped with it.
TEST(HTabulexEditingTest, DropPayloadsReadToTheEndOrTheFirstBrokenText)
{
    const QByteArray whole = payload({QStringLiteral("s1"), QStringLiteral("f1"),
                                      QStringLiteral("s2"), QStringLiteral("f2")});
    const struct {
        const char *name;
        QByteArray bytes;
        const char *bound; // C2, D2, E2
    } cases[] = {
        {"two pairs", whole, "s1.f1/1 s2.f2/1 -"},
        // A name without its field at the very end binds with an empty field.
        {"odd count", payload({QStringLiteral("s1"), QStringLiteral("f1"), QStringLiteral("s2")}),
         "s1.f1/1 s2./1 -"},
        {"last text cut short", whole.left(whole.size() - 3), "s1.f1/1 - -"},
        {"length cut short", whole.left(2), "- - -"},
        // A text length far beyond the data must not be believed.
        {"huge length", QByteArray::fromHex("7ffffffe0041"), "- - -"},
        {"empty", QByteArray(), "- - -"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Design d;
        // The pairs go to C2, D2 and E2 because C2 is selected; the drop point (1, 1) has no say
        // in it.
        d.sheet->setSelBeginEndCell(HCell(3, 2), HCell(3, 2));
        QMimeData mime;
        mime.setData(HTabulex::dsMimeType(), c.bytes);
        QDropEvent drop(QPoint(1, 1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        deliver(d.report, drop);
        const QString bound = binding(*d.sheet, HCell(3, 2)) + ' ' + binding(*d.sheet, HCell(4, 2))
            + ' ' + binding(*d.sheet, HCell(5, 2));
        EXPECT_EQ(bound, QString(c.bound));
        EXPECT_EQ(d.sheet->getColumnCount(), 10) << "no column added for what was not bound";
    }
}

// ---- Background ----

TEST(HTabulexEditingTest, BackgroundColourSetsBrushAndPen)
{
    // 0xFF336699 is read as alpha, red, green, blue. 0xFFFFFFFF stands for no colour and leaves
    // the painter as it was, so opaque white cannot be asked for through this option.
    const struct {
        const char *name;
        quint32 option;
        QColor brush, pen;
    } cases[] = {
        {"colour set", 0xFF336699, QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x99)},
        {"no colour", 0xFFFFFFFF, QColor(Qt::green), QColor(Qt::red)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report;
        report.option().setSheetBKColor(c.option);
        QImage image(4, 4, QImage::Format_ARGB32);
        // Declared after the image, so the painter is destroyed first, as Qt requires of a painter
        // and its device. The pixels are never looked at, only the painter's brush and pen.
        QPainter painter(&image);
        // Green and red differ from each other and from the option's colour, so a brush or pen
        // that was left alone, or swapped with the other, can be recognised.
        painter.setBrush(Qt::green);
        painter.setPen(Qt::red);
        report.drawBackground(painter);
        EXPECT_EQ(painter.brush().color(), c.brush);
        EXPECT_EQ(painter.brush().style(), Qt::SolidPattern);
        EXPECT_EQ(painter.pen().color(), c.pen);
    }
}
