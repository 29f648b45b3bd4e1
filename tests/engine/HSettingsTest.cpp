// The settings calls in this process: the option file, the kept connection
// list and its files (whole, owner-only, never half-replaced), the version
// numbers and the removal of export folders, links included.
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "engine/HSettings.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/template/HConnectInfoList.h"
#include "tests/engine/EngineRootFixture.h"
#include "tests/support/TestSupport.h"

using TestSupport::readFile;

namespace {

// The permission bits of a file, not following a link; -1 when missing.
int mode(const QString &path)
{
    // lstat() describes a link itself, where stat() would report the mode of its target.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type and keeps the set-id and sticky bits along with the permissions, so
    // comparing with 0600 also proves that none of those is set.
    return int(st.st_mode & 07777);
}

// The second password holds an escaped quote. The list has to escape it again when writing, or the
// kept file would no longer be JSON.
const QByteArray s_twoConnections
    = R"([{"IsEncoded":false,"connType":"sqlite","connName":"本地","hostName":"","port":0,)"
      R"("dbName":"/d/a.db","userName":"","password":""},)"
      R"({"IsEncoded":true,"connType":"postgresql","connName":"main","hostName":"db.example",)"
      R"("port":5432,"dbName":"rep","userName":"rep","password":"s3cret\"pw"}])";

} // namespace

// These tests set process-wide variables, which outlive the fixture object. Whatever a test leaves
// in the four cleared below is reset in TearDown().
class SettingsTest : public EngineRootTest {
protected:
    void SetUp() override
    {
        EngineRootTest::SetUp();
        // The installation folder lies beside the export root under outside(), so files kept there
        // do not show in a listing of the root.
        g_NvPath = outside() + QStringLiteral("/platform");
        ASSERT_TRUE(QDir().mkpath(g_NvPath));
    }
    void TearDown() override
    {
        g_NvPath.clear();
        g_NvWebSiteName.clear();
        g_NvIPAddress.clear();
        g_NvJSResourcePath.clear();
        EngineRootTest::TearDown();
    }

    // Reads g_NvPath at the time of the call. Once a test has cleared it, this gives "/conn.xml",
    // so a test that still needs the old folder copies its path first.
    static QString connFile() { return g_NvPath + QStringLiteral("/conn.xml"); }
    static QString connInfo(int id) { return missionDir(id) + QStringLiteral("/connInfo.json"); }
};

