#pragma once
// Pieces of the loopback HTTP stubs and picture fixtures that need Qt only,
// so that the benchmarks can run the same stubs as the tests: PNG bytes of
// an image or of a one-colour picture, and the parsing of one request.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace TestSupport {

// An image as PNG bytes, and a picture of one colour as PNG bytes.
inline QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray filledPng(const QColor &colour, int width, int height,
                            QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return pngBytes(image);
}

// A loopback HTTP stub's request parsing: when buffer holds a whole request
// (head and the body its Content-Length gives), its request line and body
// are set and the buffer is emptied; false while more is to come.
inline bool takeHttpRequest(QByteArray &buffer, QByteArray *requestLine, QByteArray *body)
{
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const int lengthAt = buffer.toLower().indexOf("content-length:");
    const int length = lengthAt < 0 ? 0
        : buffer.mid(lengthAt + 15, buffer.indexOf("\r\n", lengthAt) - lengthAt - 15)
              .trimmed()
              .toInt();
    if (buffer.size() < end + 4 + length)
        return false;
    *requestLine = buffer.left(buffer.indexOf("\r\n"));
    *body = buffer.mid(end + 4, length);
    buffer.clear();
    return true;
}

} // namespace TestSupport
