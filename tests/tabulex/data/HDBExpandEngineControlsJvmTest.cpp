// Control descriptors whose choices come from an SQLite database made from
// tests/data/tabulex/data/controls.sql, through the real Java database layer:
// the choices of each kind of look-up, and one export run whose page JSON and
// report model carry the descriptor to the front end. One virtual machine
// per process: ctest runs the suite JvmControls in a process of its own.
#include <gtest/gtest.h>

#include <QDir>

#include <rapidjson/document.h>

#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HStyle.h"
#include "tabulex/output/HReportModelJson.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

class JvmControls : public JvmReportFixture<JvmControls> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
                       { QStringLiteral("tabulex/data/controls.sql") });
    }

    void SetUp() override
    {
        JvmReportFixture<JvmControls>::SetUp();
        report->addDataSource(QStringLiteral("regions"), QStringLiteral("lite"),
                              QStringLiteral("select k, code, name from regions order by k"));
    }

    static QString dictionary(int type, const char *ds, const char *key, const char *show)
    {
        return QStringLiteral(R"({"ControlType":%1,"ComboDSType":1,"DSName":"%2",)"
                              R"("KeyFieldName":"%3","ShowFieldName":"%4"})")
            .arg(type)
            .arg(QString::fromUtf8(ds), QString::fromUtf8(key), QString::fromUtf8(show));
    }
};

// The "DataDict" member of a descriptor as compact JSON; "none" without it.
QString dataDict(const QString &descriptor)
{
    rapidjson::Document doc;
    const QByteArray utf8 = descriptor.toUtf8();
    doc.Parse(utf8.constData(), size_t(utf8.size()));
    if (doc.HasParseError() || !doc.IsObject())
        return QStringLiteral("not an object");
    const rapidjson::Value *dict = HJson::member(doc, "DataDict");
    return dict ? QString::fromUtf8(HJson::toCompactJson(*dict)) : QStringLiteral("none");
}

const char s_regionChoices[] = R"([{"Key":"S","Value":"South"},)"
                               R"({"Key":"N","Value":"North,Upper"},{"Key":"E","Value":"East"}])";

} // namespace

TEST_F(JvmControls, DictionaryChoicesComeInQueryOrder)
{
    const struct {
        const char *name;
        QString control;
        const char *dict;
    } cases[] = {
        {"combo box", dictionary(2, "regions", "code", "name"), s_regionChoices},
        {"multi-select combo box", dictionary(3, "regions", "code", "name"), s_regionChoices},
        {"radio group", dictionary(10, "regions", "code", "name"), s_regionChoices},
        {"numbers as keys", dictionary(2, "regions", "k", "code"),
         R"([{"Key":"1","Value":"S"},{"Key":"2","Value":"N"},{"Key":"3","Value":"E"}])"},
        {"key shown as itself", dictionary(2, "regions", "code", "code"),
         R"([{"Key":"S","Value":"S"},{"Key":"N","Value":"N"},{"Key":"E","Value":"E"}])"},
        {"key field not returned", dictionary(2, "regions", "nosuch", "name"), "[]"},
        {"show field not returned", dictionary(2, "regions", "code", "nosuch"), "[]"},
        {"source the report lacks", dictionary(2, "nosuch", "code", "name"), "[]"},
        {"date control", QStringLiteral(R"({"ControlType":6,"DateType":2})"), "none"},
    };
    const Design d{ report.get(), report->getDBSheetByIndex(0) };
    int x = 0;
    for (const auto &c : cases)
        d.sheet->getDBCellDataP(HCell(++x, 1), true)->setControlInfo(c.control);

    ASSERT_EQ(report->generateReportSheets(false, false, false, false, false), 0);
    auto *sheet = qobject_cast<HReportSheet *>(report->reportSheetList().first());
    ASSERT_NE(sheet, nullptr);
    x = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString descriptor = sheet->controlInfos.value(HCell(++x, 1));
        ASSERT_FALSE(descriptor.isEmpty());
        EXPECT_EQ(dataDict(descriptor), QString::fromUtf8(c.dict));
    }
    EXPECT_EQ(sheet->controlInfos.size(), x);
}

TEST_F(JvmControls, PageJsonAndReportModelCarryTheDescriptor)
{
    // A zero-width first column, dropped from the output, puts the output
    // cells one column left of their design cells; the descriptor keeps the
    // design cell, as "RawX" and as its key.
    const Design d{ report.get(), report->getDBSheetByIndex(0) };
    d.sheet->setSheetName(QStringLiteral("entry"));
    d.sheet->setColumnWidth(1, 0);
    report->option().setExportNoSpaceCell(false);
    d.text(2, 1, QStringLiteral("Region"));
    d.text(3, 1, QStringLiteral("Amount"));
    HDBCellData *region = d.bind(2, 2, QStringLiteral("sales"), QStringLiteral("region"),
                                 ExpansionFixtures::List);
    region->setControlInfo(dictionary(2, "regions", "code", "name"));
    HDBCellData *amount = d.bind(3, 2, QStringLiteral("sales"), QStringLiteral("amount"),
                                 ExpansionFixtures::List);
    Design::leftParent(amount, HCell(2, 2));
    report->addDataSource(QStringLiteral("sales"), QStringLiteral("lite"),
                          QStringLiteral("select region, amount from sales order by k"));

    const QString descriptor = QStringLiteral(
        R"({"RawX":2,"RawY":2,"SheetName":"entry","ControlType":2,"ControlName":"",)"
        R"("AllowNull":true,"Hint":"","ControlShowExpr":"","ComboDSType":1,)"
        R"("DSName":"regions","KeyFieldName":"code","ShowFieldName":"name","DataDict":)")
        + QString::fromUtf8(s_regionChoices) + QLatin1Char('}');

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ASSERT_EQ(report->outputReport_i(out.path(), false, true, false, false, false, false), 0);

    // The page JSON: the descriptor as it was made, once.
    const QByteArray page = TestSupport::readFile(out.path() + "/exportReport_entry_1.bin");
    rapidjson::Document doc;
    doc.Parse(page.constData(), size_t(page.size()));
    ASSERT_FALSE(doc.HasParseError())
        << QDir(out.path()).entryList(QDir::Files).join(' ').toStdString();
    const rapidjson::Value *controls = HJson::member(doc, "ControlInfos");
    ASSERT_TRUE(controls && controls->IsArray()) << page.toStdString();
    ASSERT_EQ(controls->Size(), 1u);
    EXPECT_EQ(QString::fromUtf8(HJson::toCompactJson((*controls)[0])), descriptor);

    // The report model: "CI" under the design cell, and a second report
    // object that reads it gives every output cell of the region its combo
    // box with the choices.
    const QString model = out.path() + "/model.rpt";
    ASSERT_EQ(report->writeReportModel(model), 0);
    HTabulex second(nullptr, 1);
    ASSERT_EQ(HReportModelJson(&second).loadFromFile(model), 0);
    auto *loaded = qobject_cast<HReportSheet *>(second.getSheetByIndex(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->controlInfos, (QMap<HCell, QString> {{HCell(2, 2), descriptor}}));
    const QMap<QString, QString> choices {
        {"S", "South"}, {"N", "North,Upper"}, {"E", "East"}};
    for (int y = 2; y <= 4; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(loaded->getSingleCellType(1, y), HStyle::ComboBox);
        EXPECT_EQ(loaded->cellTypeInfos().search(HCell(1, y)).controlOptions(), choices);
        EXPECT_NE(loaded->getSingleCellType(2, y), HStyle::ComboBox) << "the amounts have none";
    }
}
