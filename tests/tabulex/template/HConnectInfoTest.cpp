/*
 * Checks connection descriptions and the list that keeps them by name: the type tests, reading a
 * JSON array, writing one to a file, and finding and removing entries. The describe functions turn
 * a connection or a list into one line of text, so a single comparison covers every field. Reading
 * replaces the old contents of the list, even when the text is refused, and skips elements it
 * cannot use.
 */
#include "tabulex/template/HConnectInfoList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

QString describe(const HConnectInfo &i)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|sid=%8|enc=%9")
            .arg(i.connType(), i.connName(), i.hostName())
            .arg(i.port())
            .arg(i.dbName(), i.userName(), i.password())
            .arg(int(i.isSID()))
            .arg(int(i.isEncoded()));
}

// Gives the count first, then one part per asked name. contain is asked before find because find
// returns an empty description for an unknown name, which would look like a stored one; such names
// print "-".
QString describe(const HConnectInfoList &list, const QStringList &names)
{
    QStringList parts;
    for (const QString &name : names)
        parts.append(list.contain(name) ? describe(list.find(name)) : QStringLiteral("-"));
    return QString::number(list.connectInfoCount()) + QLatin1Char(':')
            + parts.join(QLatin1Char(';'));
}

// The folder and the file vanish on return, so the content is read out first. "<no file>" keeps a
// file that was not written apart from an empty one.
QByteArray writtenFile(const HConnectInfoList &list)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("connInfo.json"));
    list.saveToJsonFile(path);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

} // namespace

