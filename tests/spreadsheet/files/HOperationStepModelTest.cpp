// Random sequences of recorded commands on a two-sheet workbook, checked
// against the whole workbook as the JSON template writes it: undoing every
// step must give back the start, redoing every step the end. The seeds are
// fixed, so a failure names the seed that reproduces it.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <random>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr unsigned s_firstSeed = 20261213;
constexpr int s_sequences = 200;
constexpr int s_commandsPerSequence = 20;

QByteArray templateText(HSpreadsheet &book)
{
    QByteArray bytes;
    HSheetModelJson model(&book);
    model.saveToStream(bytes);
    return bytes;
}

// Equal texts, or where they part: both sides from the first difference
// on, with a little before it.
testing::AssertionResult sameText(const QByteArray &got, const QByteArray &expected)
{
    if (got == expected)
        return testing::AssertionSuccess();
    int at = 0;
    while (at < got.size() && at < expected.size() && got.at(at) == expected.at(at))
        ++at;
    const int from = qMax(0, at - 60);
    return testing::AssertionFailure()
        << "texts part at byte " << at << "\n got:      ..." << got.mid(from, 240).constData()
        << "\n expected: ..." << expected.mid(from, 240).constData();
}

// Runs one sequence of commands chosen by the seed. Each command picks the
// sheet it changes and which sheet is current; commands of the workbook act
// on the current sheet, the structural ones on the sheet they name.
class CommandRunner
{
public:
    CommandRunner(HSpreadsheet &book, unsigned seed)
        : m_book(book)
        , m_random(seed)
    {
    }

    // A short name of what ran, for the trace.
    QString runOne()
    {
        const int target = pick(0, 1);
        HSheet &sheet = *m_book.getSheetByIndex(target);
        m_book.setCurrentSheet(pick(0, 1));
        // The workbook's selection commands change the current sheet.
        HSheet &current = *m_book.getCurrSheet();
        switch (pick(0, 10)) {
        case 0:
            selectSome(current);
            m_book.setSelCellText(QStringLiteral("t%1").arg(pick(0, 99)), false);
            return QStringLiteral("text");
        case 1: {
            selectSome(current, 0);
            static const char *const formulas[] = {
                "=A3+A5", "=SUM(B2:C4)*2", "=C1+D$2", "=SUM(A1:E1)", "=B4-$C3",
            };
            m_book.setSelCellText(QString::fromLatin1(formulas[pick(0, 4)]), false);
            m_book.setSelCellExpression(true);
            return QStringLiteral("formula");
        }
        case 2:
            selectSome(current, 2);
            m_book.mergeSelCells();
            return QStringLiteral("merge");
        case 3:
            selectSome(current, 2);
            m_book.unmergeSelCells();
            return QStringLiteral("unmerge");
        case 4:
            selectSome(sheet, 1);
            m_book.insertSheetRow(target);
            return QStringLiteral("insert rows %1").arg(target);
        case 5:
            selectSome(sheet, 1);
            m_book.insertSheetColumn(target);
            return QStringLiteral("insert columns %1").arg(target);
        case 6:
            selectSome(sheet, 1);
            m_book.removeSheetRow(target);
            return QStringLiteral("remove rows %1").arg(target);
        case 7:
            selectSome(sheet, 1);
            m_book.removeSheetColumn(target);
            return QStringLiteral("remove columns %1").arg(target);
        case 8: {
            const int first = pick(1, current.getColumnCount() - 1);
            const int last = qMin(first + pick(0, 2), current.getColumnCount() - 1);
            m_book.setColumnsWidth(first, last, 10 * pick(2, 12));
            return QStringLiteral("widths");
        }
        case 9: {
            // A range of either sheet, pasted into the current one near its
            // end, so that it grows; whole columns carry their widths.
            HSheet &source = *m_book.getSheetByIndex(pick(0, 1));
            const int column = pick(1, source.getColumnCount() - 1);
            const bool wholeColumn = pick(0, 1) == 1;
            const int firstRow = wholeColumn ? 1 : pick(1, source.getRowCount() - 1);
            const int lastRow = wholeColumn ? source.getRowCount() - 1
                                            : qMin(firstRow + 2, source.getRowCount() - 1);
            const int current0 = m_book.getCurrentSheet();
            m_book.setCurrentSheet(m_book.getIndexBySheet(&source));
            source.setSelBeginEndCell(HCell(column, firstRow),
                                      HCell(qMin(column + 1, source.getColumnCount() - 1), lastRow));
            m_book.copy();
            m_book.setCurrentSheet(current0);
            const HCell at(pick(qMax(1, current.getColumnCount() - 2), current.getColumnCount() - 1),
                           pick(1, current.getRowCount() - 1));
            current.setSelBeginEndCell(at, at);
            m_book.paste(pick(0, 3) == 0, pick(0, 3) == 0);
            return QStringLiteral("paste");
        }
        default:
            selectSome(current);
            m_book.setSelCellHyperlink(QStringLiteral("=B%1").arg(pick(1, 9)));
            return QStringLiteral("hyperlink");
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // A range of up to `extra` + 1 lines each way inside the sheet.
    void selectSome(HSheet &sheet, int extra = 1)
    {
        const int x = pick(1, sheet.getColumnCount() - 1);
        const int y = pick(1, sheet.getRowCount() - 1);
        const HCell b(x, y);
        const HCell e(qMin(x + pick(0, extra), sheet.getColumnCount() - 1),
                      qMin(y + pick(0, extra), sheet.getRowCount() - 1));
        sheet.setSelBeginEndCell(b, e);
    }

    HSpreadsheet &m_book;
    std::mt19937 m_random;
};

} // namespace

TEST(HOperationStepModelTest, UndoAllGivesTheStartAndRedoAllTheEnd)
{
    for (int n = 0; n < s_sequences; ++n) {
        const unsigned seed = s_firstSeed + unsigned(n);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        HSpreadsheet book(nullptr, 2);
        for (int i = 0; i < 2; ++i) {
            HSheet &sheet = *book.getSheetByIndex(i);
            sheet.operationStep()->setStepCapacity(1000);
            sheet.setSingleCellText(1, 1, QStringLiteral("first%1").arg(i), QString());
            sheet.setSingleCellText(2, 3, QStringLiteral("=A1+A5"), QString());
            sheet.setSingleCellExpression(2, 3, true);
            sheet.setSingleCellText(3, 5, QStringLiteral("c5"), QString());
            sheet.mergeCells(HCell(3, 5), HCell(4, 6));
        }
        const QByteArray start = templateText(book);

        CommandRunner runner(book, seed);
        QString commands;
        for (int k = 0; k < s_commandsPerSequence; ++k)
            commands += runner.runOne() + QLatin1String("; ");
        SCOPED_TRACE(commands.toStdString());
        const QByteArray end = templateText(book);

        // Each store reaches only its own sheet, so the order of the sheets
        // does not matter; one call more than the steps must change nothing.
        for (int i = 0; i < 2; ++i) {
            HSheet &sheet = *book.getSheetByIndex(i);
            for (int k = sheet.operationStep()->undoCount(); k >= 0; --k)
                sheet.undo();
        }
        EXPECT_TRUE(sameText(templateText(book), start));
        for (int i = 0; i < 2; ++i) {
            HSheet &sheet = *book.getSheetByIndex(i);
            for (int k = sheet.operationStep()->redoCount(); k >= 0; --k)
                sheet.comeback();
        }
        EXPECT_TRUE(sameText(templateText(book), end));
        if (testing::Test::HasFailure())
            break;
    }
}
