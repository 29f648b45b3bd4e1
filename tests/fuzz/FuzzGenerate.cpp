// The generation run of a small two-sheet report whose template texts come
// from the input: sheet names (with "=" expressions), cell expressions that
// may refer to each other across the sheets, print conditions, the caller's
// sheet names and the model repaint regions. Every run must end, whatever
// the references, and leave no live object behind.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    // The first report object of a process makes process-wide objects that
    // stay counted: make them before any input is counted.
    HTabulex warmup(nullptr, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const qint64 before = mallocCount();
    {
        HTabulex report(nullptr, 2);
        for (int i = 0; i < 2; ++i) {
            HDBSheet *sheet = report.getDBSheetByIndex(i);
            sheet->setSheetName(QString::fromUtf8(in.chunk()));
            sheet->sheetOption().setPrintExpr(QString::fromUtf8(in.chunk()));
            const int cells = in.intInRange(0, 3);
            for (int c = 0; c < cells; ++c)
                sheet->setSingleCellText(in.intInRange(1, 3), in.intInRange(1, 3),
                    QString::fromUtf8(in.chunk()), QString());
        }
        // One list on the first sheet, so repaint regions can name a model.
        HDBCellData *b = report.getDBSheetByIndex(0)->getDBCellDataP(HCell(1, 4), true);
        b->setDataSourceName(QStringLiteral("ds"));
        b->setFieldName(QStringLiteral("f"));
        b->setDataAttribution(HDBStyle::DataAttribution_List);
        report.addDataSource(
            QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
        report.dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("f"), { 1, 2, 3 } } };
        report.setResetOption(QString::fromUtf8(in.chunk()));
        report.option().setModelRepaintRegions(QString::fromUtf8(in.rest()));
        HTabulex::s_errorID = 0;
        (void)report.generateReportSheets(true, false, false, false, false);
        report.sheetRefMap().clear();
    }
    HTabulex::s_errorID = 0;
    if (mallocCount() != before)
        std::abort();
    return 0;
}
