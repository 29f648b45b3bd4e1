// The test program's window driven with keys, mouse and dialogs as a person
// drives it: every key of the workbook's keyboard map, plain and with each
// modifier, in each editor state; the parameters dialog on a loaded
// template; a save that cannot be written. None of these reads a database.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "designbench/HParmsDialog.h"
#include "designbench/MainWindow.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSheetEditor.h"
#include "spreadsheet/widget/HTextEdit.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/designbench/ScenarioFixture.h"
#include "tests/support/TestSupport.h"

using namespace DesignbenchScenario;

namespace {

// Counts the key presses that reach the report widget and eats them past a
// bound, so that a key handed back and forth between the workbook and its
// editor fails the test instead of overflowing the stack. QTest presses the
// modifier keys before the key: they count too, and loop as well.
class KeyLoopGuard : public QObject
{
public:
    static constexpr int Bound = 16;
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        return ++presses > Bound;
    }
};

class DesignbenchInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        g_fileName.clear();
    }
    void TearDown() override { g_fileName.clear(); }

    WorkingDir dir;
    ScriptedChooser chooser;
};

bool editorOpen(HTabulex *report)
{
    return report->sheetEditor() && report->sheetEditor()->isOpen();
}

} // namespace

// ---- keys ----

TEST_F(DesignbenchInput, EveryKeyInEveryEditorStateActsOrIsIgnoredNeverLoops)
{
    enum State { Idle, Typing, DoubleClicked };
    static const char *const stateNames[] = { "idle", "typing", "double-clicked" };
    // The keyboard map's keys, the reflexes a person has in other programs,
    // and keys nothing maps.
    const Qt::Key keys[] = {
        Qt::Key_A,        Qt::Key_C,        Qt::Key_S,        Qt::Key_V,      Qt::Key_X,
        Qt::Key_Y,        Qt::Key_Z,        Qt::Key_1,        Qt::Key_Space,  Qt::Key_Left,
        Qt::Key_Right,    Qt::Key_Up,       Qt::Key_Down,     Qt::Key_Home,   Qt::Key_End,
        Qt::Key_PageUp,   Qt::Key_PageDown, Qt::Key_Return,   Qt::Key_Enter,  Qt::Key_Escape,
        Qt::Key_Tab,      Qt::Key_Backtab,  Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Insert,
        Qt::Key_F1,       Qt::Key_F2,       Qt::Key_F4,       Qt::Key_F12,    Qt::Key_Menu,
    };
    const Qt::KeyboardModifiers modifiers[] = {
        Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
        Qt::ControlModifier | Qt::ShiftModifier,
    };

    MainWindow window;
    QPointer<HTabulex> report = openReport(window);
    ASSERT_NE(report, nullptr);
    HSheet *sheet = report->getCurrSheet();
    KeyLoopGuard guard;
    report->installEventFilter(&guard);

    for (const State state : { Idle, Typing, DoubleClicked }) {
        for (const Qt::Key key : keys) {
            for (const Qt::KeyboardModifiers mods : modifiers) {
                SCOPED_TRACE(::testing::Message() << stateNames[state] << ", key 0x" << std::hex
                                                  << int(key) << ", modifiers 0x" << int(mods));
                ASSERT_FALSE(report.isNull());
                // A fresh start: no edit, B2 "old", C3 "kept", B2 selected.
                if (report->operateState() == OperateEditCell)
                    report->cancelEditCell();
                sheet->setSingleCellText(2, 2, QStringLiteral("old"), QString());
                sheet->setSingleCellText(3, 3, QStringLiteral("kept"), QString());
                clickCell(report, 2, 2);
                if (state == Typing)
                    QTest::keyClick(keyTarget(report), Qt::Key_T);
                else if (state == DoubleClicked)
                    QTest::mouseDClick(report, Qt::LeftButton, Qt::NoModifier, centre(report, 3, 3));
                ASSERT_EQ(editorOpen(report), state != Idle);
                const QString editing = state == Idle ? QString() : report->sheetEditor()->getString();

                guard.presses = 0;
                QTest::keyClick(keyTarget(report), key, mods);
                QApplication::processEvents();
                // Each press reaches the workbook at most twice: from the
                // typing box that ignored it, and back from the box again.
                const int pressed = 1 + (mods.testFlag(Qt::ShiftModifier) ? 1 : 0)
                                    + (mods.testFlag(Qt::ControlModifier) ? 1 : 0)
                                    + (mods.testFlag(Qt::AltModifier) ? 1 : 0);
                EXPECT_LE(guard.presses, 2 * pressed) << "a key went round between sheet and editor";
                ASSERT_EQ(window.currentReport(), report.data());

                // The state and the editor agree; Escape drops the typing and
                // a plain Return keeps it.
                EXPECT_EQ(report->operateState() == OperateEditCell, editorOpen(report));
                if (state == Idle)
                    continue;
                const HCell edited = state == Typing ? HCell(2, 2) : HCell(3, 3);
                const QString before = state == Typing ? QStringLiteral("old") : QStringLiteral("kept");
                if (key == Qt::Key_Escape) {
                    EXPECT_FALSE(editorOpen(report));
                    EXPECT_EQ(sheet->getCellText(edited.x(), edited.y()), before);
                } else if ((key == Qt::Key_Return || key == Qt::Key_Enter)
                           && mods == Qt::NoModifier) {
                    EXPECT_FALSE(editorOpen(report));
                    EXPECT_EQ(sheet->getCellText(edited.x(), edited.y()), editing);
                } else if (editorOpen(report)) {
                    // What the editor holds after the key reaches the cell on
                    // Return: no key loses the typing.
                    const QString now = report->sheetEditor()->getString();
                    QTest::keyClick(keyTarget(report), Qt::Key_Return);
                    EXPECT_EQ(sheet->getCellText(edited.x(), edited.y()), now);
                }
            }
        }
    }
    report->removeEventFilter(&guard);
}

