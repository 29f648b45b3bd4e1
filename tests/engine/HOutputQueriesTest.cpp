// The queries over a finished mission's folder: the kind of output, the
// ".json" copy of a page file, and one sheet's page of the page export.
#include <QFile>

#include "engine/HOutputQueries.h"
#include "tests/engine/EngineRootFixture.h"
#include "tests/support/TestSupport.h"

using TestSupport::readFile;

namespace {

using Q = HOutputQueries::Result;

// A page file as the page export lays it out (pretty-printed here, so the
// compact result shows): the export's sheets, one page, and the control
// and write-back entries of every sheet.
QByteArray pageFile(const char *sheet, int n)
{
    // Each arg() call fills the lowest-numbered marker left, so the sheet name goes to %1 and the
    // page number to %2. The entries of S1 and S2 alternate under the ids 1 to 4, so a filter that
    // kept the wrong sheet or changed the order would show in the result. Tail needs more than 32
    // bits, so a number squeezed through an int would show too.
    return QStringLiteral(R"({
  "FontList": ["宋体"],
  "SheetInfos": [ {"SheetName": "S1", "PageCount": 3}, {"SheetName": "S2", "PageCount": 2} ],
  "Pages": [ {"SheetName": "%1", "Page": %2, "W": 1.5} ],
  "ControlInfos": [ {"SheetName": "S1", "Id": 1}, {"SheetName": "S2", "Id": 2},
                    {"SheetName": "S1", "Id": 3}, {"SheetName": "S2", "Id": 4} ],
  "SheetUploadInfos": [ {"SheetName": "S2", "Table": "t"}, {"SheetName": "S1", "Table": "u"} ],
  "Tail": 12345678901234
})")
        .arg(QLatin1String(sheet))
        .arg(n)
        .toUtf8();
}

} // namespace

// SetUp() runs before each test, so a test is free to remove or replace files of the mission
// without preparing them for the next one.
class OutputQueriesTest : public EngineRootTest {
protected:
    // ExportType makes its own mission folders from 20001 on, clear of this one.
    static constexpr int Mission = 10007;

    // Mission 10007 holds a page export of S1 (3 pages) and S2 (2 pages).
    void SetUp() override
    {
        // The base goes first because file() builds on missionDir(). A failed ASSERT here returns
        // from SetUp() with a fatal failure, and gtest then skips the test body.
        EngineRootTest::SetUp();
        // Pages count from 1, so S1 gets exportReport_S1_1.bin to exportReport_S1_3.bin. Asking
        // for page 0 or for a page past the last one therefore finds no file of that number.
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(
                write(file(QStringLiteral("exportReport_S1_%1.bin").arg(n)), pageFile("S1", n)));
        for (int n = 1; n <= 2; ++n)
            ASSERT_TRUE(
                write(file(QStringLiteral("exportReport_S2_%1.bin").arg(n)), pageFile("S2", n)));
        // Sheets whose names lead elsewhere, with their pages under the
        // names the page export gives them, and the folders their result
        // files would need: only the refusal keeps them from being written.
        for (const char *name : { "%2E%2E%2Fx", "a%2Fb", "a%5Cb", "S%2E%2E1" })
            ASSERT_TRUE(
                write(file(QStringLiteral("exportReport_%1_1.bin").arg(QLatin1String(name))),
                    pageFile("S1", 1)));
        // With these two folders in place, the sheet "a/b" would lead to currPageReport-a/b.json
        // and "../x" to x.json inside the folder named "currPageReport-..". Both could be written,
        // so a refusal cannot be mistaken for a write that failed for want of a folder.
        ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("currPageReport-a"))));
        ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("currPageReport-.."))));
    }

    // Joins the text and checks nothing, so it serves for files still to be written and for names
    // with a further folder in them.
    static QString file(const QString &name)
    {
        return missionDir(Mission) + QLatin1Char('/') + name;
    }
};

