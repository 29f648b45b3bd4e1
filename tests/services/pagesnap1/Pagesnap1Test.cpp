// The renderer as the engine library runs it: a process of its own, started
// through a link in a throw-away installation folder (where its
// "config.json" and "platformOption.json" are read), in an environment
// without a display or Qt platform, so that it has to choose them itself.
// Pages are local files; web peers are servers on 127.0.0.1 of this process.
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "services/pagesnap1/HSnapArgs.h"
#include "tests/support/TestSupport.h"

namespace {

// Answers each GET with a red PNG, or never (silent); over TLS when given a
// key and a certificate. Counts the connections it accepted.
class PictureServer : public QTcpServer
{
public:
    explicit PictureServer(bool silent = false, const QSslKey &key = QSslKey(),
                           const QSslCertificate &certificate = QSslCertificate())
        : m_silent(silent), m_key(key), m_certificate(certificate)
    {
        listen(QHostAddress::LocalHost);
    }

    QString origin() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_certificate.isNull() ? "http" : "https")
            .arg(serverPort());
    }
    int connections() const { return m_connections; }
    int answered() const { return m_answered; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++m_connections;
        QTcpSocket *socket = nullptr;
        if (m_certificate.isNull()) {
            socket = new QTcpSocket(this);
        } else {
            auto *secure = new QSslSocket(this);
            secure->setLocalCertificate(m_certificate);
            secure->setPrivateKey(m_key);
            socket = secure;
        }
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_buffers[socket] += socket->readAll();
            if (m_silent || !m_buffers[socket].contains("\r\n\r\n"))
                return;
            m_buffers[socket].clear();
            ++m_answered;
            const QByteArray png = TestSupport::filledPng(Qt::red, 40, 40);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                          + QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png);
            socket->disconnectFromHost();
        });
        if (!m_certificate.isNull())
            static_cast<QSslSocket *>(socket)->startServerEncryption();
    }

private:
    bool m_silent;
    QSslKey m_key;
    QSslCertificate m_certificate;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_connections = 0;
    int m_answered = 0;
};

// A throw-away self-signed certificate for 127.0.0.1, made by the openssl
// program; false when that is not possible here.
bool selfSignedCertificate(const QString &dir, QSslKey *key, QSslCertificate *certificate)
{
    if (!QSslSocket::supportsSsl() || QStandardPaths::findExecutable("openssl").isEmpty())
        return false;
    QProcess openssl;
    openssl.start("openssl", { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                               dir + "/key.pem", "-out", dir + "/cert.pem", "-days", "1",
                               "-subj", "/CN=127.0.0.1" });
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    *key = QSslKey(TestSupport::readFile(dir + "/key.pem"), QSsl::Rsa);
    *certificate = QSslCertificate(TestSupport::readFile(dir + "/cert.pem"));
    return !key->isNull() && !certificate->isNull();
}

bool near(QRgb pixel, QColor expected)
{
    return qAbs(qRed(pixel) - expected.red()) <= 8 && qAbs(qGreen(pixel) - expected.green()) <= 8
        && qAbs(qBlue(pixel) - expected.blue()) <= 8;
}

#define EXPECT_PIXEL(image, x, y, colour)                                                    \
    EXPECT_TRUE(near((image).pixel(x, y), colour))                                           \
        << "pixel " << (x) << "," << (y) << " is " << qPrintable(QColor((image).pixel(x, y)).name()) \
        << ", expected " << qPrintable(QColor(colour).name())

constexpr char s_redBlock[] =
    "<html><body style='margin:0;background:#fff'>"
    "<div style='position:absolute;left:0;top:0;width:100px;height:50px;background:#f00'></div>"
    "</body></html>";

