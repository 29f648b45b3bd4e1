#include "spreadsheet/widget/HSpreadsheet.h"

#include <zlib.h>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/widget/HGlobal.h"

namespace {
// Compressed texts come from outside (web requests, template files): a forged
// length prefix must not decide how much we allocate.
qint64 s_maxUncompressedSize = qint64(512) * 1024 * 1024;
} // namespace

HSpreadsheet::HSpreadsheet(QWidget *parent)
    : QWidget(parent)
{
    HFont::loadFontNameListFromFile(g_platformPath + QStringLiteral("/skin/normal/realfontname.txt"));
    createPools();
}

HSpreadsheet::~HSpreadsheet()
{
    delete m_barCodeLibrary;
    minusMallocCount();
    m_barCodeLibrary = nullptr;
    deletePools();
}

// Pools in construction order: texts, pens, pictures, fonts, column and row
// attributes, bar codes. Each is counted as a live object.
void HSpreadsheet::createPools()
{
    m_textsLibrary = new HTextsLibrary(this);
    addMallocCount();
    m_penLibrary = new HPenLibrary(this);
    addMallocCount();
    m_picLibrary = new HPicLibrary(this);
    addMallocCount();
    m_fontLibrary = new HFontLibrary(this);
    addMallocCount();
    m_columnLibrary = new HColumnLibrary(this);
    addMallocCount();
    m_rowLibrary = new HRowLibrary(this);
    addMallocCount();
    if (!m_barCodeLibrary) {
        m_barCodeLibrary = new HBarCodeLibrary(this);
        addMallocCount();
    }
}

// Every pool but the bar-code pool, in the workbook's destruction order.
void HSpreadsheet::deletePools()
{
    delete m_rowLibrary;
    delete m_columnLibrary;
    delete m_fontLibrary;
    delete m_picLibrary;
    delete m_penLibrary;
    if (m_textsLibrary)
        m_textsLibrary->clearTexts();
    delete m_textsLibrary;
    for (int i = 0; i < 6; ++i)
        minusMallocCount();
    m_rowLibrary = nullptr;
    m_columnLibrary = nullptr;
    m_fontLibrary = nullptr;
    m_picLibrary = nullptr;
    m_penLibrary = nullptr;
    m_textsLibrary = nullptr;
}

void HSpreadsheet::removeAllLib()
{
    deletePools();
    createPools();
}

void *HSpreadsheet::cloneCustomData(void *)
{
    return nullptr;
}

void HSpreadsheet::destroyCustomData(void *) {}

QString HSpreadsheet::showInfiniteStr() const
{
    return QString();
}

// ---- Version and connection file ----

QString HSpreadsheet::verNo()
{
    return QString(QLatin1Char('8')) + QLatin1Char('.') + QLatin1Char('2');
}

QString HSpreadsheet::verType()
{
    return QStringLiteral("net");
}

QString HSpreadsheet::getConnFilePath()
{
    if (!g_connFilePath.isEmpty())
        return g_connFilePath;
    return g_platformPath + QStringLiteral("/conn/conn.json");
}

// ---- Compressed text form: Base64 of a 4-byte big-endian length and a zlib stream ----

int HSpreadsheet::compressStr(const QByteArray &in, QByteArray &out, bool)
{
    out = qCompress(in, -1).toBase64();
    return 0;
}

int HSpreadsheet::uncompressStr(const QByteArray &in, QByteArray &out, bool)
{
    out.clear();
    const QByteArray packed = QByteArray::fromBase64(in);
    if (packed.isEmpty())
        return in.trimmed().isEmpty() ? 0 : 1;
    if (packed.size() < 4)
        return 1;

    const auto *bytes = reinterpret_cast<const uchar *>(packed.constData());
    const quint64 expected = (quint64(bytes[0]) << 24) | (quint64(bytes[1]) << 16)
        | (quint64(bytes[2]) << 8) | quint64(bytes[3]);
    if (qint64(expected) > s_maxUncompressedSize)
        return 1;
    if (expected == 0)
        return packed.size() == 4 ? 0 : 1; // qCompress writes the prefix alone for no data

    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        return 1;
    zs.next_in = const_cast<Bytef *>(bytes + 4);
    zs.avail_in = uInt(packed.size() - 4);

    // Grow the output as data arrives instead of trusting the prefix; the
    // result must come out exactly as long as announced.
    QByteArray result;
    result.resize(int(qMin<quint64>(expected, 1 << 20)));
    int status = Z_OK;
    while (status == Z_OK) {
        if (quint64(zs.total_out) == quint64(result.size())) {
            if (quint64(result.size()) >= expected)
                break; // more data than announced
            result.resize(int(qMin<quint64>(expected, quint64(result.size()) * 2)));
        }
        zs.next_out = reinterpret_cast<Bytef *>(result.data()) + zs.total_out;
        zs.avail_out = uInt(quint64(result.size()) - zs.total_out);
        status = inflate(&zs, Z_NO_FLUSH);
    }
    const bool ok = status == Z_STREAM_END && quint64(zs.total_out) == expected;
    inflateEnd(&zs);
    if (!ok)
        return 1;
    result.resize(int(expected));
    out = result;
    return 0;
}

void HSpreadsheet::setMaxUncompressedSize(qint64 bytes)
{
    s_maxUncompressedSize = qMax<qint64>(0, bytes);
}

qint64 HSpreadsheet::maxUncompressedSize()
{
    return s_maxUncompressedSize;
}
