#include "services/pagesnap1/HSnapPlatform.h"

#include <QByteArray>
#include <QUrl>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

QByteArray networkFlags(const QStringList &origins, quint16 refusingPort)
{
    // "<-loopback>" takes back the web engine's own exemption of loopback
    // addresses; a rule with a scheme exempts only that scheme, so a
    // WebSocket to an allowed host is refused as well.
    QByteArray bypass("<-loopback>");
    for (const QString &origin : origins) {
        const QUrl url(origin);
        if (!url.isValid() || url.host().isEmpty() || url.port() < 0)
            continue;
        const QString host = url.host().contains(QLatin1Char(':'))
            ? QLatin1Char('[') + url.host() + QLatin1Char(']')
            : url.host();
        bypass += ';' + (url.scheme() + QLatin1String("://") + host + QLatin1Char(':')
                         + QString::number(url.port()))
                            .toUtf8();
    }
    return "--proxy-server=http://127.0.0.1:" + QByteArray::number(refusingPort)
        + " --proxy-bypass-list=" + bypass
        + " --webrtc-ip-handling-policy=disable_non_proxied_udp";
}

bool confineNetwork(const QStringList &origins)
{
    // Bound for the life of the process, never listening: a connection to
    // it is refused at once, and no other program can take the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty())
        flags += ' ';
    flags += networkFlags(origins, ntohs(address.sin_port));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    return true;
}

} // namespace HSnapPlatform
