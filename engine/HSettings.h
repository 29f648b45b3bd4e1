#pragma once
// The engine library's settings calls: the web site name and server address
// that later missions carry (with the platform option file beside the
// installation), the connection-file path, the list of database connections
// kept in the installation's "conn.xml", the version numbers and the
// recursive removal of export folders.
//
// Connection descriptions hold passwords: the connection file and the
// "connInfo.json" of a mission folder are the only places they are written,
// both readable by the owner alone (mode 0600) and replaced whole, never
// half-written. Nothing here logs a description.
//
// Before start-up the installation and export paths are empty, and a file
// named after them would land at the filesystem root: calls that write one
// then return 101 and write nothing. Any thread.
#include <QByteArray>
#include <QString>

class HConnectInfoList;

namespace HSettings {

enum Result : int { NotStarted = 101 };

// Sets g_NvWebSiteName and g_NvIPAddress and writes platformOption.json
// into the installation folder (none before start-up). Always 0: the file
// is for readers outside the library.
int setWebsiteName(const QString &websiteName, const QString &ipAddress);
// The compact option object, members in the order readers expect.
QByteArray platformOption(
    const QString &websiteName, const QString &jsResourcePath, const QString &ipAddress);

// Sets the grid library's connection-file path; 0.
int setConnFilePath(const QString &path);

// Writes the kept connection list into connInfo.json of a new mission
// folder and returns the mission id; 101 before start-up. The flag is
// taken for the callers' sake and changes nothing: the kept list already
// says which passwords are encoded.
int getConnInfo(bool flag);
// Replaces the kept list by a JSON array of descriptions (UTF-8 as it
// arrives): 0, 3024 for a text that holds no JSON array (the kept list
// stays as it was), 101 before start-up, HErrorIds::SaveConnections when
// the connection file cannot be written (it then stays as it was).
int saveConnInfo(const QByteArray &json);

// The kept list: the connection file read as the JSON form of the list;
// empty when the file is missing or holds no array.
HConnectInfoList readConnFile(const QString &path);

// Replaces the file by the bytes in one step (a temporary file beside it,
// renamed over it), readable and writable by the owner only. A link at the
// path is replaced, not followed. False when it cannot be written; the file
// is then left as it was.
[[nodiscard]] bool writePrivateFile(const QString &path, const QByteArray &bytes);

// The major (part 1) or minor (part 2) number of a version text "M.m":
// the decimal value of the text before, or after, the first "."; 0 when
// there is no "." or the part is no decimal integer.
int versionNumber(const QString &version, int part);
// The grid library's version numbers; 101 before start-up.
int verNo1();
int verNo2();

// Removes the folder with everything in it that is not hidden (a hidden
// entry keeps it, and the folders above it, in place). The export root is
// only emptied; it is compared with the path after both are cleaned. A link
// is removed, never followed: not at the path itself, nor inside. An empty
// or relative path does nothing (it would name the host's working folder).
// Failures of single removals are not reported.
void deleteDir(const QString &path);

} // namespace HSettings
