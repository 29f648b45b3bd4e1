// Missions whose few hundred bytes ask for far more than a report needs:
// formulas and scripts that ask the script engine for more than it holds
// (ranges expanded to a million names, huge array literals, texts of a
// gigabyte), and long lists that cost their length squared when looked up
// one by one. The worker must end each mission with a result code in
// bounded time and memory, never by a signal.
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::errorFileId;

// Far below what the unbounded cases reached (gigabytes), far above what a
// small report needs.
constexpr int AddressSpaceMB = 1536;
constexpr int TimeoutMs = 60000;
// Room for the worker and for what its evaluation process may take: the
// engine, its script memory bounds and a margin.
constexpr int EvaluationAddressSpaceMB = 4096;
// A mission of a dozen evaluations that each end their process: about 7 s
// alone, 32 s once with every test running at once. One that runs past
// three minutes does not end.
constexpr int EvaluationTimeoutMs = 180000;

class Jobrunner1BoundsTest : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        // These rows hold the release worker to its bounds in time and
        // memory; instrumented, a row takes minutes and the address limit
        // cannot be set. The sanitizers see the same evaluation through the
        // script fuzz target and the unit tests of the bounds.
        if (IsSanitized)
            GTEST_SKIP() << "the worker's bounds are measured in the plain build";
        ASSERT_NO_FATAL_FAILURE(installWithEmptyTemplate());
    }

    // An XLSX mission over a template saved as `name`.cel whose column A
    // holds, in rows 1..rows, the formula `formula` gives for each row.
    QByteArray formulaColumnMission(const QString &name, int rows,
                                    const std::function<QString(int)> &formula)
    {
        const QString path = m_platform.root() + QLatin1Char('/') + name + QStringLiteral(".cel");
        HTabulex design(nullptr, 1);
        HDBSheet *sheet = design.getDBSheetByIndex(0);
        sheet->setSheetName(QStringLiteral("Sheet1"));
        sheet->setRowCount(rows + 2);
        for (int y = 1; y <= rows; ++y) {
            sheet->setSingleCellText(1, y, formula(y), QString(), nullptr);
            sheet->setSingleCellExpression(1, y, true);
        }
        EXPECT_EQ(design.saveToFile(path), 0);
        QStringList items = missionItems(QStringLiteral("4"));
        items[HMission::TemplateFileItem] = path;
        return HMission::encode(items);
    }

    // A template of one sheet, "Sheet1" (the name cells to export give),
    // whose B2 holds `formula` and whose report script is `script`.
    QString saveTemplate(const QString &name, const QString &formula, const QString &script)
    {
        const QString path = m_platform.root() + QLatin1Char('/') + name;
        HTabulex design(nullptr, 1);
        HDBSheet *sheet = design.getDBSheetByIndex(0);
        sheet->setSheetName(QStringLiteral("Sheet1"));
        if (!formula.isEmpty()) {
            sheet->setSingleCellText(2, 2, formula, QString(), nullptr);
            sheet->setSingleCellExpression(2, 2, true);
        }
        if (!script.isEmpty())
            sheet->sheetOption().setReportEvent(script);
        EXPECT_EQ(design.saveToFile(path), 0);
        return path;
    }

    // The texts of the cells of sheet `number` (from 1) of the exported
    // workbook by cell name ("B2"): an inline text, or a formula's value.
    QHash<QString, QString> exportedCells(int number) const
    {
        QHash<QString, QString> cells;
        QXmlStreamReader xml(TestSupport::zipMember(
                exportDir + QStringLiteral("/exportReport.xlsx"),
                QStringLiteral("xl/worksheets/sheet%1.xml").arg(number)));
        QString cell;
        while (!xml.atEnd()) {
            if (!xml.readNextStartElement())
                continue;
            if (xml.name() == QLatin1String("c"))
                cell = xml.attributes().value(QLatin1String("r")).toString();
            else if (xml.name() == QLatin1String("t") || xml.name() == QLatin1String("v"))
                cells.insert(cell, xml.readElementText());
        }
        return cells;
    }

    // While it lives, the worker started by run() works in a folder of its
    // own below the installation, where filesOutsideExportFolder() sees what
    // it leaves (a crash report, a core file).
    class WorkingFolderInside
    {
    public:
        explicit WorkingFolderInside(const QString &root)
        {
            const QString folder = root + QStringLiteral("/working");
            m_set = QDir().mkpath(folder) && QDir::setCurrent(folder);
        }
        ~WorkingFolderInside() { QDir::setCurrent(m_previous); }
        WorkingFolderInside(const WorkingFolderInside &) = delete;
        WorkingFolderInside &operator=(const WorkingFolderInside &) = delete;
        bool isSet() const { return m_set; }

    private:
        const QString m_previous = QDir::currentPath();
        bool m_set = false;
    };
};

