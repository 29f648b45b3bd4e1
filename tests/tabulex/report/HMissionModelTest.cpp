// Page-JSON missions of a spread report: the export goes out as the report
// model and its option file, never as page files, and a failed export or
// model write is the mission's result.
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>

#include <memory>

#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/report/MissionFixture.h"

namespace {

class SpreadMissionTest : public MissionFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MissionFixture::SetUp());
        templateFile = m_platform->root() + QStringLiteral("/spread.cel");
        HTabulex design(nullptr, 1);
        design.getCurrSheet()->setSingleCellText(1, 1, QStringLiteral("total"), QString());
        ASSERT_EQ(design.saveToFile(templateFile), 0);
        // Two sheets of one name: the export refuses the report.
        duplicateFile = m_platform->root() + QStringLiteral("/twice.cel");
        HTabulex twice(nullptr, 1);
        twice.appendSheet();
        twice.setSheetName(1, twice.getSheetName(0));
        ASSERT_EQ(twice.saveToFile(duplicateFile), 0);
    }

    // A page-JSON mission of a spread report.
    QStringList record(const QString &file) const
    {
        QStringList items = missionItems(QStringLiteral("2"), file);
        items[HMission::AdditionInfoItem] = QStringLiteral(R"({"RPT":true})");
        return items;
    }

    int run(const QStringList &items)
    {
        QDir(exportDir).removeRecursively();
        HMissionRun mission;
        QString id;
        return mission.run(HMission::encode(items), id);
    }

    QStringList exported() const
    {
        return QDir(exportDir).entryList(QDir::Files, QDir::Name);
    }

    QString duplicateFile;
};

TEST_F(SpreadMissionTest, WritesTheModelAndItsOptionFileOnly)
{
    ASSERT_EQ(run(record(templateFile)), 0);
    EXPECT_EQ(exported(), (QStringList {"modelOption.json", "reportModel.rpt"}));
    const QByteArray model = TestSupport::readFile(exportDir + QStringLiteral("/reportModel.rpt"));
    EXPECT_TRUE(model.startsWith("{\"FileType\":\"Norvale.rpt\"")) << model.left(40).constData();
    EXPECT_TRUE(model.contains("\"T\":\"total\""));
}

TEST_F(SpreadMissionTest, FailuresAreTheMissionsResult)
{
    // An export that fails writes no model.
    const int refused = run(record(duplicateFile));
    EXPECT_NE(refused, 0);
    EXPECT_EQ(TestSupport::errorFileId(exportDir), refused);
    EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/reportModel.rpt")));

    // A model that cannot be written (a folder holds its name) is 3012, not
    // a success.
    QDir(exportDir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(exportDir + QStringLiteral("/reportModel.rpt")));
    HMissionRun mission;
    QString id;
    EXPECT_EQ(mission.run(HMission::encode(record(templateFile)), id), 3012);
    EXPECT_EQ(TestSupport::errorFileId(exportDir), 3012);
    EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/modelOption.json")));
}

} // namespace
