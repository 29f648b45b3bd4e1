// Control descriptors: the factory, the stored form of every kind, the
// front-end form with parameter values and effect-cell look-ups put in, and
// texts that are damaged or of the wrong JSON kind.
#include "tabulex/template/HControlInfo.h"

#include <QDate>
#include <QJSEngine>
#include <QJSValue>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <typeinfo>

#include <rapidjson/document.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

namespace {

using Control = std::unique_ptr<HControlInfo>;

// One line per effect-cell text: "ds current (x,y) effect", and whether it
// holds the report object given.
QString effectText(const HControlInfo &info, HTabulex *report)
{
    // Each entry adds one line ending in a newline, in list order, so an empty result means there
    // are no entries. An entry with only a source name "ds2" gives "ds2  (0,0) " with two spaces,
    // because the empty field names still keep their separators.
    QString out;
    for (const HEffectCellText &t : info.m_effectCellTexts) {
        // The report is compared by pointer. The suffix appears only on a mismatch, so the
        // expected texts need no mention of the report and still fail when an entry holds another
        // one.
        out += t.dsName() + " " + t.currCellFieldName() + " (" + QString::number(t.effectCell().x())
            + "," + QString::number(t.effectCell().y()) + ") " + t.effectCellFieldName()
            + (t.getTabulex() == report ? "" : " other report") + "\n";
    }
    return out;
}

// The result is compared as text, so the order of members and the way numbers are written count as
// much as the values.
QString stored(const HControlInfo &info)
{
    QString text;
    info.saveToJson(text);
    return text;
}

// Unlike the stored form, this is built as members of a document the caller supplies, and only
// then turned into text.
QString frontEnd(const HControlInfo &info)
{
    // The document has to start as an object: a default RapidJSON document is null, and members
    // can be added only to an object.
    rapidjson::Document doc(rapidjson::kObjectType);
    info.exportToJson(doc, doc.GetAllocator());
    return QString::fromUtf8(HJson::toCompactJson(doc));
}

// The compact text of one front-end member, or "absent".
QString frontEndMember(const HControlInfo &info, const char *key)
{
    // The look-up below gives a pointer into this document, so the member is turned into text
    // before the document goes out of scope.
    rapidjson::Document doc(rapidjson::kObjectType);
    info.exportToJson(doc, doc.GetAllocator());
    const rapidjson::Value *v = HJson::member(doc, key);
    // A JSON string of that word would come out with its quotes, so the bare word cannot be
    // mistaken for a member's value.
    return v ? QString::fromUtf8(HJson::toCompactJson(*v)) : QStringLiteral("absent");
}

// The dynamic type, through a reference: typeid of a smart pointer's
// dereference would warn about the call it evaluates.
const std::type_info &kind(const Control &info)
{
    // The pointer must not be null. Callers check it first, with an assertion or by leaving the
    // loop round early.
    const HControlInfo &ref = *info;
    return typeid(ref);
}

// Takes ownership of the raw pointer the factory returns; a refused text gives an empty Control.
// The text is decoded as UTF-8 because the cases hold Chinese characters.
Control make(const char *text, HTabulex *report)
{
    return Control(HControlInfo::getControlInfoByJson(QString::fromUtf8(text), report));
}

// A report object with a few parameters, fixed as a generation fixes them.
class HControlInfoTest : public ::testing::Test
{
protected:
    // Only sets the parameter up and adds it to the report's list. The tests call
    // checkReportParams themselves once the parameters they need are in, and that call is the
    // fixing step.
    HReportParam *addParam(const QString &name, int dataType, const QString &value)
    {
        auto *p = new HReportParam(m_report.getReportParams());
        p->setName(name);
        p->setDataType(dataType);
        p->setValue(value);
        m_report.getReportParams()->addReportParam(p);
        return p;
    }

    // GoogleTest builds a new fixture for each test, so parameters and fetched data do not carry
    // over. The controls are locals of the test bodies and are gone before this object, whose
    // address they hold.
    HTabulex m_report;
};

} // namespace

