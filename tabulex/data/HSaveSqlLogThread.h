#pragma once
// Sends one statement to the report server's SQL log ("/thirdSys/nvLog") as
// a form POST, from a thread of its own so that the report run never waits.
// Everything it sends is copied in before start(): the thread reads nothing
// of the report object. The request is bounded by g_sqlLogTimeoutMs and
// verifies the server's certificate over TLS; a failure only loses the entry.
#include <QString>
#include <QThread>

// Longest time one SQL log request may take, in milliseconds (configuration
// key "SqlLogTimeoutMs"); 0 or less means no limit.
extern int g_sqlLogTimeoutMs;

class HSaveSqlLogThread : public QThread {
    Q_OBJECT
public:
    HSaveSqlLogThread() = default;

    QString url;           // the server address + "/thirdSys/nvLog"
    QString templateName;
    QString userInfo;
    QString pathId;        // the mission id
    QString params;
    QString sql;
    int timeoutMs = 0;     // g_sqlLogTimeoutMs when the entry was made
    QString logFileName;   // the timing log when the entry was made; empty for none

    // "templateName=…&userInfo=…&pathId=…&params=…&sql=…", each value
    // percent-encoded from UTF-8 (all but A-Z a-z 0-9 - . _ ~).
    QByteArray body() const;

protected:
    void run() override;
};
