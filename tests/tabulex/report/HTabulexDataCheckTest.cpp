// The report object's data-check entry: where it reads the page and writes
// its result, which folder names it refuses, that one result file replaces
// the other, and that a page it cannot load writes no result.
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/output/DataCheckPage.h"

namespace {

using DataCheckPage::Builder;
using TestSupport::readFile;

// Gives each test a temporary export folder holding one prepared page and a fresh report object,
// and afterwards requires that the live-object count is back where it began.
class DataCheckEntryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        // Builds and drops one report up front, so that process-wide objects made on first use
        // already exist when SetUp takes its baseline and do not count as left over.
        HTabulex(nullptr, 1);
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_savedExportPath = g_currExportJsonPath;
        // A recognisable value outside the export folder, so a test can tell whether a check has
        // put the global path back.
        g_currExportJsonPath = m_root.path() + QStringLiteral("/elsewhere");
        HTabulex::s_errorID = 0;
        // Taken before the report is made; TearDown therefore has to destroy the report before it
        // compares.
        m_baseline = mallocCount();
        report = std::make_unique<HTabulex>(nullptr, 1);
        report->getDBSheetByIndex(0)->setSheetName(QStringLiteral("sheet1"));
        ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/10294")));
        // B3 must stay below 100; the record of row 5 holds 50.
        Builder b(QStringLiteral("sheet1"));
        // Each entry pairs a page cell with the template cell it comes from, so the rule written
        // for B3 is applied to the value in B5: 120 there fails and gives the text "120过大".
        b.record({{HCell(1, 5), HCell(1, 3), "a"}, {HCell(2, 5), HCell(2, 3), "50"}})
                .chain({{HCell(1, 3), QVariant::String}, {HCell(2, 3), QVariant::Int}})
                .rule(QStringLiteral("B3<100"), QStringLiteral("B3+\"过大\""), 1);
        ASSERT_TRUE(b.write(root() + QStringLiteral("/10294/exportReport_sheet1_1.json")));
    }
    void TearDown() override
    {
        report.reset();
        EXPECT_EQ(mallocCount(), m_baseline) << "live objects left";
        g_currExportJsonPath = m_savedExportPath;
        HTabulex::s_errorID = 0;
    }

    QString root() const { return m_root.path() + QStringLiteral("/export"); }
    // Sorted by name; a folder that does not exist gives an empty list.
    QStringList resultFiles(const QString &folder) const
    {
        return QDir(root() + QLatin1Char('/') + folder).entryList(QDir::Files, QDir::Name);
    }
    // Runs the check with one edit that replaces the 50 in B5 by the value. The value is pasted
    // into the JSON text unescaped, so it must hold no quote or backslash. The result is 0 when
    // the rule holds, the mission number when it is broken, or an error id.
    int check(const QString &value, const QString &pathID = QStringLiteral("10294"),
              const QString &missionID = QStringLiteral("10295"))
    {
        const QString update
                = QStringLiteral(R"([{"sheetName":"sheet1","updateData":[{"x":2,"y":5,"v":")")
                + value + QStringLiteral(R"("}]}])");
        return report->checkReportDataVaild(root(), pathID, QStringLiteral("sheet1"),
                                            QStringLiteral("[]"), update, missionID);
    }

    std::unique_ptr<HTabulex> report;
    QTemporaryDir m_root;

private:
    QString m_savedExportPath;
    qint64 m_baseline = 0;
};

TEST_F(DataCheckEntryTest, EachResultReplacesTheOther)
{
    EXPECT_EQ(check(QStringLiteral("120")), 10295);
    EXPECT_EQ(resultFiles(QStringLiteral("10295")), QStringList{"invaildCellsInfo.json"});
    EXPECT_EQ(readFile(root() + QStringLiteral("/10295/invaildCellsInfo.json")),
              QByteArray(R"([{"sheetName":"sheet1","invaildCells":[{"x":2,"y":5,"error":"120过大","type":1}]}])"));

    EXPECT_EQ(check(QStringLiteral("99")), 0);
    EXPECT_EQ(resultFiles(QStringLiteral("10295")), QStringList{"dataCheckSuccessed.json"});
    EXPECT_EQ(readFile(root() + QStringLiteral("/10295/dataCheckSuccessed.json")), QByteArray(" "));

    // 100 is the boundary: the rule is a strict "less than", so it fails where 99 passed, and the
    // success file of the previous call has to disappear.
    EXPECT_EQ(check(QStringLiteral("100")), 10295);
    EXPECT_EQ(resultFiles(QStringLiteral("10295")), QStringList{"invaildCellsInfo.json"});
    // The error files of the check go to the result folder for its time
    // only.
    EXPECT_EQ(g_currExportJsonPath, m_root.path() + QStringLiteral("/elsewhere"));
}

