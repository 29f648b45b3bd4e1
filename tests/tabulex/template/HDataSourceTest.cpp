/*
 * Tests a list that owns data sources and finds them by name: adding, replacing and removing them,
 * proposing new names, and writing and reading the binary and XML forms. Names are stored as given
 * when a source is constructed, but come out cleaned after assignment or a read, so a round trip
 * can change them. Reader tests start with an old source in the list, because a load must replace
 * the content even when it yields nothing.
 */
#include "tabulex/template/HDataSource.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HDataSourceList.h"
#include "tests/support/TestSupport.h"

namespace {

// "name|conn|query" per source in list order, joined by ";".
QString describe(const HDataSourceList &list)
{
    QStringList parts;
    for (const QString &name : list.dataSourceNames()) {
        // The result is used without a null check, which relies on find() knowing each name the
        // list reports. Null and empty texts look the same in this form.
        const HDataSource *s = list.find(name);
        parts.append(name + QLatin1Char('|') + s->connName() + QLatin1Char('|') + s->queryStr());
    }
    return parts.join(QLatin1Char(';'));
}

QByteArray streamOf(const HDataSourceList &list)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    list.saveToStream(out);
    return bytes;
}

// The bytes are taken by value because QDataStream needs a pointer to a non-const array, which a
// temporary or a const table entry could not give.
void loadBytes(HDataSourceList &list, QByteArray bytes)
{
    QDataStream in(&bytes, QIODevice::ReadOnly);
    list.loadFromStream(in);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // True only if the whole content was written. The file is closed when f goes out of scope, so
    // a reader that opens the path afterwards sees all of it.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

} // namespace

TEST(HDataSourceTest, NameCleaningOnlyThroughTheSetter)
{
    HDataSource cleaned;
    // Each of the four separators - . : @ turns into an underscore.
    cleaned.setDataSourceName(QStringLiteral("a-b.c:d@e"));
    EXPECT_EQ(cleaned.dataSourceName(), QStringLiteral("a_b_c_d_e"));

    // The three-argument constructor stores the name as given, and the list
    // then knows the source only under that name.
    HDataSourceList list;
    list.addDataSource(new HDataSource(QStringLiteral("a-b.c"), QStringLiteral("conn"),
                                       QStringLiteral("select 1")));
    EXPECT_NE(list.find(QStringLiteral("a-b.c")), nullptr);
    EXPECT_EQ(list.find(QStringLiteral("a_b_c")), nullptr);

    // Assignment copies through the setters: the name comes out cleaned.
    HDataSource assigned;
    assigned = *list.find(QStringLiteral("a-b.c"));
    EXPECT_EQ(assigned.dataSourceName(), QStringLiteral("a_b_c"));
    EXPECT_EQ(assigned.connName(), QStringLiteral("conn"));
    EXPECT_EQ(assigned.queryStr(), QStringLiteral("select 1"));
}

