/*
 * Sets up and drives a designer window for scenario tests, and builds the files those scenarios
 * read. Sheet cells are addressed column first, then row, so HCell(1, 2) is A2. A WorkingDir has
 * to outlive whatever resolves relative paths, because it changes the current directory of the
 * whole process. Dialog answers come from a queue that the test fills beforehand, and log lines
 * gather in file-level state behind a mutex. For the window, openReport comes first; the click and
 * typing helpers then work on the report it returns.
 */
#include "tests/designbench/ScenarioFixture.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTest>
#include <QDir>
#include <QDirIterator>
#include <QFont>
#include <QMutex>
#include <QMutexLocker>

#include "designbench/MainWindow.h"
#include "spreadsheet/model/HCell.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSheetEditor.h"
#include "spreadsheet/widget/HTextEdit.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/output/DataCheckPage.h"

namespace DesignbenchScenario {

// ---- working directory ----

WorkingDir::WorkingDir()
    : m_platform(std::make_unique<TestSupport::PlatformDir>()), m_previous(QDir::currentPath())
{
    // An invalid platform folder leaves the current directory alone and m_entered false, so
    // isValid() covers both a folder that was not made and one that could not be entered.
    if (m_platform->isValid())
        m_entered = QDir::setCurrent(m_platform->platformPath());
}

WorkingDir::~WorkingDir()
{
    // The destructor body runs before the members are destroyed, so the process has already left
    // the platform folder when m_platform goes.
    QDir::setCurrent(m_previous);
}

bool WorkingDir::isValid() const
{
    return m_entered;
}

QString WorkingDir::path() const
{
    return m_platform->platformPath();
}

QString WorkingDir::file(const QString &relative) const
{
    return path() + QLatin1Char('/') + relative;
}

QStringList WorkingDir::listing() const
{
    QStringList entries;
    const QDir root(path());
    // Hidden and System bring in dot files and broken links, which a plain listing would drop. The
    // iterator promises no order, hence the sort below.
    QDirIterator it(path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << root.relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// ---- report fixture ----

QStringList fixtureRegions()
{
    return { QStringLiteral("Aldmoor"), QStringLiteral("Brackwater"), QStringLiteral("Corriefell") };
}

void buildTemplate(HTabulex &report)
{
    using ExpansionFixtures::Design;
    // Takes the sheet at index 0, so the report must already have one; saveTemplate passes 1 to
    // the constructor for this.
    const Design d{ &report, report.getDBSheetByIndex(0) };
    d.sheet->setSheetName(QStringLiteral("sheet1"));
    d.text(1, 1, QStringLiteral("Region"));
    d.text(2, 1, QStringLiteral("Amount"));
    const QString sales = QStringLiteral("sales");
    d.bind(1, 2, sales, QStringLiteral("region"), ExpansionFixtures::Group);
    // B2 gets A2 as its left parent, which ties the amounts to the region group they stand beside.
    Design::leftParent(d.bind(2, 2, sales, QStringLiteral("amount"), ExpansionFixtures::List),
                       HCell(1, 2));
    report.addDataSource(QStringLiteral("sales"), QLatin1String(Connection),
                         QStringLiteral("select id, region, amount from sales order by id"));
    // The region is selected twice so that the tree level of param5 can name one column for the
    // actual value and another for the shown one.
    report.addDataSource(QStringLiteral("regions"), QLatin1String(Connection),
                         QStringLiteral("select distinct region, region from sales order by region"));

    HReportParams *params = report.getReportParams();
    auto *param4 = new HReportParam(params);
    param4->setName(QStringLiteral("param4"));
    param4->setControlType(1);
    param4->setDataType(HReportParam::Text);
    // The link is by name, so param5 may be named here before it is created.
    param4->setRepaintParams({ QStringLiteral("param5") });
    params->addReportParam(param4);
    auto *param5 = new HReportParam(params);
    param5->setName(QStringLiteral("param5"));
    param5->setControlType(2);
    param5->setDataType(HReportParam::Text);
    auto *tree = new HComboTree(param5);
    auto *level = new HComboTreeNode(tree);
    level->setDsName(QStringLiteral("regions"));
    level->setActualFieldIndex(1);
    level->setShowFieldIndex(2);
    tree->addTreeNode(level);
    param5->setComboTree(tree);
    params->addReportParam(param5);
}

bool saveTemplate(const QString &path)
{
    HTabulex report(nullptr, 1);
    buildTemplate(report);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return report.saveToFile(path) == 0;
}

bool writeDataCheckPage(const QString &path)
{
    using DataCheckPage::Builder;
    Builder page(QStringLiteral("sheet1"));
    const char *const amounts[] = { "10", "20", "30" };
    // The row also picks the amount: y = 19 reads amounts[1], giving E19 "20", H19 "k19" and I19
    // "1". Changing the row range means changing the array with it.
    for (int y = 18; y <= 20; ++y) {
        page.record({ { HCell(5, y), HCell(5, 15), QString::fromLatin1(amounts[y - 18]) },
                      { HCell(8, y), HCell(8, 15), QStringLiteral("k%1").arg(y) },
                      { HCell(9, y), HCell(9, 15), QStringLiteral("1") } });
    }
    page.chain({ { HCell(5, 15), QVariant::Int }, { HCell(8, 15), QVariant::String },
                 { HCell(9, 15), QVariant::Int } })
        .rule(QStringLiteral("E15<1000"), QStringLiteral("\"E15=\"+E15"), 1);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return page.write(path);
}

// ---- chooser ----

namespace {

QString answer(QStringList &files, QStringList &asked, const QString &title, const QString &folder,
               const QString &filter)
{
    // Recorded before the answer is taken, so a question that ends as a cancel is still in the
    // list. Open and save questions share one queue, so the script must follow the order in which
    // the dialogs come up.
    asked << title + QLatin1Char('|') + folder + QLatin1Char('|') + filter;
    return files.isEmpty() ? QString() : files.takeFirst();
}

} // namespace

QString ScriptedChooser::openFileName(QWidget *, const QString &title, const QString &folder,
                                      const QString &filter)
{
    return answer(files, asked, title, folder, filter);
}

QString ScriptedChooser::saveFileName(QWidget *, const QString &title, const QString &folder,
                                      const QString &filter)
{
    return answer(files, asked, title, folder, filter);
}

bool ScriptedChooser::chooseFont(const QFont &, QFont *)
{
    ++fontQuestions;
    return false;
}

// ---- debug lines ----

namespace {

// Qt may call a message handler from whichever thread logs, so access to s_lines goes through this
// mutex.
QMutex s_linesMutex;
QStringList s_lines;
// A handler is a plain function without an object, so its state lives at file level. That allows
// one MessageCatcher at a time: a nested one would store catchLine as its own previous handler.
QtMessageHandler s_previousHandler = nullptr;

void catchLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // The inner block releases the lock before the line is passed on, so the previous handler
        // does not run while other threads wait for the list.
        QMutexLocker lock(&s_linesMutex);
        s_lines << text;
    }
    // Debug lines stop here; other types are collected and still reach the previous handler.
    if (type != QtDebugMsg && s_previousHandler)
        s_previousHandler(type, context, text);
}

} // namespace

MessageCatcher::MessageCatcher()
{
    // s_lines outlives each catcher, so an earlier one's lines must go. Clearing before the
    // handler is installed keeps the first new line from being lost.
    clear();
    s_previousHandler = qInstallMessageHandler(catchLine);
}

MessageCatcher::~MessageCatcher()
{
    qInstallMessageHandler(s_previousHandler);
}

QStringList MessageCatcher::lines() const
{
    QMutexLocker lock(&s_linesMutex);
    return s_lines;
}

void MessageCatcher::clear()
{
    QMutexLocker lock(&s_linesMutex);
    s_lines.clear();
}

// ---- window ----

QAbstractButton *control(MainWindow &window, const QString &objectName)
{
    return window.findChild<QAbstractButton *>(objectName);
}

bool click(MainWindow &window, const QString &objectName)
{
    QAbstractButton *button = control(window, objectName);
    if (!button)
        return false;
    // A disabled button ignores click(), so true means that the control was found, not that it
    // acted.
    button->click();
    return true;
}

HTabulex *openReport(MainWindow &window)
{
    window.show();
    window.init();
    HTabulex *report = window.currentReport();
    if (!report)
        return nullptr;
    if (!QTest::qWaitForWindowExposed(report))
        return nullptr;
    // The end cell is worked out from the widget's size, so this waits until the window is
    // exposed.
    report->getCurrSheet()->setEndCell(report->size());
    return report;
}

QWidget *keyTarget(HTabulex *report)
{
    HSheetEditor *editor = report->sheetEditor();
    // The cast gives both branches one type, since the typing box and the workbook are different
    // widget classes.
    return editor && editor->isOpen() ? static_cast<QWidget *>(editor->textEdit()) : report;
}

QPoint centre(HTabulex *report, int column, int row)
{
    return report->getCurrSheet()->getSingleCellRect(column, row, true).center().toPoint();
}

void clickCell(HTabulex *report, int column, int row)
{
    // The workbook acts on a press as the last move over it prepared; the
    // offscreen platform makes no move of its own.
    const QPoint point = centre(report, column, row);
    QMouseEvent move(QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(report, &move);
    QTest::mouseClick(report, Qt::LeftButton, Qt::NoModifier, point);
}

bool typeIntoCell(HTabulex *report, int column, int row, const QString &text)
{
    clickCell(report, column, row);
    // The target is looked up again for each character, because a key may open the editor: with
    // "12", the "1" can go to the workbook and the "2" to the typing box.
    for (const QChar c : text)
        QTest::keyClicks(keyTarget(report), QString(c));
    QTest::keyClick(keyTarget(report), Qt::Key_Return);
    // The comparison is exact, so a cell that shows the input in another form also gives false.
    return report->getCurrSheet()->getCellText(column, row) == text;
}

QList<HTabulex *> reportWidgets(MainWindow &window)
{
    // Only direct children count; a report widget nested inside another child is not listed.
    return window.findChildren<HTabulex *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace DesignbenchScenario
