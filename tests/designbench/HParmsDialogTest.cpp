/*
 * Drives the parameter dialog through its real widgets and checks the report's parameter set
 * afterwards, with a shorter check of the data source dialog's form. runDialog opens the dialog
 * modally while a zero timer types into line edits found by object name and clicks a button;
 * describe then flattens the set into one string that a test compares whole. The set comes from an
 * HTabulex built in the test, which has to outlive the dialog and the pointers taken from it. One
 * test also compares live allocation counts around each run.
 */
#include "designbench/HDSDialog.h"
#include "designbench/HParmsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

namespace {

using Fields = QMap<QString, QString>;

// The custom choices as "shown:actual" pairs; "bad JSON" when the text does
// not read as an array.
QString choices(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse gives a null document, which is no array either, so broken text and
    // a JSON object both end here.
    if (!doc.isArray())
        return QStringLiteral("bad JSON");
    QStringList pairs;
    // A missing key reads as an empty string, so an entry without ActualText stays visible as
    // "aa:" instead of vanishing.
    for (const QJsonValue &v : doc.array())
        pairs << v.toObject().value("ShowText").toString() + ':'
                + v.toObject().value("ActualText").toString();
    return pairs.join(',');
}

// Each parameter as name/control type/default/combo source type, its custom
// choices when it has any, and its tree's nodes as
// "ds actual shown related" (or "no tree").
QString describe(const HReportParams &params)
{
    QStringList out;
    for (int i = 0; i < params.count(); ++i) {
        const HReportParam *p = params.at(i);
        QString text = p->name() + '/' + QString::number(p->controlType()) + "/'"
            + p->defaultValue() + "'/" + QString::number(p->comboDSType());
        if (!p->comboCustomText().isEmpty())
            text += " [" + choices(p->comboCustomText()) + ']';
        // A tree without nodes prints as tree{} and a null pointer as no tree, so the two outcomes
        // cannot be mistaken for each other.
        if (const HComboTree *tree = p->getComboTree()) {
            QStringList nodes;
            for (int n = 0; n < tree->count(); ++n) {
                const HComboTreeNode *node = tree->at(n);
                nodes << QStringLiteral("%1 %2 %3 %4")
                             .arg(node->dsName())
                             .arg(node->actualFieldIndex())
                             .arg(node->showFieldIndex())
                             .arg(node->relatedFieldIndex());
            }
            text += " tree{" + nodes.join(" | ") + '}';
        } else {
            text += " no tree";
        }
        out << text;
    }
    return out.join(QStringLiteral("; "));
}

// Runs the dialog modally as the main window does; once it shows, types the
// fields and clicks the button box's button. A dialog that is not shown, or
// stays open, fails the test instead of hanging the run.
void runDialog(HReportParams *params, const Fields &fields, QDialogButtonBox::StandardButton which)
{
    bool ran = false;
    // Queued before exec, which blocks until the dialog closes; the callback runs inside the
    // dialog's own event loop, while the locals it captures by reference are still alive.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<HParmsDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no parameter dialog is shown";
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        ran = true;
        // QMap walks its keys in string order, so lineEdit_13 is filled before lineEdit_7 whatever
        // order a case lists them in.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            auto *edit = dialog->findChild<QLineEdit *>(it.key());
            if (!edit) {
                ADD_FAILURE() << "no line edit " << it.key().toStdString();
                continue;
            }
            edit->setText(it.value());
        }
        auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        // The mouse click passes through the button box's own signals, so their connection to the
        // dialog is tested along with the slots.
        if (box && box->button(which))
            QTest::mouseClick(box->button(which), Qt::LeftButton);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog is still open";
            dialog->done(-1);
        }
    });
    // Declared before the dialog it parents, so the dialog is destroyed first; the other way round
    // the window would delete an object on the stack.
    QWidget window;
    HParmsDialog dlg(&window, params);
    dlg.exec();
    EXPECT_TRUE(ran);
}

// A set holding one parameter "old", as a loaded template would.
void addOld(HReportParams *params)
{
    auto *old = new HReportParam(params);
    // Nothing but the name is set, so the control type 1 and source type 1 in the expected texts
    // are what a new parameter starts with.
    old->setName(QStringLiteral("old"));
    params->addReportParam(old);
}

} // namespace

