// The test program on a real X screen (ctest runs this suite alone, under
// a virtual X server, with the xcb platform): the main window and a report
// widget shown, "背景色" on a selection, and a picture of the whole screen
// in which the cells are red and the window keeps its background.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "designbench/MainWindow.h"
#include "spreadsheet/model/HCell.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"
#include "tests/designbench/ScenarioFixture.h"

using namespace DesignbenchScenario;

namespace {

QRgb opaque(const QImage &image, const QPoint &p)
{
    return image.pixel(p) | 0xFF000000;
}

QImage screenPicture()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

} // namespace

TEST(ScreenDesignbench, RedCellsAndTheWindowBackgroundOnTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "runs on an X server only";
    WorkingDir dir;
    ASSERT_TRUE(dir.isValid());
    g_fileName.clear();

    // The report widget is a window of its own; put it above the main
    // window, apart from it.
    MainWindow window;
    window.move(0, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.init();
    HTabulex *report = window.currentReport();
    ASSERT_NE(report, nullptr);
    report->setGeometry(0, 0, 640, 320);
    report->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(report));

    const HCell cells[] = { HCell(2, 2), HCell(3, 2), HCell(2, 3), HCell(3, 3) };
    HSheet *sheet = report->getCurrSheet();
    ASSERT_NE(sheet, nullptr);
    const auto centre = [&](const HCell &c) {
        return report->mapToGlobal(sheet->getCellRect(c.x(), c.y(), true).center().toPoint());
    };
    const QImage before = screenPicture();
    ASSERT_FALSE(before.isNull());
    for (const HCell &c : cells)
        EXPECT_NE(opaque(before, centre(c)), 0xFFFF0000u) << "red before the click";

    report->setSelBeginEndCell(0, HCell(2, 2), HCell(3, 3));
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_6")));
    // The selection's tint would change the colour: move it off.
    report->setSelBeginEndCell(0, HCell(8, 8), HCell(8, 8));
    report->update();
    // The X server shows the repaint a little later.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return opaque(screenPicture(), centre(cells[3])) == 0xFFFF0000u; }, 10000));

    const QImage after = screenPicture();
    ASSERT_FALSE(after.isNull());
    for (const HCell &c : cells)
        EXPECT_EQ(opaque(after, centre(c)), 0xFFFF0000u) << c.x() << "," << c.y();

    // A spot of the form that no control covers shows the window's
    // background colour.
    QWidget *central = window.centralWidget();
    ASSERT_NE(central, nullptr);
    QPoint free(-1, -1);
    for (int y = 5; y < central->height() && free.x() < 0; y += 9) {
        for (int x = 5; x < central->width(); x += 9) {
            if (!central->childAt(x, y) && !central->childAt(x - 4, y - 4)
                && !central->childAt(x + 4, y + 4)) {
                free = QPoint(x, y);
                break;
            }
        }
    }
    ASSERT_GE(free.x(), 0) << "the form has no free spot";
    const QPoint onScreen = central->mapToGlobal(free);
    EXPECT_FALSE(report->frameGeometry().contains(onScreen));
    EXPECT_EQ(opaque(after, onScreen), window.palette().color(QPalette::Window).rgb() | 0xFF000000u);
}