// The type follows from which file names are present, since the content is a single "x"
// throughout. A case with two files shows which one wins: a PDF beside a DOC gives 3, while the
// same PDF beside reportParams.json gives 1.
TEST_F(OutputQueriesTest, ExportType)
{
    const struct {
        const char *name;
        QStringList files; // {"-"}: no folder at all
        int type;
    } cases[] = {
        { "parameters and PDF", { "reportParams.json", "exportReport.pdf" }, 1 },
        { "page data", { "exportReport.json", "exportReport.xlsx" }, 2 },
        { "PDF", { "exportReport.pdf", "exportReport.doc" }, 3 },
        { "XLSX and DOC", { "exportReport.xlsx", "exportReport.doc" }, 4 },
        { "DOC", { "exportReport.doc" }, 5 },
        // An empty or failed mission reads as page data.
        { "empty folder", {}, 2 },
        { "only an error file", { "error.json" }, 2 },
        { "missing folder", { "-" }, Q::MissionMissing },
    };
    // Counts up before use, also for the case without a folder: the eight cases take 20001 to
    // 20008, and the last looks up an id whose folder was not made.
    int id = 20000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        // Tells "no folder" from "no files". For an empty list mkpath() still runs and the loop
        // writes nothing, which leaves the empty folder that reads as type 2.
        if (c.files != QStringList { QStringLiteral("-") }) {
            ASSERT_TRUE(QDir().mkpath(missionDir(id)));
            for (const QString &name : c.files)
                ASSERT_TRUE(write(missionDir(id) + QLatin1Char('/') + name, "x"));
        }
        EXPECT_EQ(HOutputQueries::reportExportType(id), c.type);
    }
    // Stopping the engine comes last because the cases above need it running. The folder of
    // Mission exists, so the result cannot come from a missing mission.
    unload();
    EXPECT_EQ(HOutputQueries::reportExportType(Mission), Q::NotStarted);
}

