#include "tabulex/report/HMissionWarnings.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstring>

namespace {

// Guarded by s_warningsMutex: the handler runs on any thread that logs, the
// owner installs and removes it on its own.
QMutex s_warningsMutex;
HMissionWarnings *s_activeWarnings = nullptr;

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
    QMutexLocker lock(&s_warningsMutex);
    qInstallMessageHandler(m_previous);
    s_activeWarnings = nullptr;
}

int HMissionWarnings::count() const
{
    QMutexLocker lock(&s_warningsMutex);
    return m_count;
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
                text = QStringLiteral("template ") + active->m_templateFile
                    + QStringLiteral(": ") + message;
                ++active->m_count;
                QFile file(active->m_logFile);
                if (!active->m_logFile.isEmpty()
                    && file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
                    file.write(text.toUtf8() + '\n');
            }
        }
    }
    if (previous) {
        previous(type, context, text);
        return;
    }
    // Qt's own handler cannot be called by name: its format, on standard error.
    const QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}
