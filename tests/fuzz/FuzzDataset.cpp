// Data-set call texts from templates (DSGETDATA, DSGETDATAARRAY,
// DSGETALLDATA, IFERROR), read apart, and fetched values turned into script
// literals. Layout: the call text, a zero byte, then a value text. Checks the
// promises besides not crashing: no quoted argument keeps a double quote, a
// quoted value is exactly one escaped script string, and a resolved text
// given as that literal reads back as the text.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdlib>

#include "tabulex/data/HDataSetCall.h"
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
    const QString call = QString::fromUtf8(input.chunk());
    const QString value = QString::fromUtf8(input.chunk());
    const QChar quote = QLatin1Char('"');

    HDataSetCall::GetData parsed;
    if (HDataSetCall::parseGetData(call, parsed)) {
        if (parsed.source.contains(quote) || parsed.field.contains(quote))
            abort();
        for (const QString &text : qAsConst(parsed.conditions)) {
            if (text.contains(quote))
                abort();
            const HDataSetCall::Condition c = HDataSetCall::readCondition(text);
            if (c.kind == HDataSetCall::Condition::Aggregate && (c.aggregate < 1 || c.aggregate > 5))
                abort();
        }
    }
    QString source, field;
    if (HDataSetCall::parseGetAllData(call, source, field)
        && (source.contains(quote) || field.contains(quote)))
        abort();
    QString expression, alternative;
    HDataSetCall::parseIfError(call, expression, alternative);

    const QString quoted = HDataSetCall::literal(QVariant(value), 9);
    QString bare = value;
    bare.remove(QLatin1Char('\r'));
    bare.remove(QLatin1Char('\n'));
    if (quoted != HParamValue::scriptString(bare))
        abort();
    if (HDataSetCall::unquoteResolved(HParamValue::scriptString(value)) != value)
        abort();
    HDataSetCall::unquoteResolved(value);
    return 0;
}
