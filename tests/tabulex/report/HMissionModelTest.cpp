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

namespace {

class SpreadMissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        m_platform = std::make_unique<TestSupport::PlatformDir>();
        ASSERT_TRUE(m_platform->isValid());
        ASSERT_TRUE(QDir().mkpath(m_platform->platformPath() + QStringLiteral("/logs")));
        exportDir = m_platform->root() + QStringLiteral("/export/10001");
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
    void TearDown() override
    {
        HTabulex::clearOtherTabulexList();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_platform.reset();
    }

    // A page-JSON mission of a spread report.
    QStringList record(const QString &file) const
    {
        QStringList items;
        for (int i = 0; i < HMission::ItemCount; ++i)
            items << QString();
        items[HMission::ExportTypeItem] = QStringLiteral("2");
        items[HMission::TemplateFileItem] = file;
        items[HMission::ExportDirItem] = exportDir;
        items[HMission::MissionIdItem] = QStringLiteral("10001");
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

    std::unique_ptr<TestSupport::PlatformDir> m_platform;
    QString exportDir;
    QString templateFile;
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
