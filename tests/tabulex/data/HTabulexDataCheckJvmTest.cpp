// The data check with SQL look-ups through the real Java database layer,
// over an SQLite database made from tests/data/tabulex/data/datacheck.sql:
// the result file of a page with two chains, a sub-report page, a rule
// without chain, a parameter and a look-up against a golden file; look-up
// parameters that try to end their literal; and a page the export driver
// wrote, checked after an update. One virtual machine per process: ctest
// runs the suite JvmDataCheck in a process of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "spreadsheet/model/HCellData.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HDataCheck.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataCheckInfo.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"
#include "tests/tabulex/output/DataCheckPage.h"

namespace {

using DataCheckPage::Builder;
using ExpansionFixtures::Design;

// The parameter stands bare in the query, with no quotes of its own, so the text literal has to
// come from the substitution: max must reach SQLite as name='max'. The last argument, 0, is what
// the look-up gives when no row matches.
const QString s_limit
        = QStringLiteral("SQLGETDATA(\"lite\",\"select lim from limits where name=@{kind}\",1,1,0)");

class JvmDataCheck : public JvmReportFixture<JvmDataCheck> {
protected:
    // Runs once for the suite, so the tests share one database and a row lost in one test would be
    // missing in the next.
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/datacheck.sql") });
    }
    // The base class goes first, because the lines after it already use the report.
    void SetUp() override
    {
        JvmReportFixture::SetUp();
        ASSERT_TRUE(m_root.isValid());
        // The sheet name has to agree with the page file exportReport_sheet1_1.json and with
        // "sheetName" in the updates.
        report->getDBSheetByIndex(0)->setSheetName(QStringLiteral("sheet1"));
    }
    QString root() const { return m_root.path(); }
    // Reads the table through the expansion engine and not through HDataCheck, so the count does
    // not depend on the code under test. A dropped table could not pass for an intact one: the
    // tests expect "2", and the default is "0".
    QString limitCount()
    {
        return HDBExpandEngine::evaluateSql(report.get(),
            QStringLiteral("SQLGETDATA(\"lite\",\"select count(*) from limits\",1,1,0)"));
    }

private:
    // gtest builds a new fixture for each test, so the tests can use the same numbered folders
    // without seeing each other's files.
    QTemporaryDir m_root;
};

} // namespace

