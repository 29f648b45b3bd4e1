// The page set-up dialog driven as a user drives it: run modally, found as
// the active modal widget, edited through its widgets by object name, and
// ended with its buttons. Also the workbook's page set-up command and the
// print preview's page set-up action, which both run it.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HPageSetup.h"
#include "spreadsheet/widget/HPrintPreviewDialog.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "spreadsheet/widget/TranslatorEx.h"
#include "tests/support/TestSupport.h"

namespace {

// The whole record as one line, so a wrong member shows by name.
QString describe(const HPageSetupInfo &i)
{
    return QStringLiteral("paper %1 %2x%3 margins %4,%5,%6,%7 orientation %8 centre %9%10 "
                          "lines %11 hidden %12 fixed %13%14")
        .arg(i.m_paperType)
        .arg(i.m_paperWidth)
        .arg(i.m_paperHeight)
        .arg(i.m_leftMargin)
        .arg(i.m_rightMargin)
        .arg(i.m_topMargin)
        .arg(i.m_bottomMargin)
        .arg(i.m_orientation)
        .arg(int(i.m_isCenterH))
        .arg(int(i.m_isCenterV))
        .arg(int(i.m_isPrintCellLine))
        .arg(int(i.m_isPrintHidedData))
        .arg(int(i.m_isPrintFixedCols))
        .arg(int(i.m_isPrintFixedRows));
}

// Searches the whole tree below dialog, so widgets on tab pages are found too. T must match the
// widget's class as well as its name. A miss records a failure and returns null, which most
// callers use without a check, so the names here have to follow the form.
template <typename T>
T *widget(QWidget *dialog, const char *name)
{
    auto *w = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        ADD_FAILURE() << "no widget " << name;
    return w;
}

// lineEdit and lineEdit_2 hold the paper width and height as shown, lineEdit_3 and lineEdit_4 the
// left and right margins, and lineEdit_5 and lineEdit_6 the top and bottom ones.
QLineEdit *edit(QWidget *d, const char *name) { return widget<QLineEdit>(d, name); }
QPushButton *okButton(QWidget *d) { return widget<QPushButton>(d, "pushButton"); }

// Types into an edit as a user does: replace the text, then leave the edit
// with Tab, which ends the editing. Return would also press OK.
void type(QLineEdit *e, const QString &text)
{
    // The edit needs the focus before the Tab, because the editing ends when focus leaves it; the
    // selection makes the first key replace the old text.
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Tab);
}

// A click on a disabled button does nothing, so a test may also call this to show that a held OK
// cannot end the dialog.
void clickOk(QWidget *d) { QTest::mouseClick(okButton(d), Qt::LeftButton); }
void clickCancel(QWidget *d)
{
    QTest::mouseClick(widget<QPushButton>(d, "pushButton_2"), Qt::LeftButton);
}

// Calls start, which runs a page set-up dialog modally, and drives that
// dialog with act once it is shown. act ends the dialog; one it leaves open
// fails the test and is ended with code -1 instead of hanging the run.
void withDialog(const std::function<void()> &start, const std::function<void(HPageSetup *)> &act)
{
    // Set by the timer callback, so that a start which never shows the dialog is told apart from a
    // run that passed.
    bool ran = false;
    // Queued before start because start blocks in the dialog's own event loop, and that loop is
    // what fires the timer. The callback refers to locals of this function, so start has to run an
    // event loop before it returns.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<HPageSetup *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no page set-up dialog is shown";
            // Some other modal window would keep start blocked for good, so it is closed; ran
            // stays false and the check at the end fails as well.
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        ran = true;
        // Offscreen windows are not activated by the platform; focus moves,
        // and so the end of an edit, need an active window.
        QApplication::setActiveWindow(dialog);
        act(dialog);
        // done() hides the dialog and ends its loop, so still being visible means that act has not
        // ended it. The code -1 is neither Accepted nor Rejected, which keeps this case
        // recognisable in the result.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog is still open";
            dialog->done(-1);
        }
    });
    // Returns once the dialog has ended, by which time the callback above has run.
    start();
    EXPECT_TRUE(ran);
}

