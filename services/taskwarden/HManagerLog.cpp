/*
 * Appends lines to dated log files; the path is worked out anew for each line, so a run past
 * midnight moves on to the next day's file.
 */
#include "services/taskwarden/HManagerLog.h"

#include <QDate>
#include <QFile>

#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/model/HAppendFile.h"

namespace HManagerLog {

QString path(const char *kind)
{
    return g_platformPath + QLatin1String("/logs/") + QLatin1String(kind)
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(".txt");
}

void append(const char *kind, const QString &line)
{
    HAppendFile::append(path(kind), line.toUtf8() + '\n');
}

QString addressOf(const void *p)
{
    // A null pointer gives "0x0".
    return QStringLiteral("0x") + QString::number(quintptr(p), 16);
}

} // namespace HManagerLog