TEST_F(OutputQueriesTest, CurrentPageOfASheet)
{
    // What page 1 of S2 must become: white space goes, the members keep their order, and
    // SheetInfos still names both sheets. ControlInfos keeps ids 2 and 4, SheetUploadInfos keeps
    // table "t", and Tail keeps its digits instead of turning into an exponent.
    const QByteArray s2Page1
        = R"({"FontList":["宋体"],"SheetInfos":[{"SheetName":"S1","PageCount":3},)"
          R"({"SheetName":"S2","PageCount":2}],"Pages":[{"SheetName":"S2","Page":1,"W":1.5}],)"
          R"("ControlInfos":[{"SheetName":"S2","Id":2},{"SheetName":"S2","Id":4}],)"
          R"("SheetUploadInfos":[{"SheetName":"S2","Table":"t"}],"Tail":12345678901234})";
    // An empty page clears the content of Pages but not the entries of the sheet: ids 1 and 3 and
    // table "u" stay. The three S1 files differ in their Page number alone, which is gone here, so
    // this text holds whichever of them supplies the rest.
    const QByteArray s1Empty
        = R"({"FontList":["宋体"],"SheetInfos":[{"SheetName":"S1","PageCount":3},)"
          R"({"SheetName":"S2","PageCount":2}],"Pages":[{}],)"
          R"("ControlInfos":[{"SheetName":"S1","Id":1},{"SheetName":"S1","Id":3}],)"
          R"("SheetUploadInfos":[{"SheetName":"S1","Table":"u"}],"Tail":12345678901234})";
    const struct {
        const char *name;
        QString sheet;
        int page;
        int result;
        QByteArray written; // both files; empty: nothing written
    } cases[] = {
        { "second sheet, its first page", "S2", 1, Q::Ok, s2Page1 },
        { "page 0 gives an empty page", "S1", 0, Q::Ok, s1Empty },
        { "a negative page too", "S1", -4, Q::Ok, s1Empty },
        { "past the sheet's last page", "S2", 3, Q::PageDataMissing, {} },
        { "no such sheet", "S3", 1, Q::PageDataMissing, {} },
        { "a parent in the name", "../x", 1, Q::PageDataMissing, {} },
        { "a folder in the name", "a/b", 1, Q::PageDataMissing, {} },
        { "a back slash in the name", "a\\b", 1, Q::PageDataMissing, {} },
        { "dots inside the name", "S..1", 1, Q::PageDataMissing, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Results of the case before must go first. Page 0 and page -4 expect the same bytes, so a
        // file left by the one would let the other pass without writing. The return values are
        // ignored because often there is nothing to remove.
        QFile::remove(file(QStringLiteral("currPageReport.json")));
        QFile::remove(file(QStringLiteral("currPageReport-%1.json").arg(c.sheet)));
        // Taken after the removals, so a difference can come from the call alone.
        const QString before = listing(missionDir(Mission));
        EXPECT_EQ(HOutputQueries::currPageReport(Mission, c.sheet, c.page), c.result);
        // A page that is missing or refused must leave neither of the two result files behind. The
        // export root's parent is checked as well, for a name that climbs out: it still holds
        // nothing but "export".
        if (c.written.isEmpty()) {
            EXPECT_EQ(listing(missionDir(Mission)), before);
            EXPECT_EQ(listing(outside()), QStringLiteral("export"));
            continue;
        }
        // One result has a fixed name and the other carries the sheet's name. Both must hold the
        // same bytes.
        EXPECT_EQ(readFile(file(QStringLiteral("currPageReport.json"))), c.written);
        EXPECT_EQ(readFile(file(QStringLiteral("currPageReport-%1.json").arg(c.sheet))), c.written);
    }
    // Page 1 of S1 is on disk, so the stopped engine is what decides the result.
    unload();
    EXPECT_EQ(HOutputQueries::currPageReport(Mission, QStringLiteral("S1"), 1), Q::NotStarted);
}

// Blocks one of the two result names at a time, which shows their order: currPageReport.json is
// written first, then the file named after the sheet.
TEST_F(OutputQueriesTest, CurrentPageNotWritable)
{
    // Folders standing at the result names cannot be replaced by a file
    // (a read-only folder would not stop root, under which tests run).
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("currPageReport-S1.json/x"))));
    // Page 2 is asked for so that the first file can be told by its "Page":2 from one made for
    // another page.
    EXPECT_EQ(
        HOutputQueries::currPageReport(Mission, QStringLiteral("S1"), 2), Q::ResultNotWritable);
    // The first file was written before the second failed.
    EXPECT_TRUE(readFile(file(QStringLiteral("currPageReport.json"))).contains("\"Page\":2"));

    // The call above left a plain file at currPageReport.json, where mkpath() could not make a
    // folder. So the folder is made under another name, the file removed, and the folder renamed
    // into its place.
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("currPageReport.json.d"))));
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("currPageReport.json"))));
    ASSERT_TRUE(QDir().rename(file(QStringLiteral("currPageReport.json.d")),
        file(QStringLiteral("currPageReport.json"))));
    EXPECT_EQ(
        HOutputQueries::currPageReport(Mission, QStringLiteral("S2"), 1), Q::ResultNotWritable);
    // When the first write fails the call ends there, and the file named after the sheet is not
    // begun.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("currPageReport-S2.json"))));
}

