// The sheet tabs of a shown workbook follow its sheet list, and presses on
// them choose the current sheet.
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "spreadsheet/widget/HSpreadsheet.h"
#include "spreadsheet/widget/HTabBar.h"
#include "tests/support/TestSupport.h"

namespace {

QStringList tabTexts(const QTabBar &bar)
{
    QStringList texts;
    for (int i = 0; i < bar.count(); ++i)
        texts << bar.tabText(i);
    return texts;
}

void showBook(HSpreadsheet &book)
{
    book.resize(640, 420);
    book.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&book));
}

void sendMouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

// Tabs follow every change of the list, and the workbook's own changes do
// not come back as tab-bar changes (no sheet-changed signal from them).
TEST(HTabBarTest, TabsFollowTheSheetList)
{
    HSpreadsheet book(nullptr, 3);
    showBook(book);
    HTabBar *bar = book.tabBar();
    ASSERT_TRUE(bar);
    QSignalSpy changed(&book, &HSpreadsheet::sig_sheetChanged);
    const auto expectTabs = [&](const char *step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(tabTexts(*bar), book.getAllSheetName());
        EXPECT_EQ(bar->currentIndex(), book.getCurrentSheet());
    };
    expectTabs("names");
    EXPECT_EQ(tabTexts(*bar), QStringList({"sheet1", "sheet2", "sheet3"}));

    book.setCurrentSheet(1);
    expectTabs("current set by the workbook");
    book.appendSheet();
    expectTabs("append");
    book.insertSheet(-1);
    expectTabs("insert after the current sheet");
    book.setSheetName(2, QStringLiteral("销售"));
    expectTabs("rename");
    EXPECT_EQ(bar->tabText(2), QStringLiteral("销售"));
    // Every tab is as wide as the next, whatever its name.
    const int tabWidth = bar->tabRect(0).width();
    book.setSheetName(0, QStringLiteral("a much longer sheet name"));
    expectTabs("long name");
    EXPECT_EQ(bar->tabRect(0).width(), tabWidth);
    EXPECT_EQ(bar->tabRect(2).width(), tabWidth);
    book.setCurrentSheet(4);
    book.removeSheet(4);
    expectTabs("remove the current last sheet");
    EXPECT_EQ(book.getCurrentSheet(), 3);
    book.removeSheet(0);
    expectTabs("remove the first sheet");
    book.showPageHeaderSheet();
    expectTabs("page header sheet shown");
    book.removePageHeaderSheet();
    expectTabs("page header sheet removed");
    EXPECT_EQ(changed.count(), 0);

    // A template with other sheets replaces the list.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("two.cel"));
    {
        HSpreadsheet source(nullptr, 2);
        source.setSheetName(0, QStringLiteral("收入"));
        source.setSheetName(1, QStringLiteral("支出"));
        ASSERT_EQ(source.saveToFile(file), 0);
    }
    ASSERT_EQ(book.loadFromFile(file), 0);
    expectTabs("load");
    EXPECT_EQ(tabTexts(*bar), QStringList({"收入", "支出"}));
}

TEST(HTabBarTest, PressesAddAndMoves)
{
    HSpreadsheet book(nullptr, 3);
    showBook(book);
    HTabBar *bar = book.tabBar();
    ASSERT_TRUE(bar);
    QSignalSpy changed(&book, &HSpreadsheet::sig_sheetChanged);

    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    EXPECT_EQ(book.getCurrentSheet(), 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);

    // The add button inserts after the current sheet.
    QTest::mouseClick(book.addSheetButton(), Qt::LeftButton);
    EXPECT_EQ(tabTexts(*bar), QStringList({"sheet1", "sheet2", "sheet3", "sheet4"}));
    EXPECT_EQ(book.getCurrentSheet(), 2);

    // Dragging the first tab past the second moves the sheet with it.
    HSheet *first = book.getSheetByIndex(0);
    const QPoint from = bar->tabRect(0).center();
    const QPoint to = bar->tabRect(1).center() + QPoint(bar->tabRect(1).width() / 2 - 4, 0);
    sendMouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton);
    EXPECT_EQ(book.getCurrentSheet(), 0);
    for (int step = 1; step <= 10; ++step)
        sendMouse(bar, QEvent::MouseMove, from + (to - from) * step / 10, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_EQ(book.getSheetByIndex(1), first);
    EXPECT_EQ(book.getCurrentSheet(), 1);
    EXPECT_EQ(tabTexts(*bar), QStringList({"sheet2", "sheet1", "sheet3", "sheet4"}));
    EXPECT_EQ(bar->currentIndex(), 1);

    // A move between tabs that are not neighbours: the list swaps them and
    // the tabs show the list.
    bar->moveTab(0, 3);
    EXPECT_EQ(book.getAllSheetName(), QStringList({"sheet4", "sheet1", "sheet3", "sheet2"}));
    EXPECT_EQ(tabTexts(*bar), book.getAllSheetName());
    EXPECT_EQ(book.getCurrentSheet(), 3);
    EXPECT_EQ(bar->currentIndex(), 3);

    // Outside every tab: index -1, nothing changes.
    const int current = book.getCurrentSheet();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(bar->width() - 1, bar->height() / 2));
    EXPECT_EQ(book.getCurrentSheet(), current);
}

// The tab bar works through the workbook only when its container's parent is
// one; placed anywhere else it is a plain tab bar.
TEST(HTabBarTest, ContainerDecidesTheWorkbook)
{
    const struct {
        const char *name;
        bool inWorkbook;
        int current;
    } cases[] = {
        {"container in a workbook", true, 2},
        {"container in a plain widget", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book(nullptr, 3);
        QWidget plain;
        QWidget container(c.inWorkbook ? static_cast<QWidget *>(&book) : &plain);
        HTabBar bar(&container);
        EXPECT_EQ(bar.spreadsheet(), c.inWorkbook ? &book : nullptr);
        EXPECT_TRUE(bar.isMovable());
        EXPECT_FALSE(bar.drawBase());
        EXPECT_EQ(bar.font().pointSize(), 9);
        for (int i = 0; i < 3; ++i)
            bar.addTab(QStringLiteral("t%1").arg(i));
        bar.resize(400, 30);
        bar.show();
        QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.tabRect(2).center());
        EXPECT_EQ(bar.currentIndex(), 2);
        EXPECT_EQ(book.getCurrentSheet(), c.current);
    }
}
