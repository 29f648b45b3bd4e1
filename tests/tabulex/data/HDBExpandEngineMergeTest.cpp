// Merged sources and the per-model loads over tables injected into the report
// object, without a virtual machine: every fetch that is tried ends in 3027,
// which tells the tests which loads were asked for.
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/ReportFixture.h"

namespace {

using Fields = QMap<QString, QList<QVariant>>;
using Types = QMap<QString, qint64>;

// Every source of both tables, one line each: its fields with type code
// ("?" when the type table has none) and values; "types only" for a source
// that has only type entries.
QString tablesText(HTabulex &report)
{
    QStringList names = report.dsDataMap().keys() + report.dsFieldTypeMap().keys();
    names.removeDuplicates();
    names.sort();
    QString out;
    for (const QString &name : names) {
        out += name + ":";
        const Types types = report.dsFieldTypeMap().value(name);
        const Fields fields = report.dsDataMap().value(name);
        QStringList keys = fields.keys() + types.keys();
        keys.removeDuplicates();
        keys.sort();
        for (const QString &key : keys) {
            out += " " + key + "("
                + (types.contains(key) ? QString::number(types.value(key)) : QStringLiteral("?"))
                + ")";
            for (const QVariant &v : fields.value(key))
                out += " " + v.toString();
        }
        out += "\n";
    }
    return out;
}

class EngineData : public ReportFixture {
protected:
    void put(const char *name, const Fields &fields, const Types &types)
    {
        report->dsDataMap().insert(QString::fromUtf8(name), fields);
        report->dsFieldTypeMap().insert(QString::fromUtf8(name), types);
    }
    void source(const char *name, const char *query)
    {
        report->addDataSource(
            QString::fromUtf8(name), QStringLiteral("c"), QString::fromUtf8(query));
    }
};

} // namespace

