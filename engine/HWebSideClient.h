#pragma once
// A connection from the calling thread to the export manager's web-side
// server, made with plain sockets: the exported functions run on the host's
// threads, which have no Qt event loop for Qt's socket classes. The server
// must run as this process's user: another user's server counts as absent.
// The connection closes when the object goes.
#include <QByteArray>
#include <QString>

class HWebSideClient
{
public:
    HWebSideClient() = default;
    ~HWebSideClient();
    HWebSideClient(const HWebSideClient &) = delete;
    HWebSideClient &operator=(const HWebSideClient &) = delete;

    // The socket path of the web-side server: Qt's temporary folder and
    // the server name.
    static QString serverPath();

    // Connects, waiting up to waitMs. False when there is no server, it did
    // not accept in time or it belongs to another user.
    bool connectToServer(int waitMs);
    bool isConnected() const { return m_fd >= 0; }

    // Writes the word, waiting up to waitMs for it to go out. False when not
    // all of it was written.
    bool write(const QByteArray &word, int waitMs);

    void close();

private:
    int m_fd = -1;
};