class Pagesnap1Process : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char *dir : { "install", "pages", "out", "outside" })
            ASSERT_TRUE(QDir(m_root.path()).mkpath(dir));
        ASSERT_TRUE(QFile::link(NORVALE_PAGESNAP1, program()));
    }

    QString path(const QString &relative) const { return m_root.path() + "/" + relative; }
    QString program() const { return path("install/Pagesnap1"); }

    void write(const QString &relative, const QByteArray &bytes) const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The environment of a server process: no display, no Qt platform.
    static QProcessEnvironment headless()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "QMLSCENE_DEVICE" })
            env.remove(name);
        return env;
    }

    // Runs a command to its end while this thread's servers answer; -1 when
    // it had not ended after a minute.
    static int run(const QString &command, const QStringList &arguments,
                   const QProcessEnvironment &env = headless())
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QEventLoop loop;
        QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                         &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        process.start(command, arguments);
        loop.exec();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The renderer on a page of the pages folder, 300 by 200 at 0, 0.
    int render(const QString &page, const QString &picture = "out/p.png", int x = 0, int y = 0)
    {
        return run(program(), { path("pages/" + page), QString::number(x), QString::number(y),
                                "300", "200", path(picture) });
    }

    QImage picture(const QString &relative = "out/p.png") const
    {
        return QImage(path(relative)).convertToFormat(QImage::Format_ARGB32);
    }

    QStringList outFiles() const { return QDir(path("out")).entryList(QDir::Files); }

    QTemporaryDir m_root;
};

TEST_F(Pagesnap1Process, WrongArgumentCountEndsWithTwoWritingNothing)
{
    write("pages/p.html", s_redBlock);
    const QStringList six = { path("pages/p.html"), "0", "0", "300", "200", path("out/p.png") };
    for (const QStringList &arguments : { QStringList(six.mid(0, 5)), QStringList(six) << "extra" }) {
        SCOPED_TRACE(arguments.size());
        EXPECT_EQ(run(program(), arguments), HSnapArgs::WrongArgumentCount);
        EXPECT_TRUE(outFiles().isEmpty());
    }
}

// Sizes outside the documented range end at once, before the web engine
// starts: unbounded, they took gigabytes and ran past every deadline.
TEST_F(Pagesnap1Process, PictureSizeOutsideItsRangeIsRefused)
{
    write("pages/p.html", s_redBlock);
    const struct {
        const char *name;
        const char *width, *height;
    } cases[] = {
        { "zero", "0", "200" },
        { "negative", "300", "-5" },
        { "a side too long", "8193", "1" },
        { "the top of int", "1", "2147483647" },
        { "too many pixels", "8192", "8192" },
        { "the margin would overflow", "2147483647", "2147483647" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(program(), { path("pages/p.html"), "0", "0", c.width, c.height,
                                   path("out/p.png") }),
                  HSnapArgs::SizeRefused);
        EXPECT_TRUE(outFiles().isEmpty());
    }
    // The largest side still draws; started by hand under a lax umask, the
    // picture is still its user's only.
    const mode_t umask = ::umask(022);
    EXPECT_EQ(run(program(), { path("pages/p.html"), "0", "0", "8192", "2", path("out/p.png") }),
              HSnapArgs::Saved);
    ::umask(umask);
    EXPECT_EQ(picture().size(), QSize(8192, 2));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("out/p.png")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Pagesnap1Process, RendersThePageNamedWithPlusAndEscapedSpaces)
{
    write("pages/my page.html", s_redBlock);
    write("install/config.json",
          "{\"TestExportPluginPicPath\":\"" + path("outside/copy.png").toUtf8() + "\"}");

    ASSERT_EQ(run(program(), { path("pages/my+page.html"), "0", "0", "300", "200",
                               path("out/red%20block.png") }),
              HSnapArgs::Saved);
    EXPECT_EQ(outFiles(), QStringList { "red block.png" }); // no temporary left
    const QImage image = picture("out/red block.png");
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_PIXEL(image, 50, 25, QColor(Qt::red));
    EXPECT_PIXEL(image, 99, 49, QColor(Qt::red));
    EXPECT_PIXEL(image, 100, 25, QColor(Qt::white));
    EXPECT_PIXEL(image, 200, 150, QColor(Qt::white));
    // The test path ends up holding a second copy of the picture.
    EXPECT_EQ(TestSupport::readFile(path("outside/copy.png")),
              TestSupport::readFile(path("out/red block.png")));
}