QString repeated(const QString &text, int count, const QString &separator)
{
    QString list = (text + separator).repeated(count);
    list.chop(separator.size());
    return list;
}

} // namespace

TEST_F(Jobrunner1BoundsTest, HostileFormulasEndWithAResult)
{
    const struct {
        const char *name;
        QString formula;
        QString script;
        QString cellsToExport; // mission item 17
    } cases[] = {
        // A million names in one array: past the engine's stack.
        {"one huge range", QStringLiteral("=A1:AN26000"), QString(), QString()},
        // A hundred of them: gigabytes of names before the engine is asked.
        {"a huge range a hundred times",
         QStringLiteral("=") + repeated(QStringLiteral("SUM(A1:AN26000)"), 100, QStringLiteral("+")),
         QString(), QString()},
        {"array literal of 600 000 holes",
         QStringLiteral("=[") + QString(600000, QLatin1Char(',')) + QStringLiteral("].length"),
         QString(), QString()},
        {"report script with a 600 000-element array", QString(),
         QStringLiteral("var a=[") + repeated(QStringLiteral("1"), 600000, QStringLiteral(","))
                 + QStringLiteral("];"),
         QString()},
        // The template engine compiles each substitution one frame deeper.
        {"template literal of 60 000 substitutions",
         QStringLiteral("=`") + repeated(QStringLiteral("${1}"), 60000, QString())
                 + QStringLiteral("`.length"),
         QString(), QString()},
        {"huge range from the cells to export", QString(), QString(),
         QStringLiteral(R"([{"SheetName":"Sheet1","Cells":[{"X":3,"Y":3,"T":"=A1:AN13000"}]}])")},
        // Half a megabyte of divisions, and of slashes in a text: the divisor
        // guard looks at each once.
        {"divisions", QStringLiteral("=1") + QStringLiteral("/(1)").repeated(128 * 1024), QString(),
         QString()},
        {"quoted slashes", QStringLiteral("=\"") + QString(512 * 1024, QLatin1Char('/')) + QStringLiteral("\""),
         QString(), QString()},
        // 60 000 nested "$(" groups (240 KB): looked for level by level
        // they cost the square of the length; nested past what the
        // evaluator follows, the formula fails alone.
        {"nested groups", QStringLiteral("=") + QStringLiteral("$(").repeated(60000) + QStringLiteral("1")
                 + QStringLiteral("+1)").repeated(60000),
         QString(), QString()},
        // A gigabyte of text in one step, and in many.
        {"one gigabyte text", QStringLiteral("='x'.repeat(1<<29).length"), QString(), QString()},
        {"text doubled in a loop",
         QStringLiteral("=(function(){var s='x';for(var i=0;i<31;++i)s=s+s+'';"
                        "return s.charCodeAt(s.length-1);})()"),
         QString(), QString()},
        {"growing array",
         QStringLiteral("=(function(){var a=[];for(;;)a.push({v:a.length,t:'t'+a.length});})()"),
         QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exportDir).removeRecursively();
        QStringList items = missionItems(QStringLiteral("2"));
        items[HMission::TemplateFileItem] = saveTemplate(QStringLiteral("hostile.cel"), c.formula, c.script);
        items[HMission::CellsToExportItem] = c.cellsToExport;
        const QByteArray mission = HMission::encode(items);
        // -1 would be a process that ended by a signal or ran past the time.
        EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 0);
        EXPECT_EQ(errorFileId(exportDir), 0);
    }
}