// The cases name the line edits by number: 1, 3 and 6 are the first parameter's name, control type
// and default, 7, 9 and 12 the second's, and 13 to 15 the first tree level's source, actual index
// and shown index. An emptied name drops the parameter from the set.
TEST(HParmsDialogTest, OkWritesBackOnlyWhatWasTyped)
{
    const struct {
        const char *name;
        bool withOld; // the set starts with "old", else empty
        Fields fields;
        // Compared with describe's text. Where ds, 1 and x are typed for a level, x is no number
        // and counts as 0, and the related index, left untyped, becomes -1: ds 1 0 -1.
        QString expected;
    } cases[] = {
        // The form opens on the set, not on samples: OK alone changes nothing.
        {"untouched", true, {}, "old/1/''/1 no tree"},
        {"untouched empty set", false, {}, ""},
        {"first renamed, a drop-down now", true,
         {{"lineEdit_1", "renamed"}, {"lineEdit_3", "2"}, {"lineEdit_6", "d1"}},
         "renamed/2/'d1'/1 no tree"},
        {"first emptied goes", true, {{"lineEdit_1", ""}}, ""},
        {"texts that are no numbers count as 0", true, {{"lineEdit_3", "one"}},
         "old/0/''/1 no tree"},
        {"second typed beside the first", true,
         {{"lineEdit_7", "p2"}, {"lineEdit_9", "1"}, {"lineEdit_12", "x"}},
         "old/1/''/1 no tree; p2/1/'x'/1 no tree"},
        {"second a drop-down over one level", true,
         {{"lineEdit_7", "p2"}, {"lineEdit_9", "3"}, {"lineEdit_13", "ds"}, {"lineEdit_14", "1"},
          {"lineEdit_15", "x"}},
         "old/1/''/1 no tree; p2/3/''/1 tree{ds 1 0 -1}"},
        {"no level filled still gets a tree", false, {{"lineEdit_7", "p2"}, {"lineEdit_9", "2"}},
         "p2/2/''/1 tree{}"},
        {"a new first drop-down gets the sample choices", false,
         {{"lineEdit_1", "param1"}, {"lineEdit_3", "3"}},
         "param1/3/''/2 [aa:1,bb:2] no tree"},
    };
    // The first report of a process fills shared caches that stay.
    delete new HTabulex(nullptr, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the report exists and compared after the inner block has destroyed it, so
        // whatever OK allocated and the set did not free shows as a difference.
        const qint64 baseline = mallocCount();
        {
            HTabulex report(nullptr, 1);
            HReportParams *params = report.getReportParams();
            ASSERT_NE(params, nullptr);
            if (c.withOld)
                addOld(params);
            runDialog(params, c.fields, QDialogButtonBox::Ok);
            EXPECT_EQ(describe(*params), c.expected);
        }
        EXPECT_EQ(mallocCount(), baseline) << "the set owns what OK made";
    }
}

// A template's own parameters, as the designer's "报表参数" button hands
// them over: shown in the form, and kept whole on OK, the tree's levels and
// the parameters the form has no room for included.
TEST(HParmsDialogTest, ShowsAndKeepsTheReportsOwnParameters)
{
    HTabulex report(nullptr, 1);
    HReportParams *params = report.getReportParams();
    auto *text = new HReportParam(params);
    text->setName(QStringLiteral("region"));
    text->setControlType(1);
    text->setDefaultValue(QStringLiteral("North"));
    text->setRepaintParams({QStringLiteral("city")});
    text->label().setLabelName(QStringLiteral("Region"));
    text->setWidth(150);
    text->setHeight(30);
    params->addReportParam(text);
    auto *city = new HReportParam(params);
    city->setName(QStringLiteral("city"));
    city->setControlType(2);
    city->label().setLabelName(QStringLiteral("City"));
    auto *tree = new HComboTree(city);
    for (int level = 0; level < 2; ++level) {
        auto *node = new HComboTreeNode(tree);
        node->setDsName(QStringLiteral("cities%1").arg(level));
        node->setActualFieldIndex(1);
        node->setShowFieldIndex(2);
        node->setShowFieldName(QStringLiteral("name"));
        // The first level has no level above it and keeps the default index -1; the second gets 3,
        // which gives cities0 1 2 -1 and cities1 1 2 3.
        if (level > 0)
            node->setRelatedFieldIndex(3);
        tree->addTreeNode(node);
    }
    city->setComboTree(tree);
    params->addReportParam(city);
    auto *third = new HReportParam(params);
    third->setName(QStringLiteral("year"));
    params->addReportParam(third);
    const QString before = describe(*params);
    // Checked literally as well, since comparing before with after would also pass if the setup
    // had set nothing.
    ASSERT_EQ(before, "region/1/'North'/1 no tree; city/2/''/1 tree{cities0 1 2 -1 | cities1 1 2 3}; "
                      "year/1/''/1 no tree");

    {
        // Never executed: building the dialog is enough to fill the form, and destroying it
        // without OK leaves the set alone for the next run.
        HParmsDialog dialog(nullptr, params);
        // Fields 13 to 15 show the first level, 17 and 20 the second one's source and related
        // index, and 21 is empty because the tree ends after two levels.
        const Fields shown = {{"lineEdit_1", "region"}, {"lineEdit_3", "1"}, {"lineEdit_6", "North"},
                              {"lineEdit_7", "city"},   {"lineEdit_9", "2"}, {"lineEdit_12", ""},
                              {"lineEdit_13", "cities0"}, {"lineEdit_14", "1"}, {"lineEdit_15", "2"},
                              {"lineEdit_17", "cities1"}, {"lineEdit_20", "3"}, {"lineEdit_21", ""},
                              // the label and the control's size, not the form's samples
                              {"lineEdit_2", "Region"}, {"lineEdit_4", "150"}, {"lineEdit_5", "30"},
                              {"lineEdit_8", "City"}, {"lineEdit_10", "120"}, {"lineEdit_11", "24"}};
        for (auto it = shown.begin(); it != shown.end(); ++it) {
            auto *edit = dialog.findChild<QLineEdit *>(it.key());
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), it.value()) << it.key().toStdString();
        }
    }
    runDialog(params, {}, QDialogButtonBox::Ok);
    EXPECT_EQ(describe(*params), before);
    // Stops the test here if OK replaced the object, because the lines below go on using the city
    // and tree pointers.
    ASSERT_EQ(params->at(1), city) << "the same objects, not copies";
    EXPECT_EQ(city->getComboTree(), tree);
    EXPECT_EQ(tree->at(0)->showFieldName(), QStringLiteral("name"));
    EXPECT_EQ(text->repaintParams(), QStringList{QStringLiteral("city")});

    // A default typed over the first keeps the second's tree untouched.
    runDialog(params, {{"lineEdit_6", "South"}}, QDialogButtonBox::Ok);
    EXPECT_EQ(describe(*params), "region/1/'South'/1 no tree; city/2/''/1 tree{cities0 1 2 -1 | "
                                 "cities1 1 2 3}; year/1/''/1 no tree");
    EXPECT_EQ(city->getComboTree(), tree);

    // The label and the size typed over are kept.
    runDialog(params, {{"lineEdit_2", "MyLabel"}, {"lineEdit_4", "200"}, {"lineEdit_11", "40"}},
              QDialogButtonBox::Ok);
    EXPECT_EQ(text->label().labelName(), QStringLiteral("MyLabel"));
    EXPECT_EQ(text->width(), 200);
    EXPECT_EQ(text->height(), 30);
    EXPECT_EQ(city->label().labelName(), QStringLiteral("City"));
    EXPECT_EQ(city->height(), 40);
    EXPECT_EQ(city->getComboTree(), tree);
}

