#pragma once
// A plug-in service on 127.0.0.1 for the tests and the benchmarks: answers
// every POST as its mode says and records the path and body of each request
// it read whole (or, for long runs, only how many went to each path).
// Over TLS it speaks with a throw-away self-signed certificate, which
// a verifying client refuses. Told a folder, it also writes an empty file at
// the "path" of each page or data request that lies in that folder, as the
// service writes the plug-in's page or data there. Also: a collector of the
// "tabulex.plugins" warnings, and a red PNG as the service sends it.
#include <QByteArray>
#include <QCoreApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QMap>
#include <QMutexLocker>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>

#include <algorithm>
#include <cstring>

#include "tests/support/LoopbackHttp.h"

// The recordings of a stub, shared by its server thread and the test.
struct PluginStubRecord {
    QMutex mutex;
    QWaitCondition arrived;
    QStringList paths;       // of the request line
    QList<QByteArray> bodies;
    bool keepBodies = true;  // false: paths and bodies stay empty
    int requests = 0;        // read whole
    QMap<QString, int> requestsPerPath;
    int connections = 0;
    int open = 0;     // connections not yet closed
    int mostOpen = 0; // most connections open at once
    QString fileFolder; // where request paths get their empty file; none when empty
};

// The server itself; lives in the stub's thread.
class PluginStubServer : public QTcpServer
{
public:
    // Held: answers as RedPng, each after holding it for HoldMs, so that
    // connections stay open side by side.
    enum Mode { RedPng, Silent, HttpError, NotPng, Held };
    static constexpr int HoldMs = 30;

