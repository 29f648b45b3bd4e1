// What outside input may put into a connection URL, and the masking of
// credentials in logged texts. Layout: the mission's additional information,
// a zero byte, the connection URL, a zero byte, a text to mask. Checks the
// promises besides not crashing: a refused URL is left as it was, and a
// mission's file that was let in is a plain file path.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "tabulex/data/HConnUrl.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString additionInfo = QString::fromUtf8(input.chunk());
    const QString original = QString::fromUtf8(input.chunk());
    const QString text = QString::fromUtf8(input.rest());
    const QString configured = QStringLiteral("/srv/default.db");

    QString url = original;
    if (!HConnUrl::resolveDynamicDataFile(additionInfo, configured, url)) {
        if (url != original)
            abort();
    } else if (url != original && url != configured && !HConnUrl::isPlainFilePath(url)) {
        abort();
    }

    const QString masked = HDBExpandEngine::maskCredentials(text);
    if (HDBExpandEngine::maskCredentials(masked) != masked)
        abort(); // masking twice changes nothing more
    HDBExpandEngine::checkSqlString(text);
    return 0;
}
