#include "spreadsheet/model/HPicLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

// The pool's byte form of a decoded image; empty for a null image. PNG is
// lossless and deterministic, so the same image always gives the same bytes.
static QByteArray encodeImage(const QImage &image)
{
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        bytes.clear();
    return bytes;
}

HPicLibrary::HPicLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
    , m_pics(new QList<QByteArray>)
{
    addMallocCount();
    m_pics->append(QByteArray());
}

HPicLibrary::~HPicLibrary()
{
    delete m_pics;
    minusMallocCount();
}

int HPicLibrary::count() const
{
    return m_pics->size();
}

int HPicLibrary::appendPic(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return -1;
    // An index past 65535 would wrap in the cell's 16-bit field.
    if (m_pics->size() >= MaxEntries)
        return -1;
    return appendEntry(bytes);
}

int HPicLibrary::appendPic(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    if (m_pics->size() >= MaxEntries)
        return -1;
    return appendEntry(file.readAll());
}

int HPicLibrary::appendEntry(const QByteArray &bytes)
{
    m_pics->append(bytes);
    const int index = m_pics->size() - 1;
    // Equal bytes appended again keep the hash on the first entry.
    if (!m_firstIndex.contains(bytes))
        m_firstIndex.insert(bytes, index);
    return index;
}

int HPicLibrary::appendPic(QImage *image)
{
    const std::unique_ptr<QImage> owned(image);
    const QByteArray bytes = owned ? encodeImage(*owned) : QByteArray();
    if (bytes.isEmpty())
        return 0;
    return appendPic(bytes);
}

int HPicLibrary::find(const QByteArray &bytes) const
{
    // Entry 0 is never in the hash, so it never matches.
    return m_firstIndex.value(bytes, -1);
}

int HPicLibrary::find(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return find(file.readAll());
}

int HPicLibrary::find(const QImage *image) const
{
    return image ? find(*image) : -1;
}

int HPicLibrary::find(const QImage &image) const
{
    const QByteArray bytes = encodeImage(image);
    return bytes.isEmpty() ? -1 : find(bytes);
}

QByteArray HPicLibrary::getByIndex(int index) const
{
    return m_pics->value(index);
}

QImage HPicLibrary::at(int index) const
{
    return decode(m_pics->value(index));
}

bool HPicLibrary::isAllowedSize(const QSize &size)
{
    return size.width() > 0 && size.height() > 0
        && qint64(size.width()) * size.height() <= g_maxPicturePixels;
}

QImage HPicLibrary::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the header alone; only then is pixel memory taken.
    if (!isAllowedSize(reader.size()))
        return QImage();
    return reader.read();
}
