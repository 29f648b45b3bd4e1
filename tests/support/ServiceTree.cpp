/*
 * Lays out a disposable installation in a temporary folder, runs programs in it and kills them
 * before the folder is removed. The constructor builds folders, links, copies and config.json in
 * that order and stops at the first failure, leaving the reason in m_error. The path methods all
 * derive from root(), and environment() points children at the tree's own temporary folder.
 * start() keeps the processes it launches, while processesInTree() finds the others through /proc
 * by their program path; killAll() uses both. The free functions build mission texts, read the
 * fake worker's log and talk to the web-side server.
 */
#include "tests/support/ServiceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSaveFile>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "services/common/HServiceSocket.h"
#include "tabulex/report/HMission.h"

namespace TestSupport {

namespace {

bool link(const QString &target, const QString &linkPath, QString &error)
{
    if (QFile::link(target, linkPath))
        return true;
    error = QStringLiteral("cannot link %1 to %2").arg(linkPath, target);
    return false;
}

// Makes the parent folder first, as conn/1 does not exist yet when its file is copied. QFile::copy
// does not overwrite, so callers must see to it that the destination is free.
bool copy(const QString &from, const QString &to, QString &error)
{
    if (QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to))
        return true;
    error = QStringLiteral("cannot copy %1 to %2").arg(from, to);
    return false;
}

// The first word of a process's command line, and whether it is a zombie.
bool processProgram(const QString &pid, QByteArray &program)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The program name stands in parentheses and may itself contain spaces or ")", so the last ")"
    // is the one that counts; the state letter is two characters on. In "42 (a) b) S 1" that is
    // index 8, and the state S is at 10.
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size() || line.at(close + 2) == 'Z')
        return false;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    // Arguments are separated by NUL bytes, and the first is the path the program was started by.
    // For a linked program that is the link in the tree, not the built file it leads to.
    program = cmdline.readAll();
    program.truncate(program.indexOf('\0') < 0 ? program.size() : program.indexOf('\0'));
    return true;
}

} // namespace

QString fakeWorkerProgram()
{
    return QStringLiteral(NORVALE_FAKE_WORKER);
}

QString fakeManagerProgram()
{
    return QStringLiteral(NORVALE_FAKE_MANAGER);
}

QString builtPlatformPath()
{
    return QStringLiteral(NORVALE_BUILT_PLATFORM);
}

ServiceTree::ServiceTree(const Options &options)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString platform = platformPath();
    // mkpath also makes the parents, so the platform folder comes into being with logs/ and is
    // there for the links below.
    for (const QString &folder : {logsPath(), missionsPath(), exportPath(), tmpPath(),
                                  root() + QStringLiteral("/wasm")}) {
        if (!QDir().mkpath(folder)) {
            m_error = QStringLiteral("cannot make ") + folder;
            return;
        }
    }
    if (!link(QStringLiteral(NORVALE_SCRIPT_LIBRARY), root() + QStringLiteral("/wasm/javascript"),
              m_error))
        return;
    if (!options.managerProgram.isEmpty()
        && !link(options.managerProgram,
                 platform + QLatin1Char('/') + HServiceSocket::managerProgramName(), m_error))
        return;
    if (!options.workerProgram.isEmpty()
        && !link(options.workerProgram,
                 platform + QLatin1Char('/') + HServiceSocket::workerProgramName(), m_error))
        return;

    if (options.java) {
        const QString built = builtPlatformPath();
        for (const char *folder : {"jre", "sqldrivers", "extradbengines"}) {
            const QString from = built + QLatin1Char('/') + QLatin1String(folder);
            // A folder the build does not have is skipped, whereas a connection file missing below
            // makes the tree invalid.
            if (QFileInfo::exists(from)
                && !link(from, platform + QLatin1Char('/') + QLatin1String(folder), m_error))
                return;
        }
        // Copies: a test may change them, the build's stay as they are.
        for (const char *file : {"conn/conn.json", "conn/1/conn.json", "conn/demo.db"}) {
            if (!copy(built + QLatin1Char('/') + QLatin1String(file),
                      platform + QLatin1Char('/') + QLatin1String(file), m_error))
                return;
        }
    }

    QJsonObject config {{QStringLiteral("CheckConnectInterval"), 1000}};
    // Options override the default: a null CheckConnectInterval leaves an empty object, and 200
    // replaces the 1000.
    for (auto it = options.config.begin(); it != options.config.end(); ++it) {
        if (it.value().isNull())
            config.remove(it.key());
        else
            config.insert(it.key(), it.value());
    }
    if (!writeConfig(config))
        m_error = QStringLiteral("cannot write config.json");
}

ServiceTree::~ServiceTree()
{
    // The body runs before the members are destroyed, so the processes are killed before m_dir
    // deletes their folder.
    killAll();
}

QString ServiceTree::root() const
{
    return m_dir.path();
}

QString ServiceTree::platformPath() const
{
    return root() + QStringLiteral("/inst/bin");
}

