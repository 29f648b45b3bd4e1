/*
 * Draws single cells and their parts into small in-memory images and judges the result by sampling
 * or counting pixels, not by comparing with stored pictures. The pixel helpers at the top turn a
 * colour into a yes or no answer with some tolerance, so antialiasing does not break the tests.
 * The fixture gives each of its tests a fresh workbook with one sheet, and its helpers set a
 * cell's type and text before a renderer is called. Picture tests also run a small HTTP or TLS
 * server in the test's own thread, which answers only while that thread processes events. Global
 * settings are changed through a guard that restores them when the test ends.
 */
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFontMetricsF>
#include <QHostAddress>
#include <QImage>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/sheet/HBarcodePainter.h"
#include "spreadsheet/sheet/HRichText.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Pixels ----

QImage whiteImage(int width, int height)
{
    // ARGB32 keeps an alpha channel, so the same image type serves opaque white pages and, after a
    // refill, transparent ones.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Each channel is compared alone, and the pixel must be nearly opaque. For QColor(0, 150, 150)
// with the default tolerance, a green value of 190 still matches and 191 does not. A transparent
// pixel matches no colour, not even black, although its channels may all be zero.
bool isColour(QRgb pixel, const QColor &colour, int tolerance = 40)
{
    return qAlpha(pixel) > 200 && qAbs(qRed(pixel) - colour.red()) <= tolerance
        && qAbs(qGreen(pixel) - colour.green()) <= tolerance
        && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// A pixel of that colour within `radius` of the point (integer lines may
// step one pixel beside the exact position).
bool colourAround(const QImage &image, const QPointF &point, const QColor &colour, int radius = 1)
{
    // toPoint() rounds to the nearest pixel: (51, 17.67) becomes (51, 18), and with radius 1 the
    // search covers x 50 to 52 and y 17 to 19.
    const QPoint c = point.toPoint();
    for (int y = c.y() - radius; y <= c.y() + radius; ++y) {
        for (int x = c.x() - radius; x <= c.x() + radius; ++x) {
            // The bounds check comes first because a point near the edge makes the square reach
            // outside the image, where pixel() must not be called.
            if (image.valid(x, y) && isColour(image.pixel(x, y), colour))
                return true;
        }
    }
    return false;
}

// The rectangle is clipped to the image, so callers may pass areas that stick out. If nothing is
// left, the intersection's bottom lies above its top, the loops do not run and the result is 0. A
// test that expects 0 therefore needs a rectangle that really overlaps the image.
int countPixels(const QImage &image, const QRect &rect, const std::function<bool(QRgb)> &test)
{
    int count = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

// Text and indicator ink: dark and grey, not a coloured line.
bool isDark(QRgb p)
{
    // All three channels must be below 140, so a red line, even one blended with white, keeps its
    // red channel high and is not counted. The alpha test is needed on transparent images, whose
    // empty pixels have zero channels and would otherwise pass as black.
    return qAlpha(p) > 100 && qRed(p) < 140 && qGreen(p) < 140 && qBlue(p) < 140;
}

// True for any coverage at all, including a faint antialiased edge. Tests that expect a count of 0
// thus prove that nothing was painted.
bool isOpaque(QRgb p)
{
    return qAlpha(p) != 0;
}

// 'r'ed, 'g'reen, 'b'lue, 'w'hite or '?' for a sample of a picture test.
char colourLetter(QRgb p)
{
    // The four colours lie much further apart than the tolerance, so at most one test can match
    // and their order does not matter. A blend such as yellow matches none and ends as '?', which
    // makes a sample on a colour edge fail visibly.
    if (isColour(p, Qt::red))
        return 'r';
    if (isColour(p, Qt::green))
        return 'g';
    if (isColour(p, Qt::blue))
        return 'b';
    if (isColour(p, Qt::white))
        return 'w';
    return '?';
}

using TestSupport::pngBytes;

// 100 x 20, red left half, blue right half: which part shows tells the offset.
QImage twoColourPicture()
{
    // Columns 0 to 49 are red and 50 to 99 blue. A cell that shows only the last 47 columns is all
    // blue, and one that shows the first 47 is all red.
    QImage image(100, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(50, 0, 50, 20, Qt::blue);
    return image;
}

QImage greenPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::green);
    return image;
}

// Sets a global for the scope of a test and puts the old value back.
template <typename T> class GlobalGuard {
public:
    // The old value is copied in the initialiser list, before the body overwrites the global. The
    // guard keeps a reference, so the global has to outlive it.
    GlobalGuard(T &global, const T &value)
        : m_global(global)
        , m_saved(global)
    {
        m_global = value;
    }
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test early.
    ~GlobalGuard() { m_global = m_saved; }

private:
    T &m_global;
    T m_saved;
};

// ---- Loopback HTTP peer ----

// Answers GET requests on 127.0.0.1 (any port): a route's body with 200, an
// unknown path with 404, a silent path never. Counts the requests it read.
// With a certificate and key it speaks TLS.
class LoopbackHttpServer : public QTcpServer {
public:
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The result of
    // listen() is not kept; tests assert isListening() before they use the server.
    LoopbackHttpServer() { listen(QHostAddress::LocalHost, 0); }

    // The scheme depends on the certificate at the time of the call, so setIdentity() must come
    // before url() for an https address.
    QString url(const QString &path) const
    {
        const QString scheme
            = m_certificate.isNull() ? QStringLiteral("http") : QStringLiteral("https");
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(serverPort()).arg(path);
    }
    // Paths are matched exactly as they stand in the request line, query included. Adding a path
    // again replaces its body.
    void addRoute(const QString &path, const QByteArray &body) { m_routes.insert(path, body); }
    void addSilentPath(const QString &path) { m_silentPaths.insert(path); }
    // A non-null certificate is what switches both url() and newly accepted connections to TLS;
    // sockets accepted before this call stay plain.
    void setIdentity(const QSslCertificate &certificate, const QSslKey &key)
    {
        m_certificate = certificate;
        m_key = key;
    }
    // Counts requests whose header arrived completely, including those answered with 404 or not at
    // all. A connection that fails in the TLS handshake delivers no request data and is not
    // counted.
    int requestCount() const { return m_requestCount; }

protected:
    // The socket is created here and not handed to the pending-connection queue, so
    // nextPendingConnection() never returns it. Its parent is the server, which deletes it at the
    // latest when the server itself is destroyed.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = nullptr;
        if (m_certificate.isNull()) {
            socket = new QTcpSocket(this);
        } else {
            // Certificate and key have to be in place before startServerEncryption() below,
            // because the handshake presents them.
            auto *ssl = new QSslSocket(this);
            ssl->setLocalCertificate(m_certificate);
            ssl->setPrivateKey(m_key);
            socket = ssl;
        }
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // A header may arrive in several pieces, so each connection needs a buffer that survives
        // between readyRead signals. The lambda shares ownership of it, and it is freed when the
        // connection goes away with its socket.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
            [this, socket, request] { answer(socket, request.get()); });
        // Started only after readyRead is connected, so no decrypted data can arrive unheard. For
        // a plain socket the cast gives null and nothing is encrypted.
        if (auto *ssl = qobject_cast<QSslSocket *>(socket))
            ssl->startServerEncryption();
    }

private:
    void answer(QTcpSocket *socket, QByteArray *request)
    {
        // Bytes are collected until the blank line that ends an HTTP header; a partial header just
        // waits for the next readyRead.
        request->append(socket->readAll());
        if (!request->contains("\r\n\r\n"))
            return;
        // The first line "GET /pic.png HTTP/1.1" splits at blanks into three parts, and value(1)
        // is "/pic.png". For a malformed line without a second part value(1) is empty instead of
        // out of range, and the empty path is looked up like any other.
        const QString path
            = QString::fromLatin1(request->left(request->indexOf("\r\n")).split(' ').value(1));
        // Emptying the buffer keeps later bytes on the same connection from finding the old header
        // again and counting it twice.
        request->clear();
        // Counted before the silent-path check, so a request that gets no answer still shows in
        // requestCount().
        ++m_requestCount;
        // The socket stays open, so the client sees neither data nor a close and has to run into
        // its own time-out.
        if (m_silentPaths.contains(path))
            return;
        // Looked up with contains() and not by testing the body, so a route with an empty body
        // still answers 200.
        const bool found = m_routes.contains(path);
        const QByteArray body = found ? m_routes.value(path) : QByteArray("not here");
        // The parentheses pick one of two literals first; adding a QByteArray then makes the rest
        // a byte array concatenation. Content-Length is taken from the body really sent, 8 for
        // "not here", so the client knows where it ends.
        socket->write((found ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                             : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n")
            + QByteArray("Content-Length: ") + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the written bytes have gone out, and so keeps the promise of the
        // "Connection: close" header.
        socket->disconnectFromHost();
    }

    QMap<QString, QByteArray> m_routes;
    QSet<QString> m_silentPaths;
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_requestCount = 0;
};

// ---- Fixture ----

class HSheetRenderersTest : public ::testing::Test {
protected:
    // The returned pointer is used to change fields that have no setter here; tests rely on the
    // renderers seeing those changes.
    HCellData *makeCell(int column, int row, HStyle::HCellType type, const QString &text)
    {
        m_sheet->setSingleCellType(column, row, type);
        m_sheet->setSingleCellText(column, row, text, QString());
        return m_sheet->getCellDataP(column, row);
    }
    // A bar code cell does not hold its symbology itself. The symbology goes into an entry of the
    // workbook's bar code library, and m_property holds the index of that entry. The index is cut
    // to 16 bits, so it has to stay below 65536.
    HCellData *makeBarCodeCell(int column, int row, int symbology, const QString &text)
    {
        HCellData *cell = makeCell(column, row, HStyle::BarCode, text);
        cell->m_property = quint16(m_workbook.barCodeLibrary()->append(HBarCodeInfo(symbology)));
        return cell;
    }
    // A copy of the font library's entry 0. Layout tests measure labels with it, so their expected
    // positions hold only while cells without a font of their own are drawn in that font.
    QFont defaultFont() const { return QFont(*m_workbook.fontLibrary()->at(0)); }

    HSpreadsheet m_workbook;
    // Initialised from m_workbook, so it must stay declared after it: members are constructed in
    // declaration order.
    HSheet *m_sheet = m_workbook.getCurrSheet();
};

// ---- Diagonal lines ----

TEST_F(HSheetRenderersTest, DiagonalLinesFollowTheirText)
{
    // Cell (0, 0, 201, 101): the lines' area is (1, 1, 200, 100).
    const QRectF rect(0, 0, 201, 101);
    // One pixel smaller than the cell at the left and top. The lambda below maps fractions onto
    // it: (0.25, 0.25) becomes (1 + 50, 1 + 25) = (51, 26).
    const QRectF area(1, 1, 200, 100);
    const auto at = [&](const QPointF &f) {
        return QPointF(area.x() + f.x() * area.width(), area.y() + f.y() * area.height());
    };
    // The four rectangles share no pixel: UL covers x 1 to 100 and UR starts at 101, so ink is
    // never counted for two quadrants.
    const QMap<QString, QRect> quadrants {
        { QStringLiteral("UL"), QRect(1, 1, 100, 50) },
        { QStringLiteral("UR"), QRect(101, 1, 100, 50) },
        { QStringLiteral("LL"), QRect(1, 51, 100, 50) },
        { QStringLiteral("LR"), QRect(101, 51, 100, 50) },
    };
    // Line ends are fractions of the area, which keeps the table free of pixel arithmetic. An
    // empty quadrant list means no check. The black case needs that, because its own line counts
    // as dark ink and could not be told from text.
    const struct {
        const char *name;
        const char *text;
        QColor lineColour;
        QVector<QLineF> lines; // ends as fractions of the area
        const char *inkIn; // quadrants holding text
        const char *noInkIn;
    } cases[] = {
        { "red directive, a lower left, b upper right", "#COLOR( 255 , 0,0 )a|b", Qt::red,
            { QLineF(0, 0, 1, 1) }, "LL UR", "UL LR" },
        { "leading slash mirrors two parts", "#COLOR(255,0,0)/a|b", Qt::red, { QLineF(0, 1, 1, 0) },
            "UL LR", "LL UR" },
        { "three parts from the top left", "#COLOR(255,0,0)a|b|c", Qt::red,
            { QLineF(0, 0, 1, 2.0 / 3), QLineF(0, 0, 2.0 / 3, 1) }, "LL UL UR", "LR" },
        { "three parts from the bottom right", "#COLOR(255,0,0)/a|b|c", Qt::red,
            { QLineF(1, 1, 0, 1.0 / 3), QLineF(1, 1, 1.0 / 3, 0) }, "LL UL UR", "LR" },
        { "black without a directive", "a|b", Qt::black, { QLineF(0, 0, 1, 1) }, "", "" },
        { "no bar: centred text, no lines", "#COLOR(255,0,0)plain", Qt::red, {}, "", "" },
        { "a blank: centred text, no lines", "#COLOR(255,0,0)a b|c", Qt::red, {}, "", "" },
    };
    // Each case gets its own column, so no type or text is left over from the case before.
    int column = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HCellData *cell
            = makeCell(column++, 1, HStyle::DecliningLine, QString::fromUtf8(c.text));
        QImage image = whiteImage(202, 102);
        QPainter painter(&image);
        m_sheet->drawDataCellDecliningLine(painter, rect, cell);
        painter.end();

        for (const QLineF &line : c.lines) {
            // Quarter points tell a diagonal from its mirror image, while both would pass through
            // the middle. For the line from (0, 0) to (1, 2/3), t = 0.25 gives the fraction (0.25,
            // 0.167) and the pixel near (51, 17.7).
            for (double t : { 0.25, 0.75 })
                EXPECT_TRUE(colourAround(image, at(line.pointAt(t)), c.lineColour))
                    << "no line at t=" << t << " of line " << line.x1() << "," << line.y1()
                    << " -> " << line.x2() << "," << line.y2();
        }
        // Without lines the directive's red must not appear anywhere, not even in the text, which
        // is expected dark. The counted rectangle spans x 60 to 139 and y 35 to 64 around the
        // area's middle at (101, 51).
        if (c.lines.isEmpty()) {
            EXPECT_EQ(
                countPixels(image, image.rect(), [](QRgb p) { return isColour(p, Qt::red); }), 0);
            EXPECT_GT(countPixels(image, QRect(60, 35, 80, 30), isDark), 0) << "no centred text";
        }
        // SkipEmptyParts matters here: splitting "" would otherwise give one empty name and look
        // up a quadrant that does not exist.
        for (const QString &q : QString::fromUtf8(c.inkIn).split(' ', Qt::SkipEmptyParts))
            EXPECT_GT(countPixels(image, quadrants.value(q), isDark), 0)
                << "no text in " << q.toStdString();
        for (const QString &q : QString::fromUtf8(c.noInkIn).split(' ', Qt::SkipEmptyParts))
            EXPECT_EQ(countPixels(image, quadrants.value(q), isDark), 0)
                << "text in " << q.toStdString();
    }
}

// The cell gets a blue background, thick green borders and a red diagonal, so each possible part
// of the image has its own colour and a leaked one can be named.
TEST_F(HSheetRenderersTest, CellImageHoldsContentWithoutBackgroundOrBorders)
{
    m_sheet->setColumnWidth(1, 120);
    m_sheet->setRowHeight(1, 60);
    makeCell(1, 1, HStyle::DecliningLine, QStringLiteral("#COLOR(255,0,0)a|b"));
    m_sheet->setSingleCellBKColor(1, 1, qRgb(0, 0, 255));
    m_sheet->setSingleCellLineStyle(
        1, 1, HStyle::AllSide, HStyle::SolidLine, 3.0, QColor(Qt::green));

    QImage image;
    m_sheet->drawDataCellToImage(image, 1, 1);
    // The flag may be set only while the image is being drawn; left on, it would affect later
    // drawing of the same sheet.
    EXPECT_FALSE(m_sheet->m_isDrawingToImage);
    // Fatal on a mismatch, because the pixel positions below are computed from the image size.
    ASSERT_EQ(image.size(), m_sheet->getCellRect(1, 1, true).size().toSize());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    // Background and borders stay out: the corners and edge middles are
    // transparent, and neither blue nor green appears.
    for (const QPoint &p : { QPoint(0, 0), QPoint(image.width() - 1, image.height() / 2),
             QPoint(image.width() / 2, image.height() - 1), QPoint(0, image.height() - 1) })
        EXPECT_EQ(qAlpha(image.pixel(p)), 0) << p.x() << "," << p.y();
    // Counts over the whole image, since the few transparent points above would miss a border
    // drawn further inside.
    EXPECT_EQ(countPixels(image, image.rect(),
                  [](QRgb p) { return isColour(p, Qt::blue) || isColour(p, Qt::green); }),
        0);
    // A quarter of the way along both sides lies on the diagonal from top left to bottom right.
    // The radius of 2 allows for the lines' area starting one pixel inside the cell.
    EXPECT_TRUE(
        colourAround(image, QPointF(image.width() / 4.0, image.height() / 4.0), Qt::red, 2));

    // A merged group renders whole; a cell without a record is an empty
    // transparent image of its size.
    m_sheet->mergeCells(HCell(1, 1), HCell(2, 2));
    // The same QImage is passed again on purpose: each call has to replace the size and content
    // left by the previous one.
    m_sheet->drawDataCellToImage(image, 1, 1);
    EXPECT_EQ(image.size(), m_sheet->getCellRect(1, 1, true).size().toSize());
    // Column 1 alone is 120 wide, so a greater width shows that the second merged column is
    // included.
    EXPECT_GT(image.width(), 120);
    m_sheet->drawDataCellToImage(image, 5, 5);
    EXPECT_EQ(image.size(), m_sheet->getCellRect(5, 5, true).size().toSize());
    // The image held the merged cell's content just before, so a count of 0 also proves that it
    // was cleared.
    EXPECT_EQ(countPixels(image, image.rect(), isOpaque), 0);
}

// ---- Bar codes ----

TEST(HBarcodePainterTest, RendersOrReportsWhy)
{
    // The first two cases must draw dark modules. The last two must fail, one because of
    // characters the symbology does not accept and one because there is no text.
    const struct {
        const char *name;
        int symbology;
        const char *text;
        bool ok;
    } cases[] = {
        { "QR code", 58, "HELLO 42", true },
        { "Code 128", 20, "ABC-1234", true },
        { "letters refused by UPC-A", 34, "ABC", false },
        { "empty text", 20, "", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = whiteImage(300, 100);
        // Made transparent so that any painted pixel, even a white one, is noticed by isOpaque().
        image.fill(Qt::transparent);
        QPainter painter(&image);
        HBarcodePainter barcode;
        barcode.setSymbology(c.symbology);
        barcode.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(barcode.render(painter, QRectF(0, 0, 300, 100)), c.ok);
        painter.end();
        // A refusal must explain itself and leave the target untouched; a half-drawn symbol could
        // otherwise be taken for a valid one.
        if (!c.ok) {
            EXPECT_FALSE(barcode.errorText().isEmpty());
            EXPECT_EQ(countPixels(image, image.rect(), isOpaque), 0);
            continue;
        }
        EXPECT_GT(countPixels(image, image.rect(), isDark), 0);
    }
}

TEST(HBarcodePainterTest, KeepsTheAspectRatioCentred)
{
    QImage image(300, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    HBarcodePainter barcode;
    barcode.setSymbology(58);
    barcode.setText(QStringLiteral("square"));
    ASSERT_TRUE(barcode.render(painter, QRectF(0, 0, 300, 100), HBarcodePainter::KeepAspectRatio));
    painter.end();
    // A QR symbol is square: 21 modules and a quiet zone of 4 on each side,
    // each module of the same whole pixels, in the middle of the strip.
    QRect box;
    // Builds the bounding box of everything painted. Uniting a null rectangle with the first pixel
    // gives that pixel, so no start value is needed.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isOpaque(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    EXPECT_EQ(box.width(), box.height());
    // 29 is 21 modules plus 2 x 4 of quiet zone. In a strip 100 high the largest whole module is 3
    // pixels, as 29 x 4 = 116 no longer fits, which makes a box of 87.
    EXPECT_EQ(box.width() % 29, 0) << box.width();
    EXPECT_GE(box.width(), 29 * 3);
    // QRect's right() is the last pixel inside, hence the "- 1". With a box of 87 the 213 free
    // columns split into 106 and 107, so a difference of 1 is allowed; the 13 free rows split into
    // 6 and 7.
    EXPECT_LE(std::abs(box.left() - (image.width() - 1 - box.right())), 1);
    EXPECT_LE(std::abs(box.top() - (image.height() - 1 - box.bottom())), 1);
    // Every pixel of the box is painted, so light modules and the quiet zone are filled with white
    // and not left transparent.
    EXPECT_EQ(countPixels(image, box, isOpaque), box.width() * box.height());
    // The quiet zone is white; the first module (a finder's corner) black.
    const int module = box.width() / 29;
    // With 3-pixel modules this covers the top 12 rows. The next check starts at offset (12, 12)
    // and expects all 9 pixels of the first module to be dark.
    EXPECT_EQ(countPixels(image, QRect(box.topLeft(), QSize(box.width(), 4 * module)), isDark), 0);
    EXPECT_EQ(countPixels(image, QRect(box.topLeft() + QPoint(4, 4) * module, QSize(module, module)),
                          isDark),
              module * module);
}

TEST_F(HSheetRenderersTest, BarCodeCellsDecodeToTheirText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString timingFile = dir.filePath(QStringLiteral("timing.txt"));
    // Sends the drawing log to a file in the temporary directory. The guard is declared after the
    // directory and so is destroyed first: the global no longer names that file when the directory
    // is removed.
    GlobalGuard<QString> timing(g_testFileName, timingFile);
    // Empty when the tool is not installed. Drawing and logging are then still checked, and only
    // the decoding is left out.
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    const struct {
        const char *name;
        int symbology;
        const char *text;
        int width, height;
    } cases[] = {
        { "QR code", 58, "HELLO 42", 200, 200 },
        { "Code 128", 20, "ABC-1234", 420, 160 },
    };
    int row = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        m_sheet->setColumnWidth(1, c.width);
        m_sheet->setRowHeight(row, c.height);
        makeBarCodeCell(1, row, c.symbology, text);
        const QString png = dir.filePath(QStringLiteral("cell%1.png").arg(row));
        ASSERT_TRUE(m_sheet->drawDataCellToImgFile(png, 1, row));
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(countPixels(image, image.rect(), isDark), 0);

        // Opened after the drawing, which writes the file. Text mode turns "\r\n" into "\n", so
        // the line-end check below holds on every platform.
        QFile log(timingFile);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString lines = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(lines.contains(QStringLiteral("drawDataCellBarCode: ")));
        // The logged line has to end with symbology and text, such as " 58 HELLO 42" for the QR
        // code.
        EXPECT_TRUE(lines.contains(QStringLiteral(" %1 %2\n").arg(c.symbology).arg(text)));

        if (zbarimg.isEmpty())
            continue;
        // The cell image is transparent around the symbol; on a sheet it lies
        // on white, which gives the decoder its quiet zone.
        QImage page = whiteImage(image.width() + 40, image.height() + 40);
        // The page is 40 pixels larger each way, so drawing at (20, 20) leaves an equal white
        // margin on all four sides.
        QPainter painter(&page);
        painter.drawImage(20, 20, image);
        painter.end();
        const QString pagePng = dir.filePath(QStringLiteral("page%1.png").arg(row));
        ASSERT_TRUE(page.save(pagePng, "PNG"));
        QProcess decoder;
        // --raw prints the data without the symbology name in front and -q drops the statistics,
        // so the output is the text plus a line end, which trimmed() removes.
        decoder.start(zbarimg, { QStringLiteral("-q"), QStringLiteral("--raw"), pagePng });
        // Also false if the program cannot be started, so a broken installation fails here and not
        // as a wrong text.
        ASSERT_TRUE(decoder.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(decoder.readAllStandardOutput()).trimmed(), text);
        ++row;
    }
    // Reported as skipped only if nothing above failed, so a drawing error is not hidden by the
    // missing tool.
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed: symbols drawn but not decoded";
}

// Three ways to have nothing to encode. All must give an image of the cell that is entirely
// transparent, without the message that a refused value gets.
TEST_F(HSheetRenderersTest, BarCodeCellsWithoutSymbolDrawNothing)
{
    const struct {
        const char *name;
        int symbology;
        const char *text;
        bool missingEntry;
    } cases[] = {
        { "symbology 0", 0, "123", false },
        { "empty text", 20, "", false },
        { "no pool entry", 20, "123", true },
    };
    int row = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCellData *cell = makeBarCodeCell(1, row, c.symbology, QString::fromUtf8(c.text));
        // Points past the library's entries. The helper has added a valid entry, so only the index
        // is wrong in this case.
        if (c.missingEntry)
            cell->m_property = 999;
        QImage image;
        m_sheet->drawDataCellToImage(image, 1, row++);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(countPixels(image, image.rect(), isOpaque), 0);
    }
}

TEST_F(HSheetRenderersTest, ABarCodeCellTheSymbologyRefusesShowsWhy)
{
    // UPC-A holds digits only. The cell shows zint's reason in red instead
    // of a symbol of other data, and names itself in a warning.
    m_sheet->setColumnWidth(1, 300);
    m_sheet->setRowHeight(1, 60);
    makeBarCodeCell(1, 1, 34, QStringLiteral("ABC"));
    // Must exist before the drawing, as it can only collect warnings issued during its lifetime.
    const TestSupport::CategoryWarnings warnings("default");
    QImage image;
    m_sheet->drawDataCellToImage(image, 1, 1);
    ASSERT_FALSE(image.isNull());
    // Red shows that a message was drawn, and the missing black shows that no symbol was.
    // Unpainted pixels do not count as black because isColour() wants a high alpha.
    EXPECT_GT(countPixels(image, image.rect(), [](QRgb p) { return isColour(p, Qt::red); }), 0);
    EXPECT_EQ(countPixels(image, image.rect(), [](QRgb p) { return isColour(p, Qt::black); }), 0);
    // Fatal, since first() below needs an entry. Exactly one message also means that a single
    // drawing does not repeat the warning.
    ASSERT_EQ(warnings.messages().size(), 1) << warnings.messages().join('\n').toStdString();
    // Only the beginning is compared; what follows is the reason given by the bar code library,
    // whose wording may differ between its versions.
    EXPECT_TRUE(warnings.messages().first().startsWith(
        QStringLiteral("sheet \"%1\", cell A1: the bar code (symbology 34) cannot hold the value: ")
            .arg(m_sheet->sheetName())))
        << warnings.messages().first().toStdString();
}

// ---- Progress bars ----

TEST_F(HSheetRenderersTest, ProgressBarPrintsABarAndShowsTheValue)
{
    // The bar and the value are drawn in the cell's font colour, set here to opaque blue in ARGB
    // order.
    HCellData *cell = makeCell(1, 1, HStyle::ProgressBar, QStringLiteral("150"));
    cell->m_fontColor = 0xFF0000FF;
    const QRectF rect(0, 0, 106, 30); // inner width 100
    // Tells blue ink from black and white by the gap between channels, so antialiased text counts
    // too: a half-covered pixel of about (128, 128, 255) has a gap of 127, white has 0.
    const auto bluish = [](QRgb p) { return qBlue(p) - qRed(p) > 60; };

    const struct {
        const char *name;
        bool printing;
        bool clipToCell;
        const char *samples; // colour letters at x = 10, 100, 150, 160 on the middle row
    } cases[] = {
        // 150 % of the inner width: from x 3 to 153, past the cell.
        { "printing", true, false, "bbbw" },
        { "printing within the cell's clip", true, true, "bbww" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_workbook.m_isPrinting = c.printing;
        QImage image = whiteImage(200, 30);
        QPainter painter(&image);
        // The bar itself is not limited to the cell; only the caller's clip cuts it. With the
        // clip, x = 150 turns white because the cell ends at 106.
        if (c.clipToCell)
            painter.setClipRect(rect);
        QString text = QStringLiteral("150");
        m_sheet->drawDataCellProgressBar(painter, rect, cell, text);
        painter.end();
        QString samples;
        // The unclipped bar ends at 153, so 150 must be blue and 160 white. This pins the length
        // to within a few pixels.
        for (int x : { 10, 100, 150, 160 })
            samples += QLatin1Char(colourLetter(image.pixel(x, 15)));
        EXPECT_EQ(samples, QString::fromLatin1(c.samples));
    }

    // On screen the value is text at the top left, and no bar.
    m_workbook.m_isPrinting = false;
    QImage image = whiteImage(200, 30);
    QPainter painter(&image);
    QString text = QStringLiteral("150");
    m_sheet->drawDataCellProgressBar(painter, rect, cell, text);
    painter.end();
    EXPECT_GT(countPixels(image, QRect(0, 0, 60, 30), bluish), 0);
    // A bar of 150 % would reach far into this part, so an empty right side shows that only text
    // was drawn.
    EXPECT_EQ(countPixels(image, QRect(60, 0, 140, 30), bluish), 0);
}

// ---- Check boxes and radio buttons ----

TEST_F(HSheetRenderersTest, ItemLayoutRunsSideBySideOrOneUnderAnother)
{
    const QFont font = defaultFont();
    const QFontMetricsF metrics(font);
    const QStringList labels { QStringLiteral("Apple"), QStringLiteral("Banana") };
    // Measured with the two trailing blanks as one string, the way the layout is expected to do
    // it, plus 16 for the indicator.
    const double apple = metrics.horizontalAdvance(QStringLiteral("Apple  ")) + 16;
    const double banana = metrics.horizontalAdvance(QStringLiteral("Banana  ")) + 16;
    // Starts with the value that is not expected, so the check fails if the call does not write
    // it.
    Qt::Orientation orientation = Qt::Vertical;

    // Both fit: one row, each as wide as its label, two blanks and the indicator.
    const QRectF wide(5, 7, apple + banana + 1, 40);
    QList<QRectF> items = HSheet::getStrLayoutRect(font, 16, labels, wide, 2, &orientation);
    EXPECT_EQ(orientation, Qt::Horizontal);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], QRectF(5, 7, apple, metrics.lineSpacing() + 2));
    EXPECT_EQ(items[1], QRectF(5 + apple, 7, banana, metrics.lineSpacing() + 2));

    // The second would wrap: one full-width item per row.
    const QRectF narrow(5, 7, banana + 1, 80);
    // Wide enough for either label alone but not for both, so only the arrangement changes and no
    // label is broken.
    items = HSheet::getStrLayoutRect(font, 16, labels, narrow, 2, &orientation);
    EXPECT_EQ(orientation, Qt::Vertical);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], QRectF(5, 7, narrow.width(), metrics.lineSpacing() + 4));
    // QRectF's bottom() is top plus height, so this demands rows that touch without a gap or an
    // overlap.
    EXPECT_EQ(items[1], QRectF(5, items[0].bottom(), narrow.width(), metrics.lineSpacing() + 4));

    // A label wider than the area beside its indicator takes the lines it
    // wraps into.
    const QRectF tight(0, 0, 16 + metrics.horizontalAdvance(QStringLiteral("Ban")), 80);
    items = HSheet::getStrLayoutRect(font, 16, labels, tight, 2, &orientation);
    EXPECT_EQ(orientation, Qt::Vertical);
    ASSERT_EQ(items.size(), 2);
    // The expected height comes from the same text measure over the rectangle without its
    // indicator column; the check after it makes sure that this is really more than one line.
    EXPECT_EQ(items[1].height(),
        getMultilineTextHeight(font, labels[1], tight.adjusted(16, 0, 0, 0), 2) + 2);
    EXPECT_GT(items[1].height(), metrics.lineSpacing() + 4);
}

