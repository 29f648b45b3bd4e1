// What outside input may put into a connection URL.
#include <gtest/gtest.h>

#include "tabulex/data/HConnUrl.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

// The values are fixed as a real run fixes them (a text then stands in SQL
// quotes in the query map): the URL sees and gets the value as it stands.
TEST(HConnUrlTest, ParameterValues)
{
    // The placeholder stands in the middle, with a setting after it, so a result shows that the
    // text on both sides survives.
    const QString url = QStringLiteral("jdbc:h2:/data/@{db};ACCESS_MODE_DATA=r");
    const struct {
        const char *name;
        int type;
        const char *value;
        const char *result; // null: refused
    } cases[] = {
        {"letters, digits, _ - .", HReportParam::Text, "Sales_2024-q1.v2",
         "jdbc:h2:/data/Sales_2024-q1.v2;ACCESS_MODE_DATA=r"},
        {"a digit as a text", HReportParam::Text, "7", "jdbc:h2:/data/7;ACCESS_MODE_DATA=r"},
        {"a number", HReportParam::Integer, "-7", "jdbc:h2:/data/-7;ACCESS_MODE_DATA=r"},
        {"no type", 0, "main", "jdbc:h2:/data/main;ACCESS_MODE_DATA=r"},
        {"empty", HReportParam::Text, "", "jdbc:h2:/data/;ACCESS_MODE_DATA=r"},
        {"a further setting", HReportParam::Text, "x;INIT=RUNSCRIPT FROM 'a.sql'", nullptr},
        {"another folder", HReportParam::Text, "../etc/shadow", nullptr},
        {"two dots inside", HReportParam::Text, "a..b", nullptr},
        {"a slash", HReportParam::Text, "a/b", nullptr},
        {"a blank", HReportParam::Text, "a b", nullptr},
        {"a quote", HReportParam::Text, "a'b", nullptr},
        {"letters outside ASCII", HReportParam::Text, "销售", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new report for each row keeps the parameters of one case out of the next.
        HTabulex report(nullptr, 1);
        auto *db = new HReportParam(report.getReportParams());
        db->setName(QStringLiteral("db"));
        db->setDataType(c.type);
        db->setValue(QString::fromUtf8(c.value));
        report.getReportParams()->addReportParam(db);
        // Only the values the URL refers to count.
        auto *other = new HReportParam(report.getReportParams());
        // This value holds a quote and a blank, both of which are refused for db in the rows
        // above. The accepted rows still have to succeed beside it.
        other->setName(QStringLiteral("other"));
        other->setDataType(HReportParam::Text);
        other->setValue(QStringLiteral("'; drop"));
        report.getReportParams()->addReportParam(other);
        // Runs once both parameters are in the list, so that both values are fixed before the URL
        // is filled in.
        report.getReportParams()->checkReportParams();
        QString text = url;
        EXPECT_EQ(HConnUrl::substituteParams(&report, text), c.result != nullptr);
        // A refusal must leave the URL as it was, placeholder included: "a/b" gives false and the
        // text still reads "@{db}". An accepted "-7" turns that part into "/data/-7".
        EXPECT_EQ(text, c.result ? QString::fromUtf8(c.result) : url);
    }
}

// Checks where the data file comes from: the additional information's member if it is there,
// otherwise the configured default. Values that are present but unsuitable are refused and do not
// fall back to the default: the number 5 and a blank text both give false, while a missing member
// gives "/srv/default.db".
TEST(HConnUrlTest, DynamicDataFile)
{
    // Differs from every path in the additional information, so a result shows which of the two
    // sources was used.
    const QString configured = QStringLiteral("/srv/default.db");
    // The JSON stands in raw strings, so the backslash and n of the line break row reach the
    // parser as a JSON escape and become a real line break only there. In the first row the URL
    // has no placeholder, so its member is not looked at and the call succeeds.
    const struct {
        const char *name;
        const char *url, *additionInfo;
        const char *result; // null: refused
    } cases[] = {
        {"no placeholder", "jdbc:h2:mem:x", R"({"DynamicDataFile":"jdbc:evil"})", "jdbc:h2:mem:x"},
        {"the mission's file", "$DynamicDataFile", R"({"DynamicDataFile":"/srv/m1/销量 1.db"})",
         "/srv/m1/销量 1.db"},
        {"a relative file", "$DynamicDataFile", R"({"DynamicDataFile":"../m1/a.db"})",
         "../m1/a.db"},
        {"the whole URL is replaced", "jdbc:sqlite:$DynamicDataFile",
         R"({"DynamicDataFile":"/srv/m2.db"})", "/srv/m2.db"},
        {"no additional information", "$DynamicDataFile", "", "/srv/default.db"},
        {"no member", "$DynamicDataFile", R"({"Other":"/x.db"})", "/srv/default.db"},
        {"not an object", "$DynamicDataFile", "[\"/x.db\"]", "/srv/default.db"},
        {"a JDBC URL", "$DynamicDataFile", R"({"DynamicDataFile":"jdbc:h2:tcp://evil/x"})",
         nullptr},
        {"a file URI with settings", "$DynamicDataFile",
         R"({"DynamicDataFile":"file:x.db?mode=rwc"})", nullptr},
        {"an added setting", "$DynamicDataFile", R"({"DynamicDataFile":"/x.db;INIT=1"})", nullptr},
        {"the placeholder again", "$DynamicDataFile",
         R"({"DynamicDataFile":"$DynamicDataFile"})", nullptr},
        {"a line break", "$DynamicDataFile", R"({"DynamicDataFile":"/x.db\n"})", nullptr},
        {"not a text", "$DynamicDataFile", R"({"DynamicDataFile":5})", nullptr},
        {"blank", "$DynamicDataFile", R"({"DynamicDataFile":"  "})", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The call changes the URL in place, so each row works on its own copy.
        QString url = QString::fromUtf8(c.url);
        EXPECT_EQ(HConnUrl::resolveDynamicDataFile(QString::fromUtf8(c.additionInfo), configured,
                                                   url),
                  c.result != nullptr);
        // After a refusal the URL must still hold the placeholder. On success the file takes the
        // place of the whole text: "jdbc:sqlite:$DynamicDataFile" becomes "/srv/m2.db", without
        // the prefix.
        EXPECT_EQ(url, QString::fromUtf8(c.result ? c.result : c.url));
    }
}
