// Which sheets of a template are no sub-report sheets: the scan of the
// template text, the result file of a mission, and many callers at once.
#include <QStringList>

#include <thread>
#include <vector>

#include "engine/HCompression.h"
#include "engine/HSheetNames.h"
#include "spreadsheet/model/HErrorIds.h"
#include "tests/engine/EngineRootFixture.h"
#include "tests/support/TestSupport.h"

using TestSupport::readFile;

namespace {

// A template with the sheets given and one bound cell whose binding record
// carries the text `binding` (a sub-report list, as the designer writes it).
QByteArray templateText(const QStringList &sheets, const QString &binding)
{
    // The binding is pasted unchanged into the Bind object, so it must be one or more complete
    // JSON members without a comma at the end.
    QStringList entries;
    for (const QString &sheet : sheets)
        entries << QStringLiteral(R"({"SheetName":"%1","Cells":[]})").arg(sheet);
    // The arg() call with two texts fills both markers in one pass, so a percent sign inside a
    // sheet name is not taken for a marker.
    return QStringLiteral(R"({"Version":"8.2","SheetArray":[%1],)"
                          R"("CellModels":[{"X":1,"Y":1,"Bind":{%2,"Field":"a"}}]})")
        .arg(entries.join(QLatin1Char(',')), binding)
        .toUtf8();
}

const QStringList s_mdc { "Main", "Detail", "Chart" };

} // namespace

TEST(SheetNamesScan, MainSheets)
{
    // The result is the sheets in SheetArray order without the listed ones. A name counts once
    // however often it is listed, and takes out one entry: A, B, A with A listed leaves B, A. A
    // listed name that holds white space matches nothing, so "My Detail" remains.
    const struct {
        const char *name;
        QByteArray text;
        // False when the text is no complete JSON object. An object without a usable SheetArray is
        // still true, with no names; the compressed wrapper is such an object, since its content
        // is not unpacked here.
        bool ok;
        QStringList names;
    } cases[] = {
        { "one sub-report sheet", templateText(s_mdc, R"("SubReportSheetNames":["Detail"])"), true,
            { "Main", "Chart" } },
        { "listed twice, and in two lists",
            templateText(s_mdc,
                R"("SubReportSheetNames":["Detail","Detail"],)"
                R"("x":{"SubReportSheetNames":["Detail"]})"),
            true, { "Main", "Chart" } },
        { "a duplicate sheet loses its first entry once",
            templateText({ "A", "B", "A" }, R"("SubReportSheetNames":["A"])"), true, { "B", "A" } },
        { "a listed name that is no sheet",
            templateText(s_mdc, R"("SubReportSheetNames":["Other"])"), true, s_mdc },
        { "white space around brackets and commas",
            templateText(s_mdc, "\"SubReportSheetNames\" : [ \"Chart\" ,\n\t\"Detail\" ]"), true,
            { "Main" } },
        { "a name holding white space is not found",
            templateText({ "Main", "My Detail" }, R"("SubReportSheetNames":["My Detail"])"), true,
            { "Main", "My Detail" } },
        { "Chinese names", templateText({ "汇总", "明细" }, R"("SubReportSheetNames":["明细"])"),
            true, { "汇总" } },
        { "an empty list", templateText(s_mdc, R"("SubReportSheetNames":[])"), true, s_mdc },
        { "compressed wrapper", R"({"zip":"eJzLSM3JyQcABiwCFQ=="})", true, {} },
        { "no sheet array", R"({"Version":"8.2"})", true, {} },
        // Damaged sheet arrays keep what is readable.
        { "sheet array an object", R"({"SheetArray":{"SheetName":"A"}})", true, {} },
        { "entries of other types",
            R"({"SheetArray":[1,{"SheetName":2},{"Cells":[]},"B",{"SheetName":"C"},null]})", true,
            { "C" } },
        { "a JSON array", R"([{"SheetName":"A"}])", false, {} },
        { "plain text", "SheetArray", false, {} },
        { "cut short", R"({"SheetArray":[{"SheetName":"A"})", false, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An old entry shows that the call replaces the list and does not append to it.
        QStringList names { QStringLiteral("stale") };
        EXPECT_EQ(HSheetNames::mainSheetNames(c.text, names), c.ok);
        if (c.ok) {
            EXPECT_EQ(names, c.names);
        }
    }
}

// The pattern state of one call never reaches another: 16 threads scanning
// different templates at once get what one thread alone gets.
TEST(SheetNamesScan, SixteenThreadsAgree)
{
    constexpr int Threads = 16;
    std::vector<QByteArray> texts;
    std::vector<QStringList> expected;
    for (int t = 0; t < Threads; ++t) {
        QStringList sheets;
        QStringList subs;
        // Template t has t + 1 sheets, and those with an odd number are sub-report sheets. For t =
        // 3 the sheets S3_0 to S3_3 leave S3_0 and S3_2. The names carry t, so a result that
        // strayed from another thread cannot match.
        for (int s = 0; s <= t; ++s) {
            sheets << QStringLiteral("S%1_%2").arg(t).arg(s);
            if (s % 2)
                subs << QStringLiteral("\"S%1_%2\"").arg(t).arg(s);
        }
        texts.push_back(templateText(
            sheets, QStringLiteral("\"SubReportSheetNames\":[%1]").arg(subs.join(','))));
        QStringList names;
        // The expected names come from the same call, made before any of the threads starts.
        ASSERT_TRUE(HSheetNames::mainSheetNames(texts.back(), names));
        expected.push_back(names);
    }
    // One counter per thread, so the threads write to separate elements and need no lock.
    std::vector<int> mismatches(Threads, 0);
    std::vector<std::thread> threads;
    // Takes t by value because the loop goes on changing it; the shared vectors are captured by
    // reference and are not resized while the threads run.
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                QStringList names;
                if (!HSheetNames::mainSheetNames(texts[size_t(t)], names)
                    || names != expected[size_t(t)])
                    ++mismatches[size_t(t)];
            }
        });
    // Joining must come before the counters are read and before the vectors the threads refer to
    // go out of scope.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(Threads, 0));
}