TEST_F(HSheetRenderersTest, CheckBoxesShowTheirCheckedKeys)
{
    HCellTypeInfo info;
    // Pairs of key and label: the cell's text holds keys, and the labels are what is drawn.
    info.setControlOptions({ { QStringLiteral("a"), QStringLiteral("Apple") },
        { QStringLiteral("b"), QStringLiteral("Banana") } });
    const QFont font = defaultFont();
    const struct {
        const char *name;
        HStyle::HCellType type;
        int width, height;
        Qt::Orientation orientation;
    } cases[] = {
        { "check boxes side by side", HStyle::CheckBox, 300, 30, Qt::Horizontal },
        { "check boxes one under another", HStyle::CheckBox, 90, 60, Qt::Vertical },
        { "radio buttons side by side", HStyle::RadioButton, 300, 30, Qt::Horizontal },
        { "radio buttons one under another", HStyle::RadioButton, 90, 60, Qt::Vertical },
    };
    int column = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_sheet->setSingleCellType(column, 1, c.type, info);
        m_sheet->setSingleCellText(column, 1, QStringLiteral("b"), QString());
        // Without margins the drawing lays out its items in the full rectangle, so the test can
        // compute the same positions from rect alone.
        m_sheet->setSingleCellMargin(column, 1, 0);
        const HCellData *cell = m_sheet->getCellDataPConst(column, 1);
        const QRectF rect(0, 0, c.width, c.height);
        // Ten spare pixels at the right and bottom make drawing beyond the cell visible.
        QImage image = whiteImage(c.width + 10, c.height + 10);
        QPainter painter(&image);
        m_sheet->drawDataCellCheckBox(painter, column, 1, rect, cell);
        painter.end();
        ++column;

        Qt::Orientation orientation = Qt::Horizontal;
        // Repeats the layout with the same font, indicator size and spacing to learn where each
        // item must be. The orientation is asserted first because the indicator rectangle below
        // depends on it.
        const QList<QRectF> items = HSheet::getStrLayoutRect(
            font, 16, { QStringLiteral("Apple"), QStringLiteral("Banana") }, rect, 2, &orientation);
        ASSERT_EQ(orientation, c.orientation);
        ASSERT_EQ(items.size(), 2);
        int indicatorInk[2];
        for (int i = 0; i < 2; ++i) {
            const QRect item = items[i].toRect();
            // Side by side, the whole item height is searched, as the indicator's vertical place
            // is not fixed here. One under another, it is a 16 x 16 square 2 pixels below the
            // item's top.
            const QRect indicator = c.orientation == Qt::Horizontal
                ? QRect(item.x(), item.y(), 16, item.height())
                : QRect(item.x(), item.y() + 2, 16, 16);
            indicatorInk[i] = countPixels(image, indicator, isDark);
            // Starts 18 pixels in, past the 16 of the indicator and 2 more, so the indicator's own
            // ink cannot pass for a label.
            EXPECT_GT(countPixels(image, item.adjusted(18, 0, 0, 0), isDark), 0)
                << "no label " << i;
        }
        // Only Banana's key is in the text: its indicator carries the mark.
        EXPECT_GT(indicatorInk[1], indicatorInk[0]);
        // Nothing leaves the cell.
        EXPECT_EQ(countPixels(image, QRect(c.width, 0, 10, c.height + 10), isDark), 0);
    }
}