TEST_F(JvmDataCheck, ResultFileOfAPageWithEveryKindOfRule)
{
    ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/10294")));
    // Chain one: item (text) and amount, records on rows 5 to 7. Chain two:
    // planned and done, records on rows 5 and 6. G1 lies in no chain.
    Builder b(QStringLiteral("sheet1"));
    // Each entry gives the output cell, then the template cell it came from, then its text. Chains
    // and rules speak of template cells: B3 in a rule stands for B5, B6 and B7 of the page, one
    // record at a time.
    b.record({ { HCell(1, 5), HCell(1, 3), "Paris" }, { HCell(2, 5), HCell(2, 3), "90" } })
        .record({ { HCell(1, 6), HCell(1, 3), "Lyon" }, { HCell(2, 6), HCell(2, 3), "60" } })
        .record({ { HCell(1, 7), HCell(1, 3), "Nice" }, { HCell(2, 7), HCell(2, 3), "500" } })
        .record({ { HCell(5, 5), HCell(5, 3), "3" }, { HCell(6, 5), HCell(6, 3), "4" } })
        .record({ { HCell(5, 6), HCell(5, 3), "8" }, { HCell(6, 6), HCell(6, 3), "2" } })
        .cell({ HCell(7, 1), HCell(7, 1), "7" })
        .subReport(HCell(9, 9), QStringLiteral("detail"))
        .chain({ { HCell(1, 3), QVariant::String }, { HCell(2, 3), QVariant::Int } })
        .chain({ { HCell(5, 3), QVariant::Int }, { HCell(6, 3), QVariant::Int } })
        .rule(QStringLiteral("B3<=") + s_limit, QStringLiteral("B3+\"超过上限\""), 1)
        .rule(QStringLiteral("A3==@{city}"), QStringLiteral("A3+\"不是\"+@{city}"), 2)
        .rule(QStringLiteral("E3<=F3"), QStringLiteral("E3+\"大于\"+F3"), 3)
        .rule(QStringLiteral("G1>10"), QStringLiteral("\"G1只有\"+G1"), 4);
    ASSERT_TRUE(b.write(root() + QStringLiteral("/10294/exportReport_sheet1_1.json")));
    Builder detail(QStringLiteral("detail"));
    detail.cell({ HCell(1, 2), HCell(1, 2), "5" })
        .rule(QStringLiteral("A2<3"), QStringLiteral("\"明细\"+A2"), 5);
    // The file carries the name given to subReport above, without the exportReport prefix and page
    // number.
    ASSERT_TRUE(detail.write(root() + QStringLiteral("/10294/detail.json")));

    // Row 7 is deleted; Lyon's amount goes over the limit; Paris passes.
    const QString update = QStringLiteral(
        R"([{"sheetName":"sheet1","updateData":[{"x":2,"y":6,"r":"2,3","v":"160"}],)"
        R"("deleteData":[{"x":1,"y":7}],"addRowCellRelation":[]},)"
        R"({"sheetName":"detail","updateData":[{"x":1,"y":2,"v":"9"}]}])");
    // With these values the second rule holds for Paris and fails for Lyon. The third passes 3<=4
    // and fails 8<=2, and G1 fails with 7>10. Nice, with 500, must not be reported, since its row
    // is deleted. The detail sheet's A2 fails both as 5 and as 9, so only the 9 in its message can
    // show that the update was applied.
    const QString params = QStringLiteral(R"([{"key":"city","dataType":"String","value":"Paris"},)"
                                          R"({"key":"kind","dataType":"String","value":"max"}])");
    // A check that finds invalid cells returns the number of the result folder, the last argument;
    // one that finds none returns 0.
    EXPECT_EQ(report->checkReportDataVaild(root(), QStringLiteral("10294"),
                  QStringLiteral("sheet1"), params, update, QStringLiteral("10295")),
        10295);
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/10295/dataCheckSuccessed.json")));
    const QByteArray written = TestSupport::readFile(root() + QStringLiteral("/10295/invaildCellsInfo.json"));
    const QString actual = QString::fromUtf8(written);
    EXPECT_EQ(actual, TestSupport::golden(QStringLiteral("tabulex/data/datacheck-invaild.json"), actual));
}

TEST_F(JvmDataCheck, LookUpParametersStayInsideTheirLiteral)
{
    // The first value tries to close the literal and add a statement, the second to make the
    // condition true for every row. The third carries a double quote, aimed at the end of the SQL
    // argument within the SQLGETDATA expression.
    const char *values[] = {
        "max'; delete from limits; --",
        "max' or '1'='1",
        "x\",1,1,0)||(dcProbe=1)||(\"",
    };
    ASSERT_EQ(limitCount(), QStringLiteral("2"));
    for (const char *value : values) {
        SCOPED_TRACE(value);
        // Only one parameter may remain after each round: the look-up has to see the new value,
        // and at(0) after the loop relies on it.
        report->getReportParams()->clear();
        auto *p = new HReportParam(report->getReportParams());
        p->setName(QStringLiteral("kind"));
        p->setValue(QString::fromUtf8(value));
        report->getReportParams()->addReportParam(p);
        HDataCheck check(report.get());
        // No such name: the look-up gives its default, 0.
        EXPECT_EQ(check.parseDataCheckExpr(QStringLiteral("1<=") + s_limit), QStringLiteral("1<=0"));
        EXPECT_EQ(limitCount(), QStringLiteral("2"));
    }
    // A quote that belongs to the name is found as it is.
    report->getReportParams()->at(0)->setValue(QStringLiteral("o'max"));
    HDataCheck check(report.get());
    // The limit 5 differs from the default 0, so a quote that was dropped or doubled once too
    // often would show as a miss.
    EXPECT_EQ(check.parseDataCheckExpr(QStringLiteral("1<=") + s_limit), QStringLiteral("1<=5"));
}

