// The JSON template reader with the report object's hooks: any bytes as a
// template loaded into a report object, so bindings, sheet lists and options,
// report options, report variables and data sources are read from them. A
// document that loads is saved again, so the writers also see whatever the
// readers let through. The same bytes also go to the report variables'
// string form, whose written text must read back to the same table.
#include <QByteArray>

#include <cstdlib>

#include "spreadsheet/files/HSheetModelJson.h"
#include "tabulex/engine/HReportVariables.h"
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
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    HSheetModelJson model(&report);
    if (model.loadFromStream(bytes) == HSheetModelJson::NoError) {
        QByteArray saved;
        HSheetModelJson writer(&report);
        (void)writer.saveToStream(saved);
    }

    HReportVariables &vars = report.reportVariables();
    vars.loadJsonfromStr(QString::fromUtf8(bytes));
    QString text;
    vars.saveJsonToStr(text);
    HReportVariables again(nullptr);
    again.loadJsonfromStr(text);
    if (again.variables() != vars.variables())
        abort();
    return 0;
}