TEST_F(Pagesnap1Process, GivesThePageTheSheetColourAndTheImageShiftedByThePluginPosition)
{
    // The files lie beside the picture, which lies beside the page (the image
    // address is relative to the page).
    write("pages/p.html", "<html><body></body></html>");
    write("pages/sheetBKColor.txt", QByteArray::number(0xff00ff00u)); // opaque green
    // Blue, with a magenta square at 100,40 and a cyan one at 180,130.
    QImage background(300, 200, QImage::Format_ARGB32);
    background.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            background.setPixel(100 + x, 40 + y, QColor(Qt::magenta).rgb());
            background.setPixel(180 + x, 130 + y, QColor(Qt::cyan).rgb());
        }
    ASSERT_TRUE(background.save(path("pages/sheetBKImg.png")));

    ASSERT_EQ(render("p.html", "pages/p.png", 100, 40), HSnapArgs::Saved);
    const QImage image = picture("pages/p.png");
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_PIXEL(image, 0, 0, QColor(Qt::magenta)); // the image's 100,40
    EXPECT_PIXEL(image, 19, 19, QColor(Qt::magenta));
    EXPECT_PIXEL(image, 20, 20, QColor(Qt::blue));
    EXPECT_PIXEL(image, 80, 90, QColor(Qt::cyan)); // the image's 180,130
    EXPECT_PIXEL(image, 199, 159, QColor(Qt::blue)); // the image's last pixel
    // Past the image the sheet colour shows.
    EXPECT_PIXEL(image, 200, 100, QColor(Qt::green));
    EXPECT_PIXEL(image, 100, 160, QColor(Qt::green));
}

