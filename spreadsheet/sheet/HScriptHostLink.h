#pragma once
// Inside the script evaluation process: what a script's call of a published
// object's method (HScriptProcess::publish) goes through. It sends the call
// to the process that generates the report and waits for the value that
// process's object gave. Not visible to scripts by any name: only the
// method functions of the published stand-ins hold it.
#include <QJSValue>
#include <QObject>
#include <QString>

class HScriptHostLink : public QObject
{
    Q_OBJECT
public:
    explicit HScriptHostLink(int fd) : m_fd(fd) {}

    // `args` is a script array. Ends the process when the other side is
    // gone: nothing could be answered any more.
    Q_INVOKABLE QJSValue call(const QString &object, const QString &method, const QJSValue &args);

private:
    int m_fd;
};
