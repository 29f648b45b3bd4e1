// Query texts of the look-up program, read by its statement check. Checks
// the promises besides not crashing: a line end after the text changes no
// verdict (it ends a comment or is a blank), and an accepted query followed
// by a second statement is never accepted, on each of the databases.
#include <QString>

#include <cstdlib>

#include "tabulex/data/HLookupStatement.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const HLookupStatement::Dialect dialect = HLookupStatement::Dialect(input.byte() % 3);
    const QString text = QString::fromUtf8(input.rest());
    const HLookupStatement::Verdict verdict = HLookupStatement::check(text, dialect);
    if (HLookupStatement::check(text + QLatin1Char('\n'), dialect) != verdict)
        abort();
    if (verdict == HLookupStatement::Accepted
        && HLookupStatement::check(text + QStringLiteral("\n;delete from t"), dialect)
            == HLookupStatement::Accepted)
        abort();
    // An accepted query stays accepted with a comment after it.
    if (verdict == HLookupStatement::Accepted
        && HLookupStatement::check(text + QStringLiteral("\n/* x */"), dialect)
            != HLookupStatement::Accepted)
        abort();
    return 0;
}
