/*
 * Checks the field drag by playing both ends of it: the payload is decoded by hand, then delivered
 * as a drag enter and a drop to a report and to two plain text widgets. The helpers build the
 * events, send them directly and return whether the enter was accepted. The report is then judged
 * by its cell bindings, the text widgets by their unchanged text.
 */
#include "designbench/HFieldDrag.h"

#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScopedPointer>
#include <QTextEdit>

#include <functional>

#include <gtest/gtest.h>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Hands a drag event straight to the widget: QApplication routes drops only
// to the target of a real drag, which a test does not have.
void deliver(QWidget &widget, QEvent &event)
{
    // The cast is needed because event() is protected in QWidget but public in QObject; the
    // virtual call still reaches the widget's own handler.
    static_cast<QObject &>(widget).event(&event);
}

// The drag enter and then the drop of the field drag on target; whether the
// enter was accepted.
bool dropFields(QWidget &target)
{
    QScopedPointer<QMimeData> mime(createFieldDragMimeData());
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, mime.data(), Qt::LeftButton,
                          Qt::NoModifier);
    // Start from refused, so that an accepted enter can only come from the target.
    enter.ignore();
    deliver(target, enter);
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, mime.data(), Qt::LeftButton, Qt::NoModifier);
    // The drop is sent even after a refused enter, so a refusing target must also leave its
    // content alone when a drop arrives.
    deliver(target, drop);
    return enter.isAccepted();
}

QString binding(HDBSheet &sheet, int column, int row)
{
    const HDBCellData *p = sheet.getDBCellDataP(HCell(column, row));
    return p ? p->dataSourceName() + '.' + p->fieldName() : QStringLiteral("-");
}

} // namespace

TEST(HFieldDragTest, PayloadReadsAsThreeFieldPairsAndNothingElse)
{
    QDataStream in(fieldDragPayload());
    QStringList pairs;
    while (!in.atEnd()) {
        QString source;
        QString field;
        in >> source >> field;
        // The loop runs to the last byte, so a cut-off string or stray trailing bytes fail here.
        ASSERT_EQ(in.status(), QDataStream::Ok);
        pairs << source + '.' + field;
    }
    EXPECT_EQ(pairs.join(' '), "ds19.地区 ds19.销售员 ds19.货主地区");

    QScopedPointer<QMimeData> mime(createFieldDragMimeData());
    EXPECT_EQ(mime->formats(), QStringList{HTabulex::dsMimeType()});
    EXPECT_EQ(mime->data(QStringLiteral("HTabulex/ds")), fieldDragPayload());
}

TEST(HFieldDragTest, DropOnTheReportBindsThreeCellsFromTheBeginCell)
{
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = report.getCurrDBSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->setColumnCount(10);
    sheet->setRowCount(10);
    // The selection is two columns wide but three fields are dropped: they fill columns 2, 3 and 4
    // of row 2, passing the selection's edge at column 3.
    sheet->setSelBeginEndCell(HCell(2, 2), HCell(3, 3));

    EXPECT_TRUE(dropFields(report));
    QStringList row2;
    for (int column = 1; column <= 5; ++column)
        row2 << binding(*sheet, column, 2);
    EXPECT_EQ(row2.join(' '), "- ds19.地区 ds19.销售员 ds19.货主地区 -");
    // Cell (2, 3) is selected too, yet stays unbound.
    EXPECT_EQ(binding(*sheet, 2, 3), "-");
}

TEST(HFieldDragTest, TargetsRefusingTheFormatChangeNothing)
{
    const struct {
        const char *name;
        std::function<QWidget *()> make;
        std::function<QString(QWidget *)> state;
    } cases[] = {
        {"line edit",
         [] { return new QLineEdit(QStringLiteral("keep")); },
         [](QWidget *w) { return static_cast<QLineEdit *>(w)->text(); }},
        {"text edit",
         [] { return new QTextEdit(QStringLiteral("keep")); },
         [](QWidget *w) { return static_cast<QTextEdit *>(w)->toPlainText(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QScopedPointer<QWidget> target(c.make());
        target->setAcceptDrops(true);
        const QString before = c.state(target.data());
        EXPECT_FALSE(dropFields(*target));
        EXPECT_EQ(c.state(target.data()), before);
    }
}
