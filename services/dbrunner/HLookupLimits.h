#pragma once
// The bounds of one database look-up, from "config.json" of the platform
// folder, and the watch that holds the running program to them. The engine
// library waits up to 600 s for the program; a look-up that would run
// longer, or grow past its memory, ends the program with the failure
// status well before.
#include <QByteArray>
#include <QString>

struct HLookupLimits {
    int timeoutMs = 30000;  // "DbLookupTimeout": ms from start until the program gives up
    int maxRows = 100000;   // "DbLookupMaxRows": more rows than this fail the look-up
    int maxMemoryMB = 512;  // "DbLookupMaxMemory": resident MB of the whole program

    // A missing, damaged or non-object text keeps every default; a key that
    // holds no whole number from 1 to 2^31-1 keeps its own.
    static HLookupLimits fromJson(const QByteArray &json);
    static HLookupLimits read(const QString &platformPath);

    // Starts a thread that ends the process with status when timeoutMs have
    // passed or its resident memory exceeds maxMemoryMB, writing why to
    // standard error. Before it ends the process it calls beforeEnd (may be
    // null), which cancels what the process left running elsewhere (the
    // statement on a database server); the call must return by itself.
    // Runs until the process ends.
    void watch(int status, void (*beforeEnd)() = nullptr) const;
};
