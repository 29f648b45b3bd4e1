// The one-shot worker as the engine library starts it: a program file in a
// platform folder of its own (a link to the built program, so its logs and
// marker-free outputs land in a throw-away installation), one mission text
// as the argument, the result code as the exit status.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int errorFileId(const QString &dir)
{
    const QByteArray bytes = readFile(dir + QStringLiteral("/error.json"));
    return bytes.isEmpty() ? 0 : QJsonDocument::fromJson(bytes).object().value("ID").toInt();
}

class Jobrunner1Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_platform.isValid());
        program = m_platform.platformPath() + QStringLiteral("/Jobrunner18.2");
        ASSERT_TRUE(QFile::link(QStringLiteral(NORVALE_JOBRUNNER1), program));
        ASSERT_TRUE(QDir().mkpath(m_platform.platformPath() + QStringLiteral("/logs")));
        exportDir = m_platform.root() + QStringLiteral("/export/10001");
        templateFile = m_platform.root() + QStringLiteral("/empty.cel");
        HTabulex design(nullptr, 1);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    QStringList record(int count = HMission::ItemCount) const
    {
        QStringList items;
        for (int i = 0; i < HMission::ItemCount; ++i)
            items << QString();
        items[HMission::ExportTypeItem] = QStringLiteral("0");
        items[HMission::TemplateFileItem] = templateFile;
        items[HMission::ExportDirItem] = exportDir;
        items[HMission::MissionIdItem] = QStringLiteral("10001");
        return items.mid(0, count);
    }

    // Exit status of the program run with the arguments; -1 when it did not
    // end normally.
    int run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    QByteArray synLog() const
    {
        return readFile(m_platform.platformPath() + QStringLiteral("/logs/syn.txt"));
    }

    TestSupport::PlatformDir m_platform;
    QString program;
    QString exportDir;
    QString templateFile;
};

} // namespace

TEST_F(Jobrunner1Test, WithoutAnArgumentLogsOnlyTheClosingLine)
{
    EXPECT_EQ(run({}), 107);
    EXPECT_EQ(synLog(), QByteArray("=======\n"));
}

TEST_F(Jobrunner1Test, MissingTemplateEndsWithItsLowByteAndErrorFile)
{
    QStringList items = record();
    items[HMission::TemplateFileItem] = m_platform.root() + QStringLiteral("/none.cel");
    EXPECT_EQ(run({QString::fromLatin1(HMission::encode(items))}), 3010 & 0xFF);
    EXPECT_EQ(errorFileId(exportDir), 3010);
    EXPECT_EQ(synLog(), (items.join(QLatin1Char('\n')) + QStringLiteral("\n=======\n")).toUtf8());
}

// The loader's error ends the mission before anything is generated or
// written.
TEST_F(Jobrunner1Test, TemplateThatDoesNotLoadEndsWithTheLoadersError)
{
    const QString broken = m_platform.root() + QStringLiteral("/broken.cel");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1, 2");
    file.close();
    QStringList items = record();
    items[HMission::ExportTypeItem] = QStringLiteral("4");
    items[HMission::TemplateFileItem] = broken;
    EXPECT_EQ(run({QString::fromLatin1(HMission::encode(items))}), 3009 & 0xFF);
    EXPECT_EQ(errorFileId(exportDir), 3009);
    EXPECT_EQ(QDir(exportDir).entryList(QDir::Files), QStringList({QStringLiteral("error.json")}));
}

TEST_F(Jobrunner1Test, DamagedMissionTextsAreRefused)
{
    EXPECT_EQ(run({QStringLiteral("%%%% not a record")}), 107);
    EXPECT_FALSE(QFile::exists(exportDir));

    QByteArray bytes = QByteArray::fromBase64(HMission::encode(record(3)));
    bytes += QByteArray::fromHex("7ffffff0") + "abcd";
    EXPECT_EQ(run({QString::fromLatin1(bytes.toBase64())}), 107);
    EXPECT_EQ(errorFileId(exportDir), 107);
}

TEST_F(Jobrunner1Test, RecordsOfSeventeenToNineteenItemsRun)
{
    for (int count : {17, 18, 19}) {
        EXPECT_EQ(run({QString::fromLatin1(HMission::encode(record(count)))}), 0) << count;
        EXPECT_EQ(errorFileId(exportDir), 0) << count;
    }
}
