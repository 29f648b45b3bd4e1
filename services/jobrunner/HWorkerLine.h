#pragma once
// What one line from the export manager asks of a pooled worker. The manager
// ends every word and mission text with "\n", so a line is one message; the
// words may still come first in a line: "newsocket" (say hello), then
// "allowclose" (disconnect and end), and whatever non-empty rest follows is
// one mission text. The line comes from outside: parsing only looks at
// prefixes and never fails. Pure, any thread.
#include <QByteArray>

struct HWorkerLine {
    bool hello = false; // the line began with "newsocket"
    bool allowClose = false; // then (or at once) "allowclose"
    QByteArray mission; // the rest; empty when there is no mission

    // line without its "\n".
    static HWorkerLine parse(const QByteArray &line);
};