    PluginStubServer(Mode mode, PluginStubRecord &record, const QSslKey &key,
                     const QSslCertificate &certificate)
        : m_mode(mode), m_record(record), m_key(key), m_certificate(certificate)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        {
            QMutexLocker lock(&m_record.mutex);
            ++m_record.connections;
            m_record.mostOpen = std::max(m_record.mostOpen, ++m_record.open);
        }
        const bool tls = !m_certificate.isNull();
        QTcpSocket *socket = nullptr;
        if (tls) {
            auto *secure = new QSslSocket(this);
            secure->setLocalCertificate(m_certificate);
            secure->setPrivateKey(m_key);
            socket = secure;
        } else {
            socket = new QTcpSocket(this);
        }
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            QMutexLocker lock(&m_record.mutex);
            --m_record.open;
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        if (tls)
            static_cast<QSslSocket *>(socket)->startServerEncryption();
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        QByteArray requestLine;
        QByteArray requestBody;
        if (!TestSupport::takeHttpRequest(buffer, &requestLine, &requestBody))
            return;
        {
            QMutexLocker lock(&m_record.mutex);
            writeRequestedFile(requestBody, m_record.fileFolder);
            const QString path = QString::fromUtf8(requestLine.split(' ').value(1));
            ++m_record.requests;
            ++m_record.requestsPerPath[path];
            if (m_record.keepBodies) {
                m_record.paths.append(path);
                m_record.bodies.append(requestBody);
            }
            m_record.arrived.wakeAll();
        }
        QByteArray status = "200 OK";
        QByteArray body;
        switch (m_mode) {
        case Silent:
            return;
        case RedPng:
            body = TestSupport::filledPng(Qt::red, 6, 4).toBase64();
            break;
        case HttpError:
            status = "500 Internal Server Error";
            body = "broken";
            break;
        case NotPng:
            body = "bm90IGEgcGljdHVyZQ=="; // Base64 of a text
            break;
        case Held:
            QTimer::singleShot(HoldMs, socket, [socket] {
                answer(socket, "200 OK", TestSupport::filledPng(Qt::red, 6, 4).toBase64());
            });
            return;
        }
        answer(socket, status, body);
    }

    // The empty file at the body's "path", when the path names a file right
    // in folder (nothing else is written).
    static void writeRequestedFile(const QByteArray &body, const QString &folder)
    {
        if (folder.isEmpty())
            return;
        for (const QByteArray &field : body.split('&')) {
            if (!field.startsWith("path="))
                continue;
            const QString path = QUrl::fromPercentEncoding(field.mid(5));
            const QFileInfo file(path);
            if (file.isAbsolute() && QDir(file.absolutePath()) == QDir(folder)
                && !file.fileName().startsWith(QLatin1Char('.'))) {
                QFile out(path);
                if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    out.close();
            }
        }
    }

    static void answer(QTcpSocket *socket, const QByteArray &status, const QByteArray &body)
    {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    Mode m_mode;
    PluginStubRecord &m_record;
    QSslKey m_key;
    QSslCertificate m_certificate;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A stub service in a thread of its own, so that it answers while the
// thread under test blocks (the generation driver waits for the posting
// thread without an event loop).
class PluginStub
{
public:
    using Mode = PluginStubServer::Mode;

    // With tls, a throw-away self-signed certificate made by the openssl
    // program; tlsReady() tells whether that worked (else the stub is plain).
    explicit PluginStub(Mode mode = Mode::RedPng, bool tls = false)
    {
        if (tls)
            makeCertificate();
        m_server = new PluginStubServer(mode, m_record, m_key, m_certificate);
        m_server->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_server, [this] { m_server->listen(QHostAddress::LocalHost); },
            Qt::BlockingQueuedConnection);
        m_port = m_server->serverPort();
    }
    ~PluginStub()
    {
        QMetaObject::invokeMethod(
            m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    PluginStub(const PluginStub &) = delete;
    PluginStub &operator=(const PluginStub &) = delete;

    bool tlsReady() const { return !m_certificate.isNull(); }

    // From now on, page and data requests whose "path" is a file right in
    // folder leave an empty file there; an empty folder stops it.
    void writeFilesIn(const QString &folder)
    {
        QMutexLocker lock(&m_record.mutex);
        m_record.fileFolder = folder;
    }

    // The server address a report object is given.
    QString address() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(tlsReady() ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_port);
    }

    // For long runs: only the number of requests per path is kept.
    void keepCountsOnly()
    {
        QMutexLocker lock(&m_record.mutex);
        m_record.keepBodies = false;
    }
    // Requests read whole to a path ending in name, also when only counts
    // are kept.
    int requestsTo(const char *name) const
    {
        QMutexLocker lock(&m_record.mutex);
        int n = 0;
        for (auto it = m_record.requestsPerPath.cbegin(); it != m_record.requestsPerPath.cend(); ++it)
            if (it.key().endsWith(QLatin1String(name)))
                n += it.value();
        return n;
    }

    QStringList paths() const
    {
        QMutexLocker lock(&m_record.mutex);
        return m_record.paths;
    }
    QList<QByteArray> bodies() const
    {
        QMutexLocker lock(&m_record.mutex);
        return m_record.bodies;
    }
    int connections() const
    {
        QMutexLocker lock(&m_record.mutex);
        return m_record.connections;
    }
    int mostOpenConnections() const
    {
        QMutexLocker lock(&m_record.mutex);
        return m_record.mostOpen;
    }
    // Bodies of the requests to a path ending in name, in arrival order.
    QList<QByteArray> bodiesTo(const char *name) const
    {
        QMutexLocker lock(&m_record.mutex);
        QList<QByteArray> found;
        for (int i = 0; i < m_record.paths.size(); ++i)
            if (m_record.paths.at(i).endsWith(QLatin1String(name)))
                found.append(m_record.bodies.at(i));
        return found;
    }
    // Until n requests have been read whole, at most ms.
    bool waitForRequests(int n, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        QMutexLocker lock(&m_record.mutex);
        while (m_record.requests < n) {
            const qint64 left = ms - t.elapsed();
            if (left <= 0 || !m_record.arrived.wait(&m_record.mutex, ulong(left)))
                break;
        }
        return m_record.requests >= n;
    }

    static QByteArray redPng() { return TestSupport::filledPng(Qt::red, 6, 4); }

private:
    void makeCertificate()
    {
        if (!QSslSocket::supportsSsl()
            || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()
            || !m_keys.isValid())
            return;
        const QString key = m_keys.filePath(QStringLiteral("key.pem"));
        const QString cert = m_keys.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                        QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                        QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=127.0.0.1") });
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        QFile keyFile(key), certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return;
        const QSslKey k(keyFile.readAll(), QSsl::Rsa);
        const QSslCertificate c(certFile.readAll());
        if (!k.isNull() && !c.isNull()) {
            m_key = k;
            m_certificate = c;
        }
    }

    mutable PluginStubRecord m_record;
    QTemporaryDir m_keys;
    QSslKey m_key;
    QSslCertificate m_certificate;
    QThread m_thread;
    PluginStubServer *m_server = nullptr;
    quint16 m_port = 0;
};

// An address on 127.0.0.1 where nothing listens: a port that was just free.
inline QString closedPortAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Collects the messages of the "tabulex.plugins" category while it lives,
// from any thread; others go to the handler that was installed before.
class PluginWarnings
{
public:
    PluginWarnings()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&PluginWarnings::handle);
        previous() = m_previous;
    }
    ~PluginWarnings() { qInstallMessageHandler(m_previous); }

    // Those that begin with prefix.
    QStringList startingWith(const QString &prefix) const
    {
        QMutexLocker lock(&mutex());
        QStringList found;
        for (const QString &line : lines())
            if (line.startsWith(prefix))
                found.append(line);
        return found;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && std::strcmp(context.category, "tabulex.plugins") == 0) {
            QMutexLocker lock(&mutex());
            lines().append(message);
            return;
        }
        if (previous())
            previous()(type, context, message);
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }

    QtMessageHandler m_previous = nullptr;
};
