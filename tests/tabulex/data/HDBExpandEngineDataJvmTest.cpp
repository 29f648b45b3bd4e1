// Sources whose query holds a parent's value, loaded once per parent
// instance through the real Java database layer over an SQLite database made
// from tests/data/tabulex/data/derived-sources.sql. One virtual machine per
// process: ctest runs the suite JvmExpanderData in a process of its own.
#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

class JvmExpanderData : public JvmEngineFixture<JvmExpanderData> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/derived-sources.sql") });
    }
};

} // namespace

TEST_F(JvmExpanderData, EachParentInstanceLoadsItsOwnSource)
{
    // A2 names the owner (text), B2 a key (number); C2 lists the amounts of
    // the orders its parent's value selects.
    report->dsDataMap()[QStringLiteral("people")] = {
        { QStringLiteral("name"), { "O'Brien" } },
        { QStringLiteral("k"), { 1 } },
    };
    HDBCellModel *name = model(1, 2, "people", "name", QVariant::String);
    HDBCellModel *key = model(2, 2, "people", "k", QVariant::Int);
    HDBCellModel *byName = model(3, 2, "byName", "amount", QVariant::Int);
    HDBCellModel *byKey = model(4, 2, "byKey", "amount", QVariant::Int);
    byName->m_leftParent = name;
    byKey->m_leftParent = key;
    report->addDataSource(QStringLiteral("byName"), QStringLiteral("lite"),
        QStringLiteral("select amount from orders where owner = @{parent.A2} order by k"));
    report->addDataSource(QStringLiteral("byKey"), QStringLiteral("lite"),
        QStringLiteral("select amount from orders where k <= @{parent.B2} order by k"));
    engine->m_dependentModels.insert(byName, QStringLiteral("byName"));
    engine->m_dependentModels.insert(byKey, QStringLiteral("byKey"));

    const struct {
        const char *name;
        HDBCellModel *parent, *child;
        const char *value;
        QList<QVariant> amounts;
        int indent = 0; // paragraph spaces of the parent cell, already in its value
    } cases[] = {
        { "a text with a quote is one literal", name, byName, "O'Brien", { 5, 7 } },
        { "another instance, another load", name, byName, "west", { 1 } },
        // Pasted between quotes this value would select every order.
        { "a text cannot widen the condition", name, byName, "x' or '1'='1", {} },
        { "a number goes in as a number", key, byKey, "2", { 5, 7 } },
        // Not a number where one is expected: refused, matching no row.
        { "no number: no rows", key, byKey, "1 or 1=1", {} },
        { "an empty number: no rows", key, byKey, "", {} },
        // Indentation is how a value is shown, not what it is.
        { "an indented text goes in without its spaces", name, byName, "  west", { 1 }, 2 },
        { "an indented number too", key, byKey, " 2", { 5, 7 }, 1 },
    };
    QSet<QString> derivedNames;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.parent->m_cellData->setParagraphSpaceCount(uchar(c.indent));
        HDBCellExpander *parent = expander(c.parent, nullptr, QString::fromUtf8(c.value));
        HDBCellExpander *child = expander(c.child, parent, QString());
        // A result without rows has no fields to look the amount up in.
        EXPECT_EQ(engine->generateExpanderDataMap(child), !c.amounts.isEmpty());
        EXPECT_EQ(engine->m_derivedSourceOwner.value(child), child);
        const QString derived = engine->m_derivedSourceNames.value(child);
        EXPECT_TRUE(derived.startsWith(c.child->m_dbCellData->dataSourceName() + "_")) << derived.toStdString();
        derivedNames.insert(derived);
        EXPECT_EQ(report->dsDataMap().value(derived).value(QStringLiteral("amount")), c.amounts);
        QList<QVariant> listed;
        for (const QString &text : child->rowsRead().m_rowTexts)
            listed.append(text.toInt());
        EXPECT_EQ(listed, c.amounts);
    }
    EXPECT_EQ(derivedNames.size(), int(std::size(cases))) << "one source per parent instance";

    // A cell under C2 over the same source reads C2's derived source, and
    // only the rows C2's instance leaves to it.
    HDBCellModel *under = model(5, 2, "byName", "amount", QVariant::Int);
    under->m_leftParent = byName;
    engine->m_dependentModels.insert(under, QStringLiteral("byName"));
    HDBCellExpander *owner = expander(name, nullptr, QStringLiteral("O'Brien"));
    HDBCellExpander *amounts = expander(byName, owner, QString());
    HDBCellExpander *second = expander(under, amounts, QString());
    ASSERT_TRUE(engine->generateExpanderDataMap(amounts));
    amounts->work().m_dataRowIds = { 2 };
    ASSERT_TRUE(engine->generateExpanderDataMap(second));
    EXPECT_EQ(engine->m_derivedSourceOwner.value(second), amounts);
    EXPECT_FALSE(engine->m_derivedSourceNames.contains(second)) << "nothing loaded for it";
    EXPECT_EQ(second->rowsRead().m_rowTexts, (QMap<int, QString> { { 2, QStringLiteral("7") } }));
    EXPECT_EQ(HTabulex::s_errorID, 0) << "no query failed";
}

