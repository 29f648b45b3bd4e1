/*
 * Checks how a list of upload descriptions, each with its own item list, is turned into JSON and
 * back, along with the items' cell text, their type names and the equality operators. Most data
 * comes from one sample description with two items, which is saved to compact text or to a
 * RapidJSON document and then read into a second list. Results are compared as whole lists, as
 * exact JSON text or as a short summary string. The reader tests cover replacing old content and
 * skipping damaged entries, the writer tests appending to an existing array and converting a root
 * that is not one.
 */
#include "tabulex/template/HUploadSqlInfo.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::compact;

// The root starts as an array, so the text holds just the list's own descriptions. Values are
// created with the document's own allocator, which RapidJSON needs for them to live as long as the
// document.
QString save(const HUploadInfoList &list)
{
    rapidjson::Document doc(rapidjson::kArrayType);
    list.saveToJsonData(doc, doc.GetAllocator());
    return compact(doc);
}

// Parses json (which must parse) and hands the root to the reader.
void load(HUploadInfoList &list, const char *json)
{
    rapidjson::Document doc;
    doc.Parse(json);
    // A failed ASSERT returns from this helper only, which is why it must be void. The calling
    // test carries on with its list unread.
    ASSERT_FALSE(doc.HasParseError()) << json;
    // The document is destroyed on return, so whatever the tests compare later has to be held by
    // the list itself.
    list.loadFromJsonData(doc);
}

HUploadItem item(bool mainKey, const QString &field, QVariant::Type type, int x, int y)
{
    HUploadItem i;
    i.setMainKey(mainKey);
    i.setFieldName(field);
    i.setFieldType(type);
    i.setFieldCellX(x);
    i.setFieldCellY(y);
    return i;
}

// The equality cases depend on these values: each change must differ from what is set here, such
// as the flag going from true to false, and index 1 must exist and not be a main key.
HUploadSqlInfo orders()
{
    HUploadSqlInfo info;
    info.setConnName(QStringLiteral("sales"));
    info.setDatabaseType(QStringLiteral("mysql"));
    info.setTableName(QStringLiteral("orders"));
    info.setUploadInfoName(QStringLiteral("订单"));
    info.setDefaultAddRow(true);
    // The accessor gives a modifiable reference, so streaming into it fills the list inside
    // `info`.
    info.uploadItemList() << item(true, QStringLiteral("id"), QVariant::Int, 1, 3)
                          << item(false, QStringLiteral("amount"), QVariant::Double, 2, 3);
    return info;
}

// "name:items" per description, joined by ";".
QString summary(const HUploadInfoList &list)
{
    // The sample description gives "订单:2", two descriptions are joined like "A:0;B:1", and an
    // empty list gives an empty string.
    QStringList out;
    for (const HUploadSqlInfo &info : list)
        out << info.uploadInfoName() + QLatin1Char(':')
                + QString::number(info.uploadItemList().size());
    return out.join(QLatin1Char(';'));
}

} // namespace

TEST(HUploadSqlInfoTest, DefaultItemHoldsNullCellAndStringType)
{
    const HUploadItem i;
    EXPECT_EQ(i.fieldCell(), HCell(0, 0));
    EXPECT_FALSE(i.isMainKey());
    EXPECT_EQ(HUploadItem::fieldTypeName(i.fieldType()), QStringLiteral("String"));

    // The test program sets only the cell; such an item survives a round trip.
    HUploadInfoList list;
    list << HUploadSqlInfo();
    HUploadItem cellOnly;
    cellOnly.setFieldCellX(2);
    cellOnly.setFieldCellY(4);
    list[0].uploadItemList() << cellOnly;
    HUploadInfoList back;
    // The named byte array keeps the buffer behind `constData()` alive for the call that follows.
    const QByteArray text = save(list).toUtf8();
    load(back, text.constData());
    EXPECT_EQ(back, list);
}

// Columns count from 1 and use letters without a zero digit: 27 is 1*26 + 1, giving "AA", and 702
// is 26*26 + 26, giving "ZZ". A column of zero or less adds no letters, so only the row remains.
TEST(HUploadSqlInfoTest, FieldCellStr)
{
    const struct {
        const char *name;
        int x, y;
        const char *text;
    } cases[] = {
        { "single letter", 3, 5, "C5" },
        { "past Z", 27, 1, "AA1" },
        { "last two-letter", 702, 10, "ZZ10" },
        { "header column", 0, 7, "7" },
        { "negative column", -2, 7, "7" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item(false, QString(), QVariant::String, c.x, c.y).fieldCellStr(),
            QString::fromLatin1(c.text));
    }
}

