// Values of every kind put into queries that run through the real Java
// database layer, on SQLite and on H2, over tests/data/tabulex/data/
// query-values.sql: a value stays one value whatever the author wrote
// around it. One virtual machine per process: ctest runs the suite
// JvmQueryValues in a process of its own.
#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

class JvmQueryValues : public JvmEngineFixture<JvmQueryValues> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"},
                           {"IsEncoded":false,"connName":"h2","url":"jdbc:h2:./fixture"}])",
            { QStringLiteral("tabulex/data/query-values.sql") },
            { QStringLiteral("tabulex/data/query-values.sql") });
    }

    // The rows of a source's columns: "|" between columns, ";" between rows.
    QString rowsText(const QString &source, const QStringList &columns)
    {
        const auto &fields = report->dsDataMap().value(source);
        const int rows = fields.value(columns.first()).size();
        QStringList out;
        for (int r = 0; r < rows; ++r) {
            QStringList row;
            for (const QString &c : columns)
                row.append(fields.value(c).value(r).toString());
            out.append(row.join(QLatin1Char('|')));
        }
        return out.join(QLatin1Char(';'));
    }
};

} // namespace

// One row per way in: a report parameter of a type (the user information's
// types map to the same), a [source].[field] value and a parent's value.
// Each query around the value finds alice's open row (k = 1) only while the
// value stays one value.
TEST_F(JvmQueryValues, ValuesStayValues)
{
    ASSERT_NE(g_pScriptEngine, nullptr);
    enum Kind { Param, Field, Parent };
    const QString nul = QString::fromUtf8("ab\0c", 4);
    const QString guarded = QStringLiteral("and owner = @{who} and secret = 0 order by k");
    const struct {
        const char *name;
        Kind kind;
        const char *conn;
        int type; // the parameter's data type; the field's or parent's value type
        QString value;
        QString sql; // the value stands at @{v}, [m].[v] or @{parent.A2}
        QStringList columns;
        const char *rows;
    } cases[] = {
        // Bare, "0-" and "-1" made "0--1": the rest of the line a comment.
        { "a negative Integer parameter after a minus", Param, "lite", HReportParam::Integer, "-1",
            "select k from stock where qty > 0-@{v} " + guarded, { "k" }, "1" },
        { "a negative Decimal parameter", Param, "lite", HReportParam::Decimal, "-1.5",
            "select k from stock where qty > 0-@{v} " + guarded, { "k" }, "1" },
        { "an Int user-information value", Param, "lite", HMission::userInfoDataType("Int"), "-1",
            "select k from stock where qty > 0-@{v} " + guarded, { "k" }, "1" },
        { "a negative field value", Field, "lite", QVariant::Int, "-1",
            "select k from stock where qty > 0-[m].[v] " + guarded, { "k" }, "1" },
        { "a negative parent value", Parent, "lite", QVariant::Int, "-1",
            "select k from stock where qty > 0-@{parent.A2} " + guarded, { "k" }, "1" },
        { "a negative parameter on H2", Param, "h2", HReportParam::Integer, "-1",
            "select k from stock where qty > 0-@{v} " + guarded, { "K" }, "1" },
        // A value that does not come typed as a number is a text.
        { "an untyped user-information value", Param, "lite", HMission::userInfoDataType(""), "1 OR 1=1",
            "select @{v} as r", { "r" }, "1 OR 1=1" },
        { "a template parameter of type 6", Param, "lite", 6, "1 OR 1=1", "select @{v} as r",
            { "r" }, "1 OR 1=1" },
        // A NUL is a character of the bound value.
        { "a NUL in a parameter", Param, "lite", HReportParam::Text, nul,
            "select hex(@{v}) as r", { "r" }, "61620063" },
        { "a NUL in a field value", Field, "lite", QVariant::String, nul,
            "select hex([m].[v]) as r", { "r" }, "61620063" },
        { "a NUL on H2", Param, "h2", HReportParam::Text, nul,
            "select length(@{v}) as r, case when @{v} = 'ab' || char(0) || 'c' then 1 end as s",
            { "R", "S" }, "4|1" },
        // An inline expression's result inside the author's quotes is a text.
        { "an inline result inside quotes", Param, "lite", HReportParam::Text,
            "x' AS r, 'pwn' AS t --", "select '(=@{v}.trim())' as r, 'tail' as t", { "r", "t" },
            "x' AS r, 'pwn' AS t --|tail" },
        { "an inline result inside quotes after a comment's apostrophe", Param, "lite",
            HReportParam::Text, "it's", "select /* don't */ '(=@{v}.trim())' as r", { "r" },
            "it's" },
        // Outside quotes it is a value too: it builds no SQL.
        { "an inline result outside quotes", Param, "lite", HReportParam::Text, "k",
            "select (=@{v}.trim()) as r from stock where k = 2", { "r" }, "k" },
    };

    HDBCellModel *parentCell = model(1, 2, "people", "n", QVariant::Int);
    HDBCellModel *childCell = model(3, 2, "byParent", "k", QVariant::Int);
    childCell->m_leftParent = parentCell;
    engine->m_dependentModels.insert(childCell, QStringLiteral("byParent"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        report->clearReportParams();
        EngineSteps::addParam(*report, "who", HReportParam::Text, QStringLiteral("alice"));
        EngineSteps::addParam(*report, "v", c.type, c.value);
        report->getReportParams()->checkReportParams();
        QVariant fieldValue(c.value);
        if (c.kind == Field && fieldValue.convert(c.type))
            report->dsDataMap()[QStringLiteral("m")] = { { QStringLiteral("v"), { fieldValue } } };

        QString rows;
        if (c.kind == Parent) {
            sheet->getCellDataP(1, 2, true)->setDataType(QVariant::Type(c.type));
            report->addDataSource(QStringLiteral("byParent"), QString::fromUtf8(c.conn), c.sql);
            HDBCellExpander *parent = expander(parentCell, nullptr, c.value);
            HDBCellExpander *child = expander(childCell, parent, QString());
            EXPECT_TRUE(engine->generateExpanderDataMap(child));
            rows = QStringList(child->rowsRead().m_rowTexts.values()).join(QLatin1Char(';'));
        } else {
            report->addDataSource(QStringLiteral("q"), QString::fromUtf8(c.conn), c.sql);
            EXPECT_EQ(engine->copyTableToList(*report->dataSource(QStringLiteral("q")),
                          report.get()),
                0);
            rows = rowsText(QStringLiteral("q"), c.columns);
        }
        EXPECT_EQ(rows, QString::fromUtf8(c.rows));
        EXPECT_EQ(HTabulex::s_errorID, 0) << "no query failed";
        HTabulex::s_errorID = 0;
    }
}