TEST(HParmsDialogTest, CancelKeepsTheSet)
{
    HTabulex report(nullptr, 1);
    HReportParams *params = report.getReportParams();
    addOld(params);
    // The new name reaches the form but not the set, since Cancel closes the dialog without
    // writing back.
    runDialog(params, {{"lineEdit_1", "new"}}, QDialogButtonBox::Cancel);
    EXPECT_EQ(describe(*params), "old/1/''/1 no tree");
}

TEST(HParmsDialogTest, FormsHaveTheirSizeFieldsAndButtons)
{
    // Both the parent and the set may be null; the form then opens empty.
    HParmsDialog params(nullptr, nullptr);
    EXPECT_EQ(params.objectName(), "HParmsDialog");
    EXPECT_EQ(params.windowTitle(), "Dialog");
    EXPECT_EQ(params.size(), QSize(742, 498));
    // Without parameters the label and size fields are empty too: the
    // form's sample texts are no parameter's.
    const QMap<QString, QString> unread = {{"lineEdit_2", ""}, {"lineEdit_4", ""},
                                           {"lineEdit_5", ""},  {"lineEdit_8", ""},
                                           {"lineEdit_10", ""}, {"lineEdit_11", ""}};
    for (auto it = unread.begin(); it != unread.end(); ++it) {
        auto *edit = params.findChild<QLineEdit *>(it.key());
        ASSERT_NE(edit, nullptr) << it.key().toStdString();
        EXPECT_EQ(edit->text(), it.value());
    }
    EXPECT_EQ(params.findChildren<QLineEdit *>().size(), 23);

    HDSDialog ds;
    EXPECT_EQ(ds.objectName(), "HDSDialog");
    EXPECT_EQ(ds.windowTitle(), "Dialog");
    EXPECT_EQ(ds.size(), QSize(693, 377));
    EXPECT_NE(ds.findChild<QListWidget *>(QStringLiteral("listWidget")), nullptr);
    for (const char *name : {"textEdit", "textEdit_2", "textEdit_3"})
        EXPECT_NE(ds.findChild<QTextEdit *>(QString::fromLatin1(name)), nullptr) << name;

    // Both button boxes end their dialog: OK accepts, Cancel rejects.
    const std::function<QDialog *()> makers[] = {
        [] { return new HParmsDialog(nullptr, nullptr); },
        [] { return new HDSDialog; },
    };
    // Each maker builds a fresh dialog for each button, as a finished one carries its old result.
    // The parameter dialog has no set here, so its OK must also cope with having nowhere to write.
    for (const auto &make : makers) {
        for (const auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
            QScopedPointer<QDialog> dialog(make());
            auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->button(which), nullptr);
            // Shown without exec: the click is delivered synchronously, so visibility and result
            // can be read at once with no event loop or timer.
            dialog->show();
            QTest::mouseClick(box->button(which), Qt::LeftButton);
            EXPECT_FALSE(dialog->isVisible()) << dialog->objectName().toStdString();
            EXPECT_EQ(dialog->result(),
                      which == QDialogButtonBox::Ok ? QDialog::Accepted : QDialog::Rejected);
        }
    }
}
