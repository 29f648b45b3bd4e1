#include "engine/HEngineArgs.h"

#include "services/common/HUrlForm.h"

namespace HEngineArgs {

QByteArray formDecodeBytes(const QByteArray &bytes)
{
    return HUrlForm::urlFormDecode(bytes);
}

QString decode(const QByteArray &argument)
{
    return QString::fromUtf8(formDecodeBytes(argument));
}

QString decode(const char *argument)
{
    if (!argument)
        return QString();
    return decode(QByteArray(argument));
}

} // namespace HEngineArgs