// Whether the paper comes from the list, which locks both size edits, or is custom, which opens
// them.
enum class Sized { Listed, Custom };

} // namespace

TEST(HPageSetupTest, ShowsTheRecordAndEnablesOkOnlyForAPrintablePage)
{
    // set works on a default record, so a row names just what differs from A4 portrait with
    // margins 20, 15, 20, 15. width and height are the texts expected in the edits, already turned
    // for landscape.
    const struct {
        const char *name;
        std::function<void(HPageSetupInfo &)> set;
        int position;
        QString width, height;
        Sized sized;
        bool landscapeChecked;
        bool okEnabled;
    } cases[] = {
        {"A4", [](HPageSetupInfo &) {}, 4, "210", "297", Sized::Listed, false, true},
        {"A4 landscape", [](HPageSetupInfo &i) { i.m_orientation = 1; }, 4, "297", "210",
         Sized::Listed, true, true},
        // A listed paper shows its listed size, not the record's own.
        {"A3 over an odd stored size",
         [](HPageSetupInfo &i) {
             i.m_paperType = QPagedPaintDevice::A3;
             i.m_paperWidth = 1;
         },
         3, "297", "420", Sized::Listed, false, true},
        {"custom",
         [](HPageSetupInfo &i) {
             i.m_paperType = QPagedPaintDevice::Custom;
             // A fraction is shown as it is, and a whole number such as 456 without a decimal
             // point.
             i.m_paperWidth = 123.25;
             i.m_paperHeight = 456;
         },
         30, "123.25", "456", Sized::Custom, false, true},
        {"Comm10E", [](HPageSetupInfo &i) { i.m_paperType = QPagedPaintDevice::Comm10E; }, 22,
         "105", "241", Sized::Listed, false, true},
        {"margins wider than A4",
         [](HPageSetupInfo &i) {
             // 200 + 200 = 400 mm of margins on a page 210 mm wide.
             i.m_leftMargin = 200;
             i.m_rightMargin = 200;
         },
         4, "210", "297", Sized::Listed, false, false},
        {"margins leave one millimetre",
         [](HPageSetupInfo &i) {
             // 100 + 109 = 209, which leaves 1 mm of the 210 and is enough for OK.
             i.m_leftMargin = 100;
             i.m_rightMargin = 109;
         },
         4, "210", "297", Sized::Listed, false, true},
        {"margins leave nothing",
         [](HPageSetupInfo &i) {
             // 100 + 110 = 210 uses up the whole width. Together with the row before, this fixes
             // the limit: the margins must add up to less than the side.
             i.m_leftMargin = 100;
             i.m_rightMargin = 110;
         },
         4, "210", "297", Sized::Listed, false, false},
        // Margins apply to the page as turned: 250 mm fit 297 but not 210.
        {"top and bottom fit portrait only",
         [](HPageSetupInfo &i) {
             i.m_topMargin = 125;
             i.m_bottomMargin = 125;
         },
         4, "210", "297", Sized::Listed, false, true},
        {"top and bottom too high in landscape",
         [](HPageSetupInfo &i) {
             // The same 250 mm as in the row before, now against the turned page's height of 210.
             i.m_topMargin = 125;
             i.m_bottomMargin = 125;
             i.m_orientation = 1;
         },
         4, "297", "210", Sized::Listed, true, false},
        {"custom side of 10000 mm",
         [](HPageSetupInfo &i) {
             // The limit itself is still allowed; the next row goes half a millimetre over it.
             i.m_paperType = QPagedPaintDevice::Custom;
             i.m_paperWidth = 10000;
         },
         30, "10000", "297", Sized::Custom, false, true},
        {"custom side over 10000 mm",
         [](HPageSetupInfo &i) {
             i.m_paperType = QPagedPaintDevice::Custom;
             i.m_paperHeight = 10000.5;
         },
         30, "210", "10000.5", Sized::Custom, false, false},
        {"custom without height",
         [](HPageSetupInfo &i) {
             i.m_paperType = QPagedPaintDevice::Custom;
             i.m_paperHeight = 0;
         },
         30, "210", "0", Sized::Custom, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HPageSetupInfo info;
        c.set(info);
        // The dialog is neither shown nor run here, so the constructor alone must have filled the
        // widgets and settled the state of OK.
        HPageSetup dialog(&info);
        EXPECT_EQ(widget<QComboBox>(&dialog, "comboBox")->currentIndex(), c.position);
        EXPECT_EQ(edit(&dialog, "lineEdit")->text(), c.width);
        EXPECT_EQ(edit(&dialog, "lineEdit_2")->text(), c.height);
        EXPECT_EQ(edit(&dialog, "lineEdit")->isEnabled(), c.sized == Sized::Custom);
        EXPECT_EQ(edit(&dialog, "lineEdit_2")->isEnabled(), c.sized == Sized::Custom);
        EXPECT_EQ(widget<QRadioButton>(&dialog, "radioButton_2")->isChecked(),
                  c.landscapeChecked);
        // Compared as unequal to the expected landscape state, so exactly one of the two radio
        // buttons is checked.
        EXPECT_NE(widget<QRadioButton>(&dialog, "radioButton")->isChecked(), c.landscapeChecked);
        EXPECT_EQ(okButton(&dialog)->isEnabled(), c.okEnabled);
        // Filling the widgets fires change signals in Qt, and none of that may alter the copy. The
        // A3 row, for instance, shows 297 but must keep its stored width of 1.
        EXPECT_EQ(describe(dialog.m_pageSetupInfo), describe(info));
    }
}

// Each listed paper's text must name the size the dialog shows and prints.
TEST(HPageSetupTest, ListedPaperTextsNameTheSizeUsed)
{
    HPageSetupInfo info;
    HPageSetup dialog(&info);
    auto *combo = widget<QComboBox>(&dialog, "comboBox");
    // Positions 0 to 30, the same range that HPageSetupInfo::getPaperSizeByIndex() maps. The
    // custom entry comes last and has no size in its text, so the loop stops before it.
    ASSERT_EQ(combo->count(), 31);
    EXPECT_EQ(combo->itemText(30), QStringLiteral("CustomSize"));
    // Captures the two sides from a text ending in the form "[210 x 297 mm]". They are compared as
    // strings, so the number format has to agree as well as the value.
    const QRegularExpression size(QStringLiteral("\\[(\\S+) x (\\S+) mm\\]$"));
    for (int position = 0; position < 30; ++position) {
        const QString text = combo->itemText(position);
        SCOPED_TRACE(text.toStdString());
        // A combo box signals a change only when the index really moves. The dialog opens at
        // position 4, so going to 0 and then up by one makes every step a change.
        combo->setCurrentIndex(position);
        const QRegularExpressionMatch m = size.match(text);
        ASSERT_TRUE(m.hasMatch());
        // The default record is portrait, so the first number is the shown width; in landscape the
        // edits would hold the two the other way round.
        EXPECT_EQ(edit(&dialog, "lineEdit")->text(), m.captured(1));
        EXPECT_EQ(edit(&dialog, "lineEdit_2")->text(), m.captured(2));
        EXPECT_EQ(dialog.m_pageSetupInfo.m_paperType,
                  int(HPageSetupInfo::getPaperSizeByIndex(position)));
    }
}

TEST(HPageSetupTest, FixedOptionsAreHiddenAndTheFormKeepsItsSize)
{
    HPageSetupInfo info;
    HPageSetup dialog(&info);
    // These texts are the lookup keys themselves, which show when no translation is installed.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pagesetup"));
    EXPECT_EQ(widget<QCheckBox>(&dialog, "checkBox")->text(), QStringLiteral("PrintCellLine"));
    // isHidden() and not isVisible(): the dialog is not shown, so isVisible() would be false for
    // every child, while isHidden() tells whether the box itself was hidden.
    EXPECT_TRUE(widget<QCheckBox>(&dialog, "checkBox_3")->isHidden());
    EXPECT_TRUE(widget<QCheckBox>(&dialog, "checkBox_4")->isHidden());
    EXPECT_FALSE(widget<QCheckBox>(&dialog, "checkBox_2")->isHidden());
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(dialog.minimumSize(), QSize(461, 267));
    EXPECT_EQ(dialog.maximumSize(), QSize(461, 267));
}

// The translation table the build puts into the platform folder labels
// every control of the dialog in words, not with the keys the dialog looks
// up, and each label fits its control.
TEST(HPageSetupTest, TheInstalledTranslationTableLabelsEveryControl)
{
    TranslatorEx table;
    ASSERT_TRUE(table.load(QStringLiteral(NORVALE_BUILT_PLATFORM "/translations/Language.xml")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&table));
    // Declared after table and before dialog, so on leaving, the dialog goes first, then the
    // translator is removed, and the table is destroyed last. It also runs when an assertion below
    // returns early; otherwise later tests would see translated labels.
    const auto uninstall = qScopeGuard([&] { QCoreApplication::removeTranslator(&table); });

    HPageSetupInfo info;
    // Created after the translator is installed, so that the lookups made while the dialog is
    // built already find the table.
    HPageSetup dialog(&info);
    // The width checks need a laid out window, and isVisible() is false for children of a window
    // that is not shown.
    dialog.show();
    // The labels are Chinese words: a Latin letter is a key left untranslated.
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList texts {dialog.windowTitle()};
    auto *tabs = widget<QTabWidget>(&dialog, "tabWidget");
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    for (const QGroupBox *box : dialog.findChildren<QGroupBox *>())
        texts << box->title();
    for (const QPushButton *button : dialog.findChildren<QPushButton *>())
        texts << button->text();
    // Labels, check boxes and radio buttons are kept for the width check further down; titles and
    // push buttons are checked for their words alone.
    QList<QWidget *> labelled;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        texts << label->text();
        labelled << label;
    }
    // The base class also brings in push buttons, collected above, and any tool buttons Qt adds to
    // the tab bar, so the next line narrows it to check boxes and radio buttons.
    for (QAbstractButton *box : dialog.findChildren<QAbstractButton *>()) {
        if (qobject_cast<QCheckBox *>(box) || qobject_cast<QRadioButton *>(box)) {
            // The hidden options do not reach the user and are left out. Boxes on a tab page that
            // is not open still count, because isHidden() does not look at their parents.
            if (!box->isHidden()) {
                texts << box->text();
                labelled << box;
            }
        }
    }
    // Guards against passing on nothing: if the searches found few widgets, the loop below would
    // have little to object to.
    EXPECT_GE(texts.size(), 20);
    for (const QString &text : qAsConst(texts)) {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(latin)) << text.toStdString();
    }
    // Each page laid out in turn, as a user opens it.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Lets the newly opened page be shown and laid out before its widths are read.
        QApplication::processEvents();
        for (const QWidget *w : qAsConst(labelled)) {
            // Widgets on the other pages are skipped and get their turn when their own page is
            // open. The size hint is the width the control needs for its text.
            if (w->isVisible())
                EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
        }
    }
}