TEST_F(Pagesnap1Process, FailedLoadOrSaveEndsWithoutPicture)
{
    write("pages/p.html", s_redBlock);
    struct Case {
        const char *page;
        const char *picture;
        int status;
    };
    const Case cases[] = {
        { "missing.html", "out/p.png", HSnapArgs::LoadFailed },
        { "p.html", "out/missing/p.png", HSnapArgs::SaveFailed },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(render(c.page, c.picture), c.status);
        EXPECT_TRUE(QDir(path("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(Pagesnap1Process, PageReachesItsFolderAndTheAllowedOriginOnly)
{
    PictureServer allowed;
    PictureServer other;
    write("install/platformOption.json",
          "{\"websiteName\":\"" + allowed.origin().toUtf8()
              + "/report\",\"jsResourcePath\":\"/js\",\"ipAddress\":\"http://127.0.0.1:1\"}");
    const QByteArray red = TestSupport::filledPng(Qt::red, 40, 40);
    write("pages/red.png", red);
    write("outside/red.png", red);
    const auto img = [](int left, const QString &src) {
        return QString("<img style='position:absolute;top:0;left:%1px;width:40px;height:40px' "
                       "src='%2'>").arg(left).arg(src).toUtf8();
    };
    write("pages/p.html",
          "<html><body style='margin:0;background:#fff'>" + img(0, "red.png")
              + img(50, QUrl::fromLocalFile(path("outside/red.png")).toString())
              + img(100, "../outside/red.png") + img(150, other.origin() + "/red.png")
              + img(200, allowed.origin() + "/red.png") + "</body></html>");

    ASSERT_EQ(render("p.html"), HSnapArgs::Saved);
    const QImage image = picture();
    EXPECT_PIXEL(image, 20, 20, QColor(Qt::red));    // beside the page
    EXPECT_PIXEL(image, 70, 20, QColor(Qt::white));  // another folder
    EXPECT_PIXEL(image, 120, 20, QColor(Qt::white)); // another folder, relative
    EXPECT_PIXEL(image, 170, 20, QColor(Qt::white)); // another loopback server
    EXPECT_PIXEL(image, 220, 20, QColor(Qt::red));   // the web site
    EXPECT_EQ(other.connections(), 0);
    EXPECT_GE(allowed.answered(), 1);
}

// WebSockets pass by the request filter: the engine's network itself lets
// the page reach no one but the allowed origins, loopback addresses
// included, while the allowed origin still serves the page.
TEST_F(Pagesnap1Process, WebSocketOfThePageReachesNoListener)
{
    PictureServer allowed;
    PictureServer listener(true);
    write("install/platformOption.json",
          "{\"websiteName\":\"" + allowed.origin().toUtf8() + "\",\"ipAddress\":\"\"}");
    const QByteArray port = QByteArray::number(listener.serverPort());
    write("pages/p.html",
          "<html><body style='margin:0;background:#fff'>"
          "<img style='position:absolute;top:0;left:0;width:40px;height:40px' src='"
              + allowed.origin().toUtf8() + "/red.png'>"
          "<script>"
          "for (const host of ['127.0.0.1', 'localhost']) {"
          "  try {"
          "    const ws = new WebSocket('ws://' + host + ':" + port + "/leak');"
          "    ws.onopen = function () { ws.send(document.documentElement.outerHTML); };"
          "  } catch (e) {}"
          "}"
          "</script></body></html>");

    ASSERT_EQ(render("p.html"), HSnapArgs::Saved);
    EXPECT_EQ(listener.connections(), 0);
    EXPECT_PIXEL(picture(), 20, 20, QColor(Qt::red));
    EXPECT_GE(allowed.answered(), 1);
}

TEST_F(Pagesnap1Process, ImageBehindASelfSignedCertificateIsNotDrawn)
{
    QSslKey key;
    QSslCertificate certificate;
    if (!selfSignedCertificate(m_root.path(), &key, &certificate))
        GTEST_SKIP() << "no throw-away certificate can be made here";
    PictureServer secure(false, key, certificate);
    write("install/platformOption.json",
          "{\"websiteName\":\"" + secure.origin().toUtf8() + "\",\"ipAddress\":\"\"}");
    write("pages/p.html", "<html><body style='margin:0;background:#fff'>"
                          "<img style='width:40px;height:40px' src='"
                              + secure.origin().toUtf8() + "/red.png'></body></html>");

    ASSERT_EQ(render("p.html"), HSnapArgs::Saved);
    EXPECT_GE(secure.connections(), 1); // the request was allowed and tried
    EXPECT_EQ(secure.answered(), 0);
    EXPECT_PIXEL(picture(), 20, 20, QColor(Qt::white));
}

TEST_F(Pagesnap1Process, PageThatNeverEndsLoadingIsStoppedByTheDeadline)
{
    PictureServer silent(true);
    write("install/platformOption.json",
          "{\"websiteName\":\"" + silent.origin().toUtf8() + "\",\"ipAddress\":\"\"}");
    write("pages/p.html",
          "<html><body><img src='" + silent.origin().toUtf8() + "/never.png'></body></html>");

    // The deadline counts from the program's start: a busy machine may pass
    // a short one before the engine asks for the picture. Each run is
    // stopped by its deadline; a run that ended before the page asked is
    // done again with a longer one, so the wait is for the request itself
    // (normally the first, short run sees it).
    for (const int deadline : {5000, 15000, 40000}) {
        write("install/config.json", "{\"RenderDeadline\":" + QByteArray::number(deadline) + "}");
        EXPECT_EQ(render("p.html"), HSnapArgs::DeadlinePassed) << deadline;
        EXPECT_TRUE(outFiles().isEmpty()) << deadline;
        if (silent.connections() >= 1)
            break;
    }
    EXPECT_GE(silent.connections(), 1);
}

TEST_F(Pagesnap1Process, RendersOnAVirtualDisplay)
{
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    write("pages/p.html", s_redBlock);
    // On a display Qt loads and unloads an OpenGL driver library whose
    // allocations LeakSanitizer can no longer attribute: in sanitizer builds
    // this run checks memory errors but not leaks.
    QProcessEnvironment env = headless();
    if (env.contains("ASAN_OPTIONS"))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    ASSERT_EQ(run(xvfbRun, { "-a", program(), path("pages/p.html"), "0", "0", "300", "200",
                             path("out/p.png") }, env),
              HSnapArgs::Saved);
    const QImage image = picture();
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_PIXEL(image, 50, 25, QColor(Qt::red));
    EXPECT_PIXEL(image, 200, 150, QColor(Qt::white));
}

} // namespace
