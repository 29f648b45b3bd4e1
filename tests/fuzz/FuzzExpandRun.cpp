// The run of one design sheet over any small template: bound cells of any
// attribution, order, orientation and parents, minimum record counts,
// paging counts, several columns, fixed head and foot rows and the
// mission's additional information, over a few injected rows. Every run must
// end and never step outside the output grid. Six cells at most: instances
// multiply down a chain of parents.
#include <QByteArray>
#include <QString>

#include <iterator>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzDesignSheet.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = fuzz::designSheet(in, report, 10, 3, 6, 1);

    const int cells = in.intInRange(0, 6);
    for (int i = 0; i < cells; ++i) {
        const HCell cell(in.intInRange(1, 6), in.intInRange(1, 6));
        const uint8_t flags = in.byte();
        if (flags & 1) {
            sheet->setSingleCellText(cell.x(), cell.y(), QStringLiteral("t"), QString());
            continue;
        }
        HDBCellData *b = sheet->getDBCellDataP(cell, true);
        b->setDataSourceName((flags & 2) ? QStringLiteral("ds") : QStringLiteral("other"));
        b->setFieldName((flags & 4) ? QStringLiteral("f") : QStringLiteral("g"));
        b->setDataAttribution(HDBStyle::HDataAttribution(in.intInRange(0, 4)));
        b->setOrderType(HDBStyle::HOrderType(in.intInRange(0, 3)));
        b->setStatisticType(HDBStyle::HStatisticsType(in.intInRange(0, 6)));
        b->setExpandOri(HDBStyle::HExpandOri(in.intInRange(0, 3)));
        b->setLeftParentType(HDBStyle::HDataParentType(in.intInRange(0, 2)));
        b->setTopParentType(HDBStyle::HDataParentType(in.intInRange(0, 2)));
        b->setLeftParentCell(HCell(in.intInRange(0, 6), in.intInRange(0, 6)));
        b->setTopParentCell(HCell(in.intInRange(0, 6), in.intInRange(0, 6)));
        b->setMinRecordCount(in.intInRange(-1, 4));
        b->setPagingFieldRowCount(quint8(in.intInRange(0, 3)));
        b->setMutliColumn(flags & 8);
        b->setMutliColCount(in.intInRange(0, 3));
        b->setColumnFirst(flags & 16);
        b->setDataListToGroup(flags & 32);
        if (flags & 64)
            sheet->getCellDataP(cell, true)->setDataType(QVariant::Double);
        if (flags & 128) {
            sheet->getCellDataP(cell, true)->setExtendH(true);
            sheet->getCellDataP(cell, true)->setExtendV(true);
        }
    }
    sheet->setFixedRowCount(in.intInRange(1, 4));
    sheet->setFixedFootBeginRow(in.intInRange(0, 8));
    sheet->setFixedFootRowCount(in.intInRange(0, 2));
    sheet->setFixedFootColumnCount(in.intInRange(0, 2));

    // A few rows, numbers and texts with repeats; texts of numbers in
    // several forms, for number cells over a text field.
    static const char *const texts[] = { "a", "b", "c", "1.5", "1.50", "2.0", "-0.0", "",
                                         "9007199254740993", "9007199254740993.00", "1e300", "x.0" };
    const int rows = in.intInRange(0, 6);
    QList<QVariant> f;
    QList<QVariant> g;
    for (int i = 0; i < rows; ++i) {
        f.append(in.intInRange(0, 3));
        g.append(QString::fromLatin1(texts[in.intInRange(0, int(std::size(texts)) - 1)]));
    }
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    report.addDataSource(QStringLiteral("other"), QStringLiteral("demo"), QStringLiteral("select 1"));
    report.dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("f"), f },
                                                 { QStringLiteral("g"), g } };
    report.dsDataMap()[QStringLiteral("other")] = { { QStringLiteral("f"), g } };
    report.setAdditionInfo(QString::fromUtf8(in.rest()));

    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    (void)engine->generateReport(true, false, false, false);
    delete engine;
    minusMallocCount();
    return 0;
}
