/*
 * Checks the equality of upload records and the JSON form of a list of them. stock() gives a
 * filled record, save() and load() carry a list to and from JSON text through RapidJSON, and
 * summary() shrinks a loaded list to one short line for comparison. The tests share no state, as
 * each builds its own records and lists. Loading is expected to replace what a list held before,
 * so the load tests also read into lists that are already filled.
 */
#include "tabulex/template/HCustomUploadSqlInfo.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

#include "tests/support/TestSupport.h"

namespace {

// The root must be an array before the list is written, since the list adds its records to the
// value it is given. The byte count goes along with the buffer, so the UTF-8 text is taken at its
// full length.
QString save(const HCustomUploadInfoList &list)
{
    rapidjson::Document doc(rapidjson::kArrayType);
    list.saveToJsonData(doc, doc.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

// ASSERT_FALSE leaves this helper only, not the calling test. After a parse error the list is
// untouched and the caller's later checks still run.
void load(HCustomUploadInfoList &list, const QByteArray &json)
{
    rapidjson::Document doc;
    doc.Parse(json.constData());
    ASSERT_FALSE(doc.HasParseError()) << json.constData();
    list.loadFromJsonData(doc);
}

HCustomUploadItem statement(int count, const QString &sql)
{
    HCustomUploadItem i;
    i.setCount(count);
    i.setSqlStr(sql);
    return i;
}

// Each text is filled and the two statements differ in count and text, so the Equality cases can
// blank a field or swap the statements and get a different record.
HCustomUploadSqlInfo stock()
{
    HCustomUploadSqlInfo info;
    info.setConnName(QStringLiteral("erp"));
    info.setDatabaseType(QStringLiteral("oracle"));
    info.setTableName(QStringLiteral("stock"));
    info.setCustomUploadInfoName(QStringLiteral("库存"));
    info.customUploadItemList() << statement(1, QStringLiteral("delete from stock"))
                                << statement(3, QStringLiteral("insert into stock values(?)"));
    info.setJSUploadStr(QStringLiteral("upload();"));
    return info;
}

// One "name:statement count:script" part per record, so a record named A with no statements and no
// script gives "A:0:", and an empty list gives an empty string.
QString summary(const HCustomUploadInfoList &list)
{
    QStringList out;
    for (const HCustomUploadSqlInfo &info : list)
        out << info.customUploadInfoName() + QLatin1Char(':')
                + QString::number(info.customUploadItemList().size()) + QLatin1Char(':')
                + info.jsUploadStr();
    return out.join(QLatin1Char(';'));
}

} // namespace

TEST(HCustomUploadSqlInfoTest, Equality)
{
    using Change = std::function<void(HCustomUploadSqlInfo &)>;
    const struct {
        const char *name;
        Change change;
        bool equal;
    } cases[] = {
        { "copy", [](HCustomUploadSqlInfo &) {}, true },
        { "connection name", [](HCustomUploadSqlInfo &i) { i.setConnName(QStringLiteral("x")); },
            false },
        { "database type", [](HCustomUploadSqlInfo &i) { i.setDatabaseType(QStringLiteral("x")); },
            false },
        { "table name", [](HCustomUploadSqlInfo &i) { i.setTableName(QStringLiteral("x")); },
            false },
        { "info name",
            [](HCustomUploadSqlInfo &i) { i.setCustomUploadInfoName(QStringLiteral("x")); },
            false },
        { "script", [](HCustomUploadSqlInfo &i) { i.setJSUploadStr(QString()); }, false },
        { "statements swapped",
            [](HCustomUploadSqlInfo &i) { i.customUploadItemList().swapItemsAt(0, 1); }, false },
        { "statement count",
            [](HCustomUploadSqlInfo &i) { i.customUploadItemList()[0].setCount(2); }, false },
        { "statement text",
            [](HCustomUploadSqlInfo &i) { i.customUploadItemList()[0].setSqlStr(QString()); },
            false },
    };
    const HCustomUploadSqlInfo base = stock();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCustomUploadSqlInfo other;
        // Assigning to an existing record tests operator= rather than the copy constructor. If the
        // two shared their statement list, a change to one would show in both and the statement
        // cases would compare equal.
        other = base;
        c.change(other);
        EXPECT_EQ(other == base, c.equal);
    }
}

TEST(HCustomUploadSqlInfoTest, JsonRoundTrip)
{
    HCustomUploadInfoList list;
    list << stock() << HCustomUploadSqlInfo();
    const QString text = save(list);
    // Fixes key names and key order. The second record shows that empty fields are written out
    // too, not left away.
    EXPECT_EQ(text,
        QStringLiteral(
            "[{\"ConnName\":\"erp\",\"DatabaseType\":\"oracle\",\"TableName\":\"stock\","
            "\"CustomUploadInfoName\":\"库存\",\"CustomUploadItems\":["
            "{\"Count\":1,\"SqlStr\":\"delete from stock\"},"
            "{\"Count\":3,\"SqlStr\":\"insert into stock values(?)\"}],"
            "\"JSUploadStr\":\"upload();\"},"
            "{\"ConnName\":\"\",\"DatabaseType\":\"\",\"TableName\":\"\","
            "\"CustomUploadInfoName\":\"\",\"CustomUploadItems\":[],\"JSUploadStr\":\"\"}]"));

    HCustomUploadInfoList back;
    load(back, text.toUtf8());
    EXPECT_EQ(back, list);
    load(back, text.toUtf8());
    EXPECT_EQ(back, list) << "a second read must not double the list";
}

TEST(HCustomUploadSqlInfoTest, DamagedAndOptionalInput)
{
    const QByteArray head = R"({"ConnName":"c","DatabaseType":"d","TableName":"t",)";
    const struct {
        const char *name;
        QByteArray json;
        const char *summary;
    } cases[] = {
        { "no script", "[" + head + R"("CustomUploadInfoName":"A","CustomUploadItems":[]}])",
            "A:0:" },
        { "script a number",
            "[" + head + R"("CustomUploadInfoName":"A","CustomUploadItems":[],"JSUploadStr":1}])",
            "A:0:" },
        { "no array", R"({"a":1})", "" },
        { "name missing", "[" + head + R"("CustomUploadItems":[]}])", "" },
        { "items a text", "[" + head + R"("CustomUploadInfoName":"A","CustomUploadItems":"x"}])",
            "" },
        { "damaged statements skipped",
            "[" + head
                + R"("CustomUploadInfoName":"A","CustomUploadItems":[{"Count":"1","SqlStr":"s"},)"
                  R"({"SqlStr":"s"},{"Count":1},[],{"Count":2,"SqlStr":"ok"}],"JSUploadStr":"j"}])",
            "A:1:j" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list starts with one record, so an expected empty summary also proves that the old
        // record was dropped. In the damaged statements case five entries are read: a text as
        // count, a missing count, a missing text and an array are skipped, which leaves one and
        // gives "A:1:j".
        HCustomUploadInfoList list;
        list << stock();
        load(list, c.json);
        EXPECT_EQ(summary(list), QString::fromUtf8(c.summary));
    }
}