// ---- Marks ----

TEST_F(HSheetRenderersTest, MarksSitAtTheBottomLeftAndTheComboArrowAtTheRight)
{
    // The text is empty, so the arrow is the only dark ink that the combo box can draw.
    HCellData *cell = makeCell(1, 1, HStyle::ComboBox, QString());
    const QRectF rect(10, 10, 100, 40); // triangle base b = 10 + 40 - 6 = 44
    // The three drawing methods take different arguments; wrapping each in a function lets one
    // loop run them all. The lambdas capture rect and cell by reference, and both outlive the
    // table.
    const struct {
        const char *name;
        std::function<void(QPainter &)> draw;
        QPointF inside;
        QColor colour;
    } cases[] = {
        { "condition mark", [&](QPainter &p) { m_sheet->drawCondPropertyTag(p, rect); },
            QPointF(22, 47), Qt::red },
        { "hyperlink mark", [&](QPainter &p) { m_sheet->drawHyperlinkTag(p, rect); },
            QPointF(32, 47), QColor(0, 150, 150) },
        // Margins 2 left and right: the tip is at (108 - 10, 30 + 3); the
        // left arm rises to (94, 30).
        { "combo arrow", [&](QPainter &p) { m_sheet->drawDataCellComboBox(p, 1, 1, rect, cell); },
            QPointF(96, 31.5), Qt::black },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = whiteImage(120, 60);
        QPainter painter(&image);
        c.draw(painter);
        painter.end();
        EXPECT_TRUE(colourAround(image, c.inside, c.colour, 1));
        // A point in the cell's upper middle, away from all three marks: they must not fill the
        // cell.
        EXPECT_TRUE(isColour(image.pixel(60, 20), Qt::white));
    }
}