// Page data from outside: a wrong type anywhere the reshaping looks is
// refused, never read as something else.
TEST(OutputQueriesReshape, PageData)
{
    const struct {
        const char *name;
        QByteArray in;
        // An empty name switches the filter off but not the type check. The entry {"Id":1}, which
        // has no SheetName, is dropped for "S1" and kept for "", while a null entry is refused
        // even for "".
        QString sheet;
        // Puts one empty object in place of the first page, so [{"p":1}] becomes [{}]. An empty
        // Pages array ends as [{}] without the flag too, so a Pages array comes out with exactly
        // one entry.
        bool emptyPage;
        // False for text that is not one JSON object and for wrong types in the members looked at.
        // A number out of range is refused even in a member of no interest: 66E308 is 6.6E309,
        // while a double ends near 1.8E308.
        bool ok;
        // Compared for accepted input only. Numbers are written anew and not copied, so 2.50 comes
        // out as 2.5.
        QByteArray out;
    } cases[] = {
        { "empty stays empty", "", "S1", false, true, "" },
        { "no members of interest", R"({ "a" : [1, 2.50] })", "S1", false, true,
            R"({"a":[1,2.5]})" },
        { "first page only", R"({"Pages":[{"p":1},{"p":2}]})", "S1", false, true,
            R"({"Pages":[{"p":1}]})" },
        { "no pages gives an empty one", R"({"Pages":[]})", "S1", false, true,
            R"({"Pages":[{}]})" },
        { "empty page asked", R"({"Pages":[{"p":1}]})", "S1", true, true, R"({"Pages":[{}]})" },
        { "an entry without a name is no sheet's",
            R"({"ControlInfos":[{"Id":1},{"SheetName":"S1"}]})", "S1", false, true,
            R"({"ControlInfos":[{"SheetName":"S1"}]})" },
        { "no sheet name keeps every entry",
            R"({"ControlInfos":[{"Id":1},{"SheetName":"S2"}],"SheetUploadInfos":[{"SheetName":"S2"}]})",
            "", false, true,
            R"({"ControlInfos":[{"Id":1},{"SheetName":"S2"}],"SheetUploadInfos":[{"SheetName":"S2"}]})" },
        { "names compare exactly",
            R"({"SheetUploadInfos":[{"SheetName":"s1"},{"SheetName":"表一"}]})", "表一", false,
            true, R"({"SheetUploadInfos":[{"SheetName":"表一"}]})" },
        // A reader taking the last of duplicate members finds it cut too.
        { "duplicate members", R"({"Pages":[{"p":1},{"p":2}],"Pages":[{"q":1},{"q":2}]})", "S1",
            false, true, R"({"Pages":[{"p":1}],"Pages":[{"q":1}]})" },
        { "a number beyond double's range", R"({"Pages":[],"W":66E308})", "S1", false, false,
            "" },
        { "root array", "[{}]", "S1", false, false, "" },
        { "plain text", "page", "S1", false, false, "" },
        { "trailing text", "{} x", "S1", false, false, "" },
        { "pages an object", R"({"Pages":{}})", "S1", false, false, "" },
        { "page a number", R"({"Pages":[7]})", "S1", false, false, "" },
        { "controls a text", R"({"ControlInfos":"S1"})", "S1", false, false, "" },
        { "control entry a number", R"({"ControlInfos":[{"SheetName":"S1"},3]})", "S1", false,
            false, "" },
        { "sheet name a number", R"({"SheetUploadInfos":[{"SheetName":1}]})", "S1", false, false,
            "" },
        { "checked without a sheet name too", R"({"SheetUploadInfos":[null]})", "", false, false,
            "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with old text to show that the result replaces it. The first case expects empty
        // output and would fail if the call returned early without clearing this.
        QByteArray out = "stale";
        EXPECT_EQ(HOutputQueries::reshapePage(c.in, c.sheet, c.emptyPage, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST_F(OutputQueriesTest, PageFileCopy)
{
    // Bytes that are no UTF-8, a NUL among them, must arrive unchanged.
    const QByteArray raw("{\"T\":\"\xff\xfe\x00\x80\"}", 11);
    ASSERT_TRUE(write(file(QStringLiteral("exportReport_S1_9.bin")), raw));
    // The folder's name ends in .bin as well. Replacing each ".bin" in the path would aim at
    // x.json/page.json instead of x.bin/page.json.
    ASSERT_TRUE(write(root() + QStringLiteral("/x.bin/page.bin"), "in a folder x.bin"));
    ASSERT_TRUE(write(root() + QStringLiteral("/x.bin/page"), "no suffix"));
    ASSERT_TRUE(write(outside() + QStringLiteral("/stray.bin"), "outside"));
    // QFile::link() takes the target first and the link's name second. link.bin lies inside the
    // root by its text, but its content lies outside.
    ASSERT_TRUE(QFile::link(
        outside() + QStringLiteral("/stray.bin"), root() + QStringLiteral("/link.bin")));
    // An ordinary page whose copy would be called linked.json, a name that the link below already
    // holds. Writing through that link would change victim.json outside the root.
    ASSERT_TRUE(write(root() + QStringLiteral("/linked.bin"), "linked"));
    ASSERT_TRUE(write(outside() + QStringLiteral("/victim.json"), "victim"));
    ASSERT_TRUE(QFile::link(
        outside() + QStringLiteral("/victim.json"), root() + QStringLiteral("/linked.json")));
    // A folder at the copy's name keeps a file from taking its place, so reading taken.bin works
    // and writing its copy fails.
    ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/taken.json")));
    ASSERT_TRUE(write(root() + QStringLiteral("/taken.bin"), "taken"));

    const struct {
        const char *name;
        QString path;
        int result;
        QString copy; // empty: no copy expected
        QByteArray bytes;
    } cases[] = {
        { "non-UTF-8 bytes", file(QStringLiteral("exportReport_S1_9.bin")), Q::Ok,
            file(QStringLiteral("exportReport_S1_9.json")), raw },
        { "only the suffix changes", root() + QStringLiteral("/x.bin/page.bin"), Q::Ok,
            root() + QStringLiteral("/x.bin/page.json"), "in a folder x.bin" },
        { "a path without the suffix", root() + QStringLiteral("/x.bin/page"), Q::Ok, {}, {} },
        { "a folder named .bin", root() + QStringLiteral("/x.bin"), Q::PageDataMissing, {}, {} },
        { "missing", root() + QStringLiteral("/none.bin"), Q::PageDataMissing, {}, {} },
        { "outside the root", outside() + QStringLiteral("/stray.bin"), Q::PageDataMissing, {},
            {} },
        { "up and out of the root", root() + QStringLiteral("/../stray.bin"), Q::PageDataMissing,
            {}, {} },
        { "a link out of the root", root() + QStringLiteral("/link.bin"), Q::PageDataMissing, {},
            {} },
        { "copy not writable", root() + QStringLiteral("/taken.bin"), Q::ResultNotWritable, {},
            {} },
        { "a link at the copy's name", root() + QStringLiteral("/linked.bin"), Q::ResultNotWritable,
            {}, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Joins two listings because a listing shows the names of one folder level, and a copy
        // could appear in the root or in x.bin.
        const QString rootBefore = listing(root()) + QLatin1Char('|') + listing(root() + "/x.bin");
        const QString outsideBefore = listing(outside());
        EXPECT_EQ(HOutputQueries::exportCurrPageJson(c.path), c.result);
        // Checked for successful calls as well: no case may add or remove a name outside the root.
        EXPECT_EQ(listing(outside()), outsideBefore);
        // Goes by the expected copy and not by the result, since a path without the suffix returns
        // Ok and still must add no file.
        if (c.copy.isEmpty()) {
            EXPECT_EQ(listing(root()) + QLatin1Char('|') + listing(root() + "/x.bin"), rootBefore);
            continue;
        }
        EXPECT_EQ(readFile(c.copy), c.bytes);
    }
    // Listings compare names alone, so a file overwritten in place would go unnoticed there. These
    // three reads compare the contents.
    EXPECT_EQ(readFile(root() + QStringLiteral("/x.bin/page")), QByteArray("no suffix"));
    EXPECT_EQ(readFile(outside() + QStringLiteral("/stray.bin")), QByteArray("outside"));
    EXPECT_EQ(readFile(outside() + QStringLiteral("/victim.json")), QByteArray("victim"));

    unload();
    EXPECT_EQ(HOutputQueries::exportCurrPageJson(file(QStringLiteral("exportReport_S1_1.bin"))),
        Q::NotStarted);
}
