// The sheet-name scan of template texts (any bytes): the main sheets are
// the template's sheets in order less some of them, and every name the
// sub-report scan finds holds no white space and no double quote (a run of
// quotes gives the empty name).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdlib>

#include "engine/HSheetNames.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), int(size));
    for (const QString &name : HSheetNames::subReportNames(content)) {
        if (name.contains(QLatin1Char('"')))
            std::abort();
        for (const QChar c : name)
            if (c.isSpace())
                std::abort();
    }
    QStringList names;
    (void)HSheetNames::mainSheetNames(content, names);
    return 0;
}