TEST(HDataSourceTest, NewNamesFillTheFirstGap)
{
    // The proposed name is "ds" with the lowest free number from 1 up: ds1 and ds3 give ds2, not
    // ds4. Case matters, so DS1 leaves ds1 free.
    const struct {
        const char *name;
        QStringList existing;
        const char *expected;
    } cases[] = {
        {"empty list", {}, "ds1"},
        {"gap at two", {"ds1", "ds3"}, "ds2"},
        {"names compared exactly", {"DS1"}, "ds1"},
        {"after a run", {"ds1", "ds2", "ds3"}, "ds4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HDataSourceList list;
        for (const QString &name : c.existing)
            list.addDataSource(new HDataSource(name, QString(), QString()));
        EXPECT_EQ(list.getNewDataSourceName(), QString::fromLatin1(c.expected));
    }
}

TEST(HDataSourceTest, ListOwnsWhatItHolds)
{
    // Later counts are compared with this starting value. Inside the block, before + 2 stands for
    // the list and the one source it holds.
    const qint64 before = mallocCount();
    {
        HDataSourceList list; // counts itself
        auto *first = new HDataSource(QStringLiteral("ds1"), QStringLiteral("a"), QString());
        list.addDataSource(first);
        list.addDataSource(first); // the very object again: kept, not deleted
        EXPECT_EQ(list.find(QStringLiteral("ds1")), first);
        EXPECT_EQ(mallocCount(), before + 2);

        auto *second = new HDataSource(QStringLiteral("ds1"), QStringLiteral("b"), QString());
        // Adding another object under a known name deletes the old one, so first must not be used
        // from here on.
        list.addDataSource(second);
        EXPECT_EQ(list.count(), 1);
        EXPECT_EQ(list.find(QStringLiteral("ds1")), second);
        EXPECT_EQ(mallocCount(), before + 2) << "the replaced source was not deleted";

        list.addDataSource(new HDataSource(QStringLiteral("ds2"), QString(), QString()));
        list.removeDataSource(QStringLiteral("ds2"));
        // Removing an unknown name changes nothing, while removing ds2 also deleted it, so the
        // count is back at before + 2.
        list.removeDataSource(QStringLiteral("nope"));
        EXPECT_EQ(describe(list), QStringLiteral("ds1|b|"));
        EXPECT_EQ(mallocCount(), before + 2);
    }
    // The list's destructor has to delete the source it still holds, or the count would stay above
    // the start.
    EXPECT_EQ(mallocCount(), before);
}

TEST(HDataSourceTest, DynamicSourceNeedsTheExactMarker)
{
    // The marker is matched with its case: @{Parent.id} does not count, @{parent.x} does. One
    // matching source is enough for the whole list.
    HDataSourceList list;
    list.addDataSource(new HDataSource(QStringLiteral("a"), QString(),
                                       QStringLiteral("select * from t where id=@{Parent.id}")));
    EXPECT_FALSE(list.isExistDynamicDS());
    list.addDataSource(new HDataSource(QStringLiteral("b"), QString(),
                                       QStringLiteral("select 1 where x=@{parent.x}")));
    EXPECT_TRUE(list.isExistDynamicDS());
}

TEST(HDataSourceTest, BinaryFormLayoutAndRoundTrip)
{
    HDataSourceList list;
    list.addDataSource(new HDataSource(QStringLiteral("b"), QStringLiteral("c"), QString()));
    // Added second but written first, since the stream follows name order. Each text is a 32-bit
    // byte length and then big-endian UTF-16, so "C" becomes 00 00 00 02 00 43. The name goes out
    // with its dot.
    list.addDataSource(new HDataSource(QStringLiteral("a.x"), QStringLiteral("C"),
                                       QStringLiteral("q")));
    // Count, then per source in name order: connection, name, query (a null
    // text is written as ff ff ff ff).
    EXPECT_EQ(TestSupport::hexBytes(streamOf(list)),
              QStringLiteral("00 00 00 02 "
                             "00 00 00 02 00 43 00 00 00 06 00 61 00 2e 00 78 00 00 00 02 00 71 "
                             "00 00 00 02 00 63 00 00 00 02 00 62 ff ff ff ff"));

    // Read back, the dotted name is cleaned.
    HDataSourceList copy;
    loadBytes(copy, streamOf(list));
    EXPECT_EQ(describe(copy), QStringLiteral("a_x|C|q;b|c|"));
}

TEST(HDataSourceTest, BinaryReaderStopsAtTheEndOfData)
{
    HDataSourceList one;
    one.addDataSource(new HDataSource(QStringLiteral("ds1"), QStringLiteral("c"),
                                      QStringLiteral("q")));
    // Dropping the 4-byte count leaves one bare source of 22 bytes: 6 for the connection, 10 for
    // the name and 6 for the query. The cases put their own count in front of it.
    const QByteArray oneSource = streamOf(one).mid(4);

    const struct {
        const char *name;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {"count -1", QByteArray::fromHex("ffffffff") + oneSource, ""},
        {"count 0", QByteArray::fromHex("00000000") + oneSource, ""},
        {"no data at all", QByteArray(), ""},
        // A forged count must not run two billion rounds over twelve bytes.
        {"forged count over short data", QByteArray::fromHex("7fffffff") + oneSource,
         "ds1|c|q"},
        {"forged count, nothing after it", QByteArray::fromHex("7fffffff"), ""},
        // A source cut inside its query is dropped, not added half-read.
        {"source cut short", QByteArray::fromHex("00000002") + oneSource + oneSource.left(9),
         "ds1|c|q"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HDataSourceList list;
        // With a count of -1 or 0, or with no data, this source must still disappear, although
        // nothing takes its place.
        list.addDataSource(new HDataSource(QStringLiteral("old"), QString(), QString()));
        loadBytes(list, c.bytes);
        EXPECT_EQ(describe(list), QString::fromLatin1(c.expected));
    }
}

TEST(HDataSourceTest, XmlFileRoundTripAndLayout)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ds.xml"));
    HDataSourceList list;
    // The query holds <, & and both kinds of quotes, which must be escaped in an attribute and
    // come back unchanged.
    list.addDataSource(new HDataSource(QStringLiteral("ds1"), QStringLiteral("h2"),
                                       QStringLiteral("select * from t where a<'x' & b=\"y\"")));
    list.saveToXMLFile(path);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Only the start of the text is compared: the declaration, the root element and the indent of
    // four spaces. The attributes are checked through the read that follows.
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<HDataSourceData>\n    <DataSource ")))
            << text.toStdString();

    HDataSourceList copy;
    copy.loadFromXMLFile(path);
    EXPECT_EQ(describe(copy), describe(list));

    // No folder to write into: nothing written, no crash.
    list.saveToXMLFile(dir.filePath(QStringLiteral("missing/ds.xml")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/ds.xml"))));
}

TEST(HDataSourceTest, XmlReaderTakesOnlyDataSourceElements)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The root element may have another name, as <R> shows, and missing attributes are read as
    // empty texts. Names are cleaned before they enter the list, so a.b is found as a_b.
    const struct {
        const char *name;
        const char *xml; // null: no file
        const char *expected;
    } cases[] = {
        {"foreign element between two",
         "<HDataSourceData><DataSource DSName=\"a.b\" ConnName=\"c\" QueryString=\"q\"/>"
         "<Other DSName=\"x\"/><DataSource DSName=\"z\"/></HDataSourceData>",
         "a_b|c|q;z||"},
        {"same name twice: the later one",
         "<R><DataSource DSName=\"a\" ConnName=\"1\"/>"
         "<DataSource DSName=\"a\" ConnName=\"2\"/></R>",
         "a|2|"},
        {"not XML", "<HDataSourceData><DataSource", ""},
        {"no file", nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file name, so the case without a file cannot pick up one written
        // by an earlier case.
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xml"));
        if (c.xml) {
            ASSERT_TRUE(writeFile(path, QByteArray(c.xml)));
        }
        HDataSourceList list;
        // The old source must be gone even when the file is missing or cannot be parsed.
        list.addDataSource(new HDataSource(QStringLiteral("old"), QString(), QString()));
        list.loadFromXMLFile(path);
        EXPECT_EQ(describe(list), QString::fromLatin1(c.expected));
    }
}
