// The test program's window driven as a developer drives it, each test in a
// working directory of its own laid out as a platform folder: the report
// widgets init makes, every control clicked while there is no report
// widget, the data check over a page in export/10294, and the conversion of
// a folder of template files. None of these reads a database.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "designbench/MainWindow.h"
#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/designbench/ScenarioFixture.h"

using namespace DesignbenchScenario;

namespace {

class DesignbenchWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        g_fileName.clear();
        g_isPageHeaderOpen = g_isPageFooterOpen = g_isSelCellHided = false;
    }
    void TearDown() override { g_fileName.clear(); }

    WorkingDir dir;
    ScriptedChooser chooser;
};

} // namespace

TEST_F(DesignbenchWindow, InitTwiceKeepsBothWidgetsAndMakesTheSecondCurrent)
{
    MainWindow window;
    EXPECT_EQ(window.currentReport(), nullptr) << "no report widget at start";
    window.init();
    QPointer<HTabulex> first = window.currentReport();
    ASSERT_NE(first, nullptr);
    window.init();
    HTabulex *second = window.currentReport();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(reportWidgets(window), (QList<HTabulex *>{ first.data(), second }));
    for (HTabulex *report : { first.data(), second }) {
        EXPECT_EQ(report->parent(), &window);
        EXPECT_TRUE(report->isWindow()) << "a window of its own, parent kept";
    }

    // With no template chosen: the one empty sheet of a new widget.
    EXPECT_EQ(second->sheetCount(), 1);
    HDBSheet *sheet = second->getDBSheetByIndex(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->cellDataMap().isEmpty());

    // The installation files are looked up in the working directory.
    EXPECT_EQ(QDir(g_platformPath).canonicalPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(QDir(g_platformParamFilePath).canonicalPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(second->ipAddress(), QStringLiteral("http://127.0.0.1:9080/Orvx"));
    EXPECT_EQ(second->websiteName(), QStringLiteral("http://127.0.0.1:9080/Orvx"));
}

TEST_F(DesignbenchWindow, InitLoadsTheChosenTemplate)
{
    const QString cel = dir.file(QStringLiteral("templates/fixture.cel"));
    ASSERT_TRUE(saveTemplate(cel));
    MainWindow window;
    // "loadFile" only remembers the choice; the next init loads it.
    chooser.files << cel;
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_15")));
    EXPECT_EQ(g_fileName, cel);
    EXPECT_EQ(window.currentReport(), nullptr);

    window.init();
    HTabulex *report = window.currentReport();
    ASSERT_NE(report, nullptr);
    HDBSheet *sheet = report->getDBSheetByIndex(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sheetName(), QStringLiteral("sheet1"));
    EXPECT_EQ(sheet->getCellText(1, 1), QStringLiteral("Region"));
    const HDBCellData region = sheet->getDBCellData(HCell(1, 2));
    EXPECT_EQ(region.dataSourceName(), QStringLiteral("sales"));
    EXPECT_EQ(region.fieldName(), QStringLiteral("region"));
    EXPECT_EQ(region.dataAttribution(), HDBStyle::DataAttribution_Group);

    // A cancelled choice keeps the template.
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_15")));
    EXPECT_EQ(g_fileName, cel);
}

// ---- no report widget ----

namespace {

// Controls left out of the sweep: those that make a report widget first,
// and the benchmark, which works without one and allocates by the gigabyte.
const QSet<QString> s_makeAWidget = {
    QStringLiteral("pushButton_14"), QStringLiteral("pushButton_53"),
    QStringLiteral("pushButton_54"), QStringLiteral("pushButton_86"),
    QStringLiteral("pushButton_88"), QStringLiteral("pushButton_89"),
    QStringLiteral("pushButton_92"), QStringLiteral("pushButton_93"),
    QStringLiteral("pushButton_40"),
};

// Debug lines a click gives while there is no report widget: one for a
// control that acts on it, none for a control that reaches no widget, two
// for the button with two connections.
int linesWithoutAWidget(const QString &name)
{
    static const QSet<QString> reachNoWidget = {
        // empty slots
        QStringLiteral("pushButton_13"), QStringLiteral("pushButton_26"),
        QStringLiteral("pushButton_41"), QStringLiteral("pushButton_55"),
        QStringLiteral("pushButton_61"), QStringLiteral("pushButton_63"),
        QStringLiteral("pushButton_64"), QStringLiteral("pushButton_73"),
        // no slot at all
        QStringLiteral("pushButton_59"), QStringLiteral("checkBox"),
        QStringLiteral("checkBox_3"), QStringLiteral("checkBox_8"), QStringLiteral("checkBox_9"),
        // only remembers a file for the next init
        QStringLiteral("pushButton_15"),
        // builds two records and hands them to nothing
        QStringLiteral("pushButton_62"),
    };
    if (name == QLatin1String("pushButton_2"))
        return 2;
    return reachNoWidget.contains(name) ? 0 : 1;
}

// Closes any modal dialog a click opened and remembers its title: a click
// without a report widget must open none.
class ModalGuard : public QObject
{
public:
    ModalGuard()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened << modal->windowTitle();
                modal->close();
            }
        });
        m_timer.start(20);
    }
    QStringList opened;

