// The demo connection file follows the installation: the first connection's
// "url" is pointed at the demo database where it lies now.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "services/taskwarden/HDemoConnection.h"
#include "tests/support/TestSupport.h"

using TestSupport::readFile;

// The expected bytes come from replacing just the old url in the original text, so the test also
// fails if the fix-up reorders keys, changes spacing or touches the second connection.
TEST(HDemoConnectionTest, FirstUrlIsRewrittenAndTheOtherConnectionsStay)
{
    TestSupport::PlatformDir platform;
    const QByteArray before =
        R"([{"name":"demo","url":"jdbc:sqlite:/old/place/demo.db","user":""},)"
        R"({"name":"sales","url":"jdbc:mysql://db/sales"}])";
    ASSERT_TRUE(platform.writeFile(QStringLiteral("demo/conn.json"), before));

    EXPECT_TRUE(HDemoConnection::fixUp(platform.platformPath()));
    const QString wanted = QStringLiteral("jdbc:sqlite:") + platform.platformPath()
        + QStringLiteral("/demo/demo.db");
    QByteArray expected = before;
    expected.replace("jdbc:sqlite:/old/place/demo.db", wanted.toUtf8());
    EXPECT_EQ(readFile(platform.platformPath() + QStringLiteral("/demo/conn.json")), expected);
}

// Files the fix-up must not touch: their bytes and modification time stay.
TEST(HDemoConnectionTest, FilesLeftAlone)
{
    TestSupport::PlatformDir platform;
    // Built at run time because the right url contains this run's folder. The spaces inside the
    // brackets would be lost if the JSON were parsed and written out again, and the byte
    // comparison would show it.
    const QByteArray rightUrl = "[ {\"url\": \"jdbc:sqlite:" + platform.platformPath().toUtf8()
        + "/demo/demo.db\"} ]";
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"url already right", rightUrl},
        {"not an array", R"({"url":"jdbc:sqlite:/old/demo.db"})"},
        {"empty array", "[]"},
        {"first element not an object", R"(["x", {"url":"a"}])"},
        {"first object without url", R"([{"name":"demo"}])"},
        {"broken", R"([{"url":"a")"},
    };
    const QString path = platform.platformPath() + QStringLiteral("/demo/conn.json");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform.writeFile(QStringLiteral("demo/conn.json"), c.content));
        QFile file(path);
        // ReadWrite keeps the content just written, where WriteOnly alone would truncate it;
        // setFileTime needs the file open.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // An hour back, so that even a rewrite with identical bytes shows up as a newer time. The
        // check below compares whole seconds, and a fresh file rewritten within the same second
        // would pass unnoticed.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();

        EXPECT_FALSE(HDemoConnection::fixUp(platform.platformPath()));
        EXPECT_EQ(readFile(path), c.content);
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    }
}

// With no connection file, fixUp returns false and must not leave an empty one behind, as opening
// it for writing would.
TEST(HDemoConnectionTest, NoFileIsNotCreated)
{
    TestSupport::PlatformDir platform;
    EXPECT_FALSE(HDemoConnection::fixUp(platform.platformPath()));
    EXPECT_FALSE(QFileInfo::exists(platform.platformPath() + QStringLiteral("/demo/conn.json")));
}
