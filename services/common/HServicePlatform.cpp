/*
 * Adjusts settings held by the kernel or the environment and keeps no state of its own; files made
 * before the mask is set keep their modes.
 */
#include "services/common/HServicePlatform.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace HServicePlatform {

QString programFolder(const char *argv0)
{
    const QString path = QFile::decodeName(argv0 ? argv0 : "");
    // A relative path such as "./bin/x" is resolved against the current folder, so call this
    // before changing it.
    if (path.contains(QLatin1Char('/')))
        return QFileInfo(path).absolutePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

void useOffscreenWithoutDisplay()
{
    // A server has no display: the report object's widgets are never shown.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

void keepAfterParent()
{
    ::prctl(PR_SET_PDEATHSIG, 0);
}

bool raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    // Raising the soft limit as far as the hard one needs no privilege.
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void keepFilesPrivate()
{
    ::umask(S_IRWXG | S_IRWXO);
}

} // namespace HServicePlatform
