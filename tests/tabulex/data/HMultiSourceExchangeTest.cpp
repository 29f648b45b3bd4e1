/*
 * Checks both directions of an exchange in JSON: a request is built from sources and compared as
 * exact bytes, and a reply is parsed from raw bytes and compared through a flat text form. The
 * request tests fix grouping, order and escaping. The reply tests fix which elements survive
 * parsing, separately from whether parsing succeeds at all. No database or process is involved,
 * and each test builds its own objects.
 */
#include <gtest/gtest.h>

#include "tabulex/data/HMultiSourceExchange.h"

#include "tests/support/TestSupport.h"

namespace {

// A parsed reply as one line per source: "name count index | idx:fn:ft ...".
QString replyText(const HMultiSourceReply &reply)
{
    QString out;
    // Sources and fields are printed in the order the reply holds them, so a comparison also
    // checks sorting.
    for (const HMultiSourceReplySource &s : reply.sources()) {
        // The name is joined outside arg(), so a percent sign in it cannot be taken for a place
        // marker.
        out += s.name + QStringLiteral(" %1 %2 |").arg(s.count).arg(s.index);
        for (const HMultiSourceReplyField &f : s.fields)
            out += QStringLiteral(" %1:%2:%3").arg(f.index).arg(f.name).arg(f.type);
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace

TEST(HMultiSourceExchangeTest, RequestByteForByte)
{
    HMultiSourceRequest request;
    EXPECT_TRUE(request.isEmpty());
    // An empty request is still a JSON array, not empty bytes.
    EXPECT_EQ(request.toJson(), QByteArray("[]"));

    // Added out of order: connections come out a before b, and each
    // connection's sources by name. Text outside ASCII stays UTF-8, quotes
    // and back-slashes are escaped.
    request.addSource(QStringLiteral("ds2"), QStringLiteral("b"), QStringLiteral("jdbc:h2:./d"),
        QStringLiteral("select 2"));
    // The SQL ends in a"b\' once C++ has read the literal; in the JSON the quote becomes \" and
    // the single back-slash \\.
    request.addSource(QStringLiteral("ds3"), QStringLiteral("a"),
        QStringLiteral("jdbc:sqlite:x.db"),
        QStringLiteral("select * from 销量 where n = 'a\"b\\'"));
    request.addSource(QStringLiteral("ds1"), QStringLiteral("a"),
        QStringLiteral("jdbc:sqlite:x.db"), QStringLiteral("select 1"));
    EXPECT_TRUE(request.contains(QStringLiteral("ds3")));
    EXPECT_FALSE(request.contains(QStringLiteral("m")));
    EXPECT_EQ(request.query(QStringLiteral("ds1")), QStringLiteral("select 1"));
    // Bytes are compared, not parsed values, so key order counts too: "sql" comes before "dsName".
    EXPECT_EQ(request.toJson(),
        QByteArray("[{\"connName\":\"a\",\"connURL\":\"jdbc:sqlite:x.db\",\"dsList\":["
                   "{\"sql\":\"select 1\",\"dsName\":\"ds1\"},"
                   "{\"sql\":\"select * from 销量 where n = 'a\\\"b\\\\'\",\"dsName\":\"ds3\"}]},"
                   "{\"connName\":\"b\",\"connURL\":\"jdbc:h2:./d\",\"dsList\":["
                   "{\"sql\":\"select 2\",\"dsName\":\"ds2\"}]}]"));
}

TEST(HMultiSourceExchangeTest, ParseReply)
{
    const struct {
        const char *name;
        const char *json;
        // Tells only whether the top level is an array. A reply whose elements are partly or all
        // unusable still gives true.
        bool isArray;
        // With three fields named id, the expected names are id, id1 and id11, not id2: the suffix
        // is no counter.
        const char *sources;
    } cases[] = {
        { "fields read in index order",
            R"([{"dsName":"ds1","count":2,"index":0,"data":[{"fn":"b","index":3,"ft":9},{"fn":"a","index":1,"ft":2}]}])",
            true, "ds1 2 0 | 1:a:2 3:b:9\n" },
        { "count 0 keeps its fields",
            R"([{"dsName":"e","count":0,"index":4,"data":[{"fn":"id","index":0,"ft":8}]}])", true,
            "e 0 4 | 0:id:8\n" },
        { "same names made unique by index",
            R"([{"dsName":"d","count":1,"index":0,"data":[{"fn":"id","index":2,"ft":9},{"fn":"id","index":0,"ft":2},{"fn":"id","index":1,"ft":3}]}])",
            true, "d 1 0 | 0:id:2 1:id1:3 2:id11:9\n" },
        { "later field of an index wins",
            R"([{"dsName":"d","count":1,"index":0,"data":[{"fn":"x","index":0,"ft":9},{"fn":"y","index":0,"ft":2}]}])",
            true, "d 1 0 | 0:y:2\n" },
        { "malformed elements left out",
            R"([1,{"dsName":"nocount","index":0,"data":[]},{"dsName":"neg","count":-1,"index":0,"data":[]},
             {"dsName":"strcount","count":"3","index":0,"data":[]},{"dsName":"nodata","count":1,"index":0},
             {"dsName":"ok","count":1,"index":7,"data":[{"fn":"a","index":0},{"index":1,"ft":2},7,{"fn":"c","index":2,"ft":3}]}])",
            true, "ok 1 7 | 2:c:3\n" },
        { "object is no reply", R"({"dsName":"a"})", false, "" },
        { "not JSON", "[{", false, "" },
        { "empty array", "[]", true, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh reply for each case, so no sources carry over from the one before.
        HMultiSourceReply reply;
        EXPECT_EQ(reply.parse(QByteArray(c.json)), c.isArray);
        EXPECT_EQ(replyText(reply), QString::fromUtf8(c.sources));
    }
}

TEST(HMultiSourceExchangeTest, DeepNestingIsRefusedNotFatal)
{
    // Iterative parsing: a reply nested far beyond any stack is just no
    // usable source.
    const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
    HMultiSourceReply reply;
    // True because the outermost value is an array; its one element is an array, not an object, so
    // it yields no source.
    EXPECT_TRUE(reply.parse(deep));
    EXPECT_TRUE(reply.sources().isEmpty());
}