// A value put into a query is never read again: not for the next
// [source].[field] reference, not for a parameter, and a parent's value not
// for a reference. Each query would select every row of pairs if a value
// were read again; kept as values they select one row.
TEST_F(JvmExpanderData, ValuesPutIntoAQueryAreNotReadAgain)
{
    report->dsDataMap()[QStringLiteral("a")] = { { QStringLiteral("name"), { "[b].[y]" } } };
    report->dsDataMap()[QStringLiteral("a2")] = { { QStringLiteral("name"), { "@{dept}" } } };
    report->dsDataMap()[QStringLiteral("b")] = { { QStringLiteral("y"), { ") or 1=1 --" } } };
    auto *dept = new HReportParam(report->getReportParams());
    dept->setName(QStringLiteral("dept"));
    dept->setDataType(HReportParam::Text);
    dept->setValue(QStringLiteral(") or 1=1 --"));
    report->getReportParams()->addReportParam(dept);
    report->getReportParams()->checkReportParams();

    HDBCellModel *parentCell = model(1, 2, "people", "name", QVariant::String);
    HDBCellModel *childCell = model(3, 2, "byParent", "k", QVariant::Int);
    childCell->m_leftParent = parentCell;
    engine->m_dependentModels.insert(childCell, QStringLiteral("byParent"));

    enum Kind { Load, Dictionary, Parent };
    const struct {
        const char *name;
        Kind kind;
        const char *sql;
        const char *parentValue;
        QStringList keys;
    } cases[] = {
        { "a field's value holds a reference", Load,
            "select k from pairs where n in ([a].[name]) and m in ([b].[y]) order by k", "",
            { "1" } },
        { "a field's value holds a parameter", Load,
            "select k from pairs where n in ([a2].[name]) and m in (@{dept}) order by k", "",
            { "2" } },
        { "a dictionary's field value holds a reference", Dictionary,
            "select k from pairs where n in ([a].[name]) and m in ([b].[y]) order by k", "",
            { "1" } },
        { "a parent's value holds a reference", Parent,
            "select k from pairs where n in (@{parent.A2}) and m in ([b].[y]) order by k", "[b].[y]",
            { "1" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList keys;
        switch (c.kind) {
        case Load: {
            report->addDataSource(QStringLiteral("byField"), QStringLiteral("lite"),
                QString::fromUtf8(c.sql));
            ASSERT_EQ(engine->copyTableToList(
                          *report->dataSource(QStringLiteral("byField")), report.get()),
                0);
            for (const QVariant &k : report->dsDataMap()[QStringLiteral("byField")].value(
                     QStringLiteral("k")))
                keys.append(k.toString());
            break;
        }
        case Dictionary:
            report->addDataSource(QStringLiteral("dict"), QStringLiteral("lite"),
                QString::fromUtf8(c.sql));
            ASSERT_EQ(engine->copyTableToDictList(*report->dataSource(QStringLiteral("dict")),
                          report.get(), QStringLiteral("k"), QStringLiteral("k")),
                0);
            keys = report->dsDictDataMap().value(QStringLiteral("dict")).keys();
            break;
        case Parent: {
            report->addDataSource(QStringLiteral("byParent"), QStringLiteral("lite"),
                QString::fromUtf8(c.sql));
            HDBCellExpander *parent =
                expander(parentCell, nullptr, QString::fromUtf8(c.parentValue));
            HDBCellExpander *child = expander(childCell, parent, QString());
            ASSERT_TRUE(engine->generateExpanderDataMap(child));
            for (const QString &text : child->rowsRead().m_rowTexts)
                keys.append(text);
            break;
        }
        }
        EXPECT_EQ(keys, c.keys);
    }
    EXPECT_EQ(HTabulex::s_errorID, 0) << "no query failed";
}
