// The report's "##" variables: computed once per run, substituted whole by
// exact name, parameters and data values kept literal, and their JSON and
// string forms.
#include "tabulex/engine/HReportVariables.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/tabulex/engine/EngineFixture.h"

namespace {

// Shared ground for the variable tests. Definitions go straight into the report's table,
// calcReportVars turns them into values, and the tests then look at those values, at texts with
// the names replaced, or at the saved forms.
class VariablesTest : public EngineFixture {
protected:
    VariablesTest()
        : EngineFixture(1)
    {
    }

    void SetUp() override
    {
        EngineFixture::SetUp();
        newEngine();
    }

    HReportVariables &vars() { return report->reportVariables(); }

    // Stores a definition only. Its value is there once calcReportVars has run, so tests define
    // first and calculate after.
    void define(const char *name, const QString &value)
    {
        vars().variables().insert(QString::fromUtf8(name), value);
    }

    // The returned pointer lets a test change the parameter's value between two runs without
    // adding it again.
    HReportParam *addParam(const char *name, int type, const QString &value)
    {
        auto *p = new HReportParam(report->getReportParams());
        p->setName(QString::fromUtf8(name));
        p->setDataType(type);
        p->setDefaultValue(value);
        report->getReportParams()->addReportParam(p);
        return p;
    }

    // The expression as a cell computes it: resolved, then run.
    QString compute(const QString &expr)
    {
        // parseExpression rewrites the text it is given, so it works on a copy.
        QString text = expr;
        // A non-zero status means the expression could not be resolved yet. The marker returned
        // then matches no expected result, so the comparison fails visibly instead of running a
        // half-resolved text.
        if (engine->parseExpression(nullptr, text, 0, true, false, true) != 0)
            return QStringLiteral("<waits>");
        QString result;
        HPyExpr::runCalcExpr(text, QString(), result, QString());
        return result;
    }

    static QString json(const rapidjson::Value &v)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        v.Accept(writer);
        return QString::fromUtf8(buffer.GetString());
    }
};

