#pragma once
// The demo connection of an installation points at the SQLite file shipped
// in <platform>/demo. The installation may have been moved since the file
// was written, so the export manager points the first connection of
// "/demo/conn.json" at the file where it lies now.
#include <QString>

namespace HDemoConnection {

// The "url" the first connection should have: "jdbc:sqlite:" + platform
// folder + "/demo/demo.db".
QString wantedUrl(const QString &platformPath);

// When <platform>/demo/conn.json holds a JSON array whose first element is
// an object with a member "url" that differs from wantedUrl, that member is
// set to it and the file is replaced (compact UTF-8, written through a save
// file so a reader never sees half of it); members and elements keep their
// order and the other connections stay. In every other case, including a
// url that is already right, the file is not touched. True when the file
// was rewritten.
bool fixUp(const QString &platformPath);

} // namespace HDemoConnection