// ---- parameters dialog ----

TEST_F(DesignbenchInput, ParametersDialogShowsAndKeepsTheTemplatesOwn)
{
    const QString cel = dir.file(QStringLiteral("templates/fixture.cel"));
    ASSERT_TRUE(saveTemplate(cel));
    g_fileName = cel;
    MainWindow window;
    HTabulex *report = openReport(window);
    ASSERT_NE(report, nullptr);
    HReportParams *params = report->getReportParams();
    ASSERT_EQ(params->count(), 2);

    QStringList shown;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<HParmsDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        ran = true;
        for (const char *name : { "lineEdit_1", "lineEdit_7", "lineEdit_13", "lineEdit_14",
                                  "lineEdit_15" })
            shown << dialog->findChild<QLineEdit *>(QLatin1String(name))->text();
        auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (dialog->isVisible())
            dialog->done(-1);
    });
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_52")));
    ASSERT_TRUE(ran) << "no parameter dialog was shown";
    EXPECT_EQ(shown, (QStringList{ "param4", "param5", "regions", "1", "2" }));

    // OK leaves the template's parameters as they were: the next export
    // still finds the sources they name.
    ASSERT_EQ(params->count(), 2);
    EXPECT_EQ(params->at(0)->name(), QStringLiteral("param4"));
    const HReportParam *param5 = params->at(1);
    EXPECT_EQ(param5->name(), QStringLiteral("param5"));
    ASSERT_NE(param5->getComboTree(), nullptr);
    ASSERT_EQ(param5->getComboTree()->count(), 1);
    EXPECT_EQ(param5->getComboTree()->at(0)->dsName(), QStringLiteral("regions"));
}

// ---- saving ----

TEST_F(DesignbenchInput, SaveKeepsTheEditAndSaysWhyItFailed)
{
    MainWindow window;
    QPointer<HTabulex> report = openReport(window);
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(typeIntoCell(report, 2, 2, QStringLiteral("typed")));
    ASSERT_EQ(report->getCurrSheet()->getCellText(2, 2), QStringLiteral("typed"));

    // A folder that is not there: the save fails, the window says so and
    // why, and keeps the work.
    const QString missing = dir.file(QStringLiteral("no-such-folder/report.cel"));
    chooser.files << missing;
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_14")));
    EXPECT_EQ(window.currentReport(), report.data()) << "the edited widget stays";
    ASSERT_FALSE(report.isNull());
    EXPECT_EQ(report->getCurrSheet()->getCellText(2, 2), QStringLiteral("typed"));
    const QString status = window.statusBar()->currentMessage();
    EXPECT_TRUE(status.contains(QStringLiteral("no-such-folder"))) << status.toStdString();
    auto *box = window.findChild<QMessageBox *>(QStringLiteral("saveFailure"));
    ASSERT_NE(box, nullptr) << "no message in the window";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), status);
    // The reason, as the file system gives it, follows the name.
    EXPECT_GT(status.split(QLatin1Char('\n')).value(1).size(), 0) << status.toStdString();
    box->close();
    QApplication::processEvents();

    // Saved where it can be: the widget the window shows, with the edit.
    const QString saved = dir.file(QStringLiteral("templates/report.cel"));
    QDir().mkpath(dir.file(QStringLiteral("templates")));
    chooser.files << saved;
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_14")));
    EXPECT_EQ(window.currentReport(), report.data());
    EXPECT_EQ(reportWidgets(window).size(), 1);
    HTabulex reread(nullptr, 1);
    ASSERT_EQ(reread.loadFromFile(saved), 0);
    EXPECT_EQ(reread.getCurrSheet()->getCellText(2, 2), QStringLiteral("typed"));
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(saved));
}