// ---- Cell pictures ----

TEST_F(HSheetRenderersTest, PicturesArePlacedByTheirAlignment)
{
    // Cell (0, 0, 52, 30) with the default margins (2 left and right): the
    // picture area and clip are (3, 1, 47, 29).
    const QRectF rect(0, 0, 52, 30);
    // The table below keeps references to these byte arrays, so they have to live as long as it
    // does.
    const QByteArray wide = pngBytes(twoColourPicture());
    const QByteArray narrow = pngBytes(greenPicture(20, 10));
    const struct {
        const char *name;
        const QByteArray &picture;
        int alignX, alignY;
        bool adapt, raw;
        // Points lie a few pixels away from expected edges, so rounding does not matter.
        // Right-aligned in 47 columns, the 100-wide picture shows its last 47, all blue; the green
        // one, 20 wide, fills about x 30 to 50, so 31 is green and 27 white.
        QVector<QPair<QPoint, char>> samples;
    } cases[] = {
        { "wider than a right-aligned cell: its right part", wide, Qt::AlignRight, Qt::AlignTop,
            false, false,
            { { { 5, 5 }, 'b' }, { { 48, 5 }, 'b' }, { { 51, 5 }, 'w' }, { { 20, 25 }, 'w' } } },
        { "wider than a left-aligned cell: its left part, clipped", wide, Qt::AlignLeft,
            Qt::AlignTop, false, false,
            { { { 5, 5 }, 'r' }, { { 48, 5 }, 'r' }, { { 55, 5 }, 'w' } } },
        { "narrower, right-aligned: against the right margin", narrow, Qt::AlignRight, Qt::AlignTop,
            false, false,
            { { { 31, 5 }, 'g' }, { { 48, 5 }, 'g' }, { { 27, 5 }, 'w' }, { { 51, 5 }, 'w' } } },
        { "narrower, centred", narrow, Qt::AlignHCenter, Qt::AlignTop, false, false,
            { { { 26, 5 }, 'g' }, { { 10, 5 }, 'w' }, { { 45, 5 }, 'w' } } },
        { "lower, bottom-aligned", narrow, Qt::AlignLeft, Qt::AlignBottom, false, false,
            { { { 10, 25 }, 'g' }, { { 10, 15 }, 'w' } } },
        { "fitted: stretched over the area", wide, Qt::AlignLeft, Qt::AlignTop, true, false,
            { { { 6, 27 }, 'r' }, { { 48, 27 }, 'b' }, { { 48, 3 }, 'b' }, { { 55, 10 }, 'w' } } },
        // 46 x 28 target, the 5:1 picture keeps its ratio: 9.2 high,
        // moved down by half of the 19.8 left free.
        { "fitted raw scale, centred vertically", wide, Qt::AlignLeft, Qt::AlignVCenter, true, true,
            { { { 10, 16 }, 'r' }, { { 45, 16 }, 'b' }, { { 10, 5 }, 'w' }, { { 10, 26 }, 'w' } } },
    };
    int column = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The result is the picture's index in the library; 0 means failure. Checked before the
        // cell is fetched, because a failed call does not create a record and the pointer would be
        // null.
        ASSERT_GT(m_sheet->setSingleCellBkPic(column, 1, c.picture), 0);
        HCellData *cell = m_sheet->getCellDataP(column, 1);
        cell->setImageAlignX(c.alignX);
        cell->setImageAlignY(c.alignY);
        cell->m_isAdaptImageSize = c.adapt;
        cell->m_isRawImageScale = c.raw;
        QImage image = whiteImage(60, 40);
        QPainter painter(&image);
        m_sheet->drawDataCellBkPic(painter, column, 1, rect, rect, cell);
        painter.end();
        // In the raw scale case the picture spans y from about 1 + 9.9 = 10.9 to 20.1, so row 16
        // is coloured while rows 5 and 26 stay white.
        for (const auto &s : c.samples)
            EXPECT_EQ(colourLetter(image.pixel(s.first)), s.second)
                << s.first.x() << "," << s.first.y();
        ++column;
    }

    // An index past the pool draws nothing.
    HCellData *cell = m_sheet->getCellDataP(1, 1);
    // The cell had a valid picture before, so a white image shows that the index is checked and no
    // earlier picture is drawn in its place.
    cell->setBkPicIndex(9999);
    QImage image = whiteImage(60, 40);
    QPainter painter(&image);
    m_sheet->drawDataCellBkPic(painter, 1, 1, rect, rect, cell);
    painter.end();
    EXPECT_EQ(countPixels(image, image.rect(), [](QRgb p) { return !isColour(p, Qt::white); }), 0);
}

