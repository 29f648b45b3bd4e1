// Writing and reading the "CD" JSON members of 1e5 cell bindings, as a
// template of 1e5 bound cells has them: every cell names a source and a
// field, every tenth is a custom-parent list cell with repaint regions in
// the older shape-name form (so the reader rewrites them), and every
// hundredth is a sub-report cell.
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <vector>

#include "tabulex/template/HDBCellData.h"

namespace {

constexpr int Records = 100000;

const std::vector<HDBCellData> &records()
{
    static const std::vector<HDBCellData> all = [] {
        std::vector<HDBCellData> v(Records);
        for (int i = 0; i < Records; ++i) {
            HDBCellData &d = v[size_t(i)];
            d.setDataSourceName(QStringLiteral("ds%1").arg(i % 20));
            d.setFieldName(QStringLiteral("field%1").arg(i % 50));
            if (i % 10 == 0) {
                d.setDataAttribution(HDBStyle::DataAttribution_List);
                d.setLeftParentType(HDBStyle::DataParentType_Custom);
                d.setLeftParentCell(HCell(1, i % 1000 + 1));
                d.setFilterExpr(QStringLiteral("@{region}='east'"));
                d.setRepaintRegions(QStringLiteral(R"({"Shapes":["chart1","chart2"]})"));
            }
            if (i % 100 == 0)
                d.setSubReportSheetNameList({QStringLiteral("detail")});
        }
        return v;
    }();
    return all;
}

// One "CD" object per record inside an array.
void buildAll(const std::vector<HDBCellData> &all, rapidjson::Document &doc)
{
    doc.SetArray();
    auto &allocator = doc.GetAllocator();
    doc.Reserve(rapidjson::SizeType(all.size()), allocator);
    for (const HDBCellData &d : all) {
        rapidjson::Value cd(rapidjson::kObjectType);
        d.saveToJsonStream(cd, allocator);
        doc.PushBack(cd, allocator);
    }
}

QByteArray compactText(const rapidjson::Document &doc)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

// The records' own part: filling the objects of a document.
void BM_DBCellJsonWrite(benchmark::State &state)
{
    const auto &all = records();
    for (auto _ : state) {
        rapidjson::Document doc;
        buildAll(all, doc);
        benchmark::DoNotOptimize(&doc);
    }
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(BM_DBCellJsonWrite)->Unit(benchmark::kMillisecond);

// The same with the document turned into compact text, as a save does.
void BM_DBCellJsonWriteText(benchmark::State &state)
{
    const auto &all = records();
    QByteArray text;
    for (auto _ : state) {
        rapidjson::Document doc;
        buildAll(all, doc);
        text = compactText(doc);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * Records);
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_DBCellJsonWriteText)->Unit(benchmark::kMillisecond);

// Reading from a parsed document, as the template hook does; with a
// field-reference text the reader also parses that text per cell.
void readAll(benchmark::State &state, const QString &fieldReference)
{
    rapidjson::Document doc;
    buildAll(records(), doc);
    for (auto _ : state) {
        std::vector<HDBCellData> out(Records);
        rapidjson::SizeType i = 0;
        for (const rapidjson::Value &cd : doc.GetArray())
            out[i++].loadFromJsonStream(cd, fieldReference);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Records);
}

void BM_DBCellJsonRead(benchmark::State &state)
{
    readAll(state, QString());
}
BENCHMARK(BM_DBCellJsonRead)->Unit(benchmark::kMillisecond);

void BM_DBCellJsonReadWithFieldReference(benchmark::State &state)
{
    readAll(state, QStringLiteral(R"({"field1":"amount","field2":"price","field3":"count"})"));
}
BENCHMARK(BM_DBCellJsonReadWithFieldReference)->Unit(benchmark::kMillisecond);

} // namespace