// Besides class and type number, each row checks how the factory moves mallocCount: up by one for
// a descriptor made, unchanged for a refused text, and back down once the descriptor is destroyed.
TEST_F(HControlInfoTest, FactoryMakesTheClassOfTheControlType)
{
    HTabulex *report = &m_report;
    // Class and type number are separate expectations because an unlisted number falls back to the
    // text control but is kept: 99 gives an HTextControl whose controlType() is still 99. A type
    // that is no integer, such as "2" or 2.0, leaves the number at 0.
    const struct {
        const char *name;
        const char *text;
        const std::type_info *made; // null: no descriptor
        int type;
        // What effectText is expected to return; empty when no entry was read.
        const char *effects;
    } cases[] = {
        { "text", R"j({"ControlType":1})j", &typeid(HTextControl), 1, "" },
        { "combo box", R"j({"ControlType":2})j", &typeid(HComboBoxControl), 2, "" },
        { "multi-select combo", R"j({"ControlType":3})j", &typeid(HComboBoxMutliSelControl), 3, "" },
        { "4 is unlisted", R"j({"ControlType":4})j", &typeid(HTextControl), 4, "" },
        { "date", R"j({"ControlType":6})j", &typeid(HDateControl), 6, "" },
        { "bool", R"j({"ControlType":7})j", &typeid(HBoolControl), 7, "" },
        { "number", R"j({"ControlType":8})j", &typeid(HNumberControl), 8, "" },
        { "button", R"j({"ControlType":9})j", &typeid(HButtonControl), 9, "" },
        { "radio group", R"j({"ControlType":10})j", &typeid(HRadioGroupControl), 10, "" },
        { "file", R"j({"ControlType":11})j", &typeid(HFileControl), 11, "" },
        { "12 is unlisted", R"j({"ControlType":12})j", &typeid(HTextControl), 12, "" },
        { "custom text combo", R"j({"ControlType":15})j", &typeid(HCustomTextComboBoxControl), 15,
            "" },
        { "custom radio group", R"j({"ControlType":16})j", &typeid(HCustomRadioGroupControl), 16,
            "" },
        { "99", R"j({"ControlType":99})j", &typeid(HTextControl), 99, "" },
        { "negative", R"j({"ControlType":-1})j", &typeid(HTextControl), -1, "" },
        // Decided: no type, or a type that is no integer, is a text control
        // whose type member keeps its default.
        { "absent", R"j({"ControlName":"x"})j", &typeid(HTextControl), 0, "" },
        { "type as text", R"j({"ControlType":"2"})j", &typeid(HTextControl), 0, "" },
        { "type as double", R"j({"ControlType":2.0})j", &typeid(HTextControl), 0, "" },
        { "no JSON", "ControlType", nullptr, 0, "" },
        { "empty text", "", nullptr, 0, "" },
        { "array", "[1, 2]", nullptr, 0, "" },
        { "string", R"j("{\"ControlType\":2}")j", nullptr, 0, "" },
        { "trailing garbage", R"j({"ControlType":2} x)j", nullptr, 0, "" },
        { "two effect-cell texts",
            R"j({"ControlType":2,"EffectCellTexts":[)j"
            R"j({"DSName":"ds1","EffectCellX":3,"EffectCellY":4,"CurrCellFieldName":"ID",)j"
            R"j("EffectCellFieldName":"NAME"},{"DSName":"ds2"}]})j",
            &typeid(HComboBoxControl), 2, "ds1 ID (3,4) NAME\nds2  (0,0) \n" },
        // Members of another JSON type are skipped, not fatal.
        { "wrong member types",
            R"j({"ControlType":"2","EffectCellTexts":[7,{"DSName":1,"EffectCellX":"3",)j"
            R"j("EffectCellY":5,"CurrCellFieldName":"ID"}]})j",
            &typeid(HTextControl), 0, " ID (0,5) \n" },
        { "effect-cell texts no array", R"j({"EffectCellTexts":{"DSName":"ds1"}})j",
            &typeid(HTextControl), 0, "" },
    };
    // Taken while this test holds no control, so the checks below are differences and do not
    // depend on what ran earlier in the process.
    const qint64 baseline = mallocCount();
    for (const auto &c : cases) {
        // Adds the row's name to the message of each failure in this round of the loop.
        SCOPED_TRACE(c.name);
        Control info = make(c.text, report);
        // Compares "was made" with "should be made". An assertion is used because a wrong answer
        // must end the test before the pointer is used.
        ASSERT_EQ(info != nullptr, c.made != nullptr);
        if (!info) {
            // A refused text must leave the count where it was.
            EXPECT_EQ(mallocCount(), baseline);
            continue;
        }
        // The rise is exactly one even for the row with two effect-cell texts, so those entries do
        // not count on their own.
        EXPECT_EQ(mallocCount(), baseline + 1);
        EXPECT_TRUE(kind(info) == *c.made) << kind(info).name();
        EXPECT_EQ(info->getTabulex(), report);
        EXPECT_EQ(info->controlType(), c.type);
        // Passing the same report also checks that every entry read from the text was given the
        // factory's report.
        EXPECT_EQ(effectText(*info, report), QString::fromUtf8(c.effects));
        // Destroyed by hand, since the pointer would otherwise live until the end of the round,
        // after the count is compared.
        info.reset();
        EXPECT_EQ(mallocCount(), baseline);
    }

    // A descriptor made without the factory is not counted.
    { HBoolControl own; }
    // Read after the inner scope has closed, so it sees the net effect of construction and
    // destruction. A destructor that lowered the count with no matching rise would show as
    // baseline - 1.
    EXPECT_EQ(mallocCount(), baseline);
}

// The stored form of each kind, in the writers' order: saving what the
// factory made gives the text back, and so does a second round.
TEST_F(HControlInfoTest, StoredFormRoundTrip)
{
    // A row without a saved text must already be in the writer's exact form: all members present
    // and in order. The exception is DefaultValue, which is left out when empty, as the second row
    // shows.
    const struct {
        const char *name;
        const char *text;
        const char *saved; // null: the text itself
    } cases[] = {
        { "text",
            R"j({"ControlType":1,"ControlName":"名称","AllowNull":false,"Hint":"请输入",)j"
            R"j("ControlShowExpr":"@{a}>1","AffectRow":true,"DefaultValue":"d",)j"
            R"j("MaxLength":20,"MinLength":2})j",
            nullptr },
        { "text with defaults: no DefaultValue",
            R"j({"ControlType":4,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"MaxLength":0,"MinLength":0})j",
            nullptr },
        { "number",
            R"j({"ControlType":8,"ControlName":"qty","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"AllowDecimal":true,"decimalPlace":3,)j"
            R"j("AllowNegative":true,"MaxValue":99.5,"MinValue":-1.0})j",
            nullptr },
        { "number bounds as integers are written as doubles",
            R"j({"ControlType":8,"MaxValue":100,"MinValue":0})j",
            R"j({"ControlType":8,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"AllowDecimal":false,"decimalPlace":0,)j"
            R"j("AllowNegative":false,"MaxValue":100.0,"MinValue":0.0})j" },
        { "button",
            R"j({"ControlType":9,"ControlName":"go","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"ButtonType":2,"FirstCellX":3,)j"
            R"j("FirstCellY":4,"ButtonText":"提交","ButtonJS":"submit(@{p})"})j",
            nullptr },
        { "date",
            R"j({"ControlType":6,"ControlName":"d","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"DefaultValue":"2024-01-02",)j"
            R"j("HasTime":true,"DateType":2})j",
            nullptr },
        { "file",
            R"j({"ControlType":11,"ControlName":"f","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"SizeLimit":1024,"FileType":".xlsx"})j",
            nullptr },
        { "combo from a source, no custom entries",
            R"j({"ControlType":2,"ControlName":"c","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"ComboDSType":1,"DSName":"ds",)j"
            R"j("KeyFieldName":"K","ShowFieldName":"N","CustomComboTexts":[]})j",
            nullptr },
        { "custom radio group with entries",
            R"j({"ControlType":16,"ControlName":"r","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"ComboDSType":2,"DSName":"",)j"
            R"j("KeyFieldName":"","ShowFieldName":"","CustomComboTexts":[)j"
            R"j({"Key":"1","Value":"a@#&b"},{"Key":"2","Value":"是"}]})j",
            nullptr },
        { "multi-select, bool, radio and custom text combo share the form",
            R"j({"ControlType":3,"ControlName":"m","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"ComboDSType":0,"DSName":"",)j"
            R"j("KeyFieldName":"","ShowFieldName":"","CustomComboTexts":[]})j",
            nullptr },
        { "bool", R"j({"ControlType":7,"ControlName":"b","AllowNull":true,"Hint":"",)j"
                  R"j("ControlShowExpr":"","AffectRow":false,"ComboDSType":2,"DSName":"",)j"
                  R"j("KeyFieldName":"","ShowFieldName":"","CustomComboTexts":[]})j",
            nullptr },
        // Events and effect-cell texts are read but never stored again.
        { "events and effect-cell texts are not saved",
            R"j({"ControlType":1,"Events":[{"Type":1,"Code":"x()"}],)j"
            R"j("EffectCellTexts":[{"DSName":"ds"}],"MaxLength":5})j",
            R"j({"ControlType":1,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"MaxLength":5,"MinLength":0})j" },
        { "members of other kinds are ignored",
            R"j({"ControlType":6,"MaxLength":5,"ButtonJS":"x","HasTime":true})j",
            R"j({"ControlType":6,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"HasTime":true,"DateType":0})j" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Control info = make(c.text, &m_report);
        ASSERT_TRUE(info);
        // For example, the bounds row gives 100 and 0 and expects 100.0 and 0.0, while a row with
        // a null saved text is compared with its own input.
        const QString expected = QString::fromUtf8(c.saved ? c.saved : c.text);
        // Kept in a variable because it is both the value checked and the input of the second
        // round.
        const QString first = stored(*info);
        EXPECT_EQ(first, expected);
        Control again(HControlInfo::getControlInfoByJson(first, &m_report));
        ASSERT_TRUE(again);
        // The class has to follow from the saved text alone, which works because ControlType is
        // part of it. An unlisted 4 is saved as 4 and gives a text control again.
        EXPECT_TRUE(kind(again) == kind(info));
        // Saving must settle after one round: what was filled in or rewritten by the first save
        // may not change in the second.
        EXPECT_EQ(stored(*again), first);
    }
}

