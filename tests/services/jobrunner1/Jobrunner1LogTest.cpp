// The one-shot worker's mission log keeps the caller's user values out:
// keys and data types stay, each value is "***".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "tabulex/report/HMission.h"
#include "tests/support/TestSupport.h"

// Runs the worker as its own process on a mission whose template the test does not create, then
// reads the log left in the temporary platform folder. The exit status goes unchecked, as only the
// logged text matters here.
TEST(Jobrunner1LogTest, UserValuesMaskedInTheMissionLog)
{
    TestSupport::PlatformDir platform;
    ASSERT_TRUE(platform.isValid());
    const QString program = platform.platformPath() + QStringLiteral("/Jobrunner18.2");
    ASSERT_TRUE(QFile::link(QStringLiteral(NORVALE_JOBRUNNER1), program));
    ASSERT_TRUE(QDir().mkpath(platform.platformPath() + QStringLiteral("/logs")));

    QStringList items;
    // Every slot must exist before the assignments below, because operator[] on a list needs a
    // valid index.
    for (int i = 0; i < HMission::ItemCount; ++i)
        items << QString();
    items[HMission::ExportTypeItem] = QStringLiteral("0");
    items[HMission::TemplateFileItem] = platform.root() + QStringLiteral("/none.cel");
    items[HMission::ExportDirItem] = platform.root() + QStringLiteral("/export/10001");
    items[HMission::MissionIdItem] = QStringLiteral("10001");
    items[HMission::UserInfoItem] =
        QStringLiteral(R"([{"key":"token","dataType":"String","value":"s3cr3t-值"}])");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets Qt start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program, {QString::fromLatin1(HMission::encode(items))});
    ASSERT_TRUE(process.waitForFinished(120000));

    const QString log = QString::fromUtf8(
        TestSupport::readFile(platform.platformPath() + QStringLiteral("/logs/syn.txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"key\":\"token\""))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"value\":\"***\"")));
    // Looks for the ASCII part alone, so a leaked value is found even if "值" was escaped. An empty
    // log would pass this check, so the positive checks around it must stay.
    EXPECT_FALSE(log.contains(QStringLiteral("s3cr3t")));
    EXPECT_TRUE(log.contains(items[HMission::TemplateFileItem]));
}
