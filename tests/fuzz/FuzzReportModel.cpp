// The report model reader: any bytes as a report model loaded into a report
// object (write-back tables, control descriptors and the control cell types
// they give included). A model that loads is passed through the template
// model as a ".rpt" file load does, so the template writer and reader also
// see whatever the model reader let through. A refused model must leave the
// workbook's sheets as they were.
#include <QByteArray>

#include <cstdlib>

#include "spreadsheet/files/HSheetModelJson.h"
#include "tabulex/output/HReportModelJson.h"
#include "tabulex/report/HTabulex.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HTabulex report(nullptr, 1);
    const QString before = report.getSheetName(0);
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    HReportModelJson model(&report);
    if (model.loadFromStream(bytes) != HSheetModelJson::NoError) {
        if (report.sheetCount() != 1 || report.getSheetName(0) != before)
            abort();
        return 0;
    }
    QByteArray text;
    HSheetModelJson writer(&report);
    (void)writer.saveToStream(text);
    HSheetModelJson reader(&report);
    (void)reader.loadFromStream(text);
    return 0;
}
