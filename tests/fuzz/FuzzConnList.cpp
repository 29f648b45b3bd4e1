// The reader of connection lists (the web application's new list and the
// installation's connection file, both any bytes taken as UTF-8). Checks
// the promises besides not crashing: a text that is refused leaves the list
// empty, and a list that was read writes a text that reads back to the
// same list.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "tabulex/template/HConnectInfoList.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), int(size));
    HConnectInfoList list;
    const int result = list.loadFromJsonStr(QString::fromUtf8(content));
    if (result != 0) {
        if (result != HConnectInfoList::ErrorConnText || list.connectInfoCount() != 0)
            std::abort();
        return 0;
    }
    const QByteArray written = list.toJson();
    HConnectInfoList again;
    if (again.loadFromJsonStr(QString::fromUtf8(written)) != 0
        || again.connectInfoCount() != list.connectInfoCount() || again.toJson() != written)
        std::abort();
    return 0;
}