TEST_F(HSheetRenderersTest, PictureFromALocalFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray png = pngBytes(greenPicture(8, 6));
    const QString path = dir.filePath(QStringLiteral("green.png"));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    {
        // The inner scope closes both files before the sheet reads them; the written bytes might
        // otherwise still sit in the buffer. Opening the second file for writing is enough to
        // create it empty.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        QFile none(empty);
        ASSERT_TRUE(none.open(QIODevice::WriteOnly));
    }
    const int index = m_sheet->setSingleCellBkPic(1, 1, path);
    EXPECT_GT(index, 0);
    EXPECT_EQ(m_sheet->getCellDataPConst(1, 1)->bkPicIndex(), index);
    // The library keeps the file's bytes unchanged and does not encode the picture again.
    EXPECT_EQ(m_workbook.picLibrary()->getByIndex(index), png);

    // Unreadable or empty files leave the cell alone.
    const int pictures = m_workbook.picLibrary()->count();
    // A failed call returns 0, creates no record for a cell that had none, and does not grow the
    // library.
    EXPECT_EQ(m_sheet->setSingleCellBkPic(2, 1, dir.filePath(QStringLiteral("missing.png"))), 0);
    EXPECT_EQ(m_sheet->setSingleCellBkPic(3, 1, empty), 0);
    EXPECT_EQ(m_sheet->getCellDataPConst(2, 1), nullptr);
    EXPECT_EQ(m_sheet->getCellDataPConst(3, 1), nullptr);
    EXPECT_EQ(m_workbook.picLibrary()->count(), pictures);
}