TEST_F(DataCheckEntryTest, PagesThatCannotBeLoadedWriteNoResult)
{
    struct Case {
        const char *pathID;
        const char *sheet;
        int id;
    };
    // The first two name a sheet or folder that has no page. "../export/10294" would lead back to
    // the real page, so only refusing the name itself yields the error there.
    const Case cases[] = {
        {"10294", "sheet2", 4101},
        {"10293", "sheet1", 4101},
        {"../export/10294", "sheet1", 4101},
        {"..", "sheet1", 4101},
        {"a\\b", "sheet1", 4101},
        {"", "sheet1", 4101},
    };
    // Each case gets a result folder of its own, 20001 onwards, so an error.json found there can
    // only come from that case.
    int folder = 20000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pathID);
        const QString mission = QString::number(++folder);
        // The id is static and would otherwise still hold the value of the case before.
        HTabulex::s_errorID = 0;
        EXPECT_EQ(report->checkReportDataVaild(root(), QString::fromUtf8(c.pathID),
                                               QString::fromUtf8(c.sheet), QString(), QString(),
                                               mission),
                  c.id);
        EXPECT_EQ(HTabulex::s_errorID, c.id);
        EXPECT_EQ(resultFiles(mission), QStringList{"error.json"});
        EXPECT_EQ(TestSupport::errorFileId(root() + QLatin1Char('/') + mission), c.id);
    }
    // A page that is no JSON object.
    QFile bad(root() + QStringLiteral("/10294/exportReport_bad_1.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[]");
    bad.close();
    // The file is found and is valid JSON, but an array at the top, which gives a different id
    // from a page that is not there.
    EXPECT_EQ(report->checkReportDataVaild(root(), QStringLiteral("10294"), QStringLiteral("bad"),
                                           QString(), QString(), QStringLiteral("20100")),
              4103);
    EXPECT_EQ(resultFiles(QStringLiteral("20100")), QStringList{"error.json"});
}

TEST_F(DataCheckEntryTest, ResultFolderNamesThatAreNoMissionNumber)
{
    // The number is also the return value, and 99999999999 does not fit a 32-bit int. "../1" would
    // land beside the export folder, which is why the loop also looks for "1" there.
    const char *ids[] = {"", "abc", "../1", "0", "-5", "012", "1.5", "99999999999", " 7"};
    for (const char *id : ids) {
        SCOPED_TRACE(id);
        const QStringList before = QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // 120 breaks the rule, so a result would be due; the unchanged folder listing shows that
        // none was written under any name.
        EXPECT_EQ(check(QStringLiteral("120"), QStringLiteral("10294"), QString::fromUtf8(id)),
                  HErrorIds::DataCheckResult);
        EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        EXPECT_FALSE(QFile::exists(m_root.path() + QStringLiteral("/1")));
    }
    // The same number as a folder of its own is fine.
    EXPECT_EQ(check(QStringLiteral("120"), QStringLiteral("10294"), QStringLiteral("7")), 7);
}

TEST_F(DataCheckEntryTest, AResultThatCannotBeWritten)
{
    // The result folder's name is taken by a file: nothing can go there.
    QFile blocker(root() + QStringLiteral("/10296"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Both outcomes are tried, since each writes a different file: 120 the list of invalid cells,
    // 1 the success file. Neither may report its usual value when the write fails.
    EXPECT_EQ(check(QStringLiteral("120"), QStringLiteral("10294"), QStringLiteral("10296")),
              HErrorIds::DataCheckResult);
    EXPECT_EQ(check(QStringLiteral("1"), QStringLiteral("10294"), QStringLiteral("10296")),
              HErrorIds::DataCheckResult);
}

} // namespace