TEST_F(VariablesTest, ComputedValuesReplaceWholeNames)
{
    define("##a", QStringLiteral("=1+2"));
    define("##ab", QStringLiteral("=10*2"));
    define("##b", QStringLiteral("text"));
    define("##c", QStringLiteral("=##a*10")); // reads ##a, computed before it
    // An unfinished division cannot be computed, so the name itself must stay in the text.
    define("##x", QStringLiteral("=1/"));
    // Defined but empty is not the same as undefined: this name is replaced by nothing, while an
    // unknown name stays as written.
    define("##e", QString());
    vars().calcReportVars(engine);

    // Replacing only substitutes and computes nothing: "=##a*2" becomes "=3*2", not 6. An
    // underscore continues a name, so "##a_" is not "##a" followed by a character, whereas a dot
    // or a minus ends it.
    const struct {
        const char *name;
        const char *text;
        const char *replaced;
    } cases[] = {
        { "computed", "=##a*2", "=3*2" },
        { "plain text kept", "##b!", "text!" },
        { "an earlier variable inside", "##c", "30" },
        { "not computable: its own name", "##x", "##x" },
        { "empty value", "[##e]", "[]" },
        // A name that begins another is never taken for a part of it, in
        // either order.
        { "longer name alone", "##ab", "20" },
        { "shorter first", "##a+##ab", "3+20" },
        { "longer first", "##ab+##a", "20+3" },
        { "no such variable", "##abc+##a_", "##abc+##a_" },
        { "ends at a non-word character", "##a.##a-##a", "3.3-3" },
        { "no names", "=1+2", "=1+2" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QString::fromUtf8(c.text);
        vars().replaceReportVars(text);
        EXPECT_EQ(text, QString::fromUtf8(c.replaced));
    }

    // Cell expressions read them, computed or kept as formulas.
    QString formula = QStringLiteral("=##a*2");
    // With evaluation off the formula comes back with the value filled in. compute() switches it
    // on, so the next check gets 20+3 as 23.
    EXPECT_EQ(engine->parseExpression(nullptr, formula, 0, false, false, true), 0);
    EXPECT_EQ(formula, QStringLiteral("=3*2"));
    EXPECT_EQ(compute(QStringLiteral("=##ab+##a")), QStringLiteral("23"));
}

TEST_F(VariablesTest, ParametersAndDataValuesComeBackIntactAndRunNothing)
{
    HReportParam *param = addParam("p", HReportParam::Text, QString());
    define("##p", QStringLiteral("=@{p}"));
    define("##d", QStringLiteral("=DSGETDATA(\"ds\",\"name\",\"id=1\",'none')"));
    // The two definitions stay the same through the loop. Only the parameter and the data row
    // change, so each calculation has to start from the definitions again.
    for (const QString &value : EngineSteps::scriptHostileTexts()) {
        SCOPED_TRACE(value.toStdString());
        param->setDefaultValue(value);
        // The single row has id 1, which is what the condition in ##d looks for.
        report->dsDataMap()[QStringLiteral("ds")]
            = { { QStringLiteral("id"), { 1 } }, { QStringLiteral("name"), { value } } };
        report->dsFieldTypeMap()[QStringLiteral("ds")]
            = { { QStringLiteral("id"), 2 }, { QStringLiteral("name"), 1 } };
        // The data-set functions give their values without line breaks.
        QString data = value;
        data.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        vars().calcReportVars(engine);
        EXPECT_EQ(vars().value(QStringLiteral("##p")), value);
        EXPECT_EQ(vars().value(QStringLiteral("##d")), data);
        // Written into the author's string literals of either quote.
        EXPECT_EQ(compute(QStringLiteral("=\"<##p|##d>\"")),
            QLatin1Char('<') + value + QLatin1Char('|') + data + QLatin1Char('>'));
        // The same value goes into single quotes here and double quotes above, so a quote of
        // either kind inside it must not end the literal.
        EXPECT_EQ(compute(QStringLiteral("='##p'")), value);
    }
    // typeof gives "undefined" for a name that was never declared instead of raising an error, so
    // the name can be asked for once all the texts have gone through.
    QString seen;
    HPyExpr::runCalcExpr(QStringLiteral("typeof hacked"), QString(), seen, QString());
    EXPECT_EQ(seen, QStringLiteral("undefined")) << "no value ran as code";
}

TEST_F(VariablesTest, ARunKeepsTheDefinitionsForTheTemplateAndTheNextRun)
{
    HReportParam *n = addParam("n", HReportParam::Integer, QStringLiteral("3"));
    define("##a", QStringLiteral("=@{n}*2"));
    vars().calcReportVars(engine);
    EXPECT_EQ(vars().value(QStringLiteral("##a")), QStringLiteral("6"));

    rapidjson::Document doc(rapidjson::kObjectType);
    // Saved after a calculation on purpose: the JSON must hold the formula, not the 6 just
    // computed from it.
    vars().saveToJsonObj(doc, doc.GetAllocator());
    EXPECT_EQ(json(doc), QStringLiteral("{\"ReportVars\":[{\"K\":\"##a\",\"V\":\"=@{n}*2\"}]}"));

    // Had the first run overwritten the formula with its result, the second would still give 6
    // instead of 5*2 = 10.
    n->setDefaultValue(QStringLiteral("5"));
    vars().calcReportVars(engine);
    EXPECT_EQ(vars().value(QStringLiteral("##a")), QStringLiteral("10"));
}

TEST_F(VariablesTest, StringFormReadsWhatIsSoundAndWritesCompactJson)
{
    QString out;
    vars().saveJsonToStr(out);
    EXPECT_EQ(out, QStringLiteral("[]"));
    rapidjson::Document doc(rapidjson::kObjectType);
    vars().saveToJsonObj(doc, doc.GetAllocator());
    EXPECT_FALSE(doc.HasMember("ReportVars")) << "an empty table writes no member";

    // An entry needs a non-empty string as its key. A missing value loads as empty text, but a
    // null value drops the entry. Input that is not an array of entries gives an empty table.
    const struct {
        const char *name;
        const char *text;
        const char *saved;
    } cases[] = {
        { "in name order, a later name wins",
            R"([{"K":"##b","V":"2"},{"K":"##a","V":"=1"},{"K":"##b","V":"3"}])",
            R"([{"K":"##a","V":"=1"},{"K":"##b","V":"3"}])" },
        { "damaged entries left out",
            R"([3,"s",null,{},{"K":""},{"K":1,"V":"x"},{"K":"##n","V":null},{"K":"##v"}])",
            R"([{"K":"##v","V":""}])" },
        { "texts escaped", R"([{"K":"##q","V":"a\"b\\c\nd"}])",
            R"([{"K":"##q","V":"a\"b\\c\nd"}])" },
        { "an object", R"({"K":"##a","V":"1"})", "[]" },
        { "no JSON", "##a=1", "[]" },
        { "deep nesting", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", "[]" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Left in place before every load to show that loading replaces the table rather than
        // adding to it, even when the text cannot be used.
        vars().variables().insert(QStringLiteral("##old"), QStringLiteral("x"));
        vars().loadJsonfromStr(QString::fromUtf8(c.text));
        vars().saveJsonToStr(out);
        EXPECT_EQ(out, QString::fromUtf8(c.saved));
    }
}

} // namespace