TEST_F(HSheetRenderersTest, PictureByUrlIsFetchedOnce)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const QImage picture = greenPicture(8, 6);
    server.addRoute(QStringLiteral("/pic.png"), pngBytes(picture));
    const QString url = server.url(QStringLiteral("/pic.png"));

    // Returns only when the download is over. The server shares this thread, so the call has to
    // process events while it waits, or the request would never be answered.
    const int index = m_sheet->setSingleCellBkPic(1, 1, url);
    ASSERT_GT(index, 0);
    EXPECT_EQ(m_workbook.picLibrary()->at(index).size(), picture.size());
    // Another cell with the same address gets the same index, and the request count of 1 below
    // shows that it came without a second download.
    EXPECT_EQ(m_sheet->setSingleCellBkPic(2, 3, url), index);
    EXPECT_EQ(m_sheet->getCellDataPConst(2, 3)->bkPicIndex(), index);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HSheetRenderersTest, FailedPictureDownloadLeavesNoPicture)
{
    // Shortens the wait for the silent path to 300 ms; the usual value returns when the test ends.
    GlobalGuard<int> timeout(g_urlPicTimeoutMs, 300);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.addSilentPath(QStringLiteral("/slow.png"));
    quint16 closedPort = 0;
    {
        // Borrows a free port and releases it at the end of the block, so a connection to that
        // port is refused because nobody listens there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const struct {
        const char *name;
        QString url;
        // The counts are cumulative over the table, so its order matters: the 404 adds one, the
        // refused connection never reaches this server, and the silent path adds one although it
        // is not answered.
        int requests; // the server's count after both attempts
    } cases[] = {
        { "404", server.url(QStringLiteral("/missing.png")), 1 },
        { "connection refused", QStringLiteral("http://127.0.0.1:%1/pic.png").arg(closedPort), 1 },
        { "no answer within the time-out", server.url(QStringLiteral("/slow.png")), 2 },
    };
    const int pictures = m_workbook.picLibrary()->count();
    int column = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_sheet->setSingleCellBkPic(column, 1, c.url), 0);
        // The failure is remembered: no second request.
        EXPECT_EQ(m_sheet->setSingleCellBkPic(column, 2, c.url), 0);
        // The address itself is in the cache, which is how the second attempt can fail without
        // using the network.
        EXPECT_TRUE(m_workbook.m_urlPicCache.contains(c.url));
        EXPECT_EQ(server.requestCount(), c.requests);
        EXPECT_EQ(m_sheet->getCellDataPConst(column, 1), nullptr);
        EXPECT_EQ(m_workbook.picLibrary()->count(), pictures);
        ++column;
    }
}

