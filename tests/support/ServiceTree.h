#pragma once
// A private installation for tests of the service programs, and the
// protocol-only test peers that run in it.
//
// Layout of the tree T (a fresh temporary folder per object):
//   T/inst/bin          the platform folder: the program files (links to the
//                       built programs or to the fake ones), config.json,
//                       logs/, missions/; with Java also jre/, sqldrivers/,
//                       extradbengines/ (links to the build's) and conn/
//                       (copies: conn.json, 1/conn.json, demo.db)
//   T/export            the export folder ("/../../export" of the platform)
//   T/wasm/javascript   the script library (a link to the repository's)
//   T/tmp               TMPDIR of every child: its socket names never meet
//                       another test's
// config.json holds "CheckConnectInterval": 1000 unless the options replace
// it, so a manager left without heartbeats ends about 33 s after its last
// one. The destructor kills every process started from the tree, the
// grandchildren a manager started included.
//
// Fake worker (fakeWorkerProgram()): takes its id from argument 1 (0 when
// missing or not decimal), connects to the worker-side server, answers
// "newsocket" with its hello and runs each mission by its template item
// (item 1):
//   "run"          start marker, then finish marker " "
//   "sleep:<ms>"   start marker, busy for <ms> (reads wait), finish " "
//   "hang"         start marker, then busy until killed (ends by itself
//                  after 10 minutes)
//   "crash"        start marker, then abort()
//   "exit:<n>"     start marker, then exit with status <n> (as a Java
//                  machine that took a signal ends, 143 for SIGTERM)
//   "signal:<n>"   start marker, then raises signal <n> on itself
//   "retire"       start marker, finish marker "readyclose", the word
//                  "readyclose"; ends on "allowclose" or after 30 s
// A mission that does not decode, or another item, is logged and ignored.
// It ends with status 0 when the connection drops, on "allowclose", or at
// once when the server cannot be reached or belongs to another user.
// Each line of T/inst/bin/logs/fake_worker.txt is "<pid> <kind> <rest>":
//   argv <arguments joined by " ">   at start
//   hello <id>                       hello sent
//   mission <id> <template item>     mission begun ("-" when undecodable)
//   refused <uid>                    the server's user is not ours
//   exit <status>                    normal end
//
// With NORVALE_FAKE_AS_UID set in their environment and run as root, both
// fake programs change to that user (and its group) before anything else.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace TestSupport {

// The built test peers.
QString fakeWorkerProgram();
QString fakeManagerProgram();
// The built platform folder (Java runtime, drivers, connection files).
QString builtPlatformPath();

class ServiceTree
{
public:
    struct Options
    {
        QString managerProgram; // linked as "Taskwarden8.2" when not empty
        QString workerProgram;  // linked as "Jobrunner8.2" when not empty
        bool java = false;      // Java runtime, drivers and connection files
        // Members of config.json over {"CheckConnectInterval": 1000}; a
        // member given as null is left out.
        QJsonObject config;
    };

    explicit ServiceTree(const Options &options);
    ~ServiceTree();
    ServiceTree(const ServiceTree &) = delete;
    ServiceTree &operator=(const ServiceTree &) = delete;

    // False when the tree could not be laid out; errorString() says why.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    QString root() const;
    QString platformPath() const;
    QString missionsPath() const;
    QString logsPath() const;
    QString exportPath() const;
    QString exportDir(int missionId) const; // T/export/<id>
    QString tmpPath() const;
    // Full path of a local server's socket as a child of the tree names it.
    QString serverPath(const QString &serverName) const;

    // Rewrites config.json with exactly these members.
    bool writeConfig(const QJsonObject &config);
    // Writes a mission file <id>.txt (or another name) into missions/,
    // whole, in one rename.
    bool writeMission(int id, const QByteArray &missionText);
    bool writeMissionFile(const QString &fileName, const QByteArray &content);

    // The environment of children: this process's, with TMPDIR = T/tmp.
    QProcessEnvironment environment() const;

    // Starts a program of the platform folder (a name such as
    // "Taskwarden8.2"), or any program by absolute path, with the tree's
    // environment and the platform folder as working folder. Its output
    // goes to the test's own unless the mode says otherwise. The process
    // belongs to the tree; null when it did not start.
    QProcess *start(const QString &program, const QStringList &arguments = {},
                    QProcess::ProcessChannelMode mode = QProcess::ForwardedChannels);

    // Pids of the running processes whose program file lies in the tree,
    // children and grandchildren; zombies left out.
    QList<qint64> processesInTree() const;

    // For tests that run peers as another user: makes T and its folders
    // reachable by everyone and T/tmp writable by all (mode 1777).
    bool shareWithOtherUsers();
    // For a program of the platform folder that another user runs: the
    // build tree may lie where other users cannot go (a checkout under a
    // private folder), so the link becomes a copy of the program, and the
    // shared libraries it loads from the build tree are copied beside it.
    // Children of the tree then look there first (LD_LIBRARY_PATH), however
    // the program's run path names them. False, with errorString(), when
    // something could not be copied.
    bool copyProgramWithLibraries(const QString &programName);

private:
    void killAll();

    QTemporaryDir m_dir;
    QString m_error;
    bool m_hasLibraries = false;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// A mission text of 19 items that a pooled worker runs: item 0 "0", item 1
// templateItem, item 2 the export folder <exportRoot>/<id>, item 6 the id.
QByteArray missionRecord(const QString &exportRoot, int id, const QString &templateItem);

// A mission for the fake worker: missionRecord with the behaviour as item 1
// and the tree's export folder.
QByteArray fakeMission(const ServiceTree &tree, int id, const QString &behaviour);

// The fake worker's log, one entry per line.
struct FakeWorkerEntry
{
    qint64 pid = 0;
    QString kind; // "argv", "hello", "mission", "refused", "exit"
    QString rest;
};
QList<FakeWorkerEntry> fakeWorkerLog(const ServiceTree &tree);

// Spins the event loop until done() is true or timeoutMs have passed;
// returns done() at the end.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// Connects to the web-side server of the tree as the engine library does,
// waits up to waitMs for the greeting (greeting, when given, receives what
// arrived), writes word (no line end), flushes and disconnects. The engine
// library keeps its connection while the mission runs; closing before the
// greeting is read could make the manager's greeting fail and take the word
// with it, so the word always goes after the greeting.
// False when no connection could be made.
bool sendWebSideWord(const ServiceTree &tree, const QByteArray &word, QByteArray *greeting = nullptr,
                     int waitMs = 5000);

} // namespace TestSupport