// A disk that fills while the template is written (a file size limit
// stands in for it): the old file stays, the window says why and keeps
// the work.
TEST_F(DesignbenchInput, SavingOntoAFullDiskKeepsTheOldFileAndSaysWhy)
{
    MainWindow window;
    QPointer<HTabulex> report = openReport(window);
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(typeIntoCell(report, 2, 2, QStringLiteral("typed")));
    const QString path = dir.file(QStringLiteral("templates/full.cel"));
    QDir().mkpath(dir.file(QStringLiteral("templates")));
    const QByteArray old("an old template");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
    }

    chooser.files << path;
    {
        TestSupport::FileSizeLimit full(256);
        ASSERT_TRUE(full.isSet());
        ASSERT_TRUE(click(window, QStringLiteral("pushButton_14")));
    }
    EXPECT_EQ(TestSupport::readFile(path), old);
    const QString status = window.statusBar()->currentMessage();
    EXPECT_TRUE(status.startsWith(QStringLiteral("模板未保存"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QString::fromLocal8Bit(strerror(EFBIG)))) << status.toStdString();
    auto *box = window.findChild<QMessageBox *>(QStringLiteral("saveFailure"));
    ASSERT_NE(box, nullptr) << "no message in the window";
    EXPECT_EQ(box->text(), status);
    box->close();
    QApplication::processEvents();
    ASSERT_FALSE(report.isNull());
    EXPECT_EQ(report->getCurrSheet()->getCellText(2, 2), QStringLiteral("typed"));
}

// The text still in the cell editor is part of what is saved, as the
// window shows it; the editor then closes.
TEST_F(DesignbenchInput, SaveTakesTheTextStillInTheCellEditor)
{
    MainWindow window;
    QPointer<HTabulex> report = openReport(window);
    ASSERT_NE(report, nullptr);
    clickCell(report, 2, 2);
    QTest::keyClicks(keyTarget(report), QStringLiteral("FRESH"));
    ASSERT_TRUE(editorOpen(report)) << "typing opened no editor";

    const QString saved = dir.file(QStringLiteral("templates/open.cel"));
    QDir().mkpath(dir.file(QStringLiteral("templates")));
    chooser.files << saved;
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_14")));
    EXPECT_FALSE(editorOpen(report));
    EXPECT_EQ(report->getCurrSheet()->getCellText(2, 2), QStringLiteral("FRESH"));
    HTabulex reread(nullptr, 1);
    ASSERT_EQ(reread.loadFromFile(saved), 0);
    EXPECT_EQ(reread.getCurrSheet()->getCellText(2, 2), QStringLiteral("FRESH"));
}

// "loadFile" only chooses; the next save or export opens the chosen template
// once, and the buttons after it keep working on that widget and its edits.
TEST_F(DesignbenchInput, AChosenTemplateOpensOnceThenTheWindowIsTheReport)
{
    const QString cel = dir.file(QStringLiteral("templates/fixture.cel"));
    ASSERT_TRUE(saveTemplate(cel));
    const QString copy = dir.file(QStringLiteral("templates/copy.cel"));
    MainWindow window;
    window.show();
    chooser.files << cel << copy;
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_15")));
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_14")));
    QPointer<HTabulex> opened = window.currentReport();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->getCurrSheet()->getCellText(1, 1), QStringLiteral("Region"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened));
    opened->getCurrSheet()->setEndCell(opened->size());
    ASSERT_TRUE(typeIntoCell(opened, 4, 1, QStringLiteral("Note")));

    chooser.files << copy;
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_14")));
    EXPECT_EQ(window.currentReport(), opened.data());
    HTabulex reread(nullptr, 1);
    ASSERT_EQ(reread.loadFromFile(copy), 0);
    EXPECT_EQ(reread.getCurrSheet()->getCellText(4, 1), QStringLiteral("Note"));

    // Another choice opens that template; the edited widget stays a window.
    chooser.files << copy << dir.file(QStringLiteral("templates/third.cel"));
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_15")));
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_14")));
    EXPECT_NE(window.currentReport(), opened.data());
    EXPECT_FALSE(opened.isNull());
    EXPECT_EQ(window.currentReport()->getCurrSheet()->getCellText(4, 1), QStringLiteral("Note"));
}
