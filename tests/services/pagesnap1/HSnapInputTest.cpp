// The renderer's pure pieces: its command line, its settings, the origins a
// page may load from, the request rules and the background script.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "services/pagesnap1/HSnapArgs.h"
#include "services/pagesnap1/HSnapConfig.h"
#include "services/pagesnap1/HSnapFilter.h"
#include "services/pagesnap1/HSnapPlatform.h"
#include "services/pagesnap1/HSnapScript.h"
#include "services/pagesnap1/HSnapWatchdog.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Command line ----

struct ArgsCase {
    // Printed through SCOPED_TRACE, so a failed expectation tells which row it belongs to.
    const char *name;
    std::vector<const char *> argv; // after the program
    // When false, decode has to return no value, and the expected fields after it are never
    // compared; such rows fill them with zeros and empty strings.
    bool decoded;
    QString htmlFile;
    // The rows fill these by position, in the order the command line gives them; swapping two
    // would still compile.
    int x, y, width, height;
    QString exportFile;
};

TEST(HSnapArgsTest, DecodesSixFormEncodedArguments)
{
    // A plus becomes a space before the percent escapes are read, so %2B survives as a plus, while
    // %zz is no escape and stays as it is. In the raw bytes row, C3 A5 C2 9B C2 BE reads as the
    // characters E5, 9B, BE; taken as bytes again, these are the UTF-8 form of one character.
    // Numbers are unescaped too, so %33%30 gives 30, and 99999999999 does not fit an int and gives
    // 0.
    const ArgsCase cases[] = {
        { "plain", { "/a/p.html", "10", "20", "300", "200", "/a/p.png" }, true,
          "/a/p.html", 10, 20, 300, 200, "/a/p.png" },
        { "plus and escaped space", { "/a/my+page.html", "0", "0", "1", "1", "/a/out%20file.png" },
          true, "/a/my page.html", 0, 0, 1, 1, "/a/out file.png" },
        { "escaped plus and percent stay", { "/a/x%2By%25.html", "0", "0", "1", "1", "/a/%zz.png" },
          true, "/a/x+y%.html", 0, 0, 1, 1, "/a/%zz.png" },
        { "escaped UTF-8", { "/a/%E5%9B%BE.html", "0", "0", "1", "1", "/a/%C3%A9.png" }, true,
          QString::fromUtf8("/a/\xe5\x9b\xbe.html"), 0, 0, 1, 1, QString::fromUtf8("/a/\xc3\xa9.png") },
        // The library hands each byte of its caller on as a Latin-1
        // character: raw UTF-8 of the caller arrives widened and is taken
        // back.
        { "the caller's raw bytes", { "/a/\xc3\xa5\xc2\x9b\xc2\xbe.html", "0", "0", "1", "1", "/a/p.png" },
          true, QString::fromUtf8("/a/\xe5\x9b\xbe.html"), 0, 0, 1, 1, "/a/p.png" },
        { "escaped zero byte ends the text", { "/a/p.html%00.sh", "0", "0", "1", "1", "/a/p.png" },
          true, "/a/p.html", 0, 0, 1, 1, "/a/p.png" },
        { "numbers that do not parse are 0", { "p", "ten", "1.5", "", "99999999999", "q" }, true,
          "p", 0, 0, 0, 0, "q" },
        { "negative and encoded numbers", { "p", "-100", "%2D40", "%33%30", "+7", "q" }, true,
          "p", -100, -40, 30, 7, "q" },
        { "five arguments", { "p", "0", "0", "1", "1" }, false, {}, 0, 0, 0, 0, {} },
        { "seven arguments", { "p", "0", "0", "1", "1", "q", "r" }, false, {}, 0, 0, 0, 0, {} },
        { "none", {}, false, {}, 0, 0, 0, 0, {} },
    };
    for (const ArgsCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The program name takes the first place as in main, so a row of six arguments makes a
        // count of 7 and the row without arguments a count of 1.
        std::vector<const char *> argv { "Pagesnap1" };
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        // Unlike the array main receives, this one has no closing null pointer: the count alone
        // marks its end.
        const auto args = HSnapArgs::decode(int(argv.size()), argv.data());
        // A mismatch here ends the whole test, so below this line an empty result means that the
        // row expected one.
        ASSERT_EQ(args.has_value(), c.decoded);
        if (!args)
            continue;
        EXPECT_EQ(args->htmlFile, c.htmlFile);
        EXPECT_EQ(args->pluginX, c.x);
        EXPECT_EQ(args->pluginY, c.y);
        EXPECT_EQ(args->htmlWidth, c.width);
        EXPECT_EQ(args->htmlHeight, c.height);
        EXPECT_EQ(args->exportFile, c.exportFile);
    }
}

