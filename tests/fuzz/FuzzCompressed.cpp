// The compressed text form of templates ({"zip": ...}): any bytes as the
// wrapped text. What unpacks must pack and unpack back to the same bytes.
#include <QByteArray>

#include <cstdlib>

#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), int(size));
    QByteArray out;
    if (HSpreadsheet::uncompressStr(in, out) != 0) {
        if (!out.isEmpty())
            std::abort(); // a refused text must leave nothing behind
        return 0;
    }
    QByteArray packed;
    QByteArray again;
    (void)HSpreadsheet::compressStr(out, packed);
    if (HSpreadsheet::uncompressStr(packed, again) != 0 || again != out)
        std::abort();
    return 0;
}
