// The report object's custom blocks of the binary sheet stream, as they
// arrive from files, the clipboard and undo steps: the first byte picks a
// cell block (a binding record) or the workbook block (data sources,
// parameters, options); the rest is the block, handed to the report
// object's hooks. What loaded is written out and read back again, and the
// record is released through the workbook, as a grid cell would.
#include <QByteArray>

#include "tabulex/report/HTabulex.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray block = input.rest();

    HTabulex report(nullptr, 1);
    if (mode & 1) {
        emit report.sig_loadCustomSpreadsheetData(block);
        QByteArray saved;
        emit report.sig_saveCustomSpreadsheetData(saved);
        emit report.sig_loadCustomSpreadsheetData(saved);
    } else {
        qint p = 0;
        emit report.sig_loadCustomCellData(block, p);
        QByteArray saved;
        emit report.sig_saveCustomCellData(p, saved);
        // Replaces the record it is handed, as a load over a bound cell does.
        emit report.sig_loadCustomCellData(saved, p);
        if (p)
            report.destroyCustomData(reinterpret_cast<void *>(quintptr(p)));
    }
    return 0;
}
