#include "services/common/HServicePlatform.h"

#include <QByteArray>
#include <QtGlobal>

namespace HServicePlatform {

void useOffscreenWithoutDisplay()
{
    // A server has no display: the report object's widgets are never shown.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

} // namespace HServicePlatform