TEST(HUploadSqlInfoTest, Equality)
{
    using Change = std::function<void(HUploadSqlInfo &)>;
    // Each case alters one thing in a copy of the sample. A member left out of the comparison
    // would make its case report equal and fail.
    const struct {
        const char *name;
        Change change;
        bool equal;
    } cases[] = {
        { "copy", [](HUploadSqlInfo &) {}, true },
        { "connection name", [](HUploadSqlInfo &i) { i.setConnName(QStringLiteral("hr")); },
            false },
        { "database type", [](HUploadSqlInfo &i) { i.setDatabaseType(QStringLiteral("pg")); },
            false },
        { "table name", [](HUploadSqlInfo &i) { i.setTableName(QStringLiteral("t")); }, false },
        { "info name", [](HUploadSqlInfo &i) { i.setUploadInfoName(QStringLiteral("n")); }, false },
        { "default add row", [](HUploadSqlInfo &i) { i.setDefaultAddRow(false); }, false },
        { "items swapped", [](HUploadSqlInfo &i) { i.uploadItemList().swapItemsAt(0, 1); }, false },
        { "item dropped", [](HUploadSqlInfo &i) { i.uploadItemList().removeLast(); }, false },
        { "item main key", [](HUploadSqlInfo &i) { i.uploadItemList()[1].setMainKey(true); },
            false },
        { "item field name",
            [](HUploadSqlInfo &i) { i.uploadItemList()[1].setFieldName(QStringLiteral("x")); },
            false },
        { "item field type",
            [](HUploadSqlInfo &i) { i.uploadItemList()[1].setFieldType(QVariant::Int); }, false },
        { "item cell x", [](HUploadSqlInfo &i) { i.uploadItemList()[1].setFieldCellX(9); }, false },
        { "item cell y", [](HUploadSqlInfo &i) { i.uploadItemList()[1].setFieldCellY(9); }, false },
    };
    const HUploadSqlInfo base = orders();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps the changes apart. If a change reached `base` through shared
        // items, both sides would still match and the item cases would fail.
        HUploadSqlInfo other(base);
        c.change(other);
        EXPECT_EQ(other == base, c.equal);
        EXPECT_EQ(other != base, !c.equal);
        // Assignment copies the same fields as the copy constructor.
        HUploadSqlInfo assigned;
        // Declaring first and assigning afterwards is deliberate: `HUploadSqlInfo assigned =
        // other;` would call the copy constructor instead.
        assigned = other;
        EXPECT_TRUE(assigned == other);
    }
}

TEST(HUploadSqlInfoTest, WritesKeysInOrder)
{
    HUploadInfoList list;
    // The default description shows that empty members are still written, as empty strings, false
    // and an empty array, not left out. Because the text is compared whole, a changed key order
    // fails too.
    list << orders() << HUploadSqlInfo();
    EXPECT_EQ(save(list),
        QStringLiteral(
            "[{\"ConnName\":\"sales\",\"DatabaseType\":\"mysql\",\"TableName\":\"orders\","
            "\"UploadInfoName\":\"订单\",\"DefaultAddRow\":true,\"UploadItems\":["
            "{\"MainKey\":true,\"FieldName\":\"id\",\"FieldType\":\"Int\","
            "\"FieldCellX\":1,\"FieldCellY\":3},"
            "{\"MainKey\":false,\"FieldName\":\"amount\",\"FieldType\":\"Double\","
            "\"FieldCellX\":2,\"FieldCellY\":3}]},"
            "{\"ConnName\":\"\",\"DatabaseType\":\"\",\"TableName\":\"\","
            "\"UploadInfoName\":\"\",\"DefaultAddRow\":false,\"UploadItems\":[]}]"));
}

