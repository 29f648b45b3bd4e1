// The SQL log against a loopback recorder: what reaches the server, when
// nothing does, and that a request neither outlives its bound nor trusts an
// unknown certificate.
#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HSaveSqlLogThread.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"

namespace {

// Records complete HTTP requests on 127.0.0.1 and answers each with "ok",
// unless told to keep silent. With a certificate it speaks TLS.
class LoopbackRecorder : public QTcpServer {
    Q_OBJECT
public:
    // Withholds only the reply: a silent recorder still stores the request and emits received(),
    // and it leaves the connection open, so the client has to give up by itself.
    bool silent = false;
    // Read for each new connection. A null certificate means plain TCP, so certificate and key
    // must be set before the first client connects.
    QSslCertificate certificate;
    QSslKey key;
    QList<QByteArray> requests;

    // Port 0 lets the system pick a free port, so address() gives a usable URL only after this has
    // succeeded.
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QString address(const char *scheme) const
    {
        return QString::fromLatin1(scheme) + QStringLiteral("://127.0.0.1:")
            + QString::number(serverPort());
    }

signals:
    void received();

protected:
    void incomingConnection(qintptr handle) override
    {
        QTcpSocket *socket = nullptr;
        if (certificate.isNull()) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(handle);
        } else {
            auto *ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(handle);
            ssl->setLocalCertificate(certificate);
            ssl->setPrivateKey(key);
            ssl->startServerEncryption();
            socket = ssl;
        }
        // A request can arrive in several pieces, so each connection gathers its bytes in a buffer
        // of its own. The buffer has no QObject parent; it lives until the socket is destroyed,
        // since the readyRead handler keeps using it.
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            int length = 0;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes before toInt(). The header's name with its colon is 15 characters long;
            // without that header the length stays 0.
            for (const QByteArray &line : buffer->left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toInt();
            }
            // The head ends at end and the blank line takes 4 bytes: with end = 100 and a body of
            // 5, nothing is recorded before 109 bytes are there.
            if (buffer->size() < end + 4 + length)
                return;
            requests.append(*buffer);
            buffer->clear();
            if (!silent)
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            emit received();
        });
    }
};

// Expects a recorded request, which has the blank line; the 4 skips its two line ends.
QByteArray bodyOf(const QByteArray &request)
{
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// Runs one log thread made by hand to its end.
bool runToEnd(HSaveSqlLogThread &thread)
{
    // wait() runs the event loop of this thread, which the recorder also needs to accept and
    // answer. Blocking in QThread::wait() instead would starve it. False means the thread had not
    // finished within 20 seconds.
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
    return finished.wait(20000);
}

} // namespace

TEST(HSaveSqlLogThreadTest, PostsTheStatementWhenSwitchedOn)
{
    TestSupport::PlatformDir platform;
    HTabulex report(nullptr, 1);
    LoopbackRecorder server;
    ASSERT_TRUE(server.start());
    QSignalSpy received(&server, &LoopbackRecorder::received);
    report.setIPAddress(server.address("http"));

    // Both calls aim at the same recorder, so a request from the first one would show up in the
    // count or in the body compared below.
    g_isSaveSqlLog = false;
    HDBExpandEngine::saveSqlLog(&report, "off", "", "", "", "select 1");
    g_isSaveSqlLog = true;
    HDBExpandEngine::saveSqlLog(&report, QStringLiteral("月报"), "", "", "",
                                QStringLiteral("select a & b = 'x' from 表"));
    // The switch is global to the process; it goes back to off before the first assertion that
    // could leave the test.
    g_isSaveSqlLog = false;
    ASSERT_TRUE(received.wait(20000));

    ASSERT_EQ(server.requests.size(), 1) << "nothing is sent while the switch is off";
    const QByteArray request = server.requests.first();
    EXPECT_TRUE(request.startsWith("POST /thirdSys/nvLog HTTP/1.1\r\n"));
    EXPECT_TRUE(request.contains("Content-Type: application/x-www-form-urlencoded\r\n"));
    // Empty values keep their keys, in the fixed order.
    EXPECT_EQ(bodyOf(request),
              QByteArray("templateName=%E6%9C%88%E6%8A%A5&userInfo=&pathId=&params=&sql="
                         "select%20a%20%26%20b%20%3D%20%27x%27%20from%20%E8%A1%A8"));
}

