// SQLGETDATA call texts from templates, read apart, and the expression text
// a fetched table turns into. Layout: the call text, a zero byte, then the
// texts of a one-field table's rows separated by zero bytes. Checks the
// promises besides not crashing: a parsed call has a default, and a value
// that is not a number comes back as exactly one escaped script string.
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdlib>

#include "tabulex/data/HSqlGetDataCall.h"
#include "tabulex/template/HParamValue.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString text = QString::fromUtf8(input.chunk());
    HSqlGetDataCall call;
    if (!call.parse(text))
        return 0;
    if (call.defaultText().isEmpty() || call.rowLimit() < 0)
        abort();

    QList<QVariant> values;
    for (QByteArray row = input.chunk(); !row.isEmpty() && values.size() < 64; row = input.chunk())
        values.append(QString::fromUtf8(row));
    const QList<QList<QVariant>> table { { QStringLiteral("F") }, values };
    const QString result = call.result({ 9 }, table);
    if (call.column() == 1 && call.row() >= 1 && call.row() <= values.size()
        && result != HParamValue::scriptString(values.at(call.row() - 1).toString()))
        abort();
    call.result({ 2 }, table);
    return 0;
}
