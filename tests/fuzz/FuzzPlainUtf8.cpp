// Text bytes a database hands over, as the block reads of a load decode
// them: bytes taken as plain UTF-8 must decode to a text without NUL that
// encodes back to the very same bytes (a decoder's replacement would not).
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "tabulex/data/HFieldValues.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    const int n = int(size);
    if (!HFieldValues::plainUtf8(bytes, n))
        return 0;
    const QString text = QString::fromUtf8(bytes, n);
    if (text.contains(QChar(0)))
        abort();
    if (text.toUtf8() != QByteArray(bytes, n))
        abort();
    return 0;
}