// A bound read one unit off would be written with other digits at every
// save: each number reads back as the double its text names, and a second
// save writes the same text.
TEST_F(HControlInfoTest, NumberBoundsReadBackExactly)
{
    // Besides ordinary decimals, the list goes down to the smallest normal and subnormal doubles,
    // where rounding is hardest. 1.777777777777e-337 lies below both and reads as 0.
    for (const char *number : { "99.5266676666076666", "0.1", "123456789.123456789",
             "1.777777777777e-337", "2.2250738585072014e-308", "4.9e-324" }) {
        SCOPED_TRACE(number);
        // The digits are put in without quotes, so that they are read as a JSON number; a quoted
        // one would be skipped as a member of the wrong type.
        const QString text = QStringLiteral(R"({"ControlType":8,"MaxValue":)")
            + QLatin1String(number) + QStringLiteral(R"(,"MinValue":0})");
        // The temporary byte array lives until the end of this full expression, so the pointer
        // stays valid for the whole call to make.
        Control info = make(text.toUtf8().constData(), &m_report);
        ASSERT_TRUE(info);
        const QString first = stored(*info);
        rapidjson::Document doc;
        const QByteArray utf8 = first.toUtf8();
        // The saved text is read with the exact reader, because a reader that may itself be one
        // unit off could hide or imitate the error looked for here.
        ASSERT_TRUE(HJson::parseExact(doc, utf8.constData(), size_t(utf8.size())));
        // Presence is tested before the member is indexed, as RapidJSON's operator[] asserts on a
        // missing name. IsDouble also shows that a bound of zero was written as 0.0 and not as an
        // integer.
        ASSERT_TRUE(doc.IsObject() && doc.HasMember("MaxValue") && doc["MaxValue"].IsDouble());
        // The expected value comes from Qt's own number conversion, independent of the JSON
        // reader. EXPECT_EQ is used on purpose: EXPECT_DOUBLE_EQ would let a difference of a few
        // units in the last place pass.
        EXPECT_EQ(doc["MaxValue"].GetDouble(), QByteArray(number).toDouble());
        Control again(HControlInfo::getControlInfoByJson(first, &m_report));
        ASSERT_TRUE(again);
        EXPECT_EQ(stored(*again), first);
    }

    // The exact reader gives integers the types the plain reader gives, and
    // refuses what lies beyond a double.
    const struct {
        // An array of one element, so that the checks below can read the number as element 0.
        const char *text;
        // False for 1e400, which overflows a double, and for 01, as JSON allows no leading zero.
        // 1e-400 underflows instead and is accepted as 0.
        bool parsed;
        int type; // 0 int, 1 int64, 2 uint64, 3 double
        // Compared as a double whatever type the reader chose; not looked at for refused texts.
        double value;
    } cases[] = {
        { "[-2147483648]", true, 0, -2147483648.0 },
        { "[-2147483649]", true, 1, -2147483649.0 },
        { "[4294967295]", true, 2, 4294967295.0 },
        { "[18446744073709551616]", true, 3, 18446744073709551616.0 },
        { "[1e-400]", true, 3, 0.0 },
        { "[1e400]", false, 0, 0 },
        { "[01]", false, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        rapidjson::Document doc;
        ASSERT_EQ(HJson::parseExact(doc, c.text, strlen(c.text)), c.parsed);
        if (!c.parsed) {
            // A refused text must leave the document null, with no half-built array in it.
            EXPECT_TRUE(doc.IsNull());
            continue;
        }
        const rapidjson::Value &v = doc[0];
        // GetDouble converts from each of RapidJSON's number types, so one check serves all rows.
        // The value 18446744073709551616 is 2^64, one more than a uint64 holds, and therefore
        // arrives as a double.
        EXPECT_EQ(v.GetDouble(), c.value);
        EXPECT_EQ(v.IsInt(), c.type == 0);
        // RapidJSON's type tests overlap: a number answers yes for every integer type it fits. The
        // narrower ones are ruled out here, so only a value like -2147483649, below int and
        // negative, passes.
        EXPECT_EQ(v.IsInt64() && !v.IsInt() && !v.IsUint64(), c.type == 1);
        // 4294967295 is too large for int but fits an unsigned type. It would also answer yes to
        // IsInt64, which is why the check before this one excludes IsUint64.
        EXPECT_EQ(v.IsUint64() && !v.IsInt(), c.type == 2);
        EXPECT_EQ(v.IsDouble(), c.type == 3);
    }
}

// One control is loaded several times without being reset, so each step starts from the list the
// step before left. The order of the steps matters.
TEST_F(HControlInfoTest, LoadingKeepsOrReplacesTheCustomList)
{
    HComboBoxControl combo;
    const QList<HKeyValue> three { { "1", "a" }, { "2", "b" }, { "3", "c" } };
    combo.setCustomComboTexts(three);

    // An empty array does not clear the list, so loading cannot be used to remove all entries.
    combo.loadFromJson(QStringLiteral(R"j({"CustomComboTexts":[]})j"));
    EXPECT_EQ(combo.customComboTexts(), three) << "an empty array keeps the list";
    combo.loadFromJson(QStringLiteral(R"j({"CustomComboTexts":"x"})j"));
    EXPECT_EQ(combo.customComboTexts(), three) << "no array keeps the list";

    combo.loadFromJson(QStringLiteral(R"j({"CustomComboTexts":[{"Key":"9","Value":"z"}]})j"));
    // The new entry replaces the three old ones and is not added to them. The outer parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(combo.customComboTexts(), (QList<HKeyValue> { { "9", "z" } }));

    // Decided: elements that are no object are skipped, a missing or
    // non-string key or value is empty.
    combo.loadFromJson(
        QStringLiteral(R"j({"CustomComboTexts":[5,{"Key":1,"Value":"v"},{"Key":"k"}]})j"));
    // The 5 is dropped, the number 1 as a key becomes an empty key, and the missing value becomes
    // an empty one. Entry "9" of the previous load is gone, so a list with some usable elements
    // still replaces.
    EXPECT_EQ(combo.customComboTexts(), (QList<HKeyValue> { { "", "v" }, { "k", "" } }));
}

// Events and effect-cell texts add up over repeated loads, unlike the custom list, which is
// replaced. Code that loads into a control already filled will get double entries.
TEST_F(HControlInfoTest, LoadingAppendsEventsAndEffectCellTexts)
{
    // Made directly and not by the factory, so loading type 3 changes only the number; the object
    // stays a text control.
    HTextControl info;
    // Set before the texts are read; the effect-cell check further down expects every entry to
    // hold this report.
    info.setTabulex(&m_report);
    const QString text = QStringLiteral(
        R"j({"ControlType":3,"Events":[{"Type":1,"Code":"a()"}],"EffectCellTexts":[{"DSName":"a"}]})j");
    info.loadFromJson(text);
    info.loadFromJson(text);
    // Cut off after the colon and so not valid JSON. The checks that follow expect the state of
    // the two good loads, with nothing reset or added.
    info.loadFromJson(QStringLiteral("{\"ControlType\":"));
    EXPECT_EQ(info.controlType(), 3) << "a text that does not parse changes nothing";
    EXPECT_EQ(effectText(info, &m_report), QStringLiteral("a  (0,0) \na  (0,0) \n"));
    // Events are looked at through the front-end form because the stored form leaves them out.
    EXPECT_EQ(frontEndMember(info, "Events"),
              QStringLiteral(R"j([{"Type":1,"Code":"a()"},{"Type":1,"Code":"a()"}])j"));
}

// The front-end form of each kind: no "AffectRow", events only when there
// are some, no "CustomComboTexts"; the report object has no parameters and
// no fetched data here.
TEST_F(HControlInfoTest, FrontEndFormPerKind)
{
    // The rows are compared as whole texts, which also fixes the order: shared members first, then
    // events if there are any, then the members of the kind. Members missing from the input appear
    // with their defaults, except an empty DefaultValue.
    const struct {
        const char *name;
        const char *text;
        const char *exported;
    } cases[] = {
        { "text with events and a default",
            R"j({"ControlType":1,"ControlName":"n","AllowNull":false,"Hint":"h",)j"
            R"j("ControlShowExpr":"s","AffectRow":true,"DefaultValue":"d","MaxLength":5,)j"
            R"j("Events":[{"Type":2,"Code":"alert('x')"}]})j",
            R"j({"ControlType":1,"ControlName":"n","AllowNull":false,"Hint":"h",)j"
            R"j("ControlShowExpr":"s","Events":[{"Type":2,"Code":"alert('x')"}],)j"
            R"j("DefaultValue":"d","MaxLength":5,"MinLength":0})j" },
        { "number",
            R"j({"ControlType":8,"AllowDecimal":true,"decimalPlace":2,"MaxValue":1.5})j",
            R"j({"ControlType":8,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AllowDecimal":true,"decimalPlace":2,)j"
            R"j("AllowNegative":false,"MaxValue":1.5,"MinValue":0.0})j" },
        { "button",
            R"j({"ControlType":9,"ButtonType":1,"FirstCellX":2,"FirstCellY":3,)j"
            R"j("ButtonText":"Go","ButtonJS":"go()"})j",
            R"j({"ControlType":9,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","ButtonType":1,"FirstCellX":2,"FirstCellY":3,)j"
            R"j("ButtonText":"Go","ButtonJS":"go()"})j" },
        { "date", R"j({"ControlType":6,"HasTime":true,"DateType":3})j",
            R"j({"ControlType":6,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","HasTime":true,"DateType":3})j" },
        { "file", R"j({"ControlType":11,"SizeLimit":10,"FileType":"pdf"})j",
            R"j({"ControlType":11,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","SizeLimit":10,"FileType":"pdf"})j" },
        { "radio group: choices are left to the engine",
            R"j({"ControlType":10,"ComboDSType":2,"DSName":"ds","KeyFieldName":"K",)j"
            R"j("ShowFieldName":"N","CustomComboTexts":[{"Key":"1","Value":"a"}]})j",
            R"j({"ControlType":10,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","ComboDSType":2,"DSName":"ds","KeyFieldName":"K",)j"
            R"j("ShowFieldName":"N"})j" },
        { "effect-cell text of a source not fetched",
            R"j({"ControlType":7,"EffectCellTexts":[{"DSName":"none"}]})j",
            R"j({"ControlType":7,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","ComboDSType":0,"DSName":"","KeyFieldName":"",)j"
            R"j("ShowFieldName":""})j" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Control info = make(c.text, &m_report);
        ASSERT_TRUE(info);
        EXPECT_EQ(frontEnd(*info), QString::fromUtf8(c.exported));
    }
}