using SheetNamesFileTest = EngineRootTest;

TEST_F(SheetNamesFileTest, ResultFile)
{
    const QString dir = installation() + QStringLiteral("/templates");
    ASSERT_TRUE(write(dir + QStringLiteral("/mdc.json"),
        templateText(s_mdc, R"("SubReportSheetNames":["Detail"])")));
    ASSERT_TRUE(write(dir + QStringLiteral("/empty.json"), ""));
    ASSERT_TRUE(write(dir + QStringLiteral("/array.json"), "[]"));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/folder.json")));
    // Files the call must not read: outside the installation and the export
    // root (also through a linked folder), a link, a pipe, past the bound.
    const QString secret = makeRefusedFiles(dir, QStringLiteral("mdc.json"),
                                            templateText(s_mdc, R"("SubReportSheetNames":[])"));
    // The text handed over is a valid template, so reading one of these files by mistake would
    // give a mission id and not the expected error.
    ASSERT_FALSE(secret.isEmpty());

    const int id = HSheetNames::parseMultiSheetName(dir + QStringLiteral("/mdc.json"));
    ASSERT_GT(id, 10000);
    EXPECT_EQ(readFile(missionDir(id) + QStringLiteral("/sheetNameInfos.json")),
        QByteArray(R"({"sheetCount":2,"sheetNames":["Main","Chart"]})"));

    // An empty template is no error: it takes the next id, and its folder stays without a result
    // file.
    const int empty = HSheetNames::parseMultiSheetName(dir + QStringLiteral("/empty.json"));
    EXPECT_EQ(empty, id + 1);
    EXPECT_EQ(listing(missionDir(empty)), QString());

    // The results tell where a path fails. A link as the file itself is unreadable, while a file
    // reached through a linked folder is refused like one outside.
    const struct {
        const char *name;
        QString path;
        int result;
    } failures[] = {
        { "missing", dir + QStringLiteral("/none.json"), HSheetNames::TemplateMissing },
        { "a JSON array", dir + QStringLiteral("/array.json"), HSheetNames::TemplateUnreadable },
        { "a folder", dir + QStringLiteral("/folder.json"), HSheetNames::TemplateUnreadable },
        { "a link", dir + QStringLiteral("/link.json"), HSheetNames::TemplateUnreadable },
        { "a pipe", dir + QStringLiteral("/pipe.json"), HSheetNames::TemplateUnreadable },
        { "outside", secret, HErrorIds::InputFileRefused },
        { "a linked folder", dir + QStringLiteral("/linked/mdc.json"), HErrorIds::InputFileRefused },
        { "a system file", QStringLiteral("/etc/passwd"), HErrorIds::InputFileRefused },
        { "past the bound", dir + QStringLiteral("/big.json"), HErrorIds::InputFileTooLarge },
    };
    // One byte below BigFileBytes, so big.json is just past the bound while the small templates
    // stay well under it.
    HCompression::setMaxUncompressStrBytes(BigFileBytes - 1);
    // Ids so far: mdc.json took id and empty.json id + 1. In this loop array.json takes id + 2, so
    // the call after it must get id + 3.
    for (const auto &c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HSheetNames::parseMultiSheetName(c.path), c.result);
    }
    HCompression::setMaxUncompressStrBytes(0);
    // No id was spent on a file not read (the JSON array spent one).
    EXPECT_EQ(HSheetNames::parseMultiSheetName(dir + QStringLiteral("/empty.json")), id + 3);

    // The same template gave an id above, so the stopped engine alone accounts for the result.
    unload();
    EXPECT_EQ(HSheetNames::parseMultiSheetName(dir + QStringLiteral("/mdc.json")),
        HSheetNames::NotStarted);
}
