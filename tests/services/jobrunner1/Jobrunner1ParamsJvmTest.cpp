// Parameter-file missions through the one-shot worker: the fixture template
// of tests/tabulex/data/ParamFilesFixture.h over an SQLite database made
// here, in a throw-away installation that links the build's Java runtime
// and drivers. The program starts Java itself; ctest runs this suite apart
// (label "jvm").
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/ParamFilesFixture.h"

namespace {

using TestSupport::readFile;

// Each test gets a new fixture object, so SetUp() builds the installation, database and template
// afresh. A test takes the list from record(), changes the items it is about, passes it to run()
// and then reads what the worker left in exportDir.
class JvmJobrunner1Params : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper only returns from that helper; the wrapper makes SetUp()
        // stop there too.
        ASSERT_NO_FATAL_FAILURE(installProgram());
        ASSERT_NO_FATAL_FAILURE(installJava());
        const QString platform = m_platform.platformPath();
        // The two raw strings join into one JSON array with a single connection. Its dbName is a
        // bare file name, and the database is created beside this file in conn/.
        ASSERT_TRUE(m_platform.writeFile(
                QStringLiteral("conn/conn.json"),
                R"([{"IsEncoded":false,"connType":"sqlite","connName":"lite","hostName":"",)"
                R"("port":0,"dbName":"lite.db","userName":"","password":""}])"));
        connFile = platform + QStringLiteral("/conn/conn.json");
        const QString script = QString::fromUtf8(
                readFile(TestSupport::dataPath(QStringLiteral("tabulex/data/param-files.sql"))));
        // executescript() runs all statements of the script in one call, where execute() takes
        // just one. SQLite creates the database file but no directory, so conn/ must exist by now.
        TestSupport::runTool(QStringLiteral("python3"),
                             {QStringLiteral("-c"),
                              QStringLiteral("import sqlite3, sys\n"
                                             "sqlite3.connect(sys.argv[1]).executescript(sys.argv[2])"),
                              platform + QStringLiteral("/conn/lite.db"), script});
        ASSERT_TRUE(QFile::exists(platform + QStringLiteral("/conn/lite.db")));

        // The worker is a process of its own and can't see the design object, so the template has
        // to reach it as a saved file.
        templateFile = m_platform.root() + QStringLiteral("/params.cel");
        HTabulex design(nullptr, 1);
        ParamFilesFixture::buildTemplate(design);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    // The items are addressed by position, so a test may overwrite entries but must not insert or
    // remove any. The list is returned by value, and changes in one test stay there.
    QStringList record(const QString &type) const
    {
        QStringList items = missionItems(type);
        items[HMission::PagingFlagItem] = QStringLiteral("1");
        items[HMission::ConnFileItem] = connFile;
        // The system parameter the golden files were written with.
        items[HMission::UserInfoItem] =
                QStringLiteral(R"([{"key":"minId","dataType":"Int","value":"0"}])");
        return items;
    }

    int run(const QStringList &items) { return runMission(items); }

    QByteArray paramsFile() const { return readFile(exportDir + QStringLiteral("/reportParams.json")); }
    QString golden() const
    {
        return QString::fromUtf8(readFile(
                TestSupport::dataPath(QStringLiteral("tabulex/data/param-files/reportParams.json"))));
    }

    QString connFile;
};

} // namespace

TEST_F(JvmJobrunner1Params, ParamFileMissionWritesGoldenJson)
{
    ASSERT_EQ(run(record(QStringLiteral("1"))), 0) << readFile(exportDir + "/error.json").constData();
    // Only the produced text goes through withDefaultFontNamed(); the golden text is compared as
    // stored, so a difference in white space alone fails too.
    EXPECT_EQ(ParamFilesFixture::withDefaultFontNamed(paramsFile()), golden());
    EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/error.json")));
}

// An export asked to ask for parameters, with one left unset, writes the
// parameter file instead of the workbook.
TEST_F(JvmJobrunner1Params, AskForParamsWritesParamFileInstead)
{
    QStringList items = record(QStringLiteral("4"));
    items[HMission::AskForParamsItem] = QStringLiteral("1");
    items[HMission::ParamTextItem] = QStringLiteral("region=E");
    ASSERT_EQ(run(items), 0) << readFile(exportDir + "/error.json").constData();
    EXPECT_FALSE(QFile::exists(exportDir + QStringLiteral("/exportReport.xlsx")));
    const QJsonObject file = QJsonDocument::fromJson(paramsFile()).object();
    // A missing key or unreadable JSON gives an empty array, so the check then fails with size 0.
    EXPECT_EQ(file.value(QLatin1String("ReportParam")).toArray().size(), 5);
}

// Linkage: only the initiator's repaint parameters, each empty default
// replaced by the first choice of its deepest level.
TEST_F(JvmJobrunner1Params, RepaintParamsMissionWritesLinkedParameters)
{
    QStringList items = record(QStringLiteral("8"));
    // Here the item is a JSON object: Initiator names one parameter, and Params holds the values
    // as name=value pairs split by semicolons, kind being the empty one.
    items[HMission::ParamTextItem] =
            QStringLiteral(R"({"Initiator":"region","Params":"region=E;kind="})");
    ASSERT_EQ(run(items), 0) << readFile(exportDir + "/error.json").constData();
    const QJsonArray params =
            QJsonDocument::fromJson(paramsFile()).object().value(QLatin1String("ReportParam")).toArray();
    // One word per parameter, name=default/deepest, lets a single comparison check number, order
    // and values. toString() yields an empty text for a JSON number, so both values must be
    // strings.
    QStringList summary;
    for (const QJsonValue p : params) {
        const QJsonObject o = p.toObject();
        summary << o.value(QLatin1String("ParamName")).toString() + QLatin1Char('=')
                        + o.value(QLatin1String("DefaultValue")).toString() + QLatin1Char('/')
                        + o.value(QLatin1String("Deepest")).toString();
    }
    // region went in as E and comes back as 1; kind went in empty and comes back as all.
    EXPECT_EQ(summary.join(QLatin1Char(' ')).toStdString(), "region=1/1 kind=all/all");
}
