// The one-shot worker as the engine library starts it: a program file in a
// platform folder of its own (a link to the built program, so its logs and
// marker-free outputs land in a throw-away installation), one mission text
// as the argument, the result code as the exit status.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include "tabulex/report/HMission.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::errorFileId;

class Jobrunner1Test : public Jobrunner1Fixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(installWithEmptyTemplate()); }

    QStringList record(int count = HMission::ItemCount) const
    {
        return missionItems(QStringLiteral("0")).mid(0, count);
    }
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
    const QStringList before = filesOutsideExportFolder();
    EXPECT_EQ(run({QString::fromLatin1(HMission::encode(items))}), 3009 & 0xFF);
    EXPECT_EQ(errorFileId(exportDir), 3009);
    // Besides the error only what the worker said on standard error.
    EXPECT_EQ(QDir(exportDir).entryList(QDir::Files),
              QStringList({QStringLiteral("error.json"), QStringLiteral("stderr_10001.txt")}));
    const QString said = QString::fromUtf8(TestSupport::readFile(exportDir + QStringLiteral("/stderr_10001.txt")));
    EXPECT_TRUE(said.contains(broken)) << said.toStdString();
    EXPECT_TRUE(standardError.contains(broken)) << "the one-shot worker still says it";
    // The loader's own error file and text, in the export folder and nowhere
    // else: it is written before the export starts.
    const QJsonObject error = QJsonDocument::fromJson(
        TestSupport::readFile(exportDir + QStringLiteral("/error.json"))).object();
    EXPECT_EQ(error.value(QStringLiteral("Info")).toString(), QStringLiteral("模板文件格式出错。"));
    EXPECT_EQ(filesOutsideExportFolder(), before);
    EXPECT_FALSE(standardError.contains(QStringLiteral("mkpath"))) << standardError.toStdString();
}

// The mission's standard error file is a new regular file or nothing: a
// hard link placed under its name does not carry the messages into the
// linked file, and a FIFO does not hold the worker (it ends with the
// loader's error as always).
TEST_F(Jobrunner1Test, StandardErrorFileIsNewOrNothing)
{
    const QString broken = m_platform.root() + QStringLiteral("/broken.cel");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[1, 2");
    }
    const QString victim = m_platform.root() + QStringLiteral("/victim.txt");
    const QString said = exportDir + QStringLiteral("/stderr_10001.txt");
    const struct {
        const char *name;
        bool fifo;
    } cases[] = {
        {"hard link", false},
        {"fifo", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(exportDir).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(exportDir));
        ASSERT_TRUE(QFile::setPermissions(exportDir, QFileDevice::Permissions(0x7700)));
        {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("kept");
        }
        const QByteArray placed = QFile::encodeName(said);
        const int made = c.fifo ? ::mkfifo(placed.constData(), 0600)
                                : ::link(QFile::encodeName(victim).constData(), placed.constData());
        ASSERT_EQ(made, 0);
        QStringList items = record();
        items[HMission::ExportTypeItem] = QStringLiteral("4");
        items[HMission::TemplateFileItem] = broken;
        EXPECT_EQ(run({QString::fromLatin1(HMission::encode(items))}, nullptr, 60000), 3009 & 0xFF);
        EXPECT_EQ(errorFileId(exportDir), 3009);
        EXPECT_EQ(TestSupport::readFile(victim), QByteArray("kept"));
        EXPECT_TRUE(standardError.contains(broken)) << "the one-shot worker still says it";
    }
}

TEST_F(Jobrunner1Test, DamagedMissionTextsAreRefused)
{
    EXPECT_EQ(run({QStringLiteral("%%%% not a record")}), 107);
    EXPECT_FALSE(QFile::exists(exportDir));

    // Cut short before the mission id, the record has no folder of its own.
    QByteArray bytes = QByteArray::fromBase64(HMission::encode(record(3)));
    bytes += QByteArray::fromHex("7ffffff0") + "abcd";
    EXPECT_EQ(run({QString::fromLatin1(bytes.toBase64())}), 107);
    EXPECT_FALSE(QFile::exists(exportDir));

    bytes = QByteArray::fromBase64(HMission::encode(record(7)));
    bytes += QByteArray::fromHex("7ffffff0") + "abcd";
    EXPECT_EQ(run({QString::fromLatin1(bytes.toBase64())}), 107);
    EXPECT_EQ(errorFileId(exportDir), 107);
}

// The export folder is the export root + "/" + the mission id, and a link
// standing there is not followed: another mission's folder, a folder
// reached through a link and a linked own folder all end with 107 and get
// nothing. The refusal's error file goes to the mission's own folder when
// that is a real one.
TEST_F(Jobrunner1Test, ForeignAndLinkedExportFoldersGetNothing)
{
    const QString root = m_platform.root();
    const QString victim = root + QStringLiteral("/export/10002");
    const QString target = root + QStringLiteral("/target");
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(target, root + QStringLiteral("/export/link")));
    const struct {
        const char *name;
        QString folder;
        bool ownLinked;
    } cases[] = {
        {"another mission's folder", victim, false},
        {"through a link below the root", root + QStringLiteral("/export/link/out"), false},
        {"next to the root", root + QStringLiteral("/export10001"), false},
        {"own folder a link", exportDir, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exportDir).removeRecursively();
        QFile::remove(exportDir);
        if (c.ownLinked)
            ASSERT_TRUE(QFile::link(target, exportDir));
        QStringList items = record();
        items[HMission::ExportTypeItem] = QStringLiteral("4");
        items[HMission::ExportDirItem] = c.folder;
        EXPECT_EQ(runMission(items), 107);
        if (!c.ownLinked)
            EXPECT_EQ(errorFileId(exportDir), 107);
        EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

TEST_F(Jobrunner1Test, RecordsOfSeventeenToNineteenItemsRun)
{
    for (int count : {17, 18, 19}) {
        EXPECT_EQ(run({QString::fromLatin1(HMission::encode(record(count)))}), 0) << count;
        EXPECT_EQ(errorFileId(exportDir), 0) << count;
    }
}

// What the one-shot worker writes (its export folder, outputs and logs) is
// the user's only, whatever the umask of whoever started it.
TEST_F(Jobrunner1Test, OutputsAndLogsAreTheUsersOnly)
{
    QStringList items = record();
    items[HMission::ExportTypeItem] = QStringLiteral("4");
    const mode_t saved = ::umask(022);
    const int status = runMission(items);
    ::umask(saved);
    EXPECT_EQ(status, 0);
    const struct {
        QString path;
        uint mode;
    } cases[] = {
        {exportDir, 0700},
        {exportDir + QStringLiteral("/exportReport.xlsx"), 0600},
        {m_platform.platformPath() + QStringLiteral("/logs/syn.txt"), 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(TestSupport::fileMode(c.path), c.mode);
    }
}
