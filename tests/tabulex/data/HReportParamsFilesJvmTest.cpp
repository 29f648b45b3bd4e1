// The parameter files of a template over SQLite through the Java layer:
// a two-level cascade region -> city on the parent value, a custom list, an
// infinite tree with a computed root, a system, a hidden and a required
// parameter, fonts, buttons and linkage lists. Both files are compared with
// golden files, also after the template went through a save and a load.
// Made from tests/data/tabulex/data/param-files.sql; ctest runs the suite in
// a process of its own (one virtual machine per process).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ParamFilesFixture.h"
#include "tests/tabulex/data/ReportFixture.h"

namespace {

using namespace ParamFilesFixture;

class JvmParamFiles : public JvmReportFixture<JvmParamFiles>
{
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
                       {QStringLiteral("tabulex/data/param-files.sql")});
    }

    void SetUp() override
    {
        JvmReportFixture<JvmParamFiles>::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }

    // Both files of a report object: the XML bytes and the JSON file's bytes.
    void writeBoth(HTabulex &r, QByteArray &xmlBytes, QByteArray &jsonBytes)
    {
        EXPECT_EQ(r.saveReportParamsToStream(xmlBytes), 0);
        const QString file = m_dir.path() + QStringLiteral("/reportParams.json");
        QFile::remove(file);
        EXPECT_EQ(r.saveReportParamsToFile(file), 0);
        jsonBytes = TestSupport::readFile(file);
    }

    int rowCount(const QString &sql)
    {
        QList<int> types;
        QList<QList<QVariant>> data;
        if (HDBExpandEngine::getTableData(report.get(), QStringLiteral("lite"), sql, types, data, 0)
            != 0 || data.size() < 2)
            return -1;
        return data.at(1).size();
    }

    // A text parameter with a two-level cascade over the sources top and
    // child, each level's actual value in column 1 and shown value in 2.
    void addCascade(const QString &name, const QString &top, const QString &child)
    {
        HReportParam *p = addParam(*report, name, 2, HReportParam::Text);
        auto *tree = new HComboTree(p);
        for (const QString &ds : { top, child }) {
            HComboTreeNode *level = addLevel(tree, ds);
            level->setActualFieldIndex(1);
            level->setShowFieldIndex(2);
        }
        p->setComboTree(tree);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(JvmParamFiles, GoldenFilesAndTemplateRoundTrip)
{
    buildTemplate(*report);
    applySystemParam(*report);
    QByteArray xmlBytes;
    QByteArray jsonBytes;
    writeBoth(*report, xmlBytes, jsonBytes);
    EXPECT_EQ(QString::fromUtf8(xmlBytes),
              TestSupport::golden(QStringLiteral("tabulex/data/param-files/reportParams.xml"),
                                  QString::fromUtf8(xmlBytes)));
    EXPECT_EQ(withDefaultFontNamed(jsonBytes),
              TestSupport::golden(QStringLiteral("tabulex/data/param-files/reportParams.json"),
                                  withDefaultFontNamed(jsonBytes)));

    // The parent values with a quote and with a second statement found their
    // children, and the table is whole.
    EXPECT_TRUE(jsonBytes.contains(R"("ShowFieldData":"Cork")"));
    EXPECT_TRUE(jsonBytes.contains(R"("ShowFieldData":"Nowhere")"));
    EXPECT_EQ(rowCount(QStringLiteral("select id from city")), 5);

    // Saved with the template and loaded into a second report object.
    const QString cel = m_dir.path() + QStringLiteral("/params.cel");
    ASSERT_EQ(report->saveToFile(cel), 0);
    HTabulex second(nullptr, 1);
    ASSERT_EQ(second.loadFromFile(cel), 0);
    applySystemParam(second);
    QByteArray xmlAgain;
    QByteArray jsonAgain;
    writeBoth(second, xmlAgain, jsonAgain);
    EXPECT_EQ(xmlAgain, xmlBytes);
    EXPECT_EQ(jsonAgain, jsonBytes);
}

// A level whose query does not read the parent value runs once however many
// parents there are; identical texts are served from the first run's rows.
TEST_F(JvmParamFiles, RepeatedLevelQueryRunsOnce)
{
    report->addDataSource(QStringLiteral("regions"), QStringLiteral("lite"),
                          QStringLiteral("select code, name from region order by pos"));
    report->addDataSource(QStringLiteral("all"), QStringLiteral("lite"),
                          QStringLiteral("select id, name from city order by id"));
    addCascade(QStringLiteral("p"), QStringLiteral("regions"), QStringLiteral("all"));

    QByteArray bytes;
    ASSERT_EQ(report->getReportParams()->saveJsonToStream(bytes), 0);
    // Three regions, each with the five cities.
    EXPECT_EQ(bytes.count(R"("ShowFieldData":"Cork")"), 3);
    // One load and one look-up per distinct query text.
    EXPECT_EQ(report->getReportParams()->lastWritingQueryCount(), 4);
}

// A value holding quotes, a backslash and code reaches the root expression
// as one script string: the expression evaluates to the text and runs
// nothing.
TEST_F(JvmParamFiles, RootExpressionTakesValuesAsLiterals)
{
    ASSERT_NE(g_pScriptEngine, nullptr);
    report->addDataSource(QStringLiteral("org"), QStringLiteral("lite"),
                          QStringLiteral("select id, pid, name from org order by id"));
    HReportParam *evil = addParam(*report, QStringLiteral("evil"), 1, HReportParam::Text);
    evil->setValue(QStringLiteral("x'\\\"); globalThis.rootHacked = 1; (\"'"));
    HReportParam *unit = addParam(*report, QStringLiteral("unit"), 14, HReportParam::Text);
    unit->setInfiniteComboTreeStr(QStringLiteral(
            R"({"DSName":"org","IdColumn":"id","PidColumn":"pid","NameColumn":"name","RootId":"=@{evil}"})"));
    unit->setShowControlExprStr(QStringLiteral("@{evil} != \"\""));

    QByteArray bytes;
    ASSERT_EQ(report->saveReportParamsToFile(m_dir.path() + QStringLiteral("/p.json")), 0);
    bytes = TestSupport::readFile(m_dir.path() + QStringLiteral("/p.json"));
    EXPECT_TRUE(bytes.contains(R"({"I":"11","P":"10","N":"Sales"})")) << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"("RootId":"x'\\\"); globalThis.rootHacked = 1; (\"'")"))
            << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"("IsShow":"1","ParamName":"unit")")) << bytes.constData();
    EXPECT_TRUE(g_pScriptEngine->globalObject().property(QStringLiteral("rootHacked")).isUndefined());
}