TEST_F(EngineData, MergeDataSources)
{
    const Fields a3 = { { "ID", { 1, 2, 3 } }, { "NAME", { "x", "y", "z" } } };
    const Types aTypes = { { "ID", 2 }, { "NAME", 9 } };
    const Fields b2 = { { "ID", { 4, 5 } }, { "NAME", { "v", "w" } } };
    const Types bTypes = { { "ID", 8 }, { "NAME", 10 } };
    const struct {
        const char *name;
        const char *query;
        Fields b;
        Types bTypes;
        const char *tables;
    } cases[] = {
        // a's rows first, with a's type codes; the parts leave both tables.
        { "two parts", "MERGE(a, b)", b2, bTypes, "m: ID(2) 1 2 3 4 5 NAME(9) x y z v w\n" },
        { "blanks and text around", "select * from MERGE( a , b ) x", b2, bTypes,
            "m: ID(2) 1 2 3 4 5 NAME(9) x y z v w\n" },
        { "one part is no merge", "MERGE(a)", b2, bTypes,
            "a: ID(2) 1 2 3 NAME(9) x y z\nb: ID(8) 4 5 NAME(10) v w\n" },
        { "no closing parenthesis", "MERGE(a, b", b2, bTypes,
            "a: ID(2) 1 2 3 NAME(9) x y z\nb: ID(8) 4 5 NAME(10) v w\n" },
        { "a part with one field more", "MERGE(a, b)",
            { { "ID", { 4 } }, { "NAME", { "v" } }, { "X", { 0 } } },
            { { "ID", 2 }, { "NAME", 9 }, { "X", 2 } }, "" },
        { "a part with another field", "MERGE(a, b)", { { "ID", { 4 } }, { "NAMES", { "v" } } },
            { { "ID", 2 }, { "NAMES", 9 } }, "" },
        // Fetched without rows: its fields are in the type table only.
        { "a part without rows", "MERGE(b, a)", {}, bTypes, "m: ID(8) 1 2 3 NAME(10) x y z\n" },
        { "a later part never fetched", "MERGE(a, nosuch)", b2, bTypes,
            "b: ID(8) 4 5 NAME(10) v w\n" },
        { "first part never fetched", "MERGE(nosuch, a)", b2, bTypes,
            "b: ID(8) 4 5 NAME(10) v w\nm:\n" },
        { "three parts", "MERGE(a,b,a)", b2, bTypes,
            "m: ID(2) 1 2 3 4 5 1 2 3 NAME(9) x y z v w x y z\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        report->dsDataMap().clear();
        report->dsFieldTypeMap().clear();
        put("a", a3, aTypes);
        put("b", c.b, c.bTypes);
        source("m", c.query);
        HDBExpandEngine engine(report->getDBSheetByIndex(0));
        engine.mergeDataSources(report.get());
        EXPECT_EQ(tablesText(*report), QString::fromUtf8(c.tables));
        EXPECT_EQ(HTabulex::s_errorID, 0) << "nothing fetched";
    }
}

// Which sources the per-model loads ask for: with no virtual machine, a load
// that is tried ends in 3027.
TEST_F(EngineData, LocalLoadsAskOnlyForMissingSources)
{
    put("ds1", { { "ID", { 1 } } }, { { "ID", 2 } });
    report->dsDictDataMap()[QStringLiteral("dict1")][QStringLiteral("1")][QStringLiteral("NAME")]
        = QStringLiteral("one");
    for (const char *name : { "ds1", "dict1", "fresh", "freshDict", "freshEffect" })
        source(name, "select 1");
    source("perParent", "select * from t where id = @{parent.ID}");
    const auto control = [](const char *ds) {
        return QStringLiteral(R"({"ControlType":2,"EffectCellTexts":[{"DSName":"%1",)"
                              R"("EffectCellX":3,"EffectCellY":4}]})")
            .arg(QString::fromUtf8(ds));
    };

    const struct {
        const char *name;
        const char *ds, *dict;
        QString control;
        int error;
    } cases[] = {
        { "no binding asks nothing", "", "", QString(), 0 },
        { "loaded source", "ds1", "", QString(), 0 },
        { "source loaded per parent row", "perParent", "", QString(), 0 },
        { "source the report lacks", "nosuch", "", QString(), 0 },
        { "source not loaded", "fresh", "", QString(), 3027 },
        { "loaded dictionary", "", "dict1", QString(), 0 },
        { "dictionary the report lacks", "", "nosuch", QString(), 0 },
        { "dictionary not loaded", "", "freshDict", QString(), 3027 },
        { "effect-cell source loaded", "", "", control("ds1"), 0 },
        { "effect-cell source the report lacks", "", "", control("nosuch"), 0 },
        { "effect-cell source not loaded", "", "", control("freshEffect"), 3027 },
        { "control text no JSON object", "", "", QStringLiteral("[1]"), 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex::s_errorID = 0;
        HDBCellData binding;
        binding.setDataSourceName(QString::fromUtf8(c.ds));
        binding.setFieldName(QStringLiteral("ID"));
        binding.setDataDictDsName(QString::fromUtf8(c.dict));
        binding.setActualFieldName(QStringLiteral("ID"));
        binding.setShowFieldName(QStringLiteral("NAME"));
        binding.setControlInfo(c.control);

        auto *engine = new HDBExpandEngine(report->getDBSheetByIndex(0));
        addMallocCount();
        engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
        addMallocCount();
        // An unbound model before the bound one: skipped.
        for (int x : { 1, 2 }) {
            auto *model = new HDBCellModel(report->getDBSheetByIndex(0), engine);
            addMallocCount();
            model->m_dbCellData = x == 2 ? &binding : nullptr;
            engine->m_cellModelMap->insert(HCell(x, 1), model);
        }
        EXPECT_EQ(engine->generateLocalDB(true), 0);
        EXPECT_EQ(HTabulex::s_errorID, c.error);
        delete engine;
        minusMallocCount();
    }
    EXPECT_EQ(tablesText(*report), QStringLiteral("ds1: ID(2) 1\n")) << "nothing stored";
}

TEST_F(EngineData, LookupsWithoutMachine)
{
    QMap<QString, QList<QVariant>> map { { "keep", { 1 } } };
    // Unknown source: nothing asked, map untouched.
    EXPECT_EQ(HDBExpandEngine::getDatasetByKey(report.get(), map, QStringLiteral("nosuch"),
                  QStringLiteral("A"), QStringLiteral("B")),
        0);
    EXPECT_EQ(HTabulex::s_errorID, 0);
    source("known", "select 1");
    EXPECT_EQ(HDBExpandEngine::getDatasetByKey(report.get(), map, QStringLiteral("known"),
                  QStringLiteral("A"), QStringLiteral("B")),
        3027);
    EXPECT_EQ(map, (QMap<QString, QList<QVariant>> { { "keep", { 1 } } }));
    // A call that does not parse asks nothing; one that does gets no object.
    HTabulex::s_errorID = 0;
    EXPECT_EQ(
        HDBExpandEngine::evaluateSql(report.get(), QStringLiteral("SQLGETDATA(\"c\")")), QString());
    EXPECT_EQ(HTabulex::s_errorID, 0);
    EXPECT_EQ(HDBExpandEngine::evaluateSql(
                  report.get(), QStringLiteral("SQLGETDATA(\"c\",\"q\",1,1,'d')")),
        QString());
    EXPECT_EQ(HTabulex::s_errorID, 3027);
}