private:
    QTimer m_timer;
};

} // namespace

class DesignbenchNoWidget : public DesignbenchWindow,
                            public ::testing::WithParamInterface<const char *>
{
};

TEST_P(DesignbenchNoWidget, EveryControlDoesNothing)
{
    MainWindow window;
    const QStringList before = QString::fromLatin1(GetParam()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &name : before)
        ASSERT_TRUE(click(window, name));
    ASSERT_EQ(window.currentReport(), nullptr) << "the export released its widget";
    ASSERT_TRUE(reportWidgets(window).isEmpty());
    const QStringList files = dir.listing();
    const int topLevels = QApplication::topLevelWidgets().size();
    const QString fileName = g_fileName;

    ASSERT_NE(window.centralWidget(), nullptr);
    QList<QAbstractButton *> controls = window.centralWidget()->findChildren<QAbstractButton *>();
    controls.erase(std::remove_if(controls.begin(), controls.end(),
                                  [](QAbstractButton *b) {
                                      return b->objectName().isEmpty()
                                             || s_makeAWidget.contains(b->objectName());
                                  }),
                   controls.end());
    ASSERT_GT(controls.size(), 80);

    ModalGuard guard;
    MessageCatcher catcher;
    for (QAbstractButton *button : qAsConst(controls)) {
        const QString name = button->objectName();
        SCOPED_TRACE(name.toStdString());
        catcher.clear();
        const int asked = chooser.asked.size() + chooser.fontQuestions;
        button->click();
        QApplication::processEvents();
        EXPECT_EQ(window.currentReport(), nullptr);
        EXPECT_TRUE(reportWidgets(window).isEmpty());
        EXPECT_EQ(catcher.lines().size(), linesWithoutAWidget(name)) << catcher.lines().join('\n').toStdString();
        if (name != QLatin1String("pushButton_15")) {
            EXPECT_EQ(chooser.asked.size() + chooser.fontQuestions, asked)
                << "no dialog without a widget";
        }
    }
    EXPECT_EQ(guard.opened, QStringList());
    EXPECT_EQ(dir.listing(), files) << "nothing written";
    EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevels);
    EXPECT_EQ(g_fileName, fileName);
    EXPECT_FALSE(g_isPageHeaderOpen || g_isPageFooterOpen || g_isSelCellHided) << "toggles kept";
}