TEST_F(SettingsTest, OptionFile)
{
    const QString file = g_NvPath + QStringLiteral("/platformOption.json");
    // The resource path reaches the file from this global, while the other two members come from
    // the arguments.
    g_NvJSResourcePath = QStringLiteral("/plugin");
    EXPECT_EQ(
        HSettings::setWebsiteName(QStringLiteral("Orvx 报表"), QStringLiteral("http://h:9080")), 0);
    EXPECT_EQ(readFile(file),
        QByteArray(R"({"websiteName":"Orvx 报表","jsResourcePath":"/plugin",)"
                   R"("ipAddress":"http://h:9080"})"));
    // The second call replaces the whole file: the empty address is written as "" and does not
    // keep the earlier one, and the quote in the name is escaped.
    EXPECT_EQ(HSettings::setWebsiteName(QStringLiteral("b\"c"), QString()), 0);
    EXPECT_EQ(readFile(file),
        QByteArray(R"({"websiteName":"b\"c","jsResourcePath":"/plugin","ipAddress":""})"));

    // Before start-up: the globals are set, no file is written.
    const QString platform = g_NvPath;
    unload();
    g_NvPath.clear();
    EXPECT_EQ(HSettings::setWebsiteName(QStringLiteral("x"), QStringLiteral("y")), 0);
    EXPECT_EQ(g_NvWebSiteName, QStringLiteral("x"));
    EXPECT_EQ(g_NvIPAddress, QStringLiteral("y"));
    // With an empty g_NvPath the file's name would begin at the file system's root, so that place
    // is checked as well as the old folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/platformOption.json")));
    EXPECT_EQ(listing(platform), QStringLiteral("platformOption.json"));
    EXPECT_EQ(readFile(file),
        QByteArray(R"({"websiteName":"b\"c","jsResourcePath":"/plugin","ipAddress":""})"));

    EXPECT_EQ(HSettings::setConnFilePath(QStringLiteral("/c/conn.json")), 0);
    EXPECT_EQ(g_connFilePath, QStringLiteral("/c/conn.json"));
    // TearDown() does not clear this path, so the test puts it back itself.
    setConnFilePath(QString());
}

TEST_F(SettingsTest, ConnectionListRoundTrip)
{
    // Nothing kept yet: an empty list.
    const int none = HSettings::getConnInfo(true);
    EXPECT_EQ(readFile(connInfo(none)), QByteArray("[]"));
    EXPECT_EQ(mode(connInfo(none)), 0600);

    ASSERT_EQ(HSettings::saveConnInfo(s_twoConnections), 0);
    EXPECT_EQ(mode(connFile()), 0600);
    // Kept in name order, as the list writes it.
    HConnectInfoList expected;
    // The expected text comes from the list class, loaded with the same input. The test thus
    // follows the class's own order and format and needs no second copy of them.
    ASSERT_EQ(expected.loadFromJsonStr(QString::fromUtf8(s_twoConnections)), 0);
    EXPECT_EQ(readFile(connFile()), expected.toJson());
    // Both values of the flag must give the same list.
    for (const bool flag : { true, false }) {
        const int id = HSettings::getConnInfo(flag);
        EXPECT_EQ(readFile(connInfo(id)), expected.toJson());
        EXPECT_EQ(mode(connInfo(id)), 0600);
    }

    // Texts that hold no list leave the kept one as it is.
    const QByteArray kept = readFile(connFile());
    // "[] x" starts with a valid list and is still refused, as is a single connection outside an
    // array. An empty text is an error and does not count as an empty list.
    for (const char *text : { "{}", "", "[", "[] x", "{\"connName\":\"a\"}" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HSettings::saveConnInfo(text), 3024);
        EXPECT_EQ(readFile(connFile()), kept);
    }
    EXPECT_EQ(listing(g_NvPath), QStringLiteral("conn.xml"));

    // An empty list replaces it.
    EXPECT_EQ(HSettings::saveConnInfo("[]"), 0);
    EXPECT_EQ(readFile(connFile()), QByteArray("[]"));
    EXPECT_EQ(mode(connFile()), 0600);
    EXPECT_EQ(readFile(connInfo(HSettings::getConnInfo(false))), QByteArray("[]"));

    // A connection file that is not the list's JSON reads as an empty list.
    ASSERT_TRUE(write(connFile(), "<conns><conn name=\"a\"/></conns>"));
    EXPECT_EQ(readFile(connInfo(HSettings::getConnInfo(true))), QByteArray("[]"));
}

TEST_F(SettingsTest, ConnectionFileNotWritable)
{
    // Kept because g_NvPath is pointed elsewhere further down.
    const QString platform = g_NvPath;
    // A folder in the file's place: the rename fails, nothing is left over.
    ASSERT_TRUE(QDir().mkpath(connFile()));
    EXPECT_EQ(HSettings::saveConnInfo(s_twoConnections), HErrorIds::SaveConnections);
    EXPECT_TRUE(QFileInfo(connFile()).isDir());
    EXPECT_EQ(listing(platform), QStringLiteral("conn.xml"));
    // An installation folder that is gone.
    g_NvPath = outside() + QStringLiteral("/gone");
    // The call does not make the installation folder: the listing "-" stands for a folder that
    // does not exist.
    EXPECT_EQ(HSettings::saveConnInfo("[]"), HErrorIds::SaveConnections);
    EXPECT_EQ(listing(g_NvPath), QStringLiteral("-"));

    // Before start-up neither call touches a file.
    g_NvPath.clear();
    // Two different conditions lead to 101. Saving is stopped by the empty path while the engine
    // is still loaded, and reading is tried after unload().
    EXPECT_EQ(HSettings::saveConnInfo("[]"), 101);
    unload();
    EXPECT_EQ(HSettings::getConnInfo(true), 101);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/conn.xml")));
}

TEST_F(SettingsTest, PrivateFileReplacesALinkWithoutFollowingIt)
{
    const QString target = outside() + QStringLiteral("/target.txt");
    const QString path = g_NvPath + QStringLiteral("/conn.xml");
    ASSERT_TRUE(write(target, "outside"));
    ASSERT_TRUE(QFile::link(target, path));
    ASSERT_TRUE(HSettings::writePrivateFile(path, "[]"));
    // Opening the path for writing would have followed the link and put "[]" into target.txt. The
    // path must now be a file of its own, with the target's text unchanged.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readFile(path), QByteArray("[]"));
    EXPECT_EQ(readFile(target), QByteArray("outside"));
}

TEST(SettingsVersion, Numbers)
{
    // The text is split at its first dot, and a side that is no plain number gives 0 without
    // spoiling the other. "8.2.1" gives 8 and 0 because "2.1" is no whole number, and 99999999999
    // is too large for an int. Without a dot both parts are 0, and a space or a sign is not
    // accepted.
    const struct {
        const char *text;
        int major, minor;
    } cases[] = {
        { "8.2", 8, 2 },
        { "10.25", 10, 25 },
        { "8", 0, 0 },
        { "8.", 8, 0 },
        { ".2", 0, 2 },
        { "8.2.1", 8, 0 },
        { "x.2", 0, 2 },
        { " 8.+2", 0, 0 },
        { "99999999999.1", 0, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HSettings::versionNumber(QString::fromLatin1(c.text), 1), c.major);
        EXPECT_EQ(HSettings::versionNumber(QString::fromLatin1(c.text), 2), c.minor);
    }
    // This test has no fixture, so it sets the flag directly and must leave it false for the tests
    // that follow.
    isEngineStarted = false;
    EXPECT_EQ(HSettings::verNo1(), 101);
    EXPECT_EQ(HSettings::verNo2(), 101);
    isEngineStarted = true;
    EXPECT_EQ(HSettings::verNo1(), 8);
    EXPECT_EQ(HSettings::verNo2(), 2);
    isEngineStarted = false;
}

TEST_F(SettingsTest, DeleteDir)
{
    // Each case lays out root/10001 (a.txt, .keep when hidden, sub/b.txt,
    // a link to the outside folder) and an outside folder with its own
    // file, then removes what the path names.
    const QString outsideDir = outside() + QStringLiteral("/elsewhere");
    const QString mission = root() + QStringLiteral("/10001");
    const struct {
        const char *name;
        QString path;
        bool hidden;
        // "" is a folder that exists and is empty, "-" one that is gone. This is how emptying the
        // root is told from removing it.
        const char *rootAfter;
        // With .keep in place sub stays, and so does the mission folder above it, while a.txt and
        // the link go. The listing shows just "sub", so .keep is looked up separately.
        const char *missionAfter;
    } cases[] = {
        { "the export root is emptied, not removed", root(), false, "", "-" },
        { "the root as another text of it", root() + QStringLiteral("/./10001/..//"), false, "",
            "-" },
        { "another folder goes", mission, false, "10002", "-" },
        { "a hidden entry keeps its folders", mission, true, "10001 10002", "sub" },
        { "a link at the path is removed itself", root() + QStringLiteral("/10002"), false, "10001",
            "a.txt link sub" },
        { "empty path", QString(), false, "10001 10002", "a.txt link sub" },
        { "relative path", QStringLiteral("export/10001"), false, "10001 10002", "a.txt link sub" },
        { "missing folder", root() + QStringLiteral("/none"), false, "10001 10002",
            "a.txt link sub" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write(mission + QStringLiteral("/a.txt"), "a"));
        ASSERT_TRUE(write(mission + QStringLiteral("/sub/b.txt"), "b"));
        ASSERT_TRUE(write(outsideDir + QStringLiteral("/keep.txt"), "k"));
        QFile::link(outsideDir, mission + QStringLiteral("/link"));
        // Named like a mission but a link to the outside folder. Removing it must take away the
        // link and leave keep.txt behind it.
        QFile::link(outsideDir, root() + QStringLiteral("/10002"));
        if (c.hidden) {
            ASSERT_TRUE(write(mission + QStringLiteral("/sub/.keep"), ""));
        }

        HSettings::deleteDir(c.path);
        EXPECT_EQ(listing(root()), QLatin1String(c.rootAfter));
        EXPECT_EQ(listing(mission), QLatin1String(c.missionAfter));
        if (c.hidden) {
            EXPECT_TRUE(QFileInfo::exists(mission + QStringLiteral("/sub/.keep")));
        }
        // Never anything through a link.
        EXPECT_EQ(listing(outsideDir), QStringLiteral("keep.txt"));

        // Goes first because deleteDir() keeps folders that hold a hidden entry, so the case with
        // .keep would otherwise leave files for the next one. deleteDir() then clears what
        // remains, such as the link 10002.
        QDir(mission).removeRecursively();
        HSettings::deleteDir(root());
        ASSERT_EQ(listing(root()), QString()) << "the next case starts empty";
    }

    // A root configured in another text of the same folder is still kept.
    const QString clean = root();
    // Comparing the two paths as plain text would find them different and remove the root like any
    // other folder.
    g_NvExportPath = clean + QStringLiteral("/./");
    ASSERT_TRUE(write(mission + QStringLiteral("/a.txt"), "a"));
    HSettings::deleteDir(clean);
    EXPECT_TRUE(QFileInfo(clean).isDir());
    EXPECT_EQ(listing(clean), QString());
    // Put back so that code running after this sees the plain path again.
    g_NvExportPath = clean;
}
