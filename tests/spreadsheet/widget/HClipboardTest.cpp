/*
 * Checks copying, cutting and pasting of cell ranges and plain text, undo and redo, cell streams,
 * template files and background pictures. The tests drive a workbook subclass that owns custom
 * cell data and records the error and paging hooks, and compare sheets through text snapshots. A
 * copied range travels as a byte stream under the workbook's own clipboard type, and a paste
 * starts at the begin of the selection, so the order is select, copy, select the target, paste.
 * The clipboard outlives a single test, so its content is set or cleared before a test relies on
 * it.
 */
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <list>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// A workbook as the report object uses it: cell custom data are byte arrays
// it owns, copied by cloneCustomData and carried through the hook signals.
// It also records the error hooks and the repagination.
class ClipBook : public HSpreadsheet
{
public:
    ClipBook()
    {
        // The hooks pass the pointer as an integer and return results through reference arguments,
        // which works because the slot runs directly during the emit, in the same thread. A zero
        // means there is no custom data and leaves bytes as they are.
        connect(this, &HSpreadsheet::sig_saveCustomCellData, this, [](qint p, QByteArray &bytes) {
            if (p)
                bytes = *reinterpret_cast<QByteArray *>(p);
        });
        connect(this, &HSpreadsheet::sig_loadCustomCellData, this,
                [this](QByteArray bytes, qint &p) {
                    // Empty bytes leave p untouched, so a cell saved without custom data does not
                    // receive an empty array.
                    if (!bytes.isEmpty())
                        p = qint(reinterpret_cast<quintptr>(newTag(bytes)));
                });
    }

    // The copy is a new array, so the clone and its source can be told apart by their pointers.
    void *cloneCustomData(void *p) override { return newTag(*static_cast<QByteArray *>(p)); }
    // Nothing to free here: the arrays are elements of m_tags, and deleting one through its
    // pointer would corrupt the list.
    void destroyCustomData(void *) override {}
    void setErrorID(int errorID) override { errorIds << errorID; }
    void calcAllPageInfo() override
    {
        ++pageInfoCalls;
        HSpreadsheet::calcAllPageInfo();
    }

    // Creates the record when the cell has none, so data can be attached to a blank cell.
    void attach(int column, int row, const QByteArray &bytes)
    {
        getCurrSheet()->getCellDataP(column, row, true)->setCustomCellData(newTag(bytes));
    }
    // A cell without a record and a record without custom data both read as an empty array.
    QByteArray customOf(int column, int row) const
    {
        const HCellData *record = getCurrSheet()->getCellDataPConst(column, row);
        return record && record->customCellData()
            ? *static_cast<QByteArray *>(record->customCellData())
            : QByteArray();
    }

    QList<int> errorIds;
    int pageInfoCalls = 0;

private:
    // A list keeps the addresses of its elements when it grows. Records store these addresses, so
    // a container that moves its elements would leave them dangling.
    QByteArray *newTag(const QByteArray &bytes)
    {
        m_tags.push_back(bytes);
        return &m_tags.back();
    }
    std::list<QByteArray> m_tags; // freed with the workbook
};

// The texts of a range, "|" between cells and "\n" after each row.
QString gridText(const HSheet *sheet, const QString &range)
{
    // A range without a colon splits into one part, which is then both first and last: "E5" means
    // E5 alone.
    const QStringList corners = range.split(QLatin1Char(':'));
    const HCell b = HSheet::cellIndexToHCell(corners.first());
    const HCell e = HSheet::cellIndexToHCell(corners.last());
    QString text;
    // B2:C3 as set up by fillSource() gives "x|y" and "m|", each closed by a line break. A cell
    // without a record adds an empty text, so it looks the same as a blank one here.
    for (int y = b.y(); y <= e.y(); ++y) {
        for (int x = b.x(); x <= e.x(); ++x)
            text += (x > b.x() ? QStringLiteral("|") : QString()) + sheet->getCellText(x, y);
        text += QLatin1Char('\n');
    }
    return text;
}

void select(HSheet *sheet, const QString &range)
{
    const QStringList corners = range.split(QLatin1Char(':'));
    sheet->setSelBeginEndCell(HSheet::cellIndexToHCell(corners.first()),
                              HSheet::cellIndexToHCell(corners.last()));
}

QString selection(const HSheet *sheet)
{
    // Both corners are written even for one cell, so E5 alone reads "E5:E5".
    return HSheet::HCellToCellIndex(sheet->getSelBeginCell()) + QLatin1Char(':')
        + HSheet::HCellToCellIndex(sheet->getSelEndCell());
}