// At start, the one moment without a report widget: the exports and the
// save make one when there is none and keep it after.
namespace {

std::string momentName(const ::testing::TestParamInfo<const char *> &)
{
    return "AtStart";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Moments, DesignbenchNoWidget, ::testing::Values(""), momentName);

// ---- data check ----

TEST_F(DesignbenchWindow, DataCheckAppliesTheUpdateAndWritesItsResult)
{
    ASSERT_TRUE(writeDataCheckPage(dir.file(QStringLiteral("export/10294/exportReport_sheet1_1.json"))));
    MainWindow window;
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_86")));
    ASSERT_NE(window.currentReport(), nullptr) << "the data check makes its own widget";

    // The update sets E20, E19 and E18 to 44, 124 and 1234: only E18 breaks
    // the rule, with the value the update gave it.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("export/10295/dataCheckSuccessed.json"))));
    const QByteArray written = TestSupport::readFile(dir.file(QStringLiteral("export/10295/invaildCellsInfo.json")));
    const QJsonArray result = QJsonDocument::fromJson(written).array();
    ASSERT_EQ(result.size(), 1) << written.toStdString();
    const QJsonArray cells = result.at(0).toObject().value(QStringLiteral("invaildCells")).toArray();
    ASSERT_EQ(cells.size(), 1) << written.toStdString();
    const QJsonObject cell = cells.at(0).toObject();
    EXPECT_EQ(cell.value(QStringLiteral("x")).toInt(), 5);
    EXPECT_EQ(cell.value(QStringLiteral("y")).toInt(), 18);
    EXPECT_EQ(cell.value(QStringLiteral("error")).toString(), QStringLiteral("E15=1234"));
}

TEST_F(DesignbenchWindow, DataCheckWithoutThePageWritesNoResult)
{
    MainWindow window;
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_86")));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("export/10295/dataCheckSuccessed.json"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("export/10295/invaildCellsInfo.json"))));
}

// ---- conversion ----

namespace {

// A workbook file in the binary stream form the conversion reads, whose
// first cell holds the given text.
bool writeWorkbook(const QString &path, const QString &text)
{
    HSpreadsheet book(nullptr, 1);
    book.getSheetByIndex(0)->setSingleCellText(1, 1, text, QString());
    HSheetSaver(&book).saveToFile(path);
    return QFile::exists(path);
}

QStringList celLines(const QStringList &lines)
{
    QStringList paths;
    for (const QString &line : lines) {
        if (line.contains(QLatin1String(".cel")) || line.contains(QLatin1String(".txt")))
            paths << line;
    }
    return paths;
}

} // namespace

TEST_F(DesignbenchWindow, ConversionLoadsTheFolderInNameOrder)
{
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("templates"))));
    // Name order ignores case: A, b, C.
    for (const char *name : { "b", "C", "A" })
        ASSERT_TRUE(writeWorkbook(dir.file(QStringLiteral("templates/%1.cel").arg(QLatin1String(name))),
                                  QLatin1String(name)));
    ASSERT_TRUE(writeWorkbook(dir.file(QStringLiteral("templates/z.txt")), QStringLiteral("z")));

    MainWindow window;
    window.init();
    HTabulex *report = window.currentReport();
    ASSERT_NE(report, nullptr);
    MessageCatcher catcher;
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_78")));
    const QStringList paths = celLines(catcher.lines());
    ASSERT_EQ(paths.size(), 3) << catcher.lines().join('\n').toStdString();
    const char *const order[] = { "/templates/A.cel", "/templates/b.cel", "/templates/C.cel" };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(paths.at(i).endsWith(QLatin1String(order[i]))) << paths.at(i).toStdString();
    EXPECT_EQ(window.currentReport(), report);
    EXPECT_EQ(report->getSheetByIndex(0)->getCellText(1, 1), QStringLiteral("C")) << "holds the last";

    // Without the folder nothing is loaded.
    ASSERT_TRUE(QDir(dir.file(QStringLiteral("templates"))).removeRecursively());
    report->getSheetByIndex(0)->setSingleCellText(1, 1, QStringLiteral("kept"), QString());
    catcher.clear();
    ASSERT_TRUE(click(window, QStringLiteral("pushButton_78")));
    EXPECT_EQ(celLines(catcher.lines()), QStringList());
    EXPECT_EQ(report->getSheetByIndex(0)->getCellText(1, 1), QStringLiteral("kept"));
}