TEST_F(HSheetRenderersTest, PictureDownloadChecksCertificates)
{
    // Without TLS support the refusal below would happen for another reason and prove nothing.
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS support in this Qt build";
    QFile certFile(TestSupport::dataPath(QStringLiteral("sheet/selfsigned-127.0.0.1.crt")));
    QFile keyFile(TestSupport::dataPath(QStringLiteral("sheet/selfsigned-127.0.0.1.key")));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    ASSERT_FALSE(certificate.isNull());
    ASSERT_FALSE(key.isNull());

    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Has to come before url(), which otherwise returns an http address.
    server.setIdentity(certificate, key);
    const QByteArray png = pngBytes(greenPicture(8, 6));
    server.addRoute(QStringLiteral("/pic.png"), png);
    const QString url = server.url(QStringLiteral("/pic.png"));

    // A self-signed peer is not trusted: nothing is requested or stored.
    EXPECT_EQ(m_sheet->setSingleCellBkPic(1, 1, url), 0);
    EXPECT_EQ(m_sheet->getCellDataPConst(1, 1), nullptr);
    // The connection is broken off during the handshake, before the client sends any HTTP request,
    // so the server has read none.
    EXPECT_EQ(server.requestCount(), 0);

    // The same server answers a client that trusts its certificate, so the
    // refusal above came from the check.
    QNetworkAccessManager manager;
    QNetworkRequest request { QUrl(url) };
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Replaces the list of accepted authorities for this one request, so the self-signed
    // certificate passes as its own root while the default configuration stays as it was.
    ssl.setCaCertificates({ certificate });
    request.setSslConfiguration(ssl);
    // The caller has to delete the reply. Declared after the manager, it is destroyed first,
    // before the manager could delete it as its child.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // Runs the event loop, which drives both the client and the server in this thread. The spy was
    // set up before it, so the signal cannot be missed.
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), png);
    // The single request is this client's, so the sheet's refused attempt did not reach the server
    // later either.
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace
