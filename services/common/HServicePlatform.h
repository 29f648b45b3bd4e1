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

// Clears the parent-death signal that the export manager gives the workers
// it starts: a worker that has its connection ends when that connection
// drops, after the mission it runs, not when the manager dies.
void keepAfterParent();

// Raises the soft limit of open descriptors to the hard one, so a server
// with many waiting connections does not run out at the usual default.
// False when the limit could not be read or set.
bool raiseDescriptorLimit();
// Files and folders the program makes from now on (mission files, marker
// files, outputs, error files, logs, export folders) are its user's only
// (umask 077); the programs it starts inherit that. Call first in main.
void keepFilesPrivate();

} // namespace HServicePlatform
