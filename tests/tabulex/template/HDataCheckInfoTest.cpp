/*
 * Tests how groups of data check rules compare and how a list of them is written to and read from
 * JSON. One sample group with two rules serves as the base of the comparison, as content of the
 * round trip and as the old content a read has to replace. Damaged input is judged through a
 * one-line text form of the whole list.
 */
#include "tabulex/template/HDataCheckInfo.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

#include "tests/support/TestSupport.h"

namespace {

QString save(const HDataCheckInfoList &list)
{
    rapidjson::Document doc(rapidjson::kArrayType);
    // The values are built with the document's own allocator, so they stay valid while the writer
    // runs over doc.
    list.saveToJsonData(doc, doc.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

void load(HDataCheckInfoList &list, const QByteArray &json)
{
    rapidjson::Document doc;
    doc.Parse(json.constData());
    // A failed ASSERT returns from this helper only; the calling test goes on with its list not
    // loaded.
    ASSERT_FALSE(doc.HasParseError()) << json.constData();
    list.loadFromJsonData(doc);
}

HDataCheckItem rule(const QString &expr, const QString &message, int type)
{
    HDataCheckItem i;
    i.setDataCheckExpr(expr);
    i.setErrorMessage(message);
    i.setErrorType(static_cast<HDBStyle::HDataCheckErrorType>(type));
    return i;
}

HDataCheckInfo amounts()
{
    HDataCheckInfo info;
    info.setDataCheckInfoName(QStringLiteral("amounts"));
    // The two rules differ in expression, message and type, so swapping them changes the group.
    // The Chinese message takes non-ASCII text through the JSON tests.
    info.dataCheckItemList() << rule(QStringLiteral("B3>0"), QStringLiteral("金额必须为正"), 0)
                             << rule(QStringLiteral("C3<=B3"), QStringLiteral("too much"), 2);
    return info;
}

// "name:expr/message/type,..." per group, joined by ";".
QString summary(const HDataCheckInfoList &list)
{
    // An empty list gives an empty string, while a group without rules still shows its name, as in
    // "B:".
    QStringList out;
    for (const HDataCheckInfo &info : list) {
        QStringList rules;
        for (const HDataCheckItem &i : info.dataCheckItemList())
            rules << i.dataCheckExpr() + QLatin1Char('/') + i.errorMessage() + QLatin1Char('/')
                    + QString::number(i.errorType());
        out << info.dataCheckInfoName() + QLatin1Char(':') + rules.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(';'));
}

} // namespace

TEST(HDataCheckInfoTest, Equality)
{
    using Change = std::function<void(HDataCheckInfo &)>;
    const struct {
        const char *name;
        Change change;
        bool equal;
    } cases[] = {
        { "copy", [](HDataCheckInfo &) {}, true },
        { "name", [](HDataCheckInfo &i) { i.setDataCheckInfoName(QStringLiteral("x")); }, false },
        { "rules swapped", [](HDataCheckInfo &i) { i.dataCheckItemList().swapItemsAt(0, 1); },
            false },
        { "rule expression",
            [](HDataCheckInfo &i) { i.dataCheckItemList()[1].setDataCheckExpr(QString()); },
            false },
        { "rule message",
            [](HDataCheckInfo &i) { i.dataCheckItemList()[1].setErrorMessage(QString()); }, false },
        { "rule type",
            [](HDataCheckInfo &i) {
                // The second rule starts with type 2, so this is a change only while the default
                // is another value.
                i.dataCheckItemList()[1].setErrorType(HDBStyle::DataCheckErrorType_Default);
            },
            false },
    };
    const HDataCheckInfo base = amounts();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // If the copy shared its rules with base, an edit would reach both sides and they would
        // still compare equal.
        HDataCheckInfo other(base);
        c.change(other);
        EXPECT_EQ(other == base, c.equal);
    }
}

TEST(HDataCheckInfoTest, JsonRoundTrip)
{
    HDataCheckInfoList list;
    // The second group has no name and no rules; both keys must still be written, and the group
    // must survive the read.
    list << amounts() << HDataCheckInfo();
    const QString text = save(list);
    EXPECT_EQ(text,
        QStringLiteral("[{\"DataCheckInfoName\":\"amounts\",\"DataCheckItems\":["
                       "{\"DataCheckExpr\":\"B3>0\",\"ErrorMessage\":\"金额必须为正\","
                       "\"ErrorType\":0},"
                       "{\"DataCheckExpr\":\"C3<=B3\",\"ErrorMessage\":\"too much\","
                       "\"ErrorType\":2}]},"
                       "{\"DataCheckInfoName\":\"\",\"DataCheckItems\":[]}]"));
    HDataCheckInfoList back;
    load(back, text.toUtf8());
    EXPECT_EQ(back, list);
    load(back, text.toUtf8());
    EXPECT_EQ(back, list) << "a second read must not double the list";
}

TEST(HDataCheckInfoTest, DamagedAndOptionalInput)
{
    // A missing error type, or one given as text, becomes 0 and the rule stays. A group without a
    // text name or an item array is dropped, as is a rule without a text expression and message;
    // their valid neighbours are still read.
    const struct {
        const char *name;
        const char *json;
        const char *summary;
    } cases[] = {
        { "no error type",
            R"([{"DataCheckInfoName":"A","DataCheckItems":[{"DataCheckExpr":"e","ErrorMessage":"m"}]}])",
            "A:e/m/0" },
        { "error type a text",
            R"([{"DataCheckInfoName":"A","DataCheckItems":[{"DataCheckExpr":"e","ErrorMessage":"m","ErrorType":"2"}]}])",
            "A:e/m/0" },
        { "empty array", "[]", "" },
        { "no array", "true", "" },
        { "name a number",
            R"([{"DataCheckInfoName":1,"DataCheckItems":[]},{"DataCheckInfoName":"B","DataCheckItems":[]}])",
            "B:" },
        { "items missing", R"([{"DataCheckInfoName":"A"}])", "" },
        { "damaged rules skipped",
            R"([{"DataCheckInfoName":"A","DataCheckItems":[{"ErrorMessage":"m"},{"DataCheckExpr":"e","ErrorMessage":null},)"
            R"("x",{"DataCheckExpr":"ok","ErrorMessage":"m","ErrorType":1}]}])",
            "A:ok/m/1" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HDataCheckInfoList list;
        // The list starts filled, so an empty result proves that the old group went away, even
        // when the input is no array.
        list << amounts();
        load(list, c.json);
        EXPECT_EQ(summary(list), QString::fromUtf8(c.summary));
    }
}
