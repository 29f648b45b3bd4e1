/*
 * Gives chosen number cells in a closed XLSX file their own digits by editing the ZIP archive in
 * memory. add() collects the cells; apply() reads the file, finds the central directory from the
 * end record and walks the members in file order. Worksheets with noted cells are inflated,
 * patched and deflated again, while the other members are copied byte for byte. A patched member
 * changes size and so shifts the ones after it, which is why a copy of the directory and the end
 * record are updated along the way. The file is replaced in one commit at the very end, so an
 * early false leaves it as it was.
 */
#include "tabulex/output/HXlsxNumbers.h"

#include <QFile>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "spreadsheet/model/HExactNumber.h"

namespace {

// ---- ZIP fields (little-endian) ----

constexpr quint32 LocalSignature = 0x04034b50;
constexpr quint32 CentralSignature = 0x02014b50;
constexpr quint32 EndSignature = 0x06054b50;
constexpr int LocalSize = 30;    // a local header before its name and extra field
constexpr int CentralSize = 46;  // a central entry before its name, extra field and comment
constexpr int EndSize = 22;      // the end record before its comment
constexpr quint16 DescriptorFlag = 0x0008; // sizes and CRC follow the data

// Compares length with the room left instead of adding at + length, so huge values cannot
// overflow. With 100 bytes, an offset of 90 and a length of 22, 22 <= 10 fails.
bool fits(const QByteArray &bytes, qint64 at, qint64 length)
{
    return at >= 0 && length >= 0 && at <= bytes.size() && length <= bytes.size() - at;
}

// Does no bounds check of its own: callers test the range with fits() first. Reading through uchar
// avoids sign extension, so the bytes 34 12 (hex) give 0x1234.
quint16 u16(const QByteArray &bytes, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// Each byte is widened to quint32 before its shift; as an int, a top byte of 0x80 or more would
// overflow when shifted by 24.
quint32 u32(const QByteArray &bytes, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void set16(QByteArray &bytes, qint64 at, quint16 v)
{
    bytes[int(at)] = char(v & 0xFF);
    bytes[int(at + 1)] = char(v >> 8);
}

void set32(QByteArray &bytes, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[int(at + i)] = char((v >> (8 * i)) & 0xFF);
}

// One member as the central directory describes it.
struct Member {
    // Offsets are absolute in the file and held in 64 bits, so sums with header and name lengths
    // cannot wrap as the 32-bit ZIP fields would.
    qint64 central = 0;  // offset of its central entry
    qint64 entrySize = 0;
    qint64 local = 0;    // offset of its local header
    QByteArray name;
    quint16 method = 0;
    quint32 compressed = 0;
    quint32 size = 0;
};

// ---- Deflate streams ----

bool inflateRaw(const QByteArray &data, quint32 size, QByteArray &out)
{
    out.resize(int(size));
    z_stream stream {};
    // Negative window bits select a raw deflate stream: ZIP members carry no zlib header or
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(size);
    // The output buffer has exactly the size the directory states, so one call must reach the end
    // of the stream. A longer stream does not end, and a shorter one fails the total_out test.
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == size;
    inflateEnd(&stream);
    return whole;
}

bool deflateRaw(const QByteArray &in, QByteArray &out)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The bound is the worst case for this input, so the single Z_FINISH call below has room to
    // complete. It is compared with INT_MAX because the buffer is sized with an int.
    const uLong bound = deflateBound(&stream, uLong(in.size()));
    if (bound > uLong(INT_MAX)) {
        deflateEnd(&stream);
        return false;
    }
    out.resize(int(bound));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    stream.avail_in = uInt(in.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(bound);
    const int result = deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

} // namespace

// ---- Cells ----

void HXlsxNumbers::add(int sheet, quint32 row, quint16 column, double number,
                       const QByteArray &text)
{
    // Cells may be added in any order, as patchSheet sorts them, but each cell only once: the
    // search for a second copy starts behind the first, finds nothing and makes apply() fail.
    m_sheets[sheet].append({ row, column, number, text });
}

QByteArray HXlsxNumbers::cellName(quint32 row, quint16 column)
{
    QByteArray letters;
    // Column letters have no zero digit, hence the c - 1 in both steps. Column 27 starts with c =
    // 28: 27 % 26 = 1 gives B, then c = 27 / 26 = 1 gives A, so the result is AB.
    for (quint32 c = quint32(column) + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(char('A' + (c - 1) % 26));
    return letters + QByteArray::number(qulonglong(row) + 1);
}

namespace {

// The worksheet's XML with the value of each noted cell replaced by its
// own text. Cells stand in the XML by rows, then columns, so
// one pass over it finds them all; false when one is missing or holds
// other digits than the library's.
template <typename Cells>
bool patchSheet(const QByteArray &xml, Cells cells, QByteArray &out)
{
    // The search below only moves forward, so the cells must be in document order. The list was
    // passed by value, which leaves the caller's order alone.
    std::sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    out.clear();
    out.reserve(xml.size() + cells.size() + 16);
    int pos = 0;
    for (const auto &cell : cells) {
        // The closing quote is part of the search text, so B7 does not match B70.
        const QByteArray start = "<c r=\"" + HXlsxNumbers::cellName(cell.row, cell.column) + '"';
        const int at = xml.indexOf(start, pos);
        if (at < 0)
            return false;
        // The end tag limits the search for the value: a value found beyond it belongs to a later
        // cell.
        const int close = xml.indexOf("</c>", at);
        const int value = xml.indexOf("<v>", at);
        if (close < 0 || value < 0 || value > close)
            return false;
        const int valueEnd = xml.indexOf("</v>", value);
        if (valueEnd < 0 || valueEnd > close)
            return false;
        char printed[40];
        // Prints the number the way the library does and compares it with what stands there, so a
        // wrong cell is not overwritten. 0.30000000000000004, for instance, must be found as 0.3.
        std::snprintf(printed, sizeof printed, "%.16G", cell.number);
        if (xml.mid(value + 3, valueEnd - value - 3) != printed)
            return false;
        // Copies everything up to and including the opening value tag, then the new text. pos
        // moves to the closing tag, which skips the old digits, and the next copy resumes there.
        out.append(xml.constData() + pos, value + 3 - pos);
        out.append(cell.text);
        pos = valueEnd;
    }
    out.append(xml.constData() + pos, xml.size() - pos);
    return true;
}

} // namespace

// ---- The archive ----

bool HXlsxNumbers::apply(const QString &path)
{
    // The list is emptied before anything can fail, so the cells are forgotten on every path and a
    // second call has nothing to do and returns true.
    const auto sheets = m_sheets;
    m_sheets.clear();
    if (sheets.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray zip = file.readAll();
    // Closed before the commit below replaces the file, since Windows does not replace a file that
    // is held open.
    file.close();

    // The end record, the last one in the file's tail.
    const int end = zip.lastIndexOf(QByteArray::fromRawData("PK\x05\x06", 4));
    if (end < 0 || !fits(zip, end, EndSize) || u32(zip, end) != EndSignature)
        return false;
    const int count = u16(zip, end + 10);
    const quint32 directorySize = u32(zip, end + 12);
    // The directory must end exactly where the end record begins, because the output is put
    // together as members, directory and tail with nothing in between.
    const quint32 directory = u32(zip, end + 16);
    // ZIP64 marks its fields with all ones; the library writes none here.
    if (count == 0xFFFF || directory == 0xFFFFFFFF || !fits(zip, directory, directorySize)
        || qint64(directory) + directorySize != end)
        return false;

    QVector<Member> members;
    qint64 p = directory;
    for (int i = 0; i < count; ++i) {
        if (!fits(zip, p, CentralSize) || u32(zip, p) != CentralSignature)
            return false;
        Member m;
        m.central = p;
        m.method = u16(zip, p + 10);
        m.compressed = u32(zip, p + 20);
        m.size = u32(zip, p + 24);
        const int nameLength = u16(zip, p + 28);
        // The three variable parts (name, extra field, comment) follow the fixed 46 bytes, so this
        // is also the step to the next entry.
        m.entrySize = CentralSize + nameLength + u16(zip, p + 30) + u16(zip, p + 32);
        m.local = u32(zip, p + 42);
        if (!fits(zip, p, m.entrySize) || m.compressed == 0xFFFFFFFF || m.size == 0xFFFFFFFF
            || !fits(zip, m.local, LocalSize) || u32(zip, m.local) != LocalSignature)
            return false;
        m.name = zip.mid(int(p + CentralSize), nameLength);
        members.append(m);
        p += m.entrySize;
    }

    // Members in the order they lie in the file; each runs to the next.
    QVector<int> order(members.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices, not members, because the directory may list members in another order than
    // they lie in the file.
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return members.at(a).local < members.at(b).local; });

    QByteArray out;
    out.reserve(zip.size() + zip.size() / 8);
    QVector<qint64> newLocal(members.size());
    // Entries are changed in place and keep their length, so an entry's old position relative to
    // the directory stays valid in this copy.
    QByteArray directoryOut = zip.mid(int(directory), int(directorySize));
    int patched = 0;
    for (int k = 0; k < order.size(); ++k) {
        const int i = order.at(k);
        const Member &m = members.at(i);
        // Running up to the next member, or to the directory for the last one, takes in a data
        // descriptor that follows the compressed data.
        const qint64 next = k + 1 < order.size() ? members.at(order.at(k + 1)).local : directory;
        const qint64 entryAt = m.central - directory; // in directoryOut
        newLocal[i] = out.size();
        // Offset 42 of a central entry holds the position of the local header. It is set for
        // copied members too, since a patched one before them may have moved them.
        set32(directoryOut, entryAt + 42, quint32(out.size()));

        const QByteArray prefix = QByteArrayLiteral("xl/worksheets/sheet");
        int sheet = -1;
        if (m.name.startsWith(prefix) && m.name.endsWith(".xml")) {
            bool ok = false;
            // File names count from 1 and noted sheets from 0: sheet3.xml gives n = 3 and looks up
            // index 2. A name with anything but a number there is copied unchanged.
            const int n = m.name.mid(prefix.size(), m.name.size() - prefix.size() - 4).toInt(&ok);
            if (ok && sheets.contains(n - 1))
                sheet = n - 1;
        }
        if (sheet < 0) {
            out.append(zip.constData() + m.local, int(next - m.local));
            continue;
        }

        // A noted worksheet: read, mend, compress again.
        const qint64 header = LocalSize + u16(zip, m.local + 26) + u16(zip, m.local + 28);
        // The compressed size comes from the central entry, because a local header may leave its
        // size fields at zero when a descriptor follows the data.
        if (!fits(zip, m.local, header + m.compressed) || m.method != Z_DEFLATED)
            return false;
        QByteArray xml;
        QByteArray mended;
        QByteArray packed;
        // Each step fills the buffer the next one reads, so the order matters. The last test keeps
        // offsets below 0xFFFFFFFF, the value that marks a ZIP64 field.
        if (!inflateRaw(zip.mid(int(m.local + header), int(m.compressed)), m.size, xml)
            || !patchSheet(xml, sheets.value(sheet), mended) || !deflateRaw(mended, packed)
            || quint64(out.size()) + quint64(header) + quint64(packed.size()) >= 0xFFFFFFFFu)
            return false;
        // ZIP checksums cover the uncompressed bytes, so this is taken over the patched XML and
        // not over the packed data.
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef *>(mended.constData()),
                                          uInt(mended.size())));
        QByteArray local = zip.mid(int(m.local), int(header));
        // The new member is written without a trailing descriptor, so its flag must go and the CRC
        // and both sizes must stand in the header. The central entry gets the same values below,
        // two bytes further on.
        set16(local, 6, u16(local, 6) & ~DescriptorFlag);
        set32(local, 14, crc);
        set32(local, 18, quint32(packed.size()));
        set32(local, 22, quint32(mended.size()));
        out.append(local);
        out.append(packed);
        set16(directoryOut, entryAt + 8, u16(directoryOut, entryAt + 8) & ~DescriptorFlag);
        set32(directoryOut, entryAt + 16, crc);
        set32(directoryOut, entryAt + 20, quint32(packed.size()));
        set32(directoryOut, entryAt + 24, quint32(mended.size()));
        ++patched;
    }
    // A smaller count means that a noted worksheet is not in the archive; nothing has been written
    // yet.
    if (patched != sheets.size())
        return false;

    // The tail is the end record with its comment. Only the directory's offset changes, as the
    // entry count and directory size are the same as before.
    QByteArray tail = zip.mid(end);
    set32(tail, 16, quint32(out.size()));
    out.append(directoryOut);
    out.append(tail);

    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed or short
    // write keeps the old workbook.
    QSaveFile save(path);
    return save.open(QIODevice::WriteOnly) && save.write(out) == out.size() && save.commit();
}