QString ServiceTree::missionsPath() const
{
    return platformPath() + QStringLiteral("/missions");
}

QString ServiceTree::logsPath() const
{
    return platformPath() + QStringLiteral("/logs");
}

QString ServiceTree::exportPath() const
{
    return root() + QStringLiteral("/export");
}

QString ServiceTree::exportDir(int missionId) const
{
    return exportPath() + QLatin1Char('/') + QString::number(missionId);
}

QString ServiceTree::tmpPath() const
{
    return root() + QStringLiteral("/tmp");
}

QString ServiceTree::serverPath(const QString &serverName) const
{
    // Qt puts a local server with a plain name into the temporary folder, which for children is
    // TMPDIR. This process has another TMPDIR, so it needs the full path.
    return tmpPath() + QLatin1Char('/') + serverName;
}

bool ServiceTree::writeConfig(const QJsonObject &config)
{
    // QSaveFile replaces the old file only on commit, so a reader never meets a half-written one,
    // and a failure leaves the previous config.json in place.
    QSaveFile file(platformPath() + QStringLiteral("/config.json"));
    return file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(config).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
}

bool ServiceTree::writeMission(int id, const QByteArray &missionText)
{
    return writeMissionFile(QString::number(id) + QStringLiteral(".txt"), missionText);
}

bool ServiceTree::writeMissionFile(const QString &fileName, const QByteArray &content)
{
    QSaveFile file(missionsPath() + QLatin1Char('/') + fileName);
    // A short write counts as a failure and skips the commit, so no partial mission appears under
    // the final name.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size()
        && file.commit();
}

QProcessEnvironment ServiceTree::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmpPath());
    if (m_hasLibraries) {
        const QString inherited = env.value(QStringLiteral("LD_LIBRARY_PATH"));
        // The platform folder goes first, so the copied libraries win. No colon is added when
        // nothing was inherited, because the loader reads an empty entry as the current folder.
        env.insert(QStringLiteral("LD_LIBRARY_PATH"),
                   inherited.isEmpty() ? platformPath()
                                       : platformPath() + QLatin1Char(':') + inherited);
    }
    return env;
}

QProcess *ServiceTree::start(const QString &program, const QStringList &arguments,
                             QProcess::ProcessChannelMode mode)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setWorkingDirectory(platformPath());
    process->setProcessChannelMode(mode);
    const QString path = program.startsWith(QLatin1Char('/'))
        ? program
        : platformPath() + QLatin1Char('/') + program;
    process->start(path, arguments);
    if (!process->waitForStarted(10000))
        return nullptr;
    // The vector holds pointers, so the returned QProcess stays put as more are added. It is valid
    // until killAll() clears the vector.
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QList<qint64> ServiceTree::processesInTree() const
{
    QList<qint64> pids;
    // An empty root would make the prefix "/", which matches any program started by absolute path,
    // and killAll() would then signal them.
    if (root().isEmpty())
        return pids;
    // The closing slash keeps a tree /tmp/a1 from matching programs in /tmp/a12.
    const QByteArray prefix = QFile::encodeName(root()) + '/';
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == ::getpid())
            continue;
        QByteArray program;
        if (processProgram(entry, program) && program.startsWith(prefix))
            pids << pid;
    }
    return pids;
}

bool ServiceTree::shareWithOtherUsers()
{
    // QTemporaryDir makes its folder accessible to the owner alone, so the root must be opened
    // before anything below it can be reached.
    bool ok = ::chmod(QFile::encodeName(root()).constData(), 0755) == 0;
    QDirIterator it(root(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString folder = it.next();
        // chmod follows links, so without this check the linked script library and Java folders
        // would have their own modes changed.
        if (QFileInfo(folder).isSymLink())
            continue;
        // chmod stands before "&& ok" so that the remaining folders are still changed after one
        // has failed.
        ok = ::chmod(QFile::encodeName(folder).constData(), 01777) == 0 && ok;
    }
    return ok;
}

bool ServiceTree::copyProgramWithLibraries(const QString &programName)
{
    const QString program = platformPath() + QLatin1Char('/') + programName;
    // Resolves the link to the built program; the result is empty when nothing is there. It must
    // be taken before the link is removed further down.
    const QString built = QFileInfo(program).canonicalFilePath();
    if (built.isEmpty()) {
        m_error = QStringLiteral("no program ") + program;
        return false;
    }
    // The libraries the loader finds for the built program, as root sees
    // them; those inside the build tree are the ones to copy.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {built});
    if (!ldd.waitForFinished(60000) || ldd.exitStatus() != QProcess::NormalExit
        || ldd.exitCode() != 0) {
        m_error = QStringLiteral("ldd failed on ") + built;
        return false;
    }
    const QString buildTree = QFileInfo(QStringLiteral(NORVALE_BUILD_DIR)).canonicalFilePath();
    QStringList libraries;
    const QList<QByteArray> lines = ldd.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.contains("not found")) {
            m_error = QStringLiteral("ldd: ") + QString::fromLocal8Bit(line.trimmed());
            return false;
        }
        // In a line such as "libx.so.1 => /b/libx.so.1 (0x7f00)" the path runs from after the
        // arrow to the next space, giving /b/libx.so.1. Lines without an arrow name no file found
        // by search and are skipped.
        const int arrow = line.indexOf("=> ");
        if (arrow < 0)
            continue;
        const QByteArray path = line.mid(arrow + 3).split(' ').value(0);
        const QString library = QFileInfo(QFile::decodeName(path)).canonicalFilePath();
        // The resolved path decides whether the library is in the build tree, but the path as ldd
        // gave it is kept: its file name is the one the loader asks for, even when it is a link to
        // a versioned file.
        if (!buildTree.isEmpty() && library.startsWith(buildTree + QLatin1Char('/')))
            libraries << QFile::decodeName(path);
    }
    // Removes the link, not the built program, and so frees the name for the copy.
    if (!QFile::remove(program) || !copy(built, program, m_error))
        return false;
    for (const QString &library : qAsConst(libraries)) {
        const QString target = platformPath() + QLatin1Char('/') + QFileInfo(library).fileName();
        // A library copied earlier for another program is left as it is.
        if (!QFileInfo::exists(target) && !copy(library, target, m_error))
            return false;
    }
    // Set once everything is copied; it affects the environment of processes started from now on.
    m_hasLibraries = true;
    return true;
}

