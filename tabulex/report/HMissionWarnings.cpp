#include "tabulex/report/HMissionWarnings.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstring>

#include "spreadsheet/model/HAppendFile.h"

namespace {

// Guarded by s_warningsMutex: the handler runs on any thread that logs, the
// owner installs and removes it on its own.
QMutex s_warningsMutex;
HMissionWarnings *s_activeWarnings = nullptr;

// A template with a mistake in every one of a million cells would otherwise
// write a million lines per mission: after this many the rest are counted
// in one line at the end.
constexpr int s_maxWarnings = 200;

bool isAuthorCategory(const char *category)
{
    return category
        && (std::strcmp(category, "tabulex.template") == 0
            || std::strcmp(category, "spreadsheet.template") == 0);
}

} // namespace

HMissionWarnings::HMissionWarnings(const QString &templateFile, const QString &logFile)
    : m_templateFile(templateFile)
    , m_logFile(logFile)
{
    QMutexLocker lock(&s_warningsMutex);
    s_activeWarnings = this;
    m_previous = qInstallMessageHandler(&HMissionWarnings::handle);
}

HMissionWarnings::~HMissionWarnings()
{
    QtMessageHandler previous = nullptr;
    QString left;
    {
        QMutexLocker lock(&s_warningsMutex);
        qInstallMessageHandler(m_previous);
        s_activeWarnings = nullptr;
        previous = m_previous;
        if (m_count > s_maxWarnings) {
            left = QStringLiteral("template ") + m_templateFile
                + QStringLiteral(": %1 more warnings left out").arg(m_count - s_maxWarnings);
            appendToLog(left);
        }
    }
    if (!left.isEmpty())
        forward(previous, QtWarningMsg, QMessageLogContext(), left);
}

void HMissionWarnings::appendToLog(const QString &line) const
{
    if (m_logFile.isEmpty())
        return;
    HAppendFile::append(m_logFile, line.toUtf8() + '\n');
}

void HMissionWarnings::forward(QtMessageHandler previous, QtMsgType type,
                               const QMessageLogContext &context, const QString &text)
{
    if (previous) {
        previous(type, context, text);
        return;
    }
    // Qt's own handler cannot be called by name: its format, on standard error.
    const QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

void HMissionWarnings::handle(QtMsgType type, const QMessageLogContext &context,
                              const QString &message)
{
    QString text = message;
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&s_warningsMutex);
        HMissionWarnings *active = s_activeWarnings;
        if (active) {
            previous = active->m_previous;
            if (type == QtWarningMsg && isAuthorCategory(context.category)) {
                if (++active->m_count > s_maxWarnings)
                    return;
                text = QStringLiteral("template ") + active->m_templateFile
                    + QStringLiteral(": ") + message;
                active->appendToLog(text);
            }
        }
    }
    forward(previous, type, context, text);
}