// Parameter values enter event code and button scripts as script literals,
// each reference of the script as written replaced once.
TEST_F(HControlInfoTest, ParameterValuesInScripts)
{
    addParam(QStringLiteral("t"), HReportParam::Text, QStringLiteral("East"));
    addParam(QStringLiteral("n"), HReportParam::Integer, QStringLiteral("12"));
    addParam(QStringLiteral("bad"), HReportParam::Integer, QStringLiteral("1;x()"));
    addParam(QStringLiteral("b"), HReportParam::Boolean, QStringLiteral("TRUE"));
    addParam(QStringLiteral("q"), HReportParam::Text, QStringLiteral("O'Brien"));
    // The value looks like a reference to another parameter. It must come out as the text "@{t}"
    // and not as "East", which shows that replacement goes through the script once.
    addParam(QStringLiteral("r"), HReportParam::Text, QStringLiteral("@{t}"));
    addParam(QStringLiteral("h"), HReportParam::Text, QStringLiteral("</script>"));
    // Has to follow the last addParam. The row for "bad" depends on it: the integer parameter
    // holds "1;x()", and fixing empties it, so the script receives "" and not the stored code.
    m_report.getReportParams()->checkReportParams();

    // Unknown names, including those that differ only in case, become null, so the script still
    // parses. Text in braces that does not form a name, such as @{1x} or @{}, is left as it
    // stands.
    const struct {
        const char *name;
        const char *code;
        const char *exported;
    } cases[] = {
        { "no @: byte for byte", "go( 'x' ,\t\"y\" )", "go( 'x' ,\t\"y\" )" },
        { "@ without a reference", "a@b; @{1x}; @{}", "a@b; @{1x}; @{}" },
        { "known twice, unknown once", "f(@{t}, @{t}, @{missing})",
            R"j(f("East", "East", null))j" },
        { "names are case-sensitive", "@{T}", "null" },
        { "a number stays a number", "@{n}+1", "12+1" },
        // Fixing empties a number parameter whose value is no number.
        { "a number that is none", "@{bad}", R"j("")j" },
        { "a flag", "if (@{b}) go()", "if (true) go()" },
        { "a quote needs no escape in a string", "@{q}", R"j("O'Brien")j" },
        { "an inserted value is not scanned again", "@{r}+@{t}", R"j("@{t}"+"East")j" },
        { "a value cannot close the page's script", "@{h}", R"j("\u003c/script>")j" },
        { "'|' belongs to a name", "@{t|x}", "null" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same script goes through both places that take one, an event and a button, and both
        // must give the same result.
        const QString code = QString::fromUtf8(c.code);

        HTextControl event;
        event.setTabulex(&m_report);
        QString text;
        {
            // The text is built as a document and not by joining strings, since the scripts hold
            // quotes and a tab that have to be escaped in JSON.
            rapidjson::Document doc(rapidjson::kObjectType);
            rapidjson::Value events(rapidjson::kArrayType);
            rapidjson::Value entry(rapidjson::kObjectType);
            entry.AddMember("Type", 1, doc.GetAllocator());
            entry.AddMember("Code", HJson::stringValue(code, doc.GetAllocator()),
                            doc.GetAllocator());
            // RapidJSON moves values on PushBack and AddMember: entry is null after this line, and
            // events after the next, so neither can be filled further.
            events.PushBack(entry, doc.GetAllocator());
            doc.AddMember("Events", events, doc.GetAllocator());
            text = QString::fromUtf8(HJson::toCompactJson(doc));
        }
        event.loadFromJson(text);
        rapidjson::Document out(rapidjson::kObjectType);
        event.exportToJson(out, out.GetAllocator());
        const rapidjson::Value *events = HJson::member(out, "Events");
        // Checked before element 0 is read, which would be out of range on an empty array.
        ASSERT_TRUE(events && events->IsArray() && events->Size() == 1);
        QString exported;
        // Reading the member undoes the JSON escaping, so the expected texts are the plain
        // scripts, such as f("East", "East", null).
        ASSERT_TRUE(HJson::readString((*events)[0], "Code", &exported));
        EXPECT_EQ(exported, QString::fromUtf8(c.exported));

        HButtonControl button;
        button.setButtonJS(code);
        QString buttonJS;
        // Exported before the report is set, because the first check needs a button that has none.
        rapidjson::Document unbound(rapidjson::kObjectType);
        button.exportToJson(unbound, unbound.GetAllocator());
        ASSERT_TRUE(HJson::readString(unbound, "ButtonJS", &buttonJS));
        EXPECT_EQ(buttonJS, code) << "no report object: the script as stored";
        button.setTabulex(&m_report);
        // A new document for the second export, so that the members do not end up beside those of
        // the first. The result also shows that the first export left the stored script as it was.
        rapidjson::Document bound(rapidjson::kObjectType);
        button.exportToJson(bound, bound.GetAllocator());
        ASSERT_TRUE(HJson::readString(bound, "ButtonJS", &buttonJS));
        EXPECT_EQ(buttonJS, QString::fromUtf8(c.exported));
    }
}

// Values a user typed run as data in the browser: the script engine reads
// each back intact and no code in them runs.
TEST_F(HControlInfoTest, ValuesInScriptsRunNothing)
{
    // Each value tries another way out of a string literal: a single quote, backslashes and double
    // quotes, a closing tag, a new statement, an expression, and line separators. The last is
    // plain non-ASCII text. U+2028 counted as a line end inside string literals in older
    // JavaScript.
    const char *values[] = {
        "it's",
        R"j(back\slash \" and \\")j",
        "</script><script>hacked=1</script>",
        "\"; hacked = 1; \"",
        "'+(hacked=1)+'",
        "line\nbreak\u2028separator",
        "中文",
    };
    for (const char *raw : values) {
        const QString value = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        // The parameter has the same name in every round, so the old one is removed first;
        // otherwise the list would hold several called "v".
        m_report.clearReportParams();
        addParam(QStringLiteral("v"), HReportParam::Text, value);
        m_report.getReportParams()->checkReportParams();

        HButtonControl button;
        button.setTabulex(&m_report);
        // The script ends with the bare variable because evaluate returns the value of the last
        // expression. For the first value the engine runs var got = "it's"; got.
        button.setButtonJS(QStringLiteral("var got = @{v}; got"));
        QString script;
        rapidjson::Document doc(rapidjson::kObjectType);
        button.exportToJson(doc, doc.GetAllocator());
        ASSERT_TRUE(HJson::readString(doc, "ButtonJS", &script));
        // Checked on the text, since a script engine knows nothing of HTML and would accept a
        // closing tag inside a string.
        EXPECT_FALSE(script.contains(QLatin1String("</")));

        // A new engine for every value, so that a global set in one round cannot show up in the
        // next.
        QJSEngine engine;
        const QJSValue result = engine.evaluate(script);
        // A literal that ended early would often be a syntax error, which evaluate returns as an
        // error object and does not throw.
        ASSERT_FALSE(result.isError()) << result.toString().toStdString();
        EXPECT_EQ(result.toString(), value);
        // An assignment to an undeclared name creates a global property in non-strict code, so any
        // value that ran would leave this one defined.
        EXPECT_TRUE(engine.globalObject().property(QStringLiteral("hacked")).isUndefined());
    }
}

// The look-up tables of the cells a control fills, from the report
// object's fetched data.
TEST_F(HControlInfoTest, EffectCellLookups)
{
    // Taken by reference: a copy would be filled here while the report stayed empty.
    auto &fetched = m_report.dsDataMap();
    // Columns are stored by field name, and a row is the same index in each: (1, ann), (2, bob),
    // (2, bea), (3, the date). SHORT has a value for the first row only.
    fetched.insert(QStringLiteral("people"),
                   { { "ID", { 1, 2, 2, 3 } },
                     { "NAME", { "ann", "bob", "bea", QDate(2024, 1, 2) } },
                     { "SHORT", { "x" } } });
    // The source and both fields exist but have no rows, a case apart from a missing source or a
    // missing field.
    fetched.insert(QStringLiteral("empty"), { { "ID", {} }, { "NAME", {} } });

    // An entry that cannot be looked up is dropped on its own, and when none is left the whole
    // member is missing and not an empty array. In the last row NAME is the key and ID the value,
    // so bob gives "2".
    const struct {
        const char *name;
        const char *texts;
        const char *lookups; // "absent": no "EffectCellTexts" member
    } cases[] = {
        { "source not fetched", R"j([{"DSName":"nosuch","CurrCellFieldName":"ID",)j"
                                R"j("EffectCellFieldName":"NAME"}])j",
            "absent" },
        { "current field missing", R"j([{"DSName":"people","CurrCellFieldName":"AGE",)j"
                                   R"j("EffectCellFieldName":"NAME"}])j",
            "absent" },
        { "effect field missing", R"j([{"DSName":"people","CurrCellFieldName":"ID",)j"
                                  R"j("EffectCellFieldName":"AGE"}])j",
            "absent" },
        { "no rows", R"j([{"DSName":"empty","CurrCellFieldName":"ID",)j"
                     R"j("EffectCellFieldName":"NAME"}])j",
            "absent" },
        // Equal keys are written as often as they come; values by their
        // text conversion.
        { "equal keys", R"j([{"DSName":"people","CurrCellFieldName":"ID","EffectCellX":2,)j"
                        R"j("EffectCellY":3,"EffectCellFieldName":"NAME"}])j",
            R"j([{"RawEffectCellX":2,"RawEffectCellY":3,)j"
            R"j("KVS":{"1":"ann","2":"bob","2":"bea","3":"2024-01-02"}}])j" },
        { "effect field shorter than the rows",
            R"j([{"DSName":"people","CurrCellFieldName":"ID","EffectCellFieldName":"SHORT"}])j",
            R"j([{"RawEffectCellX":0,"RawEffectCellY":0,"KVS":{"1":"x","2":"","2":"","3":""}}])j" },
        { "only the fetched of two", R"j([{"DSName":"nosuch"},{"DSName":"people",)j"
                                     R"j("CurrCellFieldName":"NAME","EffectCellX":1,)j"
                                     R"j("EffectCellFieldName":"ID"}])j",
            R"j([{"RawEffectCellX":1,"RawEffectCellY":0,)j"
            R"j("KVS":{"ann":"1","bob":"2","bea":"2","2024-01-02":"3"}}])j" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The row's array is put in as raw JSON. Starting with a QByteArray makes each + a
        // concatenation, which two character pointers would not allow.
        const QByteArray text
            = QByteArray(R"j({"ControlType":1,"EffectCellTexts":)j") + c.texts + "}";
        Control info = make(text.constData(), &m_report);
        ASSERT_TRUE(info);
        EXPECT_EQ(frontEndMember(*info, "EffectCellTexts"), QString::fromUtf8(c.lookups));
    }
}

// Members of another JSON type than the writers produce: each is skipped and
// the rest of the text still loads.
TEST_F(HControlInfoTest, DamagedTexts)
{
    // A skipped member keeps its default, which is not always empty: AllowNull given as "no" stays
    // true. Integer members take integers only, so 2.5 and 1e3 both leave 0, while a bound accepts
    // the integer -2 and is saved as -2.0. Names are case-sensitive, so "DecimalPlace" is ignored.
    const struct {
        const char *name;
        const char *text;
        const char *saved;
        const char *events; // front-end "Events", or "absent"
    } cases[] = {
        { "base members of other types",
            R"j({"ControlType":1,"ControlName":5,"AllowNull":"no","Hint":null,)j"
            R"j("ControlShowExpr":[],"AffectRow":1,"DefaultValue":{},"MaxLength":"9",)j"
            R"j("MinLength":2})j",
            R"j({"ControlType":1,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"MaxLength":0,"MinLength":2})j",
            "absent" },
        { "number members of other types",
            R"j({"ControlType":8,"decimalPlace":2.5,"MaxValue":"3","MinValue":-2,)j"
            R"j("AllowDecimal":"true","DecimalPlace":4})j",
            R"j({"ControlType":8,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"AllowDecimal":false,"decimalPlace":0,)j"
            R"j("AllowNegative":false,"MaxValue":0.0,"MinValue":-2.0})j",
            "absent" },
        { "button and file members of other types",
            R"j({"ControlType":9,"ButtonType":"1","ButtonJS":7,"FirstCellX":1e3})j",
            R"j({"ControlType":9,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"ButtonType":0,"FirstCellX":0,)j"
            R"j("FirstCellY":0,"ButtonText":"","ButtonJS":""})j",
            "absent" },
        // Decided: an event that is no object is skipped; no "Type" gives 0
        // and no "Code" an empty code.
        { "events of other kinds",
            R"j({"ControlType":11,"Events":[1,"x",{"Code":"c()"},{"Type":"2","Code":3},[]]})j",
            R"j({"ControlType":11,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"SizeLimit":0,"FileType":""})j",
            R"j([{"Type":0,"Code":"c()"},{"Type":0,"Code":""}])j" },
        { "events no array", R"j({"ControlType":6,"Events":{"Type":1,"Code":"c()"}})j",
            R"j({"ControlType":6,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"HasTime":false,"DateType":0})j",
            "absent" },
        { "nested far below the members read",
            R"j({"ControlType":6,"X":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]],)j"
            R"j("DateType":4})j",
            R"j({"ControlType":6,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"HasTime":false,"DateType":4})j",
            "absent" },
        // Numbers near the smallest doubles, on which an exact decimal
        // reader can read outside its tables, read as about 0.
        { "numbers near the smallest doubles",
            R"j({"ControlType":8,"MaxValue":1.777777777777e-337,)j"
            R"j("MinValue":1.7777777777777777777777777777777777777777e-360})j",
            R"j({"ControlType":8,"ControlName":"","AllowNull":true,"Hint":"",)j"
            R"j("ControlShowExpr":"","AffectRow":false,"AllowDecimal":false,"decimalPlace":0,)j"
            R"j("AllowNegative":false,"MaxValue":0.0,"MinValue":0.0})j",
            "absent" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Control info = make(c.text, &m_report);
        ASSERT_TRUE(info);
        EXPECT_EQ(stored(*info), QString::fromUtf8(c.saved));
        // Events need this second look because the stored form would be the same whether they were
        // read or dropped.
        EXPECT_EQ(frontEndMember(*info, "Events"), QString::fromUtf8(c.events));
    }

    // A text far deeper than any template does not exhaust the stack.
    const QString deep = QStringLiteral("{\"X\":") + QString(200000, QLatin1Char('['))
        + QString(200000, QLatin1Char(']')) + QStringLiteral(",\"ControlType\":8}");
    // The 200000 brackets are all closed again, so the text is valid JSON. ControlType stands
    // after them and is reached only if the reader gets through the whole nested value.
    Control info(HControlInfo::getControlInfoByJson(deep, &m_report));
    ASSERT_TRUE(info);
    // A number control shows that the 8 was really read; a reader that lost the type would have
    // made a text control.
    EXPECT_TRUE(kind(info) == typeid(HNumberControl));
}
