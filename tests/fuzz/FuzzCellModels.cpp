// Cell-model building over parent structures read from a template: any bytes
// as a small design sheet (bindings with any orientation, parent types and
// custom parent cells, merges, write-back items anywhere, foot rows and
// columns, the mission's additional information), then the model steps of a
// generation run and the parent check. Cycles, shared children and parents
// pointing anywhere must end in a result, never in an endless walk.
#include <QByteArray>
#include <QString>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzDesignSheet.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

// Mostly cells of the 8 x 8 corner, now and then anything at all.
HCell anyCell(fuzz::Input &in)
{
    if (in.byte() % 8 == 0)
        return HCell(in.rawInt(), in.rawInt());
    return HCell(in.intInRange(0, 8), in.intInRange(0, 8));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    HTabulex report(nullptr, 1);
    // Merges first: merging over a bound cell drops its record, which is the
    // grid's business, not the models'.
    HDBSheet *sheet = fuzz::designSheet(in, report, 12, 4, 8, 2);

    const int cells = in.intInRange(0, 24);
    for (int i = 0; i < cells; ++i) {
        const HCell cell(in.intInRange(1, 8), in.intInRange(1, 8));
        HDBCellData *b = sheet->getDBCellDataP(cell, true);
        const uint8_t flags = in.byte();
        if (flags & 1)
            b->setDataSourceName(QStringLiteral("ds"));
        if (flags & 2)
            b->setFieldName(QStringLiteral("f"));
        b->setExpandOri(HDBStyle::HExpandOri(in.intInRange(0, 3)));
        b->setLeftParentType(HDBStyle::HDataParentType(in.intInRange(0, 3)));
        b->setTopParentType(HDBStyle::HDataParentType(in.intInRange(0, 3)));
        b->setLeftParentCell(anyCell(in));
        b->setTopParentCell(anyCell(in));
        if (flags & 4)
            b->setFilterExpr(QStringLiteral("1"));
        b->setDependentParent(flags & 8);
        if (flags & 16)
            b->setMutliColCount(2);
        if (flags & 32)
            b->setSubReportSheetNameList({ QStringLiteral("s") });
    }

    HUploadSqlInfo info;
    const int items = in.intInRange(0, 6);
    for (int i = 0; i < items; ++i) {
        const HCell cell = anyCell(in);
        HUploadItem item;
        item.setFieldCellX(cell.x());
        item.setFieldCellY(cell.y());
        item.setMainKey(in.byte() & 1);
        info.uploadItemList() << item;
    }
    sheet->uploadInfoListPtr()->append(info);
    sheet->setFixedFootBeginRow(in.intInRange(0, 12));
    sheet->setFixedFootRowCount(in.intInRange(0, 3));
    sheet->setFixedFootColumnCount(in.intInRange(0, 3));
    report.setAdditionInfo(QString::fromUtf8(in.rest()));

    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    EngineSteps::buildModels(*engine);
    (void)engine->checkCellModelList();
    engine->generateFieldDataType();
    delete engine;
    minusMallocCount();
    return 0;
}