QByteArray pngBytes(QRgb color)
{
    return TestSupport::filledPng(color, 4, 3);
}

void setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// B2 "x" with custom data, C2 "y" with a picture, B3:C3 merged holding "m".
void fillSource(ClipBook &book)
{
    HSheet *sheet = book.getCurrSheet();
    sheet->setSingleCellText(2, 2, QStringLiteral("x"), QString());
    sheet->setSingleCellText(3, 2, QStringLiteral("y"), QString());
    sheet->setSingleCellBkPic(3, 2, pngBytes(qRgb(200, 0, 0)));
    sheet->setSingleCellText(2, 3, QStringLiteral("m"), QString());
    // Merging leaves B3 as the begin cell of the group, and "m" stays there.
    sheet->mergeCells(HCell(2, 3), HCell(3, 3));
    book.attach(2, 2, QByteArrayLiteral("tag-x"));
}

} // namespace

// ---- Cell ranges through the clipboard ----

TEST(HClipboardTest, CopyPutsTheSelectionOnTheClipboardUnderTheWorkbookType)
{
    ClipBook book;
    fillSource(book);
    select(book.getCurrSheet(), QStringLiteral("B2:C3"));
    // Data an earlier test left on the clipboard would be freed by the copy.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    const qint64 live = mallocCount();
    book.copy();

    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList {QStringLiteral("HSpreadsheet")});
    QByteArray expected;
    // The arguments are begin column, begin row, end column, end row. The clipboard has to hold
    // the same bytes as this direct save of B2:C3.
    book.saveCellsToStream(2, 2, 3, 3, expected);
    EXPECT_EQ(data->data(QStringLiteral("HSpreadsheet")), expected);

    // The clipboard owns the data: replacing it gives the counted object back.
    EXPECT_EQ(mallocCount(), live + 1);
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    EXPECT_EQ(mallocCount(), live);
}

TEST(HClipboardTest, PasteOfACopiedRangeBringsMergesPicturesAndCustomData)
{
    ClipBook book;
    fillSource(book);
    HSheet *sheet = book.getCurrSheet();
    // F6 will lie under the pasted group E6:F6, so the paste has to remove this text and the undo
    // has to bring it back.
    sheet->setSingleCellText(6, 6, QStringLiteral("old"), QString());
    select(sheet, QStringLiteral("B2:C3"));
    book.copy();

    // One cell is enough as a target; the size comes from the copied range, so B2:C3 fills E5:F6.
    select(sheet, QStringLiteral("E5"));
    book.paste(false, false);

    EXPECT_EQ(gridText(sheet, QStringLiteral("E5:F6")), QStringLiteral("x|y\nm|\n"));
    EXPECT_EQ(selection(sheet), QStringLiteral("E5:F6"));
    HCell groupEnd;
    EXPECT_TRUE(sheet->isCellGroup(5, 6, nullptr, &groupEnd));
    EXPECT_EQ(groupEnd, HCell(6, 6));
    EXPECT_EQ(book.picLibrary()->at(sheet->getCellDataPConst(6, 5)->bkPicIndex()).pixel(0, 0),
              qRgb(200, 0, 0));
    EXPECT_EQ(book.customOf(5, 5), QByteArrayLiteral("tag-x"));
    // The source is a copy, not moved.
    EXPECT_EQ(gridText(sheet, QStringLiteral("B2:C3")), QStringLiteral("x|y\nm|\n"));
    // The content is equal but the pointers differ, so neither cell depends on the other's custom
    // data.
    EXPECT_NE(sheet->getCellDataPConst(5, 5)->customCellData(),
              sheet->getCellDataPConst(2, 2)->customCellData());

    // One undo step puts the target back as it was, a redo pastes again.
    book.undo();
    EXPECT_EQ(gridText(sheet, QStringLiteral("E5:F6")), QStringLiteral("|\n|old\n"));
    EXPECT_FALSE(sheet->isCellGroup(5, 6));
    // The record itself is gone again, not just emptied, and the selection is back on the target
    // cell.
    EXPECT_EQ(sheet->getCellDataPConst(5, 5), nullptr);
    EXPECT_EQ(selection(sheet), QStringLiteral("E5:E5"));
    book.comeback();
    EXPECT_EQ(gridText(sheet, QStringLiteral("E5:F6")), QStringLiteral("x|y\nm|\n"));
    EXPECT_TRUE(sheet->isCellGroup(6, 6));
}