TEST_F(JvmDataCheck, APageTheExportWrote)
{
    // Items and amounts as a list with entry controls; amounts up to 400.
    const Design d{ report.get(), report->getDBSheetByIndex(0) };
    d.text(1, 1, QStringLiteral("Item"));
    d.text(2, 1, QStringLiteral("Amount"));
    HDBCellData *item = d.bind(1, 2, QStringLiteral("sales"), QStringLiteral("item"), ExpansionFixtures::List);
    HDBCellData *amount = d.bind(2, 2, QStringLiteral("sales"), QStringLiteral("amount"), ExpansionFixtures::List);
    // Ties each amount to its item, so that A2 and B2 in the rule and its message mean the same
    // record.
    Design::leftParent(amount, HCell(1, 2));
    d.numeric(2, 2);
    item->setControlInfo(QStringLiteral("{}"));
    amount->setControlInfo(QStringLiteral("{}"));
    HDataCheckInfo rule;
    HDataCheckItem limit;
    limit.setDataCheckExpr(QStringLiteral("B2<=400"));
    limit.setErrorMessage(QStringLiteral("A2+\"的金额\"+B2+\"过大\""));
    rule.dataCheckItemList().append(limit);
    d.sheet->dataCheckInfoListPtr()->append(rule);
    report->addDataSource(QStringLiteral("sales"), QStringLiteral("lite"),
        QStringLiteral("select item, amount from sales order by k"));

    const QString dir = root() + QStringLiteral("/10294");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_EQ(report->outputReport_i(dir, false, true, false, false, false, false), 0);
    const QString pageFile = dir + QStringLiteral("/exportReport_sheet1_1.json");
    ASSERT_TRUE(QFile::exists(pageFile));

    // The output cell of s1's amount, found in the page as the export wrote it.
    HDataCheck page(report.get());
    // Loads the page as the check itself does, which gives the output cells with their values and
    // the way back to the template.
    ASSERT_EQ(page.generateCurrPageData(pageFile), 0);
    HCell s1Amount;
    for (auto it = page.values().cbegin(); it != page.values().cend(); ++it) {
        if (it.value() == QLatin1String("300"))
            s1Amount = it.key();
    }
    // The cell stays null when no value reads 300. The loop keeps the last match, so 300 must
    // occur only once in the page.
    ASSERT_FALSE(s1Amount.isNull()) << TestSupport::readFile(pageFile).toStdString();
    ASSERT_EQ(page.pageCellToRawCell().value(s1Amount), HCell(2, 2));

    // Unchanged, every amount is within the limit.
    EXPECT_EQ(report->checkReportDataVaild(root(), QStringLiteral("10294"), QStringLiteral("sheet1"),
                  QStringLiteral("[]"), QStringLiteral("[]"), QStringLiteral("10295")),
        0);
    EXPECT_EQ(TestSupport::readFile(root() + QStringLiteral("/10295/dataCheckSuccessed.json")), QByteArray(" "));

    // 401 is the smallest whole amount that breaks B2<=400. The position is that of the output
    // cell, while "r" names the template cell.
    const QString update = QStringLiteral(R"([{"sheetName":"sheet1","updateData":[{"x":%1,"y":%2,"r":"2,2","v":"401"}]}])")
                               .arg(s1Amount.x())
                               .arg(s1Amount.y());
    EXPECT_EQ(report->checkReportDataVaild(root(), QStringLiteral("10294"), QStringLiteral("sheet1"),
                  QStringLiteral("[]"), update, QStringLiteral("10296")),
        10296);
    // A missing or unreadable file gives an empty array, which the size check then reports.
    const QJsonArray result = QJsonDocument::fromJson(
        TestSupport::readFile(root() + QStringLiteral("/10296/invaildCellsInfo.json"))).array();
    ASSERT_EQ(result.size(), 1);
    const QJsonArray cells = result.at(0).toObject().value(QStringLiteral("invaildCells")).toArray();
    ASSERT_FALSE(cells.isEmpty());
    bool named = false;
    for (const QJsonValue &cell : cells) {
        const QJsonObject c = cell.toObject();
        if (c.value(QStringLiteral("x")).toInt() == s1Amount.x()
            && c.value(QStringLiteral("y")).toInt() == s1Amount.y()) {
            // Without this flag the loop would pass even if the changed cell were not listed at
            // all.
            named = true;
            EXPECT_EQ(c.value(QStringLiteral("error")).toString(), QStringLiteral("s1的金额401过大"));
        }
    }
    EXPECT_TRUE(named) << TestSupport::readFile(root() + QStringLiteral("/10296/invaildCellsInfo.json")).toStdString();
}
