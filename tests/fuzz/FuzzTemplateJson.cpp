// The JSON template reader: any bytes as a template document, plain or in
// its compressed wrapper. A document that loads is saved again, so the writer
// also sees whatever the reader let through.
#include <QByteArray>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HSpreadsheet spreadsheet(nullptr, 1);
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    HSheetModelJson model(&spreadsheet);
    if (model.loadFromStream(bytes) == HSheetModelJson::NoError) {
        QByteArray saved;
        HSheetModelJson writer(&spreadsheet);
        (void)writer.saveToStream(saved);
    }
    return 0;
}