// Formulas and scripts of a few dozen characters that the script engine
// builds at run time into far more than it holds: its stack overflows, one
// step aborts on an allocation, what formulas keep outgrows the address
// space, or one built-in step never returns and no interrupt reaches it.
// Each costs the one evaluation it ends: the worker ends with its result
// code, the formula keeps its text, and what is evaluated next (a control
// formula in the cell to its right, the next sheet's script) still gives its
// value. Through each path a report evaluates by: a formula of the template,
// the same kept as a formula of the output sheet (a spread report), cells of
// mission item 17 on a blank template, and each sheet's report script.
// Nothing is left beside the export folder: no crash report, no core file.
TEST_F(Jobrunner1BoundsTest, EvaluationsThatEndTheEngineCostOneFormula)
{
    const auto nested = [](const char *use) {
        return QStringLiteral("=(function(){var a=[];for(var i=0;i<100000;++i)a=[a];return ")
            + QLatin1String(use) + QStringLiteral(";})()");
    };
    // How a case is run. EveryPath: on every path, a control after it.
    // TemplateOnly: on the template's formulas (the encoding and the split
    // were refused in the worker's own engine already, by the text makers'
    // bound: they show that it holds in the evaluation process). Slow: one
    // that runs for seconds before it crashes, or never ends: in a mission
    // of its own with three seconds of report script time, which stop it;
    // its control comes before it, and one after it finds the time spent.
    enum Run { EveryPath, TemplateOnly, Slow };
    const struct {
        const char *name;
        QString formula;
        Run run;
    } cases[] = {
        // Each ended the worker by a signal: the native stack overflows, or
        // one step asks for more than the address space holds.
        {"eval of a million-hole array", QStringLiteral("=eval('['+','.repeat(1000000)+'].length')"), EveryPath},
        {"Function of a million-hole array",
         QStringLiteral("=new Function('return ['+','.repeat(1000000)+'].length')()"), EveryPath},
        {"two million spread arguments", QStringLiteral("=Math.max(...new Array(2000000).fill(1))"), EveryPath},
        {"fromCharCode of 600 000 arguments",
         QStringLiteral("=String.fromCharCode(...new Array(600000).fill(65)).length"), EveryPath},
        {"regular expression of 100 000 groups",
         QStringLiteral("=new RegExp('('.repeat(100000)+')'.repeat(100000)).test('')"), EveryPath},
        {"JSON of 100 000 nested arrays", nested("JSON.stringify(a).length"), EveryPath},
        {"text of 100 000 nested arrays", nested("String(a).length"), EveryPath},
        {"flat of 100 000 nested arrays", nested("a.flat(Infinity).length"), EveryPath},
        {"a million stacked proxies",
         QStringLiteral("=(function(){var p={};for(var i=0;i<1000000;++i)p=new Proxy(p,{});return p.x;})()"),
         EveryPath},
        {"copyWithin of the longest array", QStringLiteral("=Array(4294967295).copyWithin(0,1).length"), EveryPath},
        {"encoding of 128 Mi characters", QStringLiteral("=encodeURIComponent('中'.repeat(1<<27)).length"),
         TemplateOnly},
        {"split into 128 Mi texts", QStringLiteral("='x'.repeat(1<<27).split('').length"), TemplateOnly},
        // Crashes after 16 s and 6 s of work.
        {"eval of 100 000 substitutions", QStringLiteral("=eval('`'+'${1}'.repeat(100000)+'`').length"), Slow},
        {"concat of the longest array", QStringLiteral("=[].concat(Array(4294967295)).length"), Slow},
        // Script that never ends, in the value's own text; 10^12 steps of
        // one built-in call, which no interrupt reaches.
        {"toString that never ends", QStringLiteral("=({toString:function(){for(;;);}})"), Slow},
        {"search that never ends", QStringLiteral("='a'.repeat(1e8).indexOf('b'+'a'.repeat(1e4))"), Slow},
    };
    QStringList names;
    QStringList formulas; // on the template's formulas
    QStringList everyPathNames;
    QStringList everyPathFormulas;
    for (const auto &c : cases) {
        if (c.run == Slow)
            continue;
        names << QLatin1String(c.name);
        formulas << c.formula;
        if (c.run == EveryPath) {
            everyPathNames << QLatin1String(c.name);
            everyPathFormulas << c.formula;
        }
    }

    // Formula i in column A of row i + 2, a control in column B: evaluated
    // right after it, in row order.
    const auto control = [](int y) { return QStringLiteral("=%1*1000+42").arg(y); };
    const auto controlValue = [](int y) { return QString::number(y * 1000 + 42); };
    const auto pairedFormulas = [&](const QString &name, bool spread, const QStringList &column) {
        const QString path = m_platform.root() + QLatin1Char('/') + name;
        HTabulex design(nullptr, 1);
        design.option().setSpreadReport(spread);
        HDBSheet *sheet = design.getDBSheetByIndex(0);
        sheet->setRowCount(column.size() + 3);
        for (int i = 0; i < column.size(); ++i) {
            sheet->setSingleCellText(1, i + 2, column.at(i), QString(), nullptr);
            sheet->setSingleCellExpression(1, i + 2, true);
            sheet->setSingleCellText(2, i + 2, control(i + 2), QString(), nullptr);
            sheet->setSingleCellExpression(2, i + 2, true);
        }
        EXPECT_EQ(design.saveToFile(path), 0);
        return path;
    };
    const QString templateFormulas = pairedFormulas(QStringLiteral("formulas.cel"), false, formulas);
    const QString sheetFormulas = pairedFormulas(QStringLiteral("spread.cel"), true, everyPathFormulas);
    QJsonArray cellsToExport;
    for (int i = 0; i < everyPathFormulas.size(); ++i) {
        cellsToExport.append(QJsonObject{{"X", 1}, {"Y", i + 2}, {"T", everyPathFormulas.at(i)}});
        cellsToExport.append(QJsonObject{{"X", 2}, {"Y", i + 2}, {"T", control(i + 2)}});
    }
    // The blank template's one sheet has the name a new workbook gives it.
    const QString blankSheet = HTabulex(nullptr, 1).getDBSheetByIndex(0)->sheetName();
    const QString missionCells = QString::fromUtf8(
            QJsonDocument(QJsonArray{QJsonObject{{"SheetName", blankSheet}, {"Cells", cellsToExport}}})
                    .toJson(QJsonDocument::Compact));
    // Sheet k's script sets its A1, then runs case k as a script; the last
    // sheet's only sets its A1.
    const QString scripts = m_platform.root() + QStringLiteral("/scripts.cel");
    {
        const int sheets = everyPathFormulas.size() + 1;
        HTabulex design(nullptr, sheets);
        for (int k = 0; k < sheets; ++k) {
            HDBSheet *sheet = design.getDBSheetByIndex(k);
            sheet->setSingleCellText(2, 2, QStringLiteral("x"), QString(), nullptr);
            sheet->sheetOption().setReportEvent(
                    QStringLiteral("sheet.setCellText(1,1,'ok%1');").arg(k)
                    + (k < everyPathFormulas.size() ? everyPathFormulas.at(k).mid(1) : QString()));
        }
        ASSERT_EQ(design.saveToFile(scripts), 0);
    }
    // Sixteen formulas that each keep 256 MiB, with the report's own memory
    // bound lifted: the evaluation process's address space stops them, and
    // the next formula starts again in a fresh one.
    const QString keep = QStringLiteral("=(this.kept=this.kept||[]).push('x'.repeat(1<<27))");
    QStringList keepers;
    for (int i = 0; i < 16; ++i)
        keepers << keep;
    const QString keptFormulas = pairedFormulas(QStringLiteral("keeping.cel"), false, keepers);
    // The slow ones: row 2 holds a control and the case, row 3 a control
    // whose turn comes when the report's script time is spent.
    QStringList slowTemplates;
    for (const auto &c : cases) {
        if (c.run == Slow)
            slowTemplates << pairedFormulas(QStringLiteral("slow%1.cel").arg(slowTemplates.size()),
                                            false, { QStringLiteral("=6*7"), c.formula });
    }

    const QString config = QStringLiteral("config.json");
    ASSERT_TRUE(m_platform.writeFile(config, QByteArray()));
    const WorkingFolderInside working(m_platform.root());
    ASSERT_TRUE(working.isSet());
    const QStringList outsideBefore = filesOutsideExportFolder();
    const auto runMission = [&](const QByteArray &settings, const QString &templatePath,
                                const QString &cells) {
        ASSERT_TRUE(m_platform.writeFile(config, settings));
        QDir(exportDir).removeRecursively();
        QStringList items = missionItems(QStringLiteral("4"));
        items[HMission::TemplateFileItem] = templatePath;
        items[HMission::CellsToExportItem] = cells;
        const QByteArray mission = HMission::encode(items);
        // -1: ended by a signal or ran past the time.
        EXPECT_EQ(run({QStringLiteral("-")}, &mission, EvaluationTimeoutMs, EvaluationAddressSpaceMB), 0);
        EXPECT_EQ(errorFileId(exportDir), 0);
        EXPECT_EQ(filesOutsideExportFolder(), outsideBefore);
    };
    // The text the output shows for row y's formula in `column`; a formula
    // kept on the output sheet also shows its "=".
    const auto shown = [](const QHash<QString, QString> &cells, char column, int y) {
        QString text = cells.value(QLatin1Char(column) + QString::number(y));
        if (text.startsWith(QLatin1Char('=')))
            text.remove(0, 1);
        return text;
    };
    const struct {
        const char *name;
        QString templatePath;
        QString cells;
        const QStringList &names;
        const QStringList &formulas;
    } formulaPaths[] = {
        {"template formulas", templateFormulas, QString(), names, formulas},
        {"output sheet formulas", sheetFormulas, QString(), everyPathNames, everyPathFormulas},
        {"cells to export on a blank template", templateFile, missionCells, everyPathNames,
         everyPathFormulas},
    };
    for (const auto &path : formulaPaths) {
        SCOPED_TRACE(path.name);
        runMission(QByteArray("{}"), path.templatePath, path.cells);
        const QHash<QString, QString> cells = exportedCells(1);
        for (int i = 0; i < path.formulas.size(); ++i) {
            SCOPED_TRACE(path.names.at(i).toStdString());
            EXPECT_EQ(shown(cells, 'A', i + 2), path.formulas.at(i).mid(1));
            EXPECT_EQ(shown(cells, 'B', i + 2), controlValue(i + 2));
        }
    }
    {
        SCOPED_TRACE("report scripts");
        runMission(QByteArray("{}"), scripts, QString());
        for (int k = 0; k <= everyPathNames.size(); ++k) {
            SCOPED_TRACE(k < everyPathNames.size() ? everyPathNames.at(k).toStdString() : "last sheet");
            EXPECT_EQ(exportedCells(k + 1).value(QStringLiteral("A1")), QStringLiteral("ok%1").arg(k));
        }
    }
    {
        SCOPED_TRACE("sixteen formulas keeping 256 MiB each");
        runMission(R"({"ScriptReportMemoryMB":0})", keptFormulas, QString());
        const QHash<QString, QString> cells = exportedCells(1);
        int failed = 0;
        for (int y = 2; y < 18; ++y) {
            SCOPED_TRACE(y);
            const QString value = shown(cells, 'A', y);
            if (value == keep.mid(1))
                ++failed;
            else
                EXPECT_TRUE(value.toInt() >= 1 && value.toInt() <= 16) << value.toStdString();
            EXPECT_EQ(shown(cells, 'B', y), controlValue(y));
        }
        EXPECT_GT(failed, 0);
    }
    int slow = 0;
    for (const auto &c : cases) {
        if (c.run != Slow)
            continue;
        SCOPED_TRACE(c.name);
        runMission(R"({"ScriptReportSeconds":3})", slowTemplates.value(slow++), QString());
        const QHash<QString, QString> cells = exportedCells(1);
        EXPECT_EQ(shown(cells, 'A', 2), QStringLiteral("42"));
        EXPECT_EQ(shown(cells, 'B', 2), controlValue(2));
        EXPECT_EQ(shown(cells, 'A', 3), c.formula.mid(1));
        EXPECT_EQ(shown(cells, 'B', 3), control(3).mid(1));
    }
}

