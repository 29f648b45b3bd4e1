/*
 * Round-trips the three texts of a sheet option through a JSON object and checks what loading does
 * with members it cannot use. Saving leaves out empty texts and keeps a fixed member order;
 * loading replaces a text only where the member is a string and leaves the others as they were.
 */
#include "tabulex/template/HDBSheetOption.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::compact;

} // namespace

TEST(HDBSheetOptionTest, WritesTheTextsThatAreSet)
{
    const struct {
        const char *name;
        const char *print, *before, *after;
        const char *json;
    } cases[] = {
        {"none", "", "", "", "{}"},
        {"all, in order", "@{p}=1", "b();", "a();",
         "{\"IsPrintExpr\":\"@{p}=1\",\"ReportBeforeEvent\":\"b();\",\"ReportEvent\":\"a();\"}"},
        {"last only", "", "", "报表();", "{\"ReportEvent\":\"报表();\"}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HDBSheetOption option;
        option.setPrintExpr(QString::fromUtf8(c.print));
        option.setReportBeforeEvent(QString::fromUtf8(c.before));
        option.setReportEvent(QString::fromUtf8(c.after));
        rapidjson::Document doc(rapidjson::kObjectType);
        option.saveSheetOptionToObj(doc, doc.GetAllocator());
        EXPECT_EQ(compact(doc), QString::fromUtf8(c.json));

        // Loading into a fresh option means that a text left out of the JSON must equal an unset
        // one for the comparison to hold.
        HDBSheetOption back;
        back.loadSheetOptionFromObj(doc);
        EXPECT_TRUE(back == option);
    }
}

TEST(HDBSheetOptionTest, ReadsOnlyTextMembers)
{
    HDBSheetOption option;
    // Known starting texts tell a skipped member from an overwritten one: the number and the null
    // leave p and e, while the empty string replaces b.
    option.setPrintExpr(QStringLiteral("p"));
    option.setReportBeforeEvent(QStringLiteral("b"));
    option.setReportEvent(QStringLiteral("e"));
    rapidjson::Document doc;
    doc.Parse("{\"IsPrintExpr\":1,\"ReportBeforeEvent\":\"\",\"ReportEvent\":null}");
    option.loadSheetOptionFromObj(doc);
    EXPECT_EQ(option.isPrintExpr(), QStringLiteral("p"));
    EXPECT_EQ(option.reportBeforeEvent(), QString()) << "an empty text is a text";
    EXPECT_EQ(option.reportEvent(), QStringLiteral("e"));

    // An array at the top has no named members, so loading must leave the option alone.
    doc.Parse("[\"IsPrintExpr\"]");
    option.loadSheetOptionFromObj(doc);
    EXPECT_EQ(option.isPrintExpr(), QStringLiteral("p"));
}