TEST(HConnectInfoTest, Descriptions)
{
    EXPECT_EQ(describe(HConnectInfo()), QStringLiteral("|||0||||sid=0|enc=0"));
    const HConnectInfo full(QStringLiteral("h2"), QStringLiteral("main"), QStringLiteral("db"),
                            9092,
                            QStringLiteral("rep"), QStringLiteral("sa"), QStringLiteral("pw"));
    // This constructor turns both flags on, while the default one leaves them off.
    EXPECT_EQ(describe(full), QStringLiteral("h2|main|db|9092|rep|sa|pw|sid=1|enc=1"));
    HConnectInfo copy;
    copy = full;
    EXPECT_EQ(describe(HConnectInfo(copy)), describe(full));

    const struct {
        const char *type;
        // The type only has to contain "webservice" or "memorydb", in any case; a blank inside the
        // word breaks the match.
        bool webService, memoryDB;
    } cases[] = {
        {"WebService", true, false},   {"myWEBSERVICEx", true, false},
        {"web service", false, false}, {"MemoryDB", false, true},
        {"xmemorydby", false, true},   {"memory db", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        HConnectInfo info;
        info.setConnType(QString::fromUtf8(c.type));
        EXPECT_EQ(info.isWebService(), c.webService);
        EXPECT_EQ(info.isMemoryDB(), c.memoryDB);
    }
}

TEST(HConnectInfoTest, ReadingTexts)
{
    const QStringList names {QStringLiteral("a"), QStringLiteral("x")};
    const struct {
        const char *name;
        const char *text;
        // An object, garbage and an array with text behind it all give 3024. Elements that cannot
        // be used do not make the call fail.
        int result;
        // With duplicates nothing is merged: host h1 and port 1 are gone. Of the malformed
        // elements only x has a usable name; its port "80", being text, reads as 0 and "yes" as
        // not encoded.
        const char *expected;
    } cases[] = {
        {"empty array", "[]", 0, "0:-;-"},
        {"object", "{}", 3024, "0:-;-"},
        {"garbage", "conn", 3024, "0:-;-"},
        {"trailing text", "[] x", 3024, "0:-;-"},
        {"deep nesting", nullptr, 0, "0:-;-"},
        {"full element",
         "[{\"IsEncoded\":true,\"connType\":\"pg\",\"connName\":\"a\",\"hostName\":\"h\","
         "\"port\":5432,\"dbName\":\"d\",\"userName\":\"u\",\"password\":\"p\"}]",
         0, "1:pg|a|h|5432|d|u|p|sid=0|enc=1;-"},
        {"duplicates: the later one in full",
         "[{\"connName\":\"a\",\"hostName\":\"h1\",\"port\":1},"
         "{\"connName\":\"a\",\"dbName\":\"d2\"}]",
         0, "1:|a||0|d2|||sid=0|enc=0;-"},
        {"malformed elements",
         "[1,\"a\",null,{\"connName\":5},{\"hostName\":\"nameless\"},"
         "{\"connName\":\"x\",\"port\":\"80\",\"IsEncoded\":\"yes\",\"userName\":[1]}]",
         0, "1:-;|x||0||||sid=0|enc=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HConnectInfoList list;
        // An entry from before the load, which must be gone afterwards in every case, also when
        // 3024 comes back.
        list.insertConnectInfo(
                HConnectInfo(QStringLiteral("t"), QStringLiteral("old"), {}, 1, {}, {}, {}));
        // Null text: an array nested 100000 deep, which a recursive parser
        // would not survive.
        const QString text = c.text ? QString::fromUtf8(c.text)
                                    : QString(100000, QLatin1Char('['))
                        + QString(100000, QLatin1Char(']'));
        EXPECT_EQ(list.loadFromJsonStr(text), c.result);
        EXPECT_FALSE(list.contain(QStringLiteral("old")));
        EXPECT_EQ(describe(list, names), QString::fromUtf8(c.expected));
    }
}

TEST(HConnectInfoTest, WritingFiles)
{
    HConnectInfoList list;
    EXPECT_EQ(writtenFile(list), QByteArray("[]"));

    // Case-sensitive order: capitals before small letters.
    for (const char *name : {"b", "ab", "Ab"})
        list.insertConnectInfo(
                HConnectInfo(QStringLiteral("h2"), QString::fromUtf8(name), {}, 0, {}, {}, {}));
    HConnectInfo utf8(QStringLiteral("pg"), QStringLiteral("中文"), QStringLiteral("host"), 5432,
                      QStringLiteral("db"), QStringLiteral("user"), QStringLiteral("p\"w"));
    // The constructor has set the flag, so it is cleared here to see both values in the file.
    utf8.setEncoded(false);
    list.insertConnectInfo(utf8);
    const QByteArray json = writtenFile(list);
    // The quotes are part of the search, so "b" cannot be found inside "ab".
    const int ab = json.indexOf("\"Ab\"");
    const int small = json.indexOf("\"ab\"");
    const int b = json.indexOf("\"b\"");
    EXPECT_TRUE(ab >= 0 && ab < small && small < b) << json.toStdString();
    const QString last = QStringLiteral(
            "{\"IsEncoded\":false,\"connType\":\"pg\",\"connName\":\"中文\",\"hostName\":\"host\","
            "\"port\":5432,\"dbName\":\"db\",\"userName\":\"user\",\"password\":\"p\\\"w\"}]");
    // Being last also shows that the Chinese name sorts behind the Latin ones. It is written as
    // plain UTF-8, and the quote in the password is escaped.
    EXPECT_TRUE(json.endsWith(last.toUtf8())) << json.toStdString();

    // Read back: everything but the SID flag, which JSON does not carry.
    HConnectInfoList copy;
    ASSERT_EQ(copy.loadFromJsonStr(QString::fromUtf8(json)), 0);
    EXPECT_EQ(copy.connectInfoCount(), 4);
    EXPECT_EQ(describe(copy.find(QStringLiteral("中文"))),
              QStringLiteral("pg|中文|host|5432|db|user|p\"w|sid=0|enc=0"));
    EXPECT_EQ(describe(copy.find(QStringLiteral("Ab"))), QStringLiteral("h2|Ab||0||||sid=0|enc=1"));
    EXPECT_EQ(describe(copy.find(QStringLiteral("none"))), describe(HConnectInfo()));

    // Removing an unknown name changes nothing, so only the second call brings the count from 4 to
    // 3.
    copy.removeConnectInfo(QStringLiteral("none"));
    copy.removeConnectInfo(QStringLiteral("b"));
    EXPECT_EQ(copy.connectInfoCount(), 3);

    // Connection files are the server application's: the list neither reads
    // nor writes one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conn.json"));
    copy.saveToConnFile(path);
    EXPECT_FALSE(QFile::exists(path));
    copy.loadFromConnFile(path, true);
    EXPECT_EQ(copy.connectInfoCount(), 3);
    // A file that cannot be opened is left alone.
    copy.saveToJsonFile(dir.filePath(QStringLiteral("missing/connInfo.json")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/connInfo.json"))));
}