// Mission item 7 at the size a mission may have: each entry becomes a
// parameter, found by name in one look-up.
TEST_F(Jobrunner1BoundsTest, LongUserInformationRuns)
{
    QByteArray entries;
    for (int i = 0; entries.size() < 15 * 1024 * 1024; ++i)
        entries += (i ? "," : "") + QByteArrayLiteral("{\"key\":\"k") + QByteArray::number(i)
                + QByteArrayLiteral("\",\"value\":\"v\"}");
    QStringList items = missionItems(QStringLiteral("2"));
    items[HMission::UserInfoItem] = QString::fromLatin1('[' + entries + ']');
    const QByteArray mission = HMission::encode(items);
    EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 0);
    EXPECT_EQ(errorFileId(exportDir), 0);
}

// One cell at the last column and row: a grid of tens of millions of empty
// pages, refused from its page count before any page is built; a grid past
// the page bound likewise, instead of writing a page file each.
TEST_F(Jobrunner1BoundsTest, PageExportOfAHugeGridIsRefused)
{
    const struct {
        const char *name;
        int columns, rows;
    } cases[] = {
        {"last cell of the largest sheet", 16384, 1048576},
        {"past the page bound", 16384, 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exportDir).removeRecursively();
        const QString path = m_platform.root() + QStringLiteral("/grid.cel");
        {
            HTabulex design(nullptr, 1);
            HDBSheet *sheet = design.getDBSheetByIndex(0);
            sheet->setColumnCount(c.columns + 1);
            sheet->setRowCount(c.rows + 1);
            sheet->setSingleCellText(c.columns, c.rows, QStringLiteral("x"), QString(), nullptr);
            ASSERT_EQ(design.saveToFile(path), 0);
        }
        QStringList items = missionItems(QStringLiteral("2"));
        items[HMission::TemplateFileItem] = path;
        const QByteArray mission = HMission::encode(items);
        EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 3037 & 0xFF);
        EXPECT_EQ(errorFileId(exportDir), 3037);
        const QStringList written = QDir(exportDir).entryList({QStringLiteral("*.json")});
        EXPECT_LE(written.size(), 1);
    }
}

