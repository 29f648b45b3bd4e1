#pragma once
// The display the renderer draws on. Without one (no DISPLAY, no
// WAYLAND_DISPLAY, no QT_QPA_PLATFORM) it takes Qt's "offscreen" platform,
// and on "offscreen", which has no OpenGL, the software back end of Qt
// Quick unless the environment names one. Call before the application
// object exists. The web engine's sandbox is left as the environment says.
#include <QByteArray>
#include <QStringList>

namespace HSnapPlatform {

void chooseHeadless();

// The request filter of the page never sees WebSocket connections, so the
// web engine's network itself is confined: every connection goes through a
// proxy that refuses it (a loopback port that is bound but never listens),
// except those to the allowed origins, which go direct. Loopback addresses
// get no exemption. Adds the switches to QTWEBENGINE_CHROMIUM_FLAGS; call
// before the application object exists. False when no refusing port could
// be had (the flags are not set then).
bool confineNetwork(const QStringList &origins);

// The web engine switches for confineNetwork: the proxy at the refusing
// port, the allowed origins (as HSnapOrigins gives them) as the only
// exemptions.
QByteArray networkFlags(const QStringList &origins, quint16 refusingPort);

} // namespace HSnapPlatform
