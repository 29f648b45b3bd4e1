#pragma once
// Start-up pieces every service program shares.

#include <QString>

namespace HServicePlatform {

// The folder of the program file as it was started: the platform folder of
// every service program. A bare name (found on the search path) says
// nothing about the folder: the running file does.
QString programFolder(const char *argv0);

// Chooses the "offscreen" Qt platform (QT_QPA_PLATFORM) when the process
// has no display to use: none of DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM is set (an empty value counts as unset). A platform the
// caller's environment names, or a display it offers, is left to Qt.
// Call before the application object is created.
void useOffscreenWithoutDisplay();

// Files and folders the program makes from now on (mission files, marker
// files, outputs, error files, logs, export folders) are its user's only
// (umask 077); the programs it starts inherit that. Call first in main.
void keepFilesPrivate();

} // namespace HServicePlatform
