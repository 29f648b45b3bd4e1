/*
 * Gathers labelled values as text and appends them to the log file in one write; the destructor
 * flushes whatever an explicit write left over.
 */
#include "tabulex/report/HTimingLog.h"

#include <QFile>

#include "spreadsheet/widget/HGlobal.h"

HTimingLog::HTimingLog()
{
    m_timer.start();
}

HTimingLog::~HTimingLog()
{
    write();
}

void HTimingLog::add(const QString &label, const QString &value)
{
    // After "a:" with 5, adding " b:" with 7 chops the line feed and leaves the single line "a:5
    // b:7".
    const bool continues = label.startsWith(QLatin1Char(' ')) && m_text.endsWith(QLatin1Char('\n'));
    if (continues)
        m_text.chop(1);
    m_text += label + value + QLatin1Char('\n');
}

void HTimingLog::add(const QString &label, qint64 value)
{
    add(label, QString::number(value));
}

void HTimingLog::write()
{
    if (m_text.isEmpty())
        return;
    const QString text = m_text;
    m_text.clear();
    if (g_testFileName.isEmpty())
        return;
    QFile file(g_testFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write(text.toUtf8());
}