// A value put into a level's query is never read again: a parent value that
// reads as a [source].[field] reference or as a parameter, and a
// parameter's value that reads as a reference in the infinite tree's query.
// Read again, each would widen its condition to every row.
TEST_F(JvmParamFiles, ValuesPutIntoLevelQueriesAreNotReadAgain)
{
    report->addDataSource(QStringLiteral("a"), QStringLiteral("lite"),
                          QStringLiteral("select ' or 1=1 or ' as b"));
    report->addDataSource(QStringLiteral("kept"), QStringLiteral("lite"),
                          QStringLiteral("select code, name from kept order by pos"));
    report->addDataSource(QStringLiteral("children"), QStringLiteral("lite"),
                          QStringLiteral("select id, name from kept_child "
                                         "where parent = '@{parentNodeValue}' order by id"));
    report->addDataSource(QStringLiteral("org"), QStringLiteral("lite"),
                          QStringLiteral("select id, pid, name from org "
                                         "where name = @{y} or id = 10 order by id"));
    addParam(*report, QStringLiteral("x"), 1, HReportParam::Text)
            ->setDefaultValue(QStringLiteral(" or 1=1 or "));
    addParam(*report, QStringLiteral("y"), 1, HReportParam::Text)
            ->setDefaultValue(QStringLiteral("[a].[b]"));
    addCascade(QStringLiteral("p"), QStringLiteral("kept"), QStringLiteral("children"));
    HReportParam *unit = addParam(*report, QStringLiteral("unit"), 14, HReportParam::Integer);
    unit->setInfiniteComboTreeStr(QStringLiteral(
            R"({"DSName":"org","IdColumn":"id","PidColumn":"pid","NameColumn":"name","RootId":"0"})"));

    const QString file = m_dir.path() + QStringLiteral("/p.json");
    ASSERT_EQ(report->saveReportParamsToFile(file), 0);
    const QByteArray bytes = TestSupport::readFile(file);
    EXPECT_EQ(bytes.count(R"("ShowFieldData":"reference")"), 1) << bytes.constData();
    EXPECT_EQ(bytes.count(R"("ShowFieldData":"under reference")"), 1) << bytes.constData();
    EXPECT_EQ(bytes.count(R"("ShowFieldData":"under parameter")"), 1) << bytes.constData();
    EXPECT_EQ(bytes.count(R"("ShowFieldData":"under neither")"), 0) << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"({"I":"10","P":"0","N":"Head office"})")) << bytes.constData();
    EXPECT_FALSE(bytes.contains(R"("N":"Sales")")) << bytes.constData();
}