TEST(HSaveSqlLogThreadTest, BodyEncodesEveryMember)
{
    // The thread is never started: body() needs only the members. Encoding "&" and "=" inside a
    // value keeps them from reading as separators, so "p=1&q=~._-" becomes "p%3D1%26q%3D~._-", and
    // a plus sign becomes %2B.
    HSaveSqlLogThread t;
    t.templateName = QStringLiteral("a b");
    t.userInfo = QStringLiteral("{\"u\":1}");
    t.pathId = QStringLiteral("10001");
    t.params = QStringLiteral("p=1&q=~._-");
    t.sql = QStringLiteral("+%");
    EXPECT_EQ(t.body(), QByteArray("templateName=a%20b&userInfo=%7B%22u%22%3A1%7D&pathId=10001"
                                   "&params=p%3D1%26q%3D~._-&sql=%2B%25"));
}

TEST(HSaveSqlLogThreadTest, SilentServerEndsAtTheBound)
{
    LoopbackRecorder server;
    server.silent = true;
    ASSERT_TRUE(server.start());
    QTemporaryDir logDir;
    HSaveSqlLogThread thread;
    thread.url = server.address("http") + QStringLiteral("/thirdSys/nvLog");
    thread.sql = QStringLiteral("select 1");
    // Far below the 20 seconds runToEnd() allows, so the thread must end through its own bound.
    thread.timeoutMs = 200;
    thread.logFileName = logDir.filePath(QStringLiteral("nvtest_1.txt"));
    ASSERT_TRUE(runToEnd(thread));
    // The request did arrive, so it was the missing reply that ran into the bound, not a failed
    // connection.
    EXPECT_EQ(server.requests.size(), 1);
    QFile log(thread.logFileName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith("saveSqlLog:  time: "));
}

TEST(HSaveSqlLogThreadTest, HttpsNeedsATrustedCertificate)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS library";
    QFile certFile(TestSupport::dataPath(QStringLiteral("tabulex/data/loopback-cert.pem")));
    QFile keyFile(TestSupport::dataPath(QStringLiteral("tabulex/data/loopback-key.pem")));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    LoopbackRecorder server;
    server.certificate = QSslCertificate(certFile.readAll());
    server.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    ASSERT_FALSE(server.certificate.isNull());
    ASSERT_TRUE(server.start());

    HSaveSqlLogThread refused;
    refused.url = server.address("https") + QStringLiteral("/thirdSys/nvLog");
    refused.sql = QStringLiteral("select 1");
    refused.timeoutMs = 10000;
    ASSERT_TRUE(runToEnd(refused));
    EXPECT_TRUE(server.requests.isEmpty()) << "sent to a server it could not verify";

    // The same server once its certificate is trusted: the recorder does
    // hear TLS requests, so the refusal above was the client's.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    // Added to the authorities already trusted, not put in their place.
    trusting.setCaCertificates(saved.caCertificates() << server.certificate);
    // The default configuration holds for the whole process, so it is restored right after the
    // run. The result is kept in a variable because a failing ASSERT returns at once and would
    // leave the certificate trusted for later tests.
    QSslConfiguration::setDefaultConfiguration(trusting);
    HSaveSqlLogThread accepted;
    accepted.url = refused.url;
    accepted.sql = QStringLiteral("select 2");
    accepted.timeoutMs = 10000;
    const bool ended = runToEnd(accepted);
    QSslConfiguration::setDefaultConfiguration(saved);
    ASSERT_TRUE(ended);
    // Counts both runs: the refused one added nothing, and "select 2" below shows that the single
    // request is the accepted one.
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(bodyOf(server.requests.first()).endsWith("&sql=select%202"));
}

#include "HSaveSqlLogThreadTest.moc"
