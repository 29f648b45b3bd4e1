/*
 * Starts one headless Qt application per process and cuts the fuzz input into values front to
 * back, through a read position that the readers share and that only moves forward.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <QApplication>

#include "spreadsheet/widget/HGlobal.h"

namespace fuzz {

void initApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // QApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = { name, nullptr };
    // Lives until the process ends; libFuzzer exits without returning here.
    new QApplication(argc, argv);
    g_scriptTimeoutMs = 200;
}

uint8_t Input::byte()
{
    return m_pos < m_size ? m_data[m_pos++] : 0;
}

int Input::intInRange(int lowest, int highest)
{
    const unsigned value = unsigned(byte()) << 8 | byte();
    // Computed in 64 bits so that the full int range does not overflow; highest must not be below
    // lowest, or the span can be zero.
    const long long span = (long long)highest - lowest + 1;
    return int(lowest + (long long)(value % span));
}

int Input::rawInt()
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | byte();
    return int(value);
}

QByteArray Input::chunk()
{
    const size_t begin = m_pos;
    while (m_pos < m_size && m_data[m_pos] != 0)
        ++m_pos;
    QByteArray bytes(reinterpret_cast<const char *>(m_data + begin), int(m_pos - begin));
    // Steps over the zero byte, so "ab", zero, "cd" gives "ab" and then "cd".
    if (m_pos < m_size)
        ++m_pos;
    return bytes;
}

QByteArray Input::rest()
{
    QByteArray bytes(reinterpret_cast<const char *>(m_data + m_pos), int(m_size - m_pos));
    m_pos = m_size;
    return bytes;
}

} // namespace fuzz
