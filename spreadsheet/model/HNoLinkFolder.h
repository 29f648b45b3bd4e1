#pragma once
// The folder of one export under a root the host configured, made and opened
// without following a link as its last step: a link planted where an export
// folder belongs would lead every file written there elsewhere. The steps
// above the last one are followed (the root may itself be a link the host
// made). Any thread.
#include <QString>

namespace HNoLinkFolder {

enum Mode : int {
    OpenOnly = 0,
    Create = 1, // make the folder (mode 0700) and its missing parents first
};

// A descriptor of the folder (O_DIRECTORY, close-on-exec) that the caller
// closes; -1 when it is missing, a link, anything but a folder, or cannot be
// made. "/", "." and ".." steps are opened as they are.
int open(const QString &folder, Mode mode);

// open(folder, Create) and close: true when the folder is there now and is
// no link.
bool make(const QString &folder);

// True when something other than a folder stands at path: a link (to a
// folder or not), a file, a pipe. False for a folder and for nothing.
bool isTakenByOther(const QString &path);

} // namespace HNoLinkFolder