TEST(HClipboardTest, PasteOfWholeColumnsCarriesWidthsAndMayInsertLines)
{
    // Inserting two columns makes 8 + 2 = 10 and moves E1 to G1; inserting ten rows makes 11 + 10
    // = 21 and moves E1 to E11. Without inserting, "old" is overwritten, so there is no place to
    // look for it.
    const struct {
        const char *name;
        bool insertColumn, insertRow;
        int columnCount, rowCount;
        QString oldAt; // where the cell that stood at E1 ends up
    } cases[] = {
        {"overwrite", false, false, 8, 11, QString()},
        {"insert columns", true, false, 10, 11, QStringLiteral("G1")},
        {"insert rows", false, true, 8, 21, QStringLiteral("E11")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipBook book;
        HSheet *sheet = book.getCurrSheet();
        // B1:C10 covers whole columns only if the data rows are 1 to 10, so the cases depend on
        // this count.
        ASSERT_EQ(sheet->getRowCount(), 11);
        sheet->setColumnWidth(2, 100);
        sheet->setColumnWidth(3, 120);
        sheet->setSingleCellText(2, 1, QStringLiteral("b"), QString());
        sheet->setSingleCellText(5, 1, QStringLiteral("old"), QString());
        select(sheet, QStringLiteral("B1:C10"));
        book.copy();

        select(sheet, QStringLiteral("E1"));
        book.paste(c.insertColumn, c.insertRow);

        EXPECT_EQ(sheet->getColumnCount(), c.columnCount);
        EXPECT_EQ(sheet->getRowCount(), c.rowCount);
        EXPECT_EQ(sheet->getCellText(5, 1), QStringLiteral("b"));
        EXPECT_EQ(sheet->getColumnWidth(5), 100);
        EXPECT_EQ(sheet->getColumnWidth(6), 120);
        if (!c.oldAt.isEmpty()) {
            const HCell at = HSheet::cellIndexToHCell(c.oldAt);
            EXPECT_EQ(sheet->getCellText(at.x(), at.y()), QStringLiteral("old"));
        }
    }
}

TEST(HClipboardTest, UndoOfAPasteRestoresSizesAndCounts)
{
    // Whole columns carry widths and whole rows heights; pasted near the end
    // both also grow the sheet.
    const struct {
        // Two columns from G1 end at column 8, so the count grows from 8 to 9. Two rows from A10
        // end at row 11, so the count grows from 11 to 12.
        const char *name;
        const char *source, *target;
    } cases[] = {
        {"whole columns", "B1:C10", "G1"},
        {"whole rows", "A2:G3", "A10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipBook book;
        HSheet *sheet = book.getCurrSheet();
        sheet->setColumnWidth(2, 100);
        sheet->setColumnWidth(3, 120);
        sheet->setRowHeight(2, 40);
        sheet->setRowHeight(3, 50);
        // Sizes of target lines that a paste may replace. They differ from the defaults, so an
        // undo that forgets them is noticed.
        sheet->setColumnWidth(7, 33);
        sheet->setRowHeight(10, 17);
        // B2 lies in both source ranges and G10 in both target ranges, so one setup serves the two
        // cases.
        sheet->setSingleCellText(2, 2, QStringLiteral("b2"), QString());
        sheet->setSingleCellText(7, 10, QStringLiteral("old"), QString());
        select(sheet, QString::fromLatin1(c.source));
        book.copy();

        // Puts counts, widths, heights and texts into one string. It starts with "8x11 80 100
        // 120", the widths from column 1 on; the row heights follow after "|", then the grid. One
        // comparison thus covers them together.
        const auto state = [&] {
            QStringList out;
            out << QStringLiteral("%1x%2").arg(sheet->getColumnCount()).arg(sheet->getRowCount());
            for (int i = 1; i < sheet->getColumnCount(); ++i)
                out << QString::number(sheet->getColumnWidth(i));
            out << QStringLiteral("|");
            for (int i = 1; i < sheet->getRowCount(); ++i)
                out << QString::number(sheet->getRowHeight(i));
            return out.join(QLatin1Char(' ')) + QLatin1Char('\n')
                + gridText(sheet, QStringLiteral("A1:H12"));
        };
        select(sheet, QString::fromLatin1(c.target));
        const QString before = state();
        book.paste(false, false);
        const QString after = state();
        // Without this, a paste that did nothing would pass the undo and redo checks below.
        ASSERT_NE(after, before);
        // Growing the sheet belongs to the single step of the paste, so one undo also takes back
        // the added lines.
        ASSERT_EQ(sheet->operationStep()->undoCount(), 1);

        book.undo();
        EXPECT_EQ(state(), before);
        book.comeback();
        EXPECT_EQ(state(), after);
    }
}

TEST(HClipboardTest, UndoAndRedoOfAPasteKeepGroupsWhole)
{
    // "reaching out": C5:D6 begins in the copied C5:C7 and reaches past it,
    // so the pasted F2:G3 reaches past the pasted F2:F4.
    // "over a begin": the plain B2 pasted over F2, where a group begins;
    // the group stays, and its begin record keeps the mark.
    const struct {
        // The group begin C5 maps to F2 and its end D6 to G3. Groups are listed in map order,
        // which puts F2 in row 2 before C5 in row 5.
        const char *name;
        const char *source;
        const char *groups; // after the paste
    } cases[] = {
        {"reaching out", "C5:C7", "F2:G3 C5:D6"},
        {"over a begin", "B2", "F2:G3 C5:D6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipBook book;
        HSheet *sheet = book.getCurrSheet();
        sheet->setSingleCellText(2, 2, QStringLiteral("b2"), QString());
        sheet->setSingleCellText(3, 5, QStringLiteral("c5"), QString());
        sheet->mergeCells(HCell(3, 5), HCell(4, 6));
        // c.name is a plain char pointer; the QByteArray makes this compare characters instead of
        // addresses.
        if (QByteArray(c.name) == "over a begin") {
            sheet->setSingleCellText(6, 2, QStringLiteral("f2"), QString());
            sheet->mergeCells(HCell(6, 2), HCell(7, 3));
        }
        // Lists the groups and appends "!" when the record at a begin cell is missing or lacks the
        // group mark. The expected strings have no "!", so the group map and the marks in the
        // records must agree.
        const auto state = [&] {
            QStringList groups;
            const QMap<HCell, HCell> &all = sheet->getAllGroupCells();
            for (auto it = all.cbegin(); it != all.cend(); ++it) {
                const HCellData *p = sheet->getCellDataPConst(it.key().x(), it.key().y());
                groups << HSheet::HCellToCellIndex(it.key()) + QLatin1Char(':')
                        + HSheet::HCellToCellIndex(it.value())
                        + (p && p->getIsCellGroup() ? QString() : QStringLiteral("!"));
            }
            return groups.join(QLatin1Char(' '));
        };
        select(sheet, QString::fromLatin1(c.source));
        book.copy();
        const QString before = state() + QLatin1Char('\n') + gridText(sheet, QStringLiteral("A1:G7"));
        select(sheet, QStringLiteral("F2"));
        book.paste(false, false);
        ASSERT_EQ(state(), QString::fromLatin1(c.groups));
        const QString after = state() + QLatin1Char('\n') + gridText(sheet, QStringLiteral("A1:G7"));

        book.undo();
        EXPECT_EQ(state() + QLatin1Char('\n') + gridText(sheet, QStringLiteral("A1:G7")), before);
        book.comeback();
        EXPECT_EQ(state() + QLatin1Char('\n') + gridText(sheet, QStringLiteral("A1:G7")), after);
    }
}

TEST(HClipboardTest, APastedGroupUnmergesTheGroupsItOverlaps)
{
    ClipBook book;
    HSheet *sheet = book.getCurrSheet();
    sheet->setSingleCellText(3, 5, QStringLiteral("c5"), QString());
    sheet->mergeCells(HCell(3, 5), HCell(4, 6));
    sheet->setSingleCellText(6, 2, QStringLiteral("f2"), QString());
    sheet->mergeCells(HCell(6, 2), HCell(7, 3));
    const auto state = [&] {
        QStringList groups;
        const QMap<HCell, HCell> &all = sheet->getAllGroupCells();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            groups << HSheet::HCellToCellIndex(it.key()) + QLatin1Char(':')
                    + HSheet::HCellToCellIndex(it.value());
        return groups.join(QLatin1Char(' ')) + QLatin1Char('\n')
            + gridText(sheet, QStringLiteral("A1:H8"));
    };
    // Selecting C5 alone still copies the group that begins there, so the paste at E3 creates the
    // 2 by 2 group E3:F4.
    select(sheet, QStringLiteral("C5"));
    book.copy();
    const QString before = state();

    // The pasted E3:F4 overlaps F2:G3 at F3: F2:G3 is unmerged, "f2" stays.
    select(sheet, QStringLiteral("E3"));
    book.paste(false, false);
    const QString after = state();
    EXPECT_EQ(after.section(QLatin1Char('\n'), 0, 0), QStringLiteral("E3:F4 C5:D6"));
    EXPECT_EQ(sheet->getCellText(6, 2), QStringLiteral("f2"));
    // The paste, then the unmerge it caused.
    EXPECT_EQ(sheet->operationStep()->undoCount(), 2);

    // Two undos are needed because the unmerge is a step of its own; the two redos below replay
    // both.
    book.undo();
    book.undo();
    EXPECT_EQ(state(), before);
    book.comeback();
    book.comeback();
    EXPECT_EQ(state(), after);
}

TEST(HClipboardTest, TwoWorkbooksExchangeARangeWithTheirOwnPools)
{
    ClipBook source;
    fillSource(source);
    HSheet *from = source.getCurrSheet();
    // Fonts, lines and pictures sit in pools that belong to a workbook, so they show whether a
    // paste carries the entries over or just their indices.
    from->setSingleCellFont(2, 2, HFont(QStringLiteral("DejaVu Serif"), 14, QFont::Bold, true));
    from->setSingleCellLineStyle(2, 2, HStyle::BottomSide, HStyle::DashLine, 2.0,
                                 QColor(Qt::blue));
    select(from, QStringLiteral("B2:C3"));
    source.copy();

    // The target's pools already hold other entries, so indices must be
    // translated, not taken over.
    ClipBook target;
    HSheet *to = target.getCurrSheet();
    to->setSingleCellFont(1, 1, HFont(QStringLiteral("DejaVu Sans"), 9, QFont::Normal, false));
    to->setSingleCellLineStyle(1, 1, HStyle::TopSide, HStyle::DotLine, 1.0, QColor(Qt::green));
    to->setSingleCellBkPic(1, 1, pngBytes(qRgb(0, 0, 200)));
    to->setSingleCellText(1, 1, QStringLiteral("own"), QString());
    select(to, QStringLiteral("C4"));
    target.paste(false, false);

    EXPECT_EQ(gridText(to, QStringLiteral("C4:D5")), QStringLiteral("x|y\nm|\n"));
    const HFont *font = to->getSingleCellFont(3, 4);
    EXPECT_EQ(font->pointSize(), 14);
    EXPECT_TRUE(font->bold());
    EXPECT_TRUE(font->italic());
    // Starts as NoPen, so a getter that wrote nothing would fail the check. The null argument
    // skips a value that is not needed here.
    HStyle::HPenStyle style = HStyle::NoPen;
    QColor color;
    to->getSingleCellLineStyle(HCell(3, 4), HStyle::BottomSide, &style, nullptr, &color);
    EXPECT_EQ(style, HStyle::DashLine);
    EXPECT_EQ(color, QColor(Qt::blue));
    // The target's own picture is blue, so red proves that the index was translated and not
    // reused.
    EXPECT_EQ(target.picLibrary()->at(to->getCellDataPConst(4, 4)->bkPicIndex()).pixel(0, 0),
              qRgb(200, 0, 0));
    EXPECT_EQ(target.customOf(3, 4), QByteArrayLiteral("tag-x"));
    EXPECT_TRUE(to->isCellGroup(3, 5));
    EXPECT_EQ(to->getCellText(1, 1), QStringLiteral("own"));
}

TEST(HClipboardTest, PasteOfAnUnreadableStreamChangesNothing)
{
    ClipBook book;
    HSheet *sheet = book.getCurrSheet();
    sheet->setSingleCellText(5, 5, QStringLiteral("keep"), QString());
    auto *data = new QMimeData;
    // The macro takes the length from the literal, so all six bytes are kept, including the
    // leading zero. Built from a plain char pointer, the array would end at that zero and be
    // empty.
    data->setData(QStringLiteral("HSpreadsheet"), QByteArrayLiteral("\x00\x01junk"));
    // Offers readable text next to the broken stream: the workbook type wins, and a failed read
    // does not fall back to the text.
    data->setText(QStringLiteral("text"));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);

    select(sheet, QStringLiteral("E5"));
    // Both insert flags are on, so lines inserted before the stream is known to be readable would
    // show in the counts.
    book.paste(true, true);

    EXPECT_EQ(sheet->getCellText(5, 5), QStringLiteral("keep"));
    EXPECT_EQ(sheet->getColumnCount(), 8);
    EXPECT_EQ(sheet->operationStep()->undoCount(), 0);
}

// ---- Plain text ----

TEST(HClipboardTest, PasteOfTextFillsCellsRowByRow)
{
    // A tab moves one column right, and a line break goes to the next row, starting again at
    // column B. An empty field writes nothing, so "keep" in C2 survives the double tab. After the
    // empty line "b" lands in B4, below the checked grid.
    const struct {
        const char *name;
        QString text;
        QString grid; // B2:D3, C2 holding "keep" before the paste
    } cases[] = {
        {"two lines ending in breaks", QStringLiteral("a\tb\nc\td\n"),
         QStringLiteral("a|b|\nc|d|\n")},
        // An empty field still takes its column: "b" lands in D2.
        {"double tab", QStringLiteral("a\t\tb"), QStringLiteral("a|keep|b\n||\n")},
        {"carriage returns dropped", QStringLiteral("a\r\nb\r\n"),
         QStringLiteral("a|keep|\nb||\n")},
        {"last line without a break", QStringLiteral("a\nb"),
         QStringLiteral("a|keep|\nb||\n")},
        {"empty line skips a row", QStringLiteral("a\n\nb\n"),
         QStringLiteral("a|keep|\n||\n")},
        {"empty text", QString(), QStringLiteral("|keep|\n||\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipBook book;
        HSheet *sheet = book.getCurrSheet();
        sheet->setSingleCellText(3, 2, QStringLiteral("keep"), QString());
        setClipboardText(c.text);
        select(sheet, QStringLiteral("B2"));
        book.paste(true, true);

        EXPECT_EQ(gridText(sheet, QStringLiteral("B2:D3")), c.grid);
        // Text inserts no lines and records no undo step.
        EXPECT_EQ(sheet->getColumnCount(), 8);
        EXPECT_EQ(sheet->getRowCount(), 11);
        EXPECT_EQ(sheet->operationStep()->undoCount(), 0);
    }
}

TEST(HClipboardTest, PasteOfTextBeyondTheSheetGrowsIt)
{
    ClipBook book;
    HSheet *sheet = book.getCurrSheet();
    // Three fields from F reach H, column 8, so 9 columns are needed; three lines from row 9 reach
    // row 11, so 12 rows. The closing line break adds no further row.
    setClipboardText(QStringLiteral("1\t2\t3\n4\n5\n"));
    select(sheet, QStringLiteral("F9"));
    book.paste(false, false);

    EXPECT_EQ(sheet->getColumnCount(), 9);
    EXPECT_EQ(sheet->getRowCount(), 12);
    EXPECT_EQ(gridText(sheet, QStringLiteral("F9:H11")), QStringLiteral("1|2|3\n4||\n5||\n"));
}

TEST(HClipboardTest, PasteOfTextBeyondTheLineLimitsIsRefused)
{
    // The loaders' limits: 16384 data columns, 1048576 data rows. The texts
    // are built here; the largest is 8 MB of line breaks.
    const QString tabs16383(16383, QLatin1Char('\t'));
    // 16383 tabs separate 16384 fields. From A1 the last field, "y", lands in column 16384, and
    // the count with the header is 16385; from B1 it would need column 16385. 1048576 breaks from
    // row 2 would end in row 1048577. In the last case the second line has 16384 tabs, hence 16385
    // fields.
    const struct {
        const char *name;
        QString text;
        const char *at;
        int columnCount; // 0: refused, the sheet stays 8 x 11 and empty
        int rowCount;
    } cases[] = {
        {"8 MB of line breaks", QString(8 << 20, QLatin1Char('\n')), "A1", 0, 0},
        {"one row past the last", QString(1048576, QLatin1Char('\n')), "A2", 0, 0},
        {"fields up to the last column", QLatin1Char('x') + tabs16383 + QLatin1Char('y'), "A1",
         16385, 11},
        {"one column past the last", QLatin1Char('x') + tabs16383 + QLatin1Char('y'), "B1", 0, 0},
        {"a later line too wide", QStringLiteral("a\n\t") + tabs16383, "A1", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipBook book;
        HSheet *sheet = book.getCurrSheet();
        setClipboardText(c.text);
        select(sheet, QString::fromLatin1(c.at));
        book.paste(false, false);

        if (c.columnCount == 0) {
            EXPECT_EQ(sheet->getColumnCount(), 8);
            EXPECT_EQ(sheet->getRowCount(), 11);
            // No cell is written, not even the "a" of a first line that would fit, so a refused
            // text leaves no partial paste behind.
            EXPECT_TRUE(sheet->cellDataMap().isEmpty());
        } else {
            EXPECT_EQ(sheet->getColumnCount(), c.columnCount);
            EXPECT_EQ(sheet->getRowCount(), c.rowCount);
            EXPECT_EQ(sheet->getCellText(16384, 1), QStringLiteral("y"));
        }
    }
}

// ---- Cut, undo and redo ----

TEST(HClipboardTest, CutClearsTheSelectionAsOneUndoableStep)
{
    ClipBook book;
    fillSource(book);
    HSheet *sheet = book.getCurrSheet();
    select(sheet, QStringLiteral("B2:C3"));
    book.cut();

    EXPECT_EQ(gridText(sheet, QStringLiteral("B2:C3")), QStringLiteral("|\n|\n"));
    // C2 also had a picture; cutting removes the record rather than just its text.
    EXPECT_EQ(sheet->getCellDataPConst(3, 2), nullptr);
    EXPECT_FALSE(sheet->isCellGroup(2, 3));
    // Texts, picture, custom data and merge count as one step, so a single undo has to restore
    // them together.
    EXPECT_EQ(sheet->operationStep()->undoCount(), 1);

    book.undo();
    EXPECT_EQ(gridText(sheet, QStringLiteral("B2:C3")), QStringLiteral("x|y\nm|\n"));
    EXPECT_TRUE(sheet->isCellGroup(3, 3));
    // Index 0 means no picture, so another value shows that the picture is back.
    EXPECT_NE(sheet->getCellDataPConst(3, 2)->bkPicIndex(), 0);
    EXPECT_EQ(book.customOf(2, 2), QByteArrayLiteral("tag-x"));

    book.comeback();
    EXPECT_EQ(gridText(sheet, QStringLiteral("B2:C3")), QStringLiteral("|\n|\n"));
    EXPECT_FALSE(sheet->isCellGroup(2, 3));

    // What was cut is still on the clipboard.
    select(sheet, QStringLiteral("D5"));
    book.paste(false, false);
    EXPECT_EQ(gridText(sheet, QStringLiteral("D5:E6")), QStringLiteral("x|y\nm|\n"));
    EXPECT_EQ(book.customOf(4, 5), QByteArrayLiteral("tag-x"));
}

TEST(HClipboardTest, UndoStoresBelongToEachSheet)
{
    ClipBook book;
    book.appendSheet();
    HSheet *first = book.getCurrSheet();
    first->setSingleCellText(2, 2, QStringLiteral("one"), QString());
    select(first, QStringLiteral("B2"));
    book.cut();

    book.setCurrentSheet(1);
    HSheet *second = book.getCurrSheet();
    second->setSingleCellText(2, 2, QStringLiteral("two"), QString());
    book.undo(); // the second sheet has nothing to undo
    EXPECT_EQ(second->getCellText(2, 2), QStringLiteral("two"));
    EXPECT_EQ(first->getCellText(2, 2), QString());

    // The step of the first sheet survived the switch and the undo on the other sheet, and runs
    // once its own sheet is current again.
    book.setCurrentSheet(0);
    book.undo();
    EXPECT_EQ(first->getCellText(2, 2), QStringLiteral("one"));
}

// ---- Streams ----

TEST(HClipboardTest, StreamsLoadAtACellWithinAnOptionalLimit)
{
    ClipBook book;
    fillSource(book);
    HSheet *sheet = book.getCurrSheet();
    QByteArray bytes;
    book.saveCellsToStream(2, 2, 3, 2, bytes);

    // Has to exist before the loads, since a spy counts just the signals sent after its creation.
    QSignalSpy loaded(&book, &HSpreadsheet::sig_loadFromStreamFinished);
    const QString selected = selection(sheet);
    // B6 is both the target and the limit, so "y", which would go to C6, is dropped. With the
    // final false the selection stays where it was.
    book.loadFromStreamToCell(bytes, HCell(2, 6), HCell(2, 6), false);
    EXPECT_EQ(gridText(sheet, QStringLiteral("B6:C6")), QStringLiteral("x|\n"));
    EXPECT_EQ(selection(sheet), selected);

    select(sheet, QStringLiteral("D8"));
    // Loads at the begin of the selection without a limit and then selects what it filled, D8:E8.
    book.loadFromStream(bytes);
    EXPECT_EQ(gridText(sheet, QStringLiteral("D8:E8")), QStringLiteral("x|y\n"));
    EXPECT_EQ(selection(sheet), QStringLiteral("D8:E8"));
    EXPECT_EQ(loaded.count(), 2);

    QByteArray selectedBytes;
    select(sheet, QStringLiteral("B2:C2"));
    book.saveSelCellsToStream(selectedBytes);
    EXPECT_EQ(selectedBytes, bytes);
}

// ---- Template files ----

TEST(HClipboardTest, TemplateFilesRoundTripAndPassErrorIdsThrough)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = dir.filePath(QStringLiteral("book.cel"));
    {
        // The inner block destroys this workbook before the load, so what is read below comes from
        // the file.
        ClipBook book;
        fillSource(book);
        book.appendSheet();
        book.setSheetName(1, QStringLiteral("second"));
        EXPECT_EQ(book.saveToFile(saved), 0);
        // A missing directory is not created; the save returns an error code instead of 0.
        EXPECT_EQ(book.saveToFile(dir.filePath(QStringLiteral("no/such/dir/x.cel"))),
                  HSheetModelJson::ErrorWriteFile);
    }

    ClipBook loaded;
    EXPECT_EQ(loaded.loadFromFile(saved), 0);
    ASSERT_EQ(loaded.getAllSheetName(), (QStringList {QStringLiteral("sheet1"),
                                                      QStringLiteral("second")}));
    EXPECT_EQ(gridText(loaded.getCurrSheet(), QStringLiteral("B2:C3")),
              QStringLiteral("x|y\nm|\n"));
    EXPECT_TRUE(loaded.getCurrSheet()->isCellGroup(3, 3));
    // Paging runs once for the file, although it holds two sheets.
    EXPECT_EQ(loaded.pageInfoCalls, 1);
    EXPECT_TRUE(loaded.errorIds.isEmpty());

    QFile bad(dir.filePath(QStringLiteral("bad.cel")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"Sheets\": 5");
    // Closing writes the buffered bytes out before loadFromFile() opens the file by name.
    bad.close();
    // This copy holds two sheets and no text in A1, so the checks on sheetCount() and "mine" would
    // notice if it were read.
    ASSERT_TRUE(QFile::copy(saved, dir.filePath(QStringLiteral("book.json"))));

    const struct {
        const char *name;
        QString file;
        int result;
    } cases[] = {
        {"missing file", dir.filePath(QStringLiteral("missing.cel")),
         HSheetModelJson::ErrorNoFile},
        {"not a template", bad.fileName(), HSheetModelJson::ErrorFormat},
        // Only ".cel" names are read: a valid template under another name
        // loads nothing and is no error, but the sheets are still paged.
        {"other name", dir.filePath(QStringLiteral("book.json")), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipBook book;
        book.getCurrSheet()->setSingleCellText(1, 1, QStringLiteral("mine"), QString());
        EXPECT_EQ(book.loadFromFile(c.file), c.result);
        // A failed load reports the same code through the return value and, once, through
        // setErrorID(); a result of 0 reports none.
        EXPECT_EQ(book.errorIds, c.result ? QList<int> {c.result} : QList<int>());
        EXPECT_EQ(book.sheetCount(), 1);
        EXPECT_EQ(book.getCurrSheet()->getCellText(1, 1), QStringLiteral("mine"));
        // Paging runs even when nothing was loaded.
        EXPECT_EQ(book.pageInfoCalls, 1);
    }
}

// ---- Background pictures ----

TEST(HClipboardTest, SelectionPictureFromAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("red.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(qRgb(250, 10, 10)));
    // Closed so that the bytes are on disk before the picture is read by its path.
    file.close();

    ClipBook book;
    HSheet *sheet = book.getCurrSheet();
    select(sheet, QStringLiteral("B2:C2"));
    EXPECT_TRUE(book.getSelCellBkPic().isNull()); // pool entry 0

    // A file that cannot be read leaves B2 without a record instead of creating an empty one.
    book.setSelCellBkPic(dir.filePath(QStringLiteral("missing.png")));
    EXPECT_EQ(sheet->getCellDataPConst(2, 2), nullptr);

    book.setSelCellBkPic(path);
    const QImage image = book.getSelCellBkPic();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.pixel(0, 0), qRgb(250, 10, 10));
    // B2 and C2 refer to one pool entry, so the picture is not stored twice.
    EXPECT_EQ(sheet->getCellDataPConst(3, 2)->bkPicIndex(),
              sheet->getCellDataPConst(2, 2)->bkPicIndex());
}