// The watchdog ends the process even while its main thread never returns
// to an event loop (here: it sleeps far past the deadline).
TEST(HSnapWatchdogTest, EndsABlockedProcessWithTheStatus)
{
    // In this style the child runs the test program afresh up to the statement below, instead of
    // going on from a fork, which would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit with 0 is reached only if the watchdog stays idle: the status then differs and the
    // test fails after 30 seconds instead of hanging. The last argument is matched against what
    // the child wrote to its error stream.
    EXPECT_EXIT(
        {
            HSnapWatchdog::start(100, HSnapArgs::DeadlinePassed);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::exit(0);
        },
        ::testing::ExitedWithCode(HSnapArgs::DeadlinePassed), "not rendered in time");
}

// ---- Settings ----

TEST(HSnapConfigTest, TakesWellTypedMembersAndKeepsDefaultsOtherwise)
{
    struct Case {
        const char *json;
        int interval;
        QString testPath;
        int deadline;
    };
    // Zero is a valid interval but not a valid deadline: the one stays 0, the other falls back to
    // 20000. A number in quotes, a fraction such as 2.5 and 5000000000, which is beyond a 32-bit
    // int, also leave the default in place.
    const Case cases[] = {
        { "", 500, {}, 20000 },
        { "[1,2]", 500, {}, 20000 },
        { "{\"GeneratePicInterval\":", 500, {}, 20000 },
        { "{\"GeneratePicInterval\":120,\"TestExportPluginPicPath\":\"/t/p.png\","
          "\"RenderDeadline\":1500}",
          120, "/t/p.png", 1500 },
        { "{\"GeneratePicInterval\":0}", 0, {}, 20000 },
        { "{\"GeneratePicInterval\":\"120\",\"TestExportPluginPicPath\":7,\"RenderDeadline\":2.5}",
          500, {}, 20000 },
        { "{\"GeneratePicInterval\":-1,\"RenderDeadline\":0}", 500, {}, 20000 },
        { "{\"GeneratePicInterval\":5000000000,\"RenderDeadline\":-5}", 500, {}, 20000 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const HSnapConfig config = HSnapConfig::fromJson(c.json);
        EXPECT_EQ(config.captureInterval, c.interval);
        EXPECT_EQ(config.testPath, c.testPath);
        EXPECT_EQ(config.deadline, c.deadline);
    }
}

// ---- Origins ----

TEST(HSnapOriginsTest, AreTheHttpAddressesOfThePlatformOptions)
{
    struct Case {
        const char *json;
        QStringList origins;
    };
    const Case cases[] = {
        { "{\"websiteName\":\"http://Reports.example:8080/app\",\"jsResourcePath\":\"/js\","
          "\"ipAddress\":\"https://10.1.2.3\"}",
          { "http://reports.example:8080", "https://10.1.2.3:443" } },
        { "{\"websiteName\":\"http://127.0.0.1/a\",\"ipAddress\":\"http://127.0.0.1:80/b\"}",
          { "http://127.0.0.1:80" } },
        { "{\"websiteName\":\"reports\",\"ipAddress\":\"ftp://127.0.0.1\"}", {} },
        { "{\"websiteName\":\"file:///etc\",\"ipAddress\":\"http://\"}", {} },
        { "{\"websiteName\":1,\"ipAddress\":[\"http://127.0.0.1\"]}", {} },
        { "\"http://127.0.0.1\"", {} },
        { "{", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // Whole lists are compared, so the order counts as well: websiteName before ipAddress.
        EXPECT_EQ(HSnapOrigins::fromPlatformOption(c.json), c.origins);
    }
}

// ---- Request rules ----

TEST(HSnapFilterTest, AllowsThePageFolderAndTheOriginsOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The temporary folder may itself lie behind a link; resolving it first lets the expected page
    // folder below match the real path.
    const QString base = QDir(root.path()).canonicalPath();
    ASSERT_TRUE(QDir(base).mkpath("page/sub"));
    // Its name begins with "page", so a bare prefix comparison of paths would wrongly let it in.
    ASSERT_TRUE(QDir(base).mkpath("pages"));
    ASSERT_TRUE(QDir(base).mkpath("outside"));
    // Opening for writing leaves an empty file behind, so the refusals further down concern a file
    // that exists.
    QFile(base + "/outside/secret.txt").open(QIODevice::WriteOnly);
    QFile(base + "/page/p.html").open(QIODevice::WriteOnly);
    // A path through this link looks as if it were inside the page folder but ends outside it, so
    // the text of a path cannot decide.
    ASSERT_TRUE(QFile::link(base + "/outside", base + "/page/out"));
    ASSERT_TRUE(QFile::link(base + "/page", base + "/link-to-page"));

    // The page is named through a link: its folder is where it really is.
    const HSnapFilter filter(base + "/link-to-page/p.html", { "http://127.0.0.1:8080" });
    EXPECT_EQ(filter.pageFolder(), base + "/page");

    const auto file = [&](const QString &path) { return QUrl::fromLocalFile(base + path); };
    struct Case {
        QUrl url;
        bool allowed;
    };
    // A file need not exist to be allowed, as missing.png shows; its place decides. For web
    // addresses scheme, host and port must all agree: without a port http means 80, not 8080, and
    // localhost does not count as 127.0.0.1.
    const Case cases[] = {
        { file("/page/p.html"), true },
        { file("/page/sub/chart.js"), true },
        { file("/page/missing.png"), true },
        { file("/page/sub/../sheetBKImg.png"), true },
        { file("/page/../outside/secret.txt"), false },
        { file("/page/out/secret.txt"), false },
        { file("/pages/p.html"), false },
        { file("/outside/secret.txt"), false },
        { QUrl("file:///etc/passwd"), false },
        { QUrl("file://server/share/p.html"), false },
        { QUrl("http://127.0.0.1:8080/chart.js"), true },
        { QUrl("HTTP://127.0.0.1:8080/x?y=1"), true },
        { QUrl("http://127.0.0.1:8081/chart.js"), false },
        { QUrl("https://127.0.0.1:8080/chart.js"), false },
        { QUrl("http://127.0.0.1/chart.js"), false },
        { QUrl("http://localhost:8080/chart.js"), false },
        { QUrl("ws://127.0.0.1:8080/"), false },
        { QUrl("ftp://127.0.0.1:8080/x"), false },
        { QUrl("qrc:/x"), false },
        { QUrl("data:image/png;base64,AAAA"), true },
        { QUrl("blob:file:///1234"), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(filter.allows(c.url), c.allowed);
    }
}

// ---- Background script ----

// Only the allowed origins bypass the refusing proxy, each for its own
// scheme and port; loopback gets no exemption of its own.
TEST(HSnapPlatformTest, NetworkFlagsExemptTheAllowedOriginsOnly)
{
    const struct {
        const char *name;
        QStringList origins;
        // The first entry takes away Chromium's built-in bypass for loopback addresses; the
        // origins follow in their given order, parted by semicolons.
        QByteArray bypass;
    } cases[] = {
        {"no origin", {}, "<-loopback>"},
        {"two origins", {"https://reports.example:8443", "http://127.0.0.1:80"},
         "<-loopback>;https://reports.example:8443;http://127.0.0.1:80"},
        {"an IPv6 address in brackets", {"http://[::1]:8080"}, "<-loopback>;http://[::1]:8080"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray flags = HSnapPlatform::networkFlags(c.origins, 40000);
        // The closing space is part of the check: it ends the port, so 400001 would not pass.
        EXPECT_TRUE(flags.startsWith("--proxy-server=http://127.0.0.1:40000 ")) << flags.constData();
        // The spaces on both sides pin the whole value. Without the last one, the row with no
        // origin would also accept a list with further entries.
        EXPECT_TRUE(flags.contains(" --proxy-bypass-list=" + c.bypass + ' ')) << flags.constData();
        EXPECT_FALSE(flags.contains("\n"));
    }
}

TEST(HSnapScriptTest, SetsTheColourAndPlacesTheImageAtMinusThePluginPosition)
{
    // Plugin position 100, 40 turns into an offset of -100px -40px, which brings that point of the
    // image to the page's top left corner.
    const QString image = "document.documentElement.style.width = '100%';"
                          "document.documentElement.style.height = '100%';"
                          "document.body.style.width = '100%';"
                          "document.body.style.height = '100%';"
                          "document.body.style.backgroundImage = 'url(\"sheetBKImg.png\")';"
                          "document.body.style.backgroundRepeat = 'no-repeat';"
                          "document.body.style.backgroundPosition = '-100px -40px';";
    const auto colour = [](const char *text) {
        return "document.body.style.backgroundColor = '" + QString(text) + "';";
    };
    struct Case {
        const char *name;
        // No value means there is no colour file and sets no colour; an empty array is a file
        // without content, which reads as 0 and sets #00000000.
        std::optional<QByteArray> colorFile;
        bool image;
        QString script;
    };
    // The number holds alpha, red, green and blue from the top byte down, and the script wants
    // alpha last: 4294901760 is ffff0000 in hex and becomes #ff0000ff. 8573157631 less 4294967296
    // leaves 4278190335, ff0000ff in hex, hence #0000ffff. Text that is no number yields 0 and
    // does not reach the script.
    const Case cases[] = {
        { "neither file", std::nullopt, false, "" },
        { "opaque red", QByteArray("4294901760"), false, colour("#ff0000ff") },
        { "line feed after the number", QByteArray("4278255360\n"), false, colour("#00ff00ff") },
        { "only the low 32 bits", QByteArray("8573157631"), false, colour("#0000ffff") },
        { "not a number reads as 0", QByteArray("red';alert(1);'"), false, colour("#00000000") },
        { "empty file", QByteArray(), false, colour("#00000000") },
        { "image", std::nullopt, true, image },
        { "colour first, then the image", QByteArray("4294901760"), true,
          colour("#ff0000ff") + image },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HSnapScript::background(c.colorFile, c.image, 100, 40), c.script);
    }
    // The lowest int, written as a difference because 2147483648 itself does not fit an int. Its
    // negation does not fit either, so the sign has to change in a wider type. A position of 0
    // must give 0px, not -0px.
    EXPECT_TRUE(HSnapScript::background(std::nullopt, true, -2147483647 - 1, 0)
                    .endsWith("'2147483648px 0px';"));
}

} // namespace
