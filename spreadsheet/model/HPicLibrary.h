#pragma once
// The workbook's picture pool: encoded image files (PNG, JPEG...), not decoded
// images. Cells hold an index; entry 0 is a null byte array, "no picture", and
// never matches a lookup. Entries are never changed or removed while the
// workbook lives. Appending does not look for an equal entry.
//
// Entries come from templates and streams of unknown origin: they are decoded
// only when their header gives a size within g_maxPicturePixels (HGlobal.h),
// so a small file that claims a huge picture never takes its memory.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

class HSpreadsheet;

class HPicLibrary : public QObject
{
    Q_OBJECT

public:
    // Cells store picture indices as unsigned 16-bit numbers: indices 0..65535.
    static constexpr int MaxEntries = 65536;

    // A child of `spreadsheet` (which may be null).
    explicit HPicLibrary(HSpreadsheet *spreadsheet);
    ~HPicLibrary() override;

    int count() const;

    // The new index; -1 for empty bytes or a full pool.
    int appendPic(const QByteArray &bytes);
    // Appends the whole file, also an empty one; -1 when it cannot be read or
    // the pool is full.
    int appendPic(const QString &path);
    // Takes ownership of `image` and frees it. Stores it as PNG bytes and
    // returns the new index; 0 ("no picture") for a null pointer or a null
    // image, -1 when the pool is full.
    int appendPic(QImage *image);

    // First entry from 1 on with the same bytes; -1 if none.
    int find(const QByteArray &bytes) const;
    // Looks the file's whole content up; -1 when it cannot be read.
    int find(const QString &path) const;
    // Looks the image up in its PNG form, as appendPic(QImage *) stored it;
    // -1 for a null image or pointer.
    int find(const QImage *image) const;
    int find(const QImage &image) const;

    // The stored bytes; a null array for an index outside the pool.
    QByteArray getByIndex(int index) const;
    // The entry decoded; a null image for entry 0, undecodable bytes, a
    // picture over the size limit or an index outside the pool.
    QImage at(int index) const;

    // Whether a picture of this size may be decoded: not empty and at most
    // g_maxPicturePixels pixels.
    static bool isAllowedSize(const QSize &size);
    // Encoded picture bytes decoded, after their header was read and its
    // size checked with isAllowedSize; a null image for empty, undecodable
    // or too large pictures and for formats that do not tell their size.
    static QImage decode(const QByteArray &bytes);

private:
    HSpreadsheet *m_spreadsheet = nullptr;
    QList<QByteArray> *m_pics = nullptr;
    QHash<QByteArray, int> m_firstIndex; // picture bytes -> lowest index from 1 on

    int appendEntry(const QByteArray &bytes);
};
