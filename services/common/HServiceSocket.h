#pragma once
// The local sockets between the export manager and its workers: server
// names, the words, the line limits of each side, writing one line, the
// private listen and the check of the peer's user.
//
// On the worker side every word and mission text travels as one line ended
// by "\n" (a mission text is Base64, which holds no "\n"); each side reads
// through an HLineFramer. The web side keeps its bare words ("1", "a", "c",
// "b") without a line end.
//
// Servers listen with mode 0700, so only their own user can connect; both
// ends still check the peer's user through the kernel's credentials, since
// a client can also reach a server that another user started.
#include <QByteArray>
#include <QString>

#include <optional>

class QJsonObject;
class QLocalServer;
class QLocalSocket;

namespace HServiceSocket {

// Server names, placed by Qt in the temporary folder ($TMPDIR).
QString workerServerName(); // "Norvale8.2"
QString webSideServerName(); // "Norvale_tomcat8.2"

// Program files in the platform folder.
QString managerProgramName(); // "Taskwarden8.2"
QString workerProgramName(); // "Jobrunner8.2"

// Words of the worker side, without their line end.
constexpr char NewSocketWord[] = "newsocket";
constexpr char ReadyCloseWord[] = "readyclose";
constexpr char AllowCloseWord[] = "allowclose";

// Longest line a worker takes from the manager (a whole mission text) and
// the longest the manager takes from a worker (a hello or "readyclose").
constexpr qsizetype WorkerLineLimit = qsizetype(64) * 1024 * 1024;
constexpr qsizetype ManagerLineLimit = 1024;

// ---- mission size ----
// config.json of the platform folder, read by the engine library and by the
// export manager: "MaxMissionFileSize", the longest mission text in bytes
// that the engine library files and the manager takes from a mission file.
// Default DefaultMissionSizeLimit (16 MiB), far above any real record
// (parameters and user information come to some kilobytes). A key that is
// absent or holds no whole number of at least 1 keeps the default; a value
// above WorkerLineLimit is lowered to it, since a longer text could not
// reach a worker in one line.
constexpr char MissionSizeKey[] = "MaxMissionFileSize";
constexpr qint64 DefaultMissionSizeLimit = qint64(16) * 1024 * 1024;
qint64 missionSizeLimit(const QJsonObject &config);

// Milliseconds a writer waits for its bytes to be written.
constexpr int WriteWaitMs = 5000;

// The hello of a worker, "newsocket:" + id in decimal + "$$$".
QByteArray helloLine(int workerId);

// The worker id of a hello line: a line beginning with "newsocket" whose
// text between "newsocket:" and the following "$$$" is a decimal int.
// Empty for any other line, including a "newsocket" line without a
// readable id (a hello that links nothing).
std::optional<int> helloWorkerId(const QByteArray &line);

// Writes text and "\n" on the socket, waits up to msecs for the bytes to
// be written and flushes. Returns the bytes handed over (text and line
// end), -1 when the socket took none; inTime, when given, tells whether
// everything was written within msecs (nothing left in the socket's write
// buffer). msecs 0 never waits: what the socket can take now goes out.
qint64 writeLine(QLocalSocket &socket, const QByteArray &text, int msecs = WriteWaitMs,
                 bool *inTime = nullptr);

// The process at the other end of a connected local socket, as the kernel
// recorded it when the connection was made (for a client: the process that
// made the server listen).
struct PeerCredentials
{
    bool valid = false; // false: no descriptor, or the kernel gave none
    qint64 pid = -1;
    uint uid = uint(-1);
    uint gid = uint(-1);
};
PeerCredentials peerCredentials(const QLocalSocket &socket);

// True when the peer runs as this process's effective user. False when
// its credentials cannot be read: an unknown peer is treated as a stranger.
bool isOwnUserPeer(const QLocalSocket &socket);

// Removes a left-over server of the name (also one that another manager
// of this user still runs: the names are taken over) and listens on it
// with QLocalServer::UserAccessOption, so the socket file has mode 0700.
// False when the server cannot listen (a name too long for a socket
// address, a folder that cannot be written); server.errorString() says why.
[[nodiscard]] bool listenPrivately(QLocalServer &server, const QString &name);

} // namespace HServiceSocket