TEST(HUploadSqlInfoTest, ReadReplacesAndWriteAppends)
{
    HUploadInfoList list;
    list << orders() << HUploadSqlInfo();
    const QByteArray text = save(list).toUtf8();

    HUploadInfoList back;
    load(back, text.constData());
    EXPECT_EQ(back, list);
    // A second read replaces the content rather than adding to it.
    load(back, text.constData());
    EXPECT_EQ(back, list);
    load(back, "[]");
    EXPECT_TRUE(back.isEmpty());

    // The writer leaves what the array held and appends after it.
    rapidjson::Document doc(rapidjson::kArrayType);
    // The number 7 marks content that was there before. With two descriptions appended the size
    // becomes 3, and "orders" lands at index 1.
    doc.PushBack(7, doc.GetAllocator());
    list.saveToJsonData(doc, doc.GetAllocator());
    // This must be an ASSERT, because the indexing below is invalid on a shorter array.
    ASSERT_EQ(doc.Size(), 3u);
    EXPECT_EQ(compact(doc[0]), QStringLiteral("7"));
    EXPECT_EQ(compact(doc[1]["TableName"]), QStringLiteral("\"orders\""));
}

// What each type number is written as, and what that name reads back as.
TEST(HUploadSqlInfoTest, FieldTypeNames)
{
    // Saving can lose detail: type 3 is written as "Int" and comes back as 2, and 12 comes back as
    // 13 by way of "Binary". Numbers without a name of their own, including -1 and 1024, are
    // written as "String" and read as 10.
    const struct {
        int type;
        const char *written;
        int read;
    } cases[] = {
        { 1, "Bool", 1 },
        { 2, "Int", 2 },
        { 3, "Int", 2 },
        { 4, "Int", 2 },
        { 5, "Int", 2 },
        { 6, "Double", 6 },
        { 12, "Binary", 13 },
        { 13, "Binary", 13 },
        { 14, "Date", 14 },
        { 15, "DateTime", 16 },
        { 16, "DateTime", 16 },
        { 10, "String", 10 },
        { 0, "String", 10 },
        { 7, "String", 10 },
        { -1, "String", 10 },
        { 1024, "String", 10 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        HUploadInfoList list;
        list << HUploadSqlInfo();
        list[0].uploadItemList() << item(
            false, QStringLiteral("f"), static_cast<QVariant::Type>(c.type), 1, 1);
        rapidjson::Document doc(rapidjson::kArrayType);
        list.saveToJsonData(doc, doc.GetAllocator());
        // A compacted string value keeps its JSON quotes, so the expected name is wrapped in them.
        EXPECT_EQ(compact(doc[0]["UploadItems"][0]["FieldType"]),
            QLatin1Char('"') + QLatin1String(c.written) + QLatin1Char('"'));
        HUploadInfoList back;
        // The reader takes the same document directly, with no text step in between.
        back.loadFromJsonData(doc);
        ASSERT_EQ(back.size(), 1);
        ASSERT_EQ(back[0].uploadItemList().size(), 1);
        EXPECT_EQ(int(back[0].uploadItemList()[0].fieldType()), c.read);
    }

    // Names are compared case-sensitively; anything else is a string.
    const struct {
        const char *name;
        int type;
    } names[] = {
        { "Int", 2 },
        { "int", 10 },
        { "STRING", 10 },
        { "Blob", 10 },
        { "", 10 },
        { "Bool", 1 },
        { "Date", 14 },
        { "Binary", 13 },
        { "DateTime", 16 },
        { "Double", 6 },
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(int(HUploadItem::fieldTypeFromName(QString::fromLatin1(n.name))), n.type);
    }
}

// A missing flag does not cost the description: it is kept with its other members, and the flag
// reads as false.
TEST(HUploadSqlInfoTest, MissingDefaultAddRowReadsFalse)
{
    HUploadInfoList list;
    load(list, R"([{"ConnName":"c","DatabaseType":"d","TableName":"t","UploadInfoName":"n",
                    "UploadItems":[]}])");
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list[0].isDefaultAddRow());
    EXPECT_EQ(list[0].tableName(), QStringLiteral("t"));
    EXPECT_TRUE(list[0].uploadItemList().isEmpty());
}

namespace {

// A description named `name` with the required members, `extra` spliced in
// after them and `items` as its item array.
QByteArray infoJson(const char *name, const char *items, const char *extra = "")
{
    // `items` is inserted as raw JSON, and a non-empty `extra` has to bring its own leading comma.
    // Starting from a QByteArray makes each + join text; two plain literals could not be added.
    return QByteArray(R"({"ConnName":"c","DatabaseType":"d","TableName":"t","UploadInfoName":")")
        + name + "\"" + extra + R"(,"UploadItems":)" + items + "}";
}

} // namespace

