#pragma once
// The display the renderer draws on. Without one (no DISPLAY, no
// WAYLAND_DISPLAY, no QT_QPA_PLATFORM) it takes Qt's "offscreen" platform,
// and on "offscreen", which has no OpenGL, the software back end of Qt
// Quick unless the environment names one. Call before the application
// object exists. The web engine's sandbox is left as the environment says.
namespace HSnapPlatform {

void chooseHeadless();

} // namespace HSnapPlatform
