#include "services/pagesnap1/HSnapPlatform.h"

#include <QByteArray>
#include <QtGlobal>

#include "services/common/HServicePlatform.h"

namespace HSnapPlatform {

void chooseHeadless()
{
    HServicePlatform::useOffscreenWithoutDisplay();
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")
        && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
        && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
        qputenv("QT_QUICK_BACKEND", QByteArrayLiteral("software"));
}

} // namespace HSnapPlatform