// 3 600 formula cells, each naming the next, plainly or with the sheet's
// name: computed in a few passes.
TEST_F(Jobrunner1BoundsTest, ChainOfFormulasRuns)
{
    constexpr int Links = 3600;
    for (const QString link : {QStringLiteral("=A%1+1"), QStringLiteral("=Sheet1!A%1+1")}) {
        SCOPED_TRACE(link.toStdString());
        const QByteArray mission = formulaColumnMission(QStringLiteral("chain"), Links, [&](int y) {
            return y < Links ? link.arg(y + 1) : QStringLiteral("=1");
        });
        EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 0);
        EXPECT_EQ(errorFileId(exportDir), 0);
        // Text cells: each link puts a "1" before the text of the next, so
        // the first cell holds one per link.
        const QByteArray cells = TestSupport::zipMember(
            exportDir + QStringLiteral("/exportReport.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
        EXPECT_TRUE(cells.contains("<t>" + QByteArray(Links, '1') + "</t>")) << cells.left(600).constData();
    }
}

// Text formulas that each add to the text of the one before: their values
// grow with their number squared, and the report ends at its bound.
TEST_F(Jobrunner1BoundsTest, GrowingTextChainEndsAtItsBound)
{
    constexpr int Links = 3000;
    const QByteArray mission = formulaColumnMission(QStringLiteral("texts"), Links, [](int y) {
        return y == 1 ? QStringLiteral("='x'.repeat(200000)") : QStringLiteral("=A%1+'y'").arg(y - 1);
    });
    EXPECT_EQ(run({QStringLiteral("-")}, &mission, TimeoutMs, AddressSpaceMB), 3061 & 0xFF);
    EXPECT_EQ(errorFileId(exportDir), 3061);
}

// What a script asks of the worker through "sheet" is bounded where the
// worker serves it: nested arguments never reach its stack, what it is made
// to keep counts against "ScriptReportMemoryMB" (error 3061), sizes a sheet
// cannot hold are refused in the script, and a merge of the whole sheet
// costs its entries, not its area. Each row's formula sits in A2 with a
// control in B2 evaluated after it, in a mission of its own under an
// address cap; no row may end the worker.
TEST_F(Jobrunner1BoundsTest, SheetCallsAreBoundedWhereTheWorkerServesThem)
{
    // Evaluates: A2 shows "7". Fails: A2 keeps its formula. Ends3061: the
    // report ends with error 3061.
    enum Outcome { Evaluates, Fails, Ends3061 };
    const QString nested = QStringLiteral(
            "(function(){var a=[];for(var i=0;i<15000;++i)a=[a];%1;return 7;})()");
    const struct {
        const char *name;
        QString formula;
        QByteArray settings;
        Outcome outcome;
    } cases[] = {
        {"setCellText of 15 000 nested arrays",
         QLatin1Char('=') + nested.arg(QStringLiteral("sheet.setCellText(1,3,a)")), "{}", Evaluates},
        {"getCellText of 15 000 nested arrays",
         QLatin1Char('=') + nested.arg(QStringLiteral("sheet.getCellText(a,1)")), "{}", Evaluates},
        {"mergeCells of 15 000 nested arrays",
         QLatin1Char('=') + nested.arg(QStringLiteral("sheet.mergeCells(a,a,a,a)")), "{}", Evaluates},
        {"seventeen arguments",
         QStringLiteral("=(sheet.getCellText(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17), 7)"), "{}",
         Fails},
        {"5 GB of texts kept by the worker",
         QStringLiteral("=(function(){var b='x'.repeat(1<<20);for(var n=0;n<2500;++n)"
                        "sheet.setCellText(20,n+1,b);return 7;})()"),
         R"({"ScriptReportMemoryMB":64})", Ends3061},
        {"2 000 000 rows appended", QStringLiteral("=(sheet.appendRow(2000000), 7)"), "{}", Fails},
        {"20 000 columns inserted", QStringLiteral("=(sheet.insertColumn(1, 20000), 7)"), "{}", Fails},
        {"a font of 100 000 points",
         QStringLiteral("=(sheet.setFont(1,3,'{\"fontSize\":100000}'), 7)"), "{}", Fails},
        // Its entries are few; the output would write every cell it covers.
        {"a merge of the whole sheet", QStringLiteral("=(sheet.mergeCells(1,2,16384,1048576), 7)"),
         "{}", Ends3061},
        {"a merge of a million cells", QStringLiteral("=(sheet.mergeCells(1,4,1000,1003), 7)"),
         "{}", Evaluates},
        {"a value without text", QStringLiteral("=Object.create(null)"), "{}", Fails},
        {"a value whose text throws",
         QStringLiteral("=({toString(){throw new Error('ts-throws')}})"), "{}", Fails},
    };
    const QString config = QStringLiteral("config.json");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_platform.writeFile(config, c.settings));
        QDir(exportDir).removeRecursively();
        const QString path = saveTemplate(QStringLiteral("calls.cel"), c.formula, QString());
        {
            // The control, in B3 (B2 holds the case): evaluated after it.
            HTabulex design(nullptr, 1);
            ASSERT_EQ(design.loadFromFile(path), 0);
            HDBSheet *sheet = design.getDBSheetByIndex(0);
            sheet->setSingleCellText(2, 3, QStringLiteral("=6*7"), QString(), nullptr);
            sheet->setSingleCellExpression(2, 3, true);
            ASSERT_EQ(design.saveToFile(path), 0);
        }
        QStringList items = missionItems(QStringLiteral("4"));
        items[HMission::TemplateFileItem] = path;
        const QByteArray mission = HMission::encode(items);
        // -1: ended by a signal or ran past the time.
        const int status = run({QStringLiteral("-")}, &mission, EvaluationTimeoutMs,
                               EvaluationAddressSpaceMB);
        if (c.outcome == Ends3061) {
            EXPECT_EQ(status, 3061 & 0xFF);
            EXPECT_EQ(errorFileId(exportDir), 3061);
            continue;
        }
        EXPECT_EQ(status, 0) << standardError.toStdString();
        EXPECT_EQ(errorFileId(exportDir), 0);
        const QHash<QString, QString> cells = exportedCells(1);
        QString shown = cells.value(QStringLiteral("B2"));
        if (shown.startsWith(QLatin1Char('=')))
            shown.remove(0, 1);
        EXPECT_EQ(shown, c.outcome == Evaluates ? QStringLiteral("7") : c.formula.mid(1));
        EXPECT_EQ(cells.value(QStringLiteral("B3")), QStringLiteral("42"));
    }
}