void ServiceTree::killAll()
{
    // Direct children go first, so that a manager is no longer there to start new workers during
    // the scan below.
    for (const auto &process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    // Grandchildren (workers a manager started) carry a program path in the
    // tree; nothing outside the tree is touched.
    QElapsedTimer timer;
    timer.start();
    QList<qint64> left = processesInTree();
    // Scans again after each round, as a killed process may remain visible for a moment; gives up
    // after 5 s.
    while (!left.isEmpty() && timer.elapsed() < 5000) {
        for (qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
        QTest::qSleep(20);
        left = processesInTree();
    }
    m_processes.clear();
}

QByteArray missionRecord(const QString &exportRoot, int id, const QString &templateItem)
{
    QStringList items;
    // All items must exist before the assignments by index below; the others stay empty.
    for (int i = 0; i < HMission::ItemCount; ++i)
        items << QString();
    items[HMission::ExportTypeItem] = QStringLiteral("0");
    items[HMission::TemplateFileItem] = templateItem;
    items[HMission::ExportDirItem] = exportRoot + QLatin1Char('/') + QString::number(id);
    items[HMission::MissionIdItem] = QString::number(id);
    return HMission::encode(items);
}

QByteArray fakeMission(const ServiceTree &tree, int id, const QString &behaviour)
{
    return missionRecord(tree.exportPath(), id, behaviour);
}

QList<FakeWorkerEntry> fakeWorkerLog(const ServiceTree &tree)
{
    QList<FakeWorkerEntry> entries;
    QFile file(tree.logsPath() + QStringLiteral("/fake_worker.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        // Also drops the empty piece that split() leaves after the last newline.
        if (parts.size() < 2)
            continue;
        FakeWorkerEntry entry;
        entry.pid = parts[0].toLongLong();
        entry.kind = QString::fromUtf8(parts[1]);
        // Cut by position, not taken from parts, so that spaces in the rest survive. For "812
        // mission 7 sleep:50" the offset is 3 + 7 + 2 = 12, leaving "7 sleep:50".
        entry.rest = QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2));
        entries << entry;
    }
    return entries;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // Asks once more at the deadline, since the condition may have come true during the last
        // pause.
        if (timer.elapsed() >= timeoutMs)
            return done();
        // qWait runs the event loop, unlike qSleep, so signals of processes and sockets still
        // arrive while waiting.
        QTest::qWait(20);
    }
    return true;
}

bool sendWebSideWord(const ServiceTree &tree, const QByteArray &word, QByteArray *greeting,
                     int waitMs)
{
    QLocalSocket socket;
    socket.connectToServer(tree.serverPath(HServiceSocket::webSideServerName()));
    if (!socket.waitForConnected(waitMs))
        return false;
    // The greeting may have arrived already while connecting, and waiting for more would then use
    // up waitMs. If none comes in time, the word is sent all the same.
    if (socket.bytesAvailable() == 0)
        socket.waitForReadyRead(waitMs);
    const QByteArray received = socket.readAll();
    if (greeting)
        *greeting = received;
    socket.write(word);
    if (socket.bytesToWrite() > 0)
        socket.waitForBytesWritten(HServiceSocket::WriteWaitMs);
    socket.flush();
    socket.disconnectFromServer();
    // Disconnecting may still be under way while data is pending, so the socket gets up to a
    // second before it is destroyed.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return true;
}

} // namespace TestSupport
