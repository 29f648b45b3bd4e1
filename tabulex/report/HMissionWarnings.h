#pragma once
// While a mission runs, the warnings about what a template's author wrote
// (categories "tabulex.template" and "spreadsheet.template") go out with the
// template's name in front: to the message handler that was in force before
// (standard error by default) and, appended, to the worker's warning log.
// Other messages pass through unchanged. One object at a time installs
// itself for its lifetime; it is used from the thread that owns the Qt
// application, while the handler may be called from any thread.
#include <QString>
#include <QtGlobal>

class HMissionWarnings
{
public:
    // templateFile: the name the warnings carry. logFile: the file the lines
    // are appended to; empty, or one that cannot be opened, logs nothing.
    HMissionWarnings(const QString &templateFile, const QString &logFile);
    ~HMissionWarnings();
    HMissionWarnings(const HMissionWarnings &) = delete;
    HMissionWarnings &operator=(const HMissionWarnings &) = delete;

    // Warnings passed on so far.
    int count() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QString m_templateFile;
    QString m_logFile;
    QtMessageHandler m_previous = nullptr;
    int m_count = 0;
};
