#pragma once
// What the test program's scenarios share: a working directory laid out as
// a platform folder (the program builds every path from it), the report
// fixture template, the page a data check reads, a chooser that answers the
// file and font dialogs from a script, a catcher of debug lines, and clicks
// by object name.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "designbench/HChooser.h"
#include "tests/support/TestSupport.h"

class HTabulex;
class MainWindow;
class QAbstractButton;
class QPoint;
class QWidget;

namespace DesignbenchScenario {

// A platform folder (<root>/server/bin) that is the process's current
// directory for the object's lifetime; the previous one comes back after.
class WorkingDir
{
public:
    WorkingDir();
    ~WorkingDir();
    WorkingDir(const WorkingDir &) = delete;
    WorkingDir &operator=(const WorkingDir &) = delete;

    bool isValid() const;
    TestSupport::PlatformDir &platform() { return *m_platform; }
    // The folder itself, and a path under it.
    QString path() const;
    QString file(const QString &relative) const;
    // Every file and folder under it, relative, sorted: what a click left.
    QStringList listing() const;

private:
    std::unique_ptr<TestSupport::PlatformDir> m_platform;
    QString m_previous;
    bool m_entered = false;
};

// The connection and data source the fixture template reads: the SQLite
// database made from tests/data/designbench/sales.sql.
constexpr char Connection[] = "lite";
constexpr char ConnectionsJson[] = R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])";
constexpr char SalesScript[] = "designbench/sales.sql";
// The regions of that database, one group each.
QStringList fixtureRegions();

// The fixture template in a report object of one design sheet: sheet
// "sheet1", a header row, the region as a group over the sales, the amount
// as a list beside it; the parameters param4 (a text) and param5 (a list
// over the regions), which the parameter linkage names.
void buildTemplate(HTabulex &report);
// The fixture template saved as a template file at path; false when it
// could not be written.
bool saveTemplate(const QString &path);

// The first page of "sheet1" as the page export writes it: three records
// on rows 18 to 20 whose cells E, H and I come from row 15, and one rule,
// E15 below 1000, whose message names the value ("E15=<value>").
bool writeDataCheckPage(const QString &path);

// Answers the file and font dialogs from queues instead of showing them;
// an empty queue answers as a cancel. Every question is recorded.
class ScriptedChooser : public HChooser
{
public:
    ScriptedChooser() { setChooser(this); }
    ~ScriptedChooser() override { setChooser(nullptr); }

    QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                         const QString &filter) override;
    bool chooseFont(const QFont &dialogFont, QFont *chosen) override;

    QStringList files;          // the answers of the file dialogs, in turn
    QStringList asked;          // "<title>|<folder>|<filter>" per file question
    int fontQuestions = 0;
};

// Collects the debug, warning and critical lines of the process for the
// object's lifetime.
class MessageCatcher
{
public:
    MessageCatcher();
    ~MessageCatcher();
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    QStringList lines() const;
    void clear();
};

// The window's button or check box of that object name; nullptr when the
// form has none.
QAbstractButton *control(MainWindow &window, const QString &objectName);
// Clicks the control; false when there is none.
bool click(MainWindow &window, const QString &objectName);

// The window shown and its init run: the report widget shown and its grid
// laid out for its size; null when it was not shown.
HTabulex *openReport(MainWindow &window);
// The widget a person's key reaches in the report window: the editor's
// typing box while it is open (it takes the focus), else the workbook.
QWidget *keyTarget(HTabulex *report);
// The centre of a cell of the current sheet, in the widget's pixels.
QPoint centre(HTabulex *report, int column, int row);
// Moves the mouse over the cell and clicks it, as a person does.
void clickCell(HTabulex *report, int column, int row);
// Clicks the cell, types the text and presses Return, as a person does;
// false when the cell does not hold the text after.
bool typeIntoCell(HTabulex *report, int column, int row, const QString &text);

// The report widgets the window holds as children, in creation order.
QList<HTabulex *> reportWidgets(MainWindow &window);

} // namespace DesignbenchScenario
