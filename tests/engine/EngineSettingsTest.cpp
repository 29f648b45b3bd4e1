// The settings calls through the loaded library, as the web application
// makes them: nothing written before start-up, the option file and the
// version afterwards, a connection list kept and handed back whole, with
// its passwords in no log, and the C++ symbols the host calls by name.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/engine/EngineScenario.h"
#include "tests/support/TestSupport.h"

using EngineDriver::formEncode;
using EngineDriver::rootEntries;
using TestSupport::readFile;

namespace {

// The password of the fixture; a form decoding would turn "+" and "%20"
// into spaces.
constexpr char s_password[] = "Fixture+pw%20-7731";

// Two connections as the list writes them (name order, members in order).
QByteArray twoConnections()
{
    return QByteArray(R"([{"IsEncoded":true,"connType":"postgresql","connName":"main",)"
                      R"("hostName":"127.0.0.1","port":5432,"dbName":"rep","userName":"rep",)"
                      R"("password":")")
        + s_password
        + R"("},{"IsEncoded":false,"connType":"sqlite","connName":"本地","hostName":"",)"
          R"("port":0,"dbName":"/d/报表.db","userName":"","password":""}])";
}

int mode(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// What this process writes to its standard error while it lives (the
// library's debug output), in a file read at the end.
class CapturedStderr {
public:
    CapturedStderr()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedStderr() { restore(); }
    QByteArray take()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Files under root, other than the two that are meant to hold the list,
// whose bytes contain the text.
QStringList filesHolding(const QString &root, const QByteArray &text)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name == QLatin1String("conn.xml") || name == QLatin1String("connInfo.json"))
            continue;
        if (readFile(path).contains(text))
            found.append(path);
    }
    return found;
}

} // namespace

TEST_F(EngineScenario, SettingsThroughTheLibrary)
{
    CapturedStderr captured;
    prepare();
    const QString optionFile = platform() + QStringLiteral("/platformOption.json");
    const QString connFile = platform() + QStringLiteral("/conn.xml");
    const QByteArray list = twoConnections();

    // Before start-up: the version is 101, and nothing is written at the
    // filesystem root (nor anywhere else).
    const QStringList rootBefore = rootEntries();
    EXPECT_EQ(engine.verNo1(), 101);
    EXPECT_EQ(engine.verNo2(), 101);
    EXPECT_EQ(engine.setWebsiteName("early", "early"), 0);
    EXPECT_EQ(engine.saveConnInfo(list.constData()), 101);
    EXPECT_EQ(engine.getConnInfo(true), 101);
    EXPECT_EQ(rootEntries(), rootBefore);
    EXPECT_FALSE(QFileInfo::exists(optionFile));
    EXPECT_FALSE(QFileInfo::exists(connFile));

    // Start-up is not blocked by the version calls before it.
    const QByteArray path = formEncode(platform());
    const QByteArray exportPath = formEncode(tree->exportPath());
    const QByteArray conn = formEncode(platform() + QStringLiteral("/conn/conn.json"));
    ASSERT_EQ(engine.init(path.constData(), exportPath.constData(), "%2Fplugin+js",
                  conn.constData(), "", 20000),
        0);
    EXPECT_EQ(engine.verNo1(), 8);
    EXPECT_EQ(engine.verNo2(), 2);

    const QByteArray site = formEncode(QStringLiteral("报表 站"));
    EXPECT_EQ(engine.setWebsiteName(site.constData(), "http%3A%2F%2F127.0.0.1%3A9080%2FOrvx"), 0);
    EXPECT_EQ(readFile(optionFile),
        QByteArray(R"({"websiteName":"报表 站","jsResourcePath":"/plugin js",)"
                   R"("ipAddress":"http://127.0.0.1:9080/Orvx"})"));
    EXPECT_EQ(engine.setWebsiteName("second", ""), 0);
    EXPECT_EQ(readFile(optionFile),
        QByteArray(R"({"websiteName":"second","jsResourcePath":"/plugin js","ipAddress":""})"));
    EXPECT_EQ(engine.setConnFilePath(conn.constData()), 0);

    // The list goes in as it arrives and comes back whole, owner-only.
    ASSERT_EQ(engine.saveConnInfo(list.constData()), 0);
    EXPECT_EQ(readFile(connFile), list);
    EXPECT_EQ(mode(connFile), 0600);
    const int id = engine.getConnInfo(false);
    ASSERT_GT(id, 10000);
    const QString connInfo = exportDir(id) + QStringLiteral("/connInfo.json");
    EXPECT_EQ(readFile(connInfo), list);
    EXPECT_EQ(mode(connInfo), 0600);
    // No list in the text: the kept one stays.
    EXPECT_EQ(engine.saveConnInfo("{}"), 3024);
    EXPECT_EQ(readFile(connFile), list);

    // The passwords are in those two files only: no log, no debug output.
    const QStringList holding = filesHolding(tree->root(), s_password);
    EXPECT_TRUE(holding.isEmpty()) << holding.join(QLatin1Char(' ')).toStdString();

    // The C++ entry points: the mission folder goes, the export root stays.
    engine.deleteDir(exportDir(id));
    EXPECT_FALSE(QFileInfo::exists(exportDir(id)));
    engine.deleteDir(tree->exportPath() + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(tree->exportPath()).isDir());
    EXPECT_EQ(engine.test3(-5), 0);

    std::fprintf(stderr, "capture works\n");
    const QByteArray output = captured.take();
    ASSERT_TRUE(output.contains("capture works"));
    EXPECT_FALSE(output.contains(s_password));
    EXPECT_FALSE(output.contains("Fixture"));
}

// Every member a connection file may hold (docs/configuration.md) goes in
// through Nq_SaveConnInfo, stays in the kept file and comes back from
// Nq_GetConnInfo, whichever others the element has: the list reads and
// writes each of them (one row a member, its value as written).
TEST_F(EngineScenario, EveryConnectionMemberIsKept)
{
    prepare();
    const QByteArray path = formEncode(platform());
    const QByteArray exportPath = formEncode(tree->exportPath());
    const QByteArray conn = formEncode(platform() + QStringLiteral("/conn/conn.json"));
    ASSERT_EQ(engine.init(path.constData(), exportPath.constData(), "", conn.constData(), "", 20000), 0);
    const QString connFile = platform() + QStringLiteral("/conn.xml");
    const struct {
        const char *member;
        const char *value; // JSON
    } cases[] = {
        {"connName", R"("shop")"},
        {"connType", R"("postgresql")"},
        {"url", R"("jdbc:postgresql://db.example:5433/erp?ssl=true")"},
        {"url", R"("")"},
        {"dbName", R"("data/报表")"},
        {"hostName", R"("db.example")"},
        {"port", "5432"},
        {"userName", R"("report")"},
        {"password", R"("p\"w")"},
        {"passwordEnv", R"("ERP_PASSWORD")"},
        {"IsEncoded", "true"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member);
        const QByteArray member = '"' + QByteArray(c.member) + "\":" + QByteArray(c.value);
        const QByteArray element = QByteArray(c.member) == "connName"
            ? "[{" + member + "}]"
            : "[{\"connName\":\"shop\"," + member + "}]";
        ASSERT_EQ(engine.saveConnInfo(element.constData()), 0);
        EXPECT_TRUE(readFile(connFile).contains(member)) << readFile(connFile).constData();
        const int id = engine.getConnInfo(false);
        ASSERT_GT(id, 10000);
        const QByteArray back = readFile(exportDir(id) + QStringLiteral("/connInfo.json"));
        EXPECT_TRUE(back.contains(member)) << back.constData();
    }
}