TEST(HPageSetupTest, EditsReachTheDialogsCopyOnly)
{
    // How the loop ends a dialog that act has left open: by OK, by Cancel or by closing the
    // window.
    enum End { Ok, Cancel, CloseButton };
    const struct {
        const char *name;
        // Applied to two default records, the one given to the dialog and the one the expected
        // result is built from, so expect has to name just the members the edits change.
        std::function<void(HPageSetupInfo &)> start;
        std::function<void(HPageSetup *)> act;
        End end;
        // Applied to a copy of the start record: the record the dialog hands
        // over. Rejected dialogs are checked against it all the same, as the
        // copy keeps the edits.
        std::function<void(HPageSetupInfo &)> expect;
    } cases[] = {
        {"landscape custom size keeps the portrait sense",
         [](HPageSetupInfo &i) {
             i.m_paperType = QPagedPaintDevice::Custom;
             i.m_orientation = 1;
         },
         [](HPageSetup *d) {
             // The edits show the turned page, so in landscape the width typed as 300 is the
             // paper's portrait height, and 200 its portrait width.
             type(edit(d, "lineEdit"), "300");
             type(edit(d, "lineEdit_2"), "200");
         },
         Ok,
         [](HPageSetupInfo &i) {
             i.m_paperWidth = 200;
             i.m_paperHeight = 300;
         }},
        {"A3 chosen shows its size and keeps the stored one",
         [](HPageSetupInfo &i) {
             i.m_paperType = QPagedPaintDevice::Custom;
             i.m_paperWidth = 100;
             i.m_paperHeight = 150;
         },
         [](HPageSetup *d) {
             // Position 3 is A3. The edits switch to its listed 297 x 420 and lock, while the
             // stored 100 x 150 stays in the record, as the expected result changes the paper type
             // alone.
             widget<QComboBox>(d, "comboBox")->setCurrentIndex(3);
             EXPECT_EQ(edit(d, "lineEdit")->text(), QStringLiteral("297"));
             EXPECT_EQ(edit(d, "lineEdit_2")->text(), QStringLiteral("420"));
             EXPECT_FALSE(edit(d, "lineEdit")->isEnabled());
             EXPECT_FALSE(edit(d, "lineEdit_2")->isEnabled());
         },
         Ok, [](HPageSetupInfo &i) { i.m_paperType = QPagedPaintDevice::A3; }},
        {"A3 chosen in landscape",
         [](HPageSetupInfo &i) { i.m_orientation = 1; },
         [](HPageSetup *d) {
             // A3 is 297 x 420 and is shown turned as 420 x 297.
             widget<QComboBox>(d, "comboBox")->setCurrentIndex(3);
             EXPECT_EQ(edit(d, "lineEdit")->text(), QStringLiteral("420"));
             EXPECT_EQ(edit(d, "lineEdit_2")->text(), QStringLiteral("297"));
         },
         Ok, [](HPageSetupInfo &i) { i.m_paperType = QPagedPaintDevice::A3; }},
        {"custom chosen enables the size edits on the stored size",
         [](HPageSetupInfo &i) { i.m_paperWidth = 100; },
         [](HPageSetup *d) {
             // The record starts as A4 with a stored width of 100 that A4 does not show; choosing
             // the custom entry at position 30 brings it out.
             widget<QComboBox>(d, "comboBox")->setCurrentIndex(30);
             EXPECT_EQ(edit(d, "lineEdit")->text(), QStringLiteral("100"));
             EXPECT_TRUE(edit(d, "lineEdit")->isEnabled());
         },
         Ok, [](HPageSetupInfo &i) { i.m_paperType = QPagedPaintDevice::Custom; }},
        // Fractions are cut toward zero; text that is no number and
        // negative margins store 0.
        {"margins",
         [](HPageSetupInfo &) {},
         [](HPageSetup *d) {
             // The defaults are 20 and 15, so a stored 0 proves that the edit was taken over and
             // not ignored.
             type(edit(d, "lineEdit_3"), "12.9");
             type(edit(d, "lineEdit_4"), "abc");
             type(edit(d, "lineEdit_5"), "-5");
             type(edit(d, "lineEdit_6"), "-0.5");
         },
         Ok,
         [](HPageSetupInfo &i) {
             i.m_leftMargin = 12;
             i.m_rightMargin = 0;
             i.m_topMargin = 0;
             i.m_bottomMargin = 0;
         }},
        {"orientation turns the shown size",
         [](HPageSetupInfo &) {},
         [](HPageSetup *d) {
             // The shown numbers swap, but the stored paper size does not: the expected record
             // differs in its orientation alone.
             widget<QRadioButton>(d, "radioButton_2")->click();
             EXPECT_EQ(edit(d, "lineEdit")->text(), QStringLiteral("297"));
             EXPECT_EQ(edit(d, "lineEdit_2")->text(), QStringLiteral("210"));
         },
         Ok, [](HPageSetupInfo &i) { i.m_orientation = 1; }},
        {"orientation back to portrait",
         [](HPageSetupInfo &i) { i.m_orientation = 1; },
         [](HPageSetup *d) { widget<QRadioButton>(d, "radioButton")->click(); }, Ok,
         [](HPageSetupInfo &i) { i.m_orientation = 0; }},
        {"vertical centring",
         [](HPageSetupInfo &) {},
         [](HPageSetup *d) { widget<QCheckBox>(d, "checkBox_22")->click(); }, Ok,
         [](HPageSetupInfo &i) { i.m_isCenterV = true; }},
        // A visible option box rewrites all four; the hidden ones still
        // hold the record's values, so they pass through.
        {"print options keep the hidden fixed ones",
         [](HPageSetupInfo &i) { i.m_isPrintFixedCols = true; },
         [](HPageSetup *d) {
             // One click turns hidden data on from its default of off, the next turns cell lines
             // off from their default of on. Fixed columns, set in the start record, must come
             // through both.
             widget<QCheckBox>(d, "checkBox_2")->click();
             widget<QCheckBox>(d, "checkBox")->click();
         },
         Ok,
         [](HPageSetupInfo &i) {
             i.m_isPrintHidedData = true;
             i.m_isPrintCellLine = false;
         }},
        {"200 + 200 mm on A4 holds OK until the page fits",
         [](HPageSetupInfo &) {},
         [](HPageSetup *d) {
             // With the default right margin of 15 the page is already too narrow here, as 200 +
             // 15 is more than 210.
             type(edit(d, "lineEdit_3"), "200");
             type(edit(d, "lineEdit_4"), "200");
             EXPECT_FALSE(okButton(d)->isEnabled());
             // Shows that the button does not answer, beyond merely looking disabled.
             clickOk(d);
             EXPECT_TRUE(d->isVisible());
             // Return in an edit presses OK only when the page fits.
             edit(d, "lineEdit_4")->setFocus();
             QTest::keyClick(edit(d, "lineEdit_4"), Qt::Key_Return);
             EXPECT_TRUE(d->isVisible());
             // 200 + 9 = 209 leaves 1 mm of the width, so OK comes back.
             type(edit(d, "lineEdit_4"), "9");
             EXPECT_TRUE(okButton(d)->isEnabled());
         },
         Ok,
         [](HPageSetupInfo &i) {
             i.m_leftMargin = 200;
             i.m_rightMargin = 9;
         }},
        {"turning to landscape can hold OK",
         [](HPageSetupInfo &i) {
             i.m_topMargin = 125;
             i.m_bottomMargin = 125;
         },
         [](HPageSetup *d) {
             // 125 + 125 = 250 leaves 47 mm of 297, but is 40 mm too much for 210. Turning back
             // has to release OK again, so the check must run on both clicks.
             widget<QRadioButton>(d, "radioButton_2")->click();
             EXPECT_FALSE(okButton(d)->isEnabled());
             widget<QRadioButton>(d, "radioButton")->click();
             EXPECT_TRUE(okButton(d)->isEnabled());
         },
         Ok, [](HPageSetupInfo &) {}},
        {"custom width that is no number holds OK",
         [](HPageSetupInfo &i) { i.m_paperType = QPagedPaintDevice::Custom; },
         [](HPageSetup *d) {
             // Text that is no number is stored as 0, and paper without a width cannot be printed.
             type(edit(d, "lineEdit"), "abc");
             EXPECT_FALSE(okButton(d)->isEnabled());
             // OK is held, so the case cancels by itself; the loop sees that the dialog has gone
             // and does not end it a second time.
             clickCancel(d);
         },
         Cancel, [](HPageSetupInfo &i) { i.m_paperWidth = 0; }},
        {"custom side over 10000 mm holds OK",
         [](HPageSetupInfo &i) { i.m_paperType = QPagedPaintDevice::Custom; },
         [](HPageSetup *d) {
             type(edit(d, "lineEdit_2"), "1e6");
             EXPECT_FALSE(okButton(d)->isEnabled());
             type(edit(d, "lineEdit_2"), "nan");
             EXPECT_FALSE(okButton(d)->isEnabled());
             type(edit(d, "lineEdit_2"), "10000");
             EXPECT_TRUE(okButton(d)->isEnabled());
         },
         Ok, [](HPageSetupInfo &i) { i.m_paperHeight = 10000; }},
        {"cancel",
         [](HPageSetupInfo &) {},
         [](HPageSetup *d) { type(edit(d, "lineEdit_3"), "30"); },
         Cancel, [](HPageSetupInfo &i) { i.m_leftMargin = 30; }},
        {"close button",
         [](HPageSetupInfo &) {},
         [](HPageSetup *d) { widget<QRadioButton>(d, "radioButton_2")->click(); },
         CloseButton, [](HPageSetupInfo &i) { i.m_orientation = 1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HPageSetupInfo original;
        c.start(original);
        // Kept as text, so that a change to the caller's record can be seen after the dialog has
        // ended.
        const QString before = describe(original);
        HPageSetupInfo expected;
        c.start(expected);
        c.expect(expected);

        HPageSetup dialog(&original);
        // A value no ending produces: Accepted is 1, Rejected is 0, and withDialog() uses -1.
        int result = -2;
        withDialog([&] { result = dialog.exec(); },
                   [&](HPageSetup *d) {
                       // Makes sure the active modal widget is the dialog built here and not one
                       // left behind by something else.
                       EXPECT_EQ(d, &dialog);
                       c.act(d);
                       // act may have ended the dialog itself, as the case with abc for a width
                       // does.
                       if (!d->isVisible())
                           return;
                       if (c.end == Ok)
                           clickOk(d);
                       else if (c.end == Cancel)
                           clickCancel(d);
                       else
                           d->close();
                   });
        // Closing the window counts as a rejection in QDialog, so two of the three endings expect
        // Rejected.
        EXPECT_EQ(result, c.end == Ok ? QDialog::Accepted : QDialog::Rejected);
        // The copy holds the edits after a rejection too, so callers must look at the result
        // before they take it over.
        EXPECT_EQ(describe(dialog.m_pageSetupInfo), describe(expected));
        // Even after OK the dialog leaves the given record alone; applying the copy is the
        // caller's part.
        EXPECT_EQ(describe(original), before);
    }
}

TEST(HSpreadsheetPageSetupTest, ShowPageSetupAppliesToTheCurrentSheetWhenAccepted)
{
    const struct {
        const char *name;
        bool accept;
        int currentOrientation;
    } cases[] = {
        {"OK applies", true, 1},
        {"Cancel keeps", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        // A new book already has one sheet, so this one gets index 1 and there is a second sheet
        // to prove untouched.
        book.appendSheet();
        HSheet *other = book.getSheetByIndex(0);
        HSheet *current = book.getSheetByIndex(1);
        book.setCurrentSheet(1);
        // Differs from the default of 20, so the dialog shows whether it was opened on the current
        // sheet or on the other one.
        current->pageSetupInfo().m_leftMargin = 33;
        bool nestedOpened = false;

        withDialog([&] { book.showPageSetup(); },
                   [&](HPageSetup *d) {
                       // The dialog starts from the current sheet's record.
                       EXPECT_EQ(edit(d, "lineEdit_3")->text(), QStringLiteral("33"));
                       widget<QRadioButton>(d, "radioButton_2")->click();
                       // A second command while the dialog is open opens
                       // nothing; one that did is closed again here.
                       QTimer::singleShot(0, [&] {
                           // If a second dialog did open, its own event loop would fire this
                           // timer, find a modal widget other than d and close it, so the call
                           // below would return and not block the test.
                           QWidget *modal = QApplication::activeModalWidget();
                           if (modal != d) {
                               nestedOpened = true;
                               if (modal)
                                   modal->close();
                           }
                       });
                       book.showPageSetup();
                       // When nothing opened, the timer is still waiting. It has to fire here,
                       // while the variables it refers to are alive and d is still the active
                       // modal widget.
                       QApplication::processEvents();
                       if (c.accept)
                           clickOk(d);
                       else
                           clickCancel(d);
                   });
        EXPECT_FALSE(nestedOpened);
        // The landscape click was made in both cases; the sheet takes it over with OK and stays at
        // 0 after Cancel.
        EXPECT_EQ(current->pageSetupInfo().m_orientation, c.currentOrientation);
        EXPECT_EQ(current->pageSetupInfo().m_leftMargin, 33);
        EXPECT_EQ(other->pageSetupInfo().m_orientation, 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(HSpreadsheetPageSetupTest, ShowPageSetupWithoutSheetsOpensNothing)
{
    // The 0 asks for a book without sheets, so there is no record to edit.
    HSpreadsheet book(nullptr, 0);
    ASSERT_EQ(book.getCurrSheet(), nullptr);
    QWidget *opened = nullptr;
    QTimer::singleShot(0, [&] {
        // Notes any modal window that appears and closes it, so a dialog opened by mistake fails
        // the check instead of blocking.
        opened = QApplication::activeModalWidget();
        if (opened)
            opened->close();
    });
    book.showPageSetup();
    // showPageSetup() is expected to return at once without running an event loop, so the timer is
    // fired here, before opened goes out of scope.
    QApplication::processEvents();
    EXPECT_EQ(opened, nullptr);
}

TEST(HPrintPreviewDialogTest, PageSetupActionEditsTheDialogsOwnRecord)
{
    HSpreadsheet book;
    HSheet *sheet = book.getSheetByIndex(0);
    QList<HSheet *> sheets {sheet};
    HPrintPreviewDialog preview(&book, sheets);
    // The groups have no names to search by, so they are taken by position. Groups belonging to
    // nested widgets are left out, as they would shift the positions.
    const QList<QActionGroup *> groups
        = preview.findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_GE(groups.size(), 6);
    // Children are listed in the order they were created, so these indexes hold as long as the
    // preview creates its groups, and adds the actions to them, in the same order.
    QAction *portrait = groups.at(3)->actions().at(0);
    QAction *landscape = groups.at(3)->actions().at(1);
    QAction *pageSetup = groups.at(5)->actions().at(1);

    // The steps share one preview, and each starts from what the last one left. The cancelled
    // portrait must therefore still show the landscape accepted before it.
    const struct {
        const char *name;
        const char *button; // the orientation chosen in the dialog
        bool accept;
        bool portraitChecked, landscapeChecked;
    } steps[] = {
        {"landscape accepted", "radioButton_2", true, false, true},
        {"portrait cancelled", "radioButton", false, false, true},
        {"portrait accepted", "radioButton", true, true, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        // Triggering the action runs the dialog modally, so this returns after the dialog has
        // ended. The preview itself is not shown, which leaves the set-up dialog as the active
        // modal widget.
        withDialog([&] { pageSetup->trigger(); },
                   [&](HPageSetup *d) {
                       widget<QRadioButton>(d, s.button)->click();
                       if (s.accept)
                           clickOk(d);
                       else
                           clickCancel(d);
                   });
        // The preview's own orientation actions have to follow an accepted dialog and stay put
        // after a cancelled one.
        EXPECT_EQ(portrait->isChecked(), s.portraitChecked);
        EXPECT_EQ(landscape->isChecked(), s.landscapeChecked);
        // The sheet keeps its own set-up.
        EXPECT_EQ(sheet->pageSetupInfo().m_orientation, 0);
    }
}
