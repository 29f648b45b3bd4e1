// Interning into the workbook pools and the cell record stream round trip.
// Pools are sized by the benchmark argument: every iteration interns that
// many distinct values into fresh pools, then looks each up once more.
#include <QBuffer>
#include <QColor>
#include <QDataStream>

#include <benchmark/benchmark.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

HSpreadsheet &workbook()
{
    // Built on the first call and never deleted, so all pools and cells here get the same workbook
    // and no destructor runs for it at exit.
    static HSpreadsheet *s = new HSpreadsheet();
    return *s;
}

void BM_TextPoolIntern(benchmark::State &state)
{
    const int n = int(state.range(0));
    QStringList texts;
    texts.reserve(n);
    // The texts are formatted before the timed loop, so it measures the pool and not the string
    // building.
    for (int i = 0; i < n; ++i)
        texts << QStringLiteral("text %1").arg(i);
    for (auto _ : state) {
        // Constructed and destroyed within each iteration, so every pass starts empty and the
        // pool's set-up and teardown count in the time.
        HTextsLibrary pool(&workbook());
        for (const QString &t : texts)
            benchmark::DoNotOptimize(pool.appendText(t));
        for (const QString &t : texts)
            benchmark::DoNotOptimize(pool.findText(t, false));
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

void BM_FontPoolIntern(benchmark::State &state)
{
    const int n = int(state.range(0));
    QList<HFont> fonts;
    // The size term groups as (i / 97) % 64: i = 100 gives "Font 3" at size 7. The combinations
    // repeat after 97 * 64 = 6208, an even number, so i = 6208 equals i = 0 in the last argument
    // too. At 100000 the later fonts are therefore found, not appended.
    for (int i = 0; i < n; ++i)
        fonts << HFont(QStringLiteral("Font %1").arg(i % 97), 6 + i / 97 % 64, -1, i % 2 == 1);
    for (auto _ : state) {
        HFontLibrary pool(&workbook());
        for (const HFont &f : fonts) {
            if (pool.find(f) < 0)
                pool.appendFont(new HFont(f));
        }
        for (const HFont &f : fonts)
            benchmark::DoNotOptimize(pool.find(f));
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

// Pen indices are 16-bit, so a pool holds at most 65536 pens: at 1e5 the
// colours repeat after 50000 and the second half interns existing entries.
void BM_PenPoolIntern(benchmark::State &state)
{
    const int n = int(state.range(0));
    // The remainder stays below 0x1000000, so the alpha byte remains FF; i = 50001 gives
    // 0xFF000001, the same as i = 1.
    const auto colour = [](int i) { return QColor(QRgb(0xFF000000u | quint32(i % 50000))); };
    for (auto _ : state) {
        HPenLibrary pool(&workbook());
        for (int i = 0; i < n; ++i) {
            const QColor c = colour(i);
            if (pool.find(HStyle::SolidLine, 1.6, c) < 0)
                pool.appendPen(HStyle::SolidLine, 1.6, c);
        }
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(pool.find(HStyle::SolidLine, 1.6, colour(i)));
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

// Writes one filled cell n times, then reads the n records back into a single object, each read
// reusing it.
void BM_CellRecordStreamRoundTrip(benchmark::State &state)
{
    const int n = int(state.range(0));
    HCellData cell(&workbook());
    cell.setTextIndex(42);
    cell.setMemo(QStringLiteral("memo"));
    cell.setHyperlink(QStringLiteral("https://example.invalid/a"));
    cell.m_cellType = HStyle::Number;
    QByteArray bytes;
    for (auto _ : state) {
        bytes.clear();
        {
            // The inner scope ends the writing stream before the reader opens on the same bytes.
            QDataStream out(&bytes, QIODevice::WriteOnly);
            for (int i = 0; i < n; ++i)
                out << cell;
        }
        QDataStream in(bytes);
        HCellData back(&workbook());
        for (int i = 0; i < n; ++i)
            in >> back;
        benchmark::DoNotOptimize(back.m_textIndex);
    }
    state.SetItemsProcessed(state.iterations() * n);
    // Declared outside the loop, the array still holds the last iteration's records here. Its size
    // is doubled because each byte is written once and read once, while an item above is one whole
    // round trip.
    state.SetBytesProcessed(state.iterations() * bytes.size() * 2);
}

} // namespace

BENCHMARK(BM_TextPoolIntern)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontPoolIntern)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenPoolIntern)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellRecordStreamRoundTrip)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
