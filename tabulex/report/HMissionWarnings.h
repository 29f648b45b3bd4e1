#pragma once
// While a mission runs, the warnings about what a template's author wrote
// (categories "tabulex.template" and "spreadsheet.template") go out with the
// template's name in front: to the message handler that was in force before
// (standard error by default) and, appended, to the worker's warning log.
// Other messages pass through unchanged. After 200 warnings the rest are
// only counted, in one line when the object goes. One object at a time installs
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

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // To the handler before ours, or in Qt's format to standard error.
    static void forward(QtMessageHandler previous, QtMsgType type,
                        const QMessageLogContext &context, const QString &text);
    void appendToLog(const QString &line) const;

    QString m_templateFile;
    QString m_logFile;
    QtMessageHandler m_previous = nullptr;
    int m_count = 0; // author's warnings so far
};
