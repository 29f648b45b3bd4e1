#pragma once

#include <QElapsedTimer>
#include <QString>

// One step's lines of the timing log (the file named by g_testFileName). The
// step's clock starts with the object; lines collect in memory and go to the
// file in one append by write() or, failing that, when the object ends. An
// empty file name or a file that cannot be opened drops them silently, so a
// step may log unconditionally.
class HTimingLog {
public:
    HTimingLog();
    ~HTimingLog();
    HTimingLog(const HTimingLog &) = delete;
    HTimingLog &operator=(const HTimingLog &) = delete;

    // Milliseconds since the step started (or since restart).
    qint64 elapsed() const { return m_timer.elapsed(); }
    void restart() { m_timer.restart(); }

    // A line "label value"; a label that begins with a blank continues the
    // current line instead.
    void add(const QString &label, const QString &value);
    void add(const QString &label, qint64 value);
    // The label and the milliseconds elapsed so far.
    void addElapsed(const QString &label) { add(label, elapsed()); }

    // The collected lines, each ending with a line feed.
    const QString &text() const { return m_text; }
    // Appends the collected lines to the log and forgets them.
    void write();

private:
    QElapsedTimer m_timer;
    QString m_text;
};