// The other ways a script reaches the worker carry the nested arguments
// too: a report script and a formula that comes with the mission (its cells
// to export) on a blank template.
TEST_F(Jobrunner1BoundsTest, NestedSheetArgumentsOnEveryPath)
{
    const QString call = QStringLiteral(
            "(function(){var a=[];for(var i=0;i<15000;++i)a=[a];sheet.setCellText(1,3,a);"
            "sheet.setCellText(1,1,'ok');return 7;})()");
    ASSERT_TRUE(m_platform.writeFile(QStringLiteral("config.json"), QByteArray("{}")));
    const QString blankSheet = HTabulex(nullptr, 1).getDBSheetByIndex(0)->sheetName();
    const QString cells = QString::fromUtf8(
            QJsonDocument(QJsonArray { QJsonObject {
                                  { "SheetName", blankSheet },
                                  { "Cells",
                                    QJsonArray { QJsonObject { { "X", 2 }, { "Y", 2 },
                                                               { "T", QLatin1Char('=') + call } } } } } })
                    .toJson(QJsonDocument::Compact));
    const struct {
        const char *name;
        QString templatePath;
        QString cells;
    } paths[] = {
        {"report script", saveTemplate(QStringLiteral("script.cel"), QString(), call), QString()},
        {"cells to export", templateFile, cells},
    };
    for (const auto &p : paths) {
        SCOPED_TRACE(p.name);
        QDir(exportDir).removeRecursively();
        QStringList items = missionItems(QStringLiteral("4"));
        items[HMission::TemplateFileItem] = p.templatePath;
        items[HMission::CellsToExportItem] = p.cells;
        const QByteArray mission = HMission::encode(items);
        EXPECT_EQ(run({QStringLiteral("-")}, &mission, EvaluationTimeoutMs, EvaluationAddressSpaceMB),
                  0);
        EXPECT_EQ(errorFileId(exportDir), 0);
        EXPECT_EQ(exportedCells(1).value(QStringLiteral("A1")), QStringLiteral("ok"));
    }
}

// A report whose script time runs out says so once, with the number of
// evaluations left undone.
TEST_F(Jobrunner1BoundsTest, SpentScriptTimeIsToldOnce)
{
    ASSERT_TRUE(m_platform.writeFile(QStringLiteral("config.json"),
                                     QByteArray(R"({"ScriptReportSeconds":1})")));
    const QByteArray mission = formulaColumnMission(QStringLiteral("spent"), 6, [](int y) {
        return y == 1 ? QStringLiteral("=(function(){for(;;);})()") : QStringLiteral("=%1*2").arg(y);
    });
    EXPECT_EQ(run({QStringLiteral("-")}, &mission, EvaluationTimeoutMs, EvaluationAddressSpaceMB), 0);
    EXPECT_EQ(standardError.count(QStringLiteral("ran out")), 1) << standardError.toStdString();
    EXPECT_TRUE(standardError.contains(QStringLiteral("5 formula or script evaluations were left undone")))
            << standardError.toStdString();
}
