// The test program's export buttons on the fixture template, bound to an
// SQLite database through the real Java database layer, after a text was
// typed into the window: each button's files in the working directory's
// export folder, read back, the typed text among them, and the edited
// report widget kept. One virtual machine per process: ctest
// runs each row in a process of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

#include <functional>

#include "designbench/MainWindow.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/report/HTabulex.h"
#include "tests/designbench/ScenarioFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"

using namespace DesignbenchScenario;

namespace {

// How a file is read: a PDF through pdftotext, a workbook through its first
// worksheet, JSON as it is and parsed.
enum class Read { Pdf, Xlsx, Json };

struct ExportRow {
    const char *name;      // the ctest entry's row name
    QStringList clicks;    // object names, clicked in order
    const char *file;      // the file to read, under the working directory
    Read read;
    bool regions;          // the file names every region
    bool showsEdit;        // the file holds the text typed into the window
};

void PrintTo(const ExportRow &row, std::ostream *os)
{
    *os << row.name;
}

const ExportRow s_rows[] = {
    // "输出": paged PDF.
    { "Pdf", { "pushButton_54" }, "export/exportReport.pdf", Read::Pdf, true, true },
    // "输出json": the page files (JSON text under the ".bin" name).
    { "PageJson", { "pushButton_88" }, "export/exportReport_sheet1_1.bin", Read::Json, true, true },
    // "rpt": the report model.
    { "ReportModel", { "pushButton_89" }, "export/reportModel.rpt", Read::Json, false, true },
    // "xlsx": the paged workbook.
    { "Xlsx", { "pushButton_92" }, "export/exportReport.xlsx", Read::Xlsx, true, true },
    // "xlsx不": the workbook without pages.
    { "XlsxReleased", { "pushButton_93" }, "export/exportReport.xlsx", Read::Xlsx, true, true },
    // "PushButton" after "输出": the paged workbook of the same widget.
    { "XlsxOfCurrent", { "pushButton_54", "pushButton_90" }, "export/exportReport.xlsx", Read::Xlsx, true, true },
    // "导出报表参数": the parameter file, its list filled from the database.
    { "ReportParams", { "pushButton_53" }, "export/reportParams.json", Read::Json, true, false },
    // "参数联动" after "导出报表参数".
    { "ParamLinkage", { "pushButton_53", "pushButton_91" }, "export/re.json", Read::Json, true, false },
};

class JvmDesignbenchExports : public ::testing::TestWithParam<ExportRow>
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new WorkingDir;
        if (!s_dir->isValid())
            return;
        s_problem = JvmDatabases::start(s_dir->platform(), ConnectionsJson, {},
                                        { QLatin1String(SalesScript) });
        if (!*s_problem && !saveTemplate(s_dir->file(QStringLiteral("templates/fixture.cel"))))
            s_problem = "the fixture template was not written";
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_dir && s_dir->isValid());
        ASSERT_STREQ(s_problem, "");
        // As in a fresh platform folder: the buttons make the export folder.
        QDir(s_dir->file(QStringLiteral("export"))).removeRecursively();
        g_fileName = s_dir->file(QStringLiteral("templates/fixture.cel"));
    }
    void TearDown() override { g_fileName.clear(); }
    static void TearDownTestSuite()
    {
        delete s_dir; // the folder goes; the virtual machine stays to the end
        s_dir = nullptr;
    }

    static inline WorkingDir *s_dir = nullptr;
    static inline const char *s_problem = "not started";
};

QString readable(const QString &path, Read read)
{
    switch (read) {
    case Read::Pdf:
        return TestSupport::runTool(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    case Read::Xlsx:
        return QString::fromUtf8(TestSupport::zipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"))
                                 + TestSupport::zipMember(path, QStringLiteral("xl/sharedStrings.xml")));
    case Read::Json:
        break;
    }
    return QString::fromUtf8(TestSupport::readFile(path));
}

} // namespace

TEST_P(JvmDesignbenchExports, WritesItsFile)
{
    const ExportRow &row = GetParam();
    MainWindow window;
    // The template opened and a text typed into an empty cell of it: what
    // the window shows is no longer what the file holds.
    QPointer<HTabulex> report = openReport(window);
    ASSERT_NE(report, nullptr);
    // One short word: a longer text wraps in the narrow column, and the
    // PDF's text layer then splits it.
    const QString typed = QStringLiteral("Typed");
    ASSERT_TRUE(typeIntoCell(report, 4, 1, typed));
    const QString params = report->paramsStr();
    for (const QString &name : row.clicks)
        ASSERT_TRUE(click(window, name)) << name.toStdString();

    const QString path = s_dir->file(QLatin1String(row.file));
    ASSERT_TRUE(QFile::exists(path)) << "files: "
                                     << QDir(s_dir->file(QStringLiteral("export")))
                                            .entryList(QDir::Files)
                                            .join(' ')
                                            .toStdString()
                                     << "\nerror file: "
                                     << TestSupport::readFile(s_dir->file(QStringLiteral("export/error.json")))
                                            .toStdString();
    const QString text = readable(path, row.read);
    ASSERT_FALSE(text.isEmpty());
    if (row.read == Read::Json) {
        QJsonParseError error;
        QJsonDocument::fromJson(text.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    }
    if (row.regions) {
        for (const QString &region : fixtureRegions())
            EXPECT_TRUE(text.contains(region)) << region.toStdString() << " in\n" << text.toStdString();
    }
    EXPECT_EQ(text.contains(typed), row.showsEdit) << text.toStdString();
    // The window keeps the widget it showed, with the edit.
    ASSERT_FALSE(report.isNull());
    EXPECT_EQ(window.currentReport(), report.data());
    EXPECT_EQ(reportWidgets(window).size(), 1);
    EXPECT_EQ(report->getCurrSheet()->getCellText(4, 1), typed);
    // "rpt"'s sample parameters do not stay for the widget's later exports.
    EXPECT_EQ(report->paramsStr(), params);
}

INSTANTIATE_TEST_SUITE_P(Buttons, JvmDesignbenchExports, ::testing::ValuesIn(s_rows),
                         [](const ::testing::TestParamInfo<ExportRow> &info) {
                             return std::string(info.param.name);
                         });