// Damaged descriptions and items are skipped, the rest is read; a list that
// held something before ends up with the readable part only.
TEST(HUploadSqlInfoTest, DamagedInput)
{
    // Placed beside a broken item, this one shows that only the broken one is dropped: the summary
    // reads "A:1", not "A:0".
    const char *good
        = R"({"MainKey":true,"FieldName":"f","FieldType":"Int","FieldCellX":1,"FieldCellY":2})";
    // Numbers are rejected, not adjusted: 1.5 is not rounded, and 4294967296, which is 2^32 and
    // would wrap to 0 in 32 bits, drops its item. An unknown type name falls back to string, but a
    // type that is not text drops the item as well.
    const struct {
        const char *name;
        QByteArray json;
        const char *summary;
    } cases[] = {
        { "no array", "{}", "" },
        { "null root", "null", "" },
        { "non-object elements", "[1,\"x\",null,[]," + infoJson("A", "[]") + "]", "A:0" },
        { "connection name missing",
            R"([{"DatabaseType":"d","TableName":"t","UploadInfoName":"B","UploadItems":[]},)"
                + infoJson("A", "[]") + "]",
            "A:0" },
        { "table name a number",
            R"([{"ConnName":"c","DatabaseType":"d","TableName":5,"UploadInfoName":"B","UploadItems":[]}])",
            "" },
        { "items missing",
            R"([{"ConnName":"c","DatabaseType":"d","TableName":"t","UploadInfoName":"B"}])", "" },
        { "items an object", "[" + infoJson("B", "{}") + "]", "" },
        { "default add row a text", "[" + infoJson("A", "[]", R"(,"DefaultAddRow":"yes")") + "]",
            "A:0" },
        { "item not an object", "[" + infoJson("A", QByteArray("[3,") + good + "]") + "]", "A:1" },
        { "item without row",
            "["
                + infoJson("A",
                    QByteArray(
                        R"([{"MainKey":true,"FieldName":"f","FieldType":"Int","FieldCellX":1},)")
                        + good + "]")
                + "]",
            "A:1" },
        { "item column fractional",
            "["
                + infoJson("A",
                    R"([{"MainKey":true,"FieldName":"f","FieldType":"Int","FieldCellX":1.5,"FieldCellY":1}])")
                + "]",
            "A:0" },
        { "item column past int",
            "["
                + infoJson("A",
                    R"([{"MainKey":true,"FieldName":"f","FieldType":"Int","FieldCellX":4294967296,"FieldCellY":1}])")
                + "]",
            "A:0" },
        { "item type a number",
            "["
                + infoJson("A",
                    R"([{"MainKey":true,"FieldName":"f","FieldType":2,"FieldCellX":1,"FieldCellY":1}])")
                + "]",
            "A:0" },
        { "item main key a text",
            "["
                + infoJson("A",
                    R"([{"MainKey":"true","FieldName":"f","FieldType":"Int","FieldCellX":1,"FieldCellY":1}])")
                + "]",
            "A:0" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HUploadInfoList list;
        // The list starts filled, so old content that survived the read would show up as "订单:2" in
        // the summary, even for a root that is no array.
        list << orders();
        load(list, c.json.constData());
        EXPECT_EQ(summary(list), QString::fromLatin1(c.summary));
    }

    HUploadInfoList list;
    // The summary leaves out the flag, so its value is checked here separately. The temporary byte
    // array lives until the end of the full statement, which keeps the pointer valid during the
    // load.
    load(list, infoJson("A", "[]", R"(,"DefaultAddRow":1)").prepend('[').append(']').constData());
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list[0].isDefaultAddRow()) << "a flag of another type counts as absent";
}

TEST(HUploadSqlInfoTest, WriterTurnsNonArrayIntoArray)
{
    HUploadInfoList list;
    list << orders();
    rapidjson::Document doc(rapidjson::kObjectType);
    list.saveToJsonData(doc, doc.GetAllocator());
    // `Size()` may only be called on an array, so the test stops here if the object root was not
    // converted.
    ASSERT_TRUE(doc.IsArray());
    EXPECT_EQ(doc.Size(), 1u);
}
