// The mission queue of the export manager: the scan of the missions folder,
// the dispatch to idle worker connections with the pool's growth, and the
// completion check that reads the workers' finish markers.
#include "services/taskwarden/HExportManagerEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "services/common/HMissionId.h"
#include "services/common/HServiceSocket.h"
#include "services/common/HUntrustedFile.h"
#include "services/taskwarden/HManagerLog.h"
#include "spreadsheet/model/HErrorFile.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionPrivacy.h"
#include "tabulex/report/HMissionRun.h"

namespace {

constexpr int s_checkExportMs = 500;

QString missionsFolder()
{
    return g_platformPath + QStringLiteral("/missions");
}

} // namespace

int HExportManagerEngine::missionFileId(const QString &fileName)
{
    static const QLatin1String suffix(".txt");
    if (!fileName.endsWith(suffix))
        return 0;
    return HMissionId::fromName(QStringView(fileName).left(fileName.size() - suffix.size()));
}

// ---- Scan ----

void HExportManagerEngine::onDirectoryChanged(const QString &)
{
    searchMissionPath();
}

void HExportManagerEngine::searchMissionPath()
{
    QDir folder(missionsFolder());
    // System: pipes, sockets and broken links too; Dirs: a folder named like
    // a mission file. All are refused rather than passed over at every scan.
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const int id = missionFileId(name);
        if (id == 0 || m_uncompletedMissionList.contains(id) || m_refusedFolders.contains(id))
            continue;
        const QString path = folder.filePath(name);
        // ---- taken missions ----
        // The file stays until the mission is begun, so that a manager ended
        // before that finds it again; once a worker (or the engine library,
        // taking it over) wrote the start marker, the file goes.
        if (QFile::exists(HMission::startMarkerPath(g_platformPath, QString::number(id)))) {
            QFile::remove(path);
            continue;
        }
        if (m_missionSendTimes.contains(id))
            continue;     // sent, not begun yet: never sent twice
        QByteArray text;
        if (readMission(path, id, text) != Servable)
            continue;
        // Only the id waits in the queue: the text is read again when a
        // worker is free, so queued missions cost no memory.
        m_uncompletedMissionList.insert(id, text.size());
        HManagerLog::append(HManagerLog::Manager,
                            QStringLiteral("uncompletedMissionList insert: ")
                                + QString::number(id) + QLatin1Char(' ')
                                + QString::number(m_uncompletedMissionList.size())
                                + QLatin1Char(' ')
                                + m_clock.now().toString(QStringLiteral("hh:mm:ss.zzz")));
    }
    if (!m_uncompletedMissionList.isEmpty())
        emit sig_newMission();
}

HExportManagerEngine::MissionCheck HExportManagerEngine::readMission(const QString &path, int id,
                                                                     QByteArray &text)
{
    text.clear();
    const HUntrustedFile::Content file = HUntrustedFile::read(path, m_missionSizeLimit);
    if (file.status == HUntrustedFile::Unreadable)
        return Later;     // a later scan tries again
    if (file.status == HUntrustedFile::NotRegular) {
        refuseMissionFile(path, id, HMissionRun::RecordRefused,
                          QStringLiteral("导出任务文件不是普通文件。"),
                          QStringLiteral("not a regular file, ") + QString::number(file.size)
                              + QStringLiteral(" bytes"));
        return Refused;
    }
    if (file.status == HUntrustedFile::TooLarge) {
        refuseMissionFile(path, id, HErrorIds::MissionTooLarge,
                          QStringLiteral("导出任务超过大小上限。"),
                          QStringLiteral("larger than ") + QString::number(m_missionSizeLimit)
                              + QStringLiteral(" bytes, ") + QString::number(file.size)
                              + QStringLiteral(" bytes"));
        return Refused;
    }
    text = file.bytes;
    // Line feeds end a mission on the worker connection; inside a text
    // they carry nothing (Base64 decoding skips them).
    text.replace('\n', QByteArray());
    if (text.isEmpty())
        return Later;     // still being written: a later scan takes it
    // ---- refused records ----
    // A record no worker would run, or one that names another mission,
    // ends here with its error and finish marker: sent, it would hold a
    // worker until the time-out.
    QStringList items;
    const bool intact = HMission::decode(text, items);
    const HMission::RecordFault fault = HMission::checkPooledRecord(items, intact, g_platformPath);
    if (fault != HMission::RecordServable) {
        refuseMissionFile(path, id, HMissionRun::RecordRefused, HMission::recordFaultMessage(fault),
                          HMission::recordFaultWord(fault) + QStringLiteral(", ")
                              + HMissionPrivacy::digestForLog(file.bytes));
        text.clear();
        return Refused;
    }
    if (HMission::item(items, HMission::MissionIdItem) != QString::number(id)) {
        refuseMissionFile(path, id, HMissionRun::RecordRefused,
                          QStringLiteral("导出任务编号与任务文件不符。"),
                          QStringLiteral("mission id not the file's, ")
                              + HMissionPrivacy::digestForLog(file.bytes));
        text.clear();
        return Refused;
    }
    // A finish marker (or anything in its place) before the mission ran is
    // not the worker's: the completion check would read it as the mission's
    // end and hold the worker, which writes none over it, for good.
    const QFileInfo finish(HMission::finishMarkerPath(g_platformPath, QString::number(id)));
    if (finish.exists() || finish.isSymLink()) {
        refuseMissionFile(path, id, HMissionRun::RecordRefused,
                          QStringLiteral("导出任务目录中已有完成标记。"),
                          QStringLiteral("finish marker already there, ")
                              + HMissionPrivacy::digestForLog(file.bytes));
        text.clear();
        return Refused;
    }
    return Servable;
}

void HExportManagerEngine::refuseMissionFile(const QString &path, int id, int errorId,
                                             const QString &message, const QString &logged)
{
    const QString idText = QString::number(id);
    // The start marker claims the mission; one already there means the
    // engine library took the mission over and reports on it itself.
    if (HMission::claimStartMarker(g_platformPath, idText, 0) != HMission::Taken) {
        generateErrorInfoFile(HMission::markerFolder(g_platformPath, idText), errorId, message);
        HMission::appendFinishMarker(g_platformPath, idText, false);
    }
    // A link goes, not the file it names; a folder goes when it is empty,
    // else it is passed over from now on.
    if (!QFile::remove(path) && QFileInfo(path).isDir() && !QDir().rmdir(path))
        m_refusedFolders.insert(id);
    HManagerLog::append(HManagerLog::Error,
                        QStringLiteral("mission refused: ") + idText + QLatin1Char(' ') + logged);
}

// ---- Dispatch ----

void HExportManagerEngine::onNewMission()
{
    if (m_uncompletedMissionList.isEmpty())
        return;
    if (!m_checkExportTimer.isActive()) {
        m_checkExportTimer.start(s_checkExportMs);
        HManagerLog::append(HManagerLog::Manager, QStringLiteral("checkExportTimer start."));
    }
    const QDateTime now = m_clock.now();
    sendFailurePass(now);

    QMutexLocker lock(&g_newMissionMut);
    QSet<QLocalSocket *> failed;
    while (!m_uncompletedMissionList.isEmpty()) {
        const int id = m_uncompletedMissionList.firstKey();

        QLocalSocket *target = nullptr;
        const auto &sockets = m_pool.socketList();
        for (auto it = sockets.cbegin(); it != sockets.cend(); ++it) {
            // Only a worker whose hello linked it: a connection that never
            // said hello is no worker of this pool.
            if (it.value() == 0 && it.key()->state() == QLocalSocket::ConnectedState
                && m_pool.isLinked(it.key()) && !m_retiring.contains(it.key())
                && !m_pool.isHeldOut(it.key()) && !failed.contains(it.key())) {
                target = it.key();
                break;
            }
        }

        qint64 written = 0;
        if (target) {
            // Read now, when a worker is free: the file may have been taken
            // over (gone) or changed since the scan, and is checked again.
            QByteArray text;
            const QString path = missionsFolder() + QLatin1Char('/') + QString::number(id)
                + QStringLiteral(".txt");
            // Begun meanwhile (by a worker it was given up on, or taken over
            // by the engine library): it is not sent again.
            if (QFile::exists(HMission::startMarkerPath(g_platformPath, QString::number(id)))) {
                QFile::remove(path);
                m_uncompletedMissionList.remove(id);
                continue;
            }
            if (readMission(path, id, text) != Servable) {
                m_uncompletedMissionList.remove(id);
                continue;
            }
            // Never waits: the connection sends the bytes while the loop
            // runs on, and a write still under way is logged once it ends.
            written = target->write(text);
            if (written == text.size())
                written += target->write("\n", 1);
            // A connection that closed under the write took nothing for
            // sure: the mission stays queued for another one.
            if (written != text.size() + 1 || target->state() != QLocalSocket::ConnectedState
                || !m_pool.isRegistered(target)) {
                HManagerLog::append(HManagerLog::Error,
                                    QStringLiteral("mission send failed, queued again: ")
                                        + QString::number(id) + QLatin1Char(' ')
                                        + HManagerLog::addressOf(target));
                failed.insert(target);
                continue;
            }
            m_pool.setMission(target, id);
            recordSend(id, now);
            watchWrite(target, id, text);
        }

        HManagerLog::append(HManagerLog::Manager, QStringLiteral("onNewMission:  ")
                                                      + QString::number(written)
                                                      + QLatin1Char(' ') + QString::number(id));
        if (!target) {
            HManagerLog::append(HManagerLog::Manager,
                                QStringLiteral("socketList is full: ")
                                    + QString::number(m_pool.socketList().size()));
            HManagerLog::append(HManagerLog::Manager,
                                QStringLiteral("processCount: ")
                                    + QString::number(m_pool.missionProcesses().size()));
        }
        for (auto it = sockets.cbegin(); it != sockets.cend(); ++it)
            HManagerLog::append(HManagerLog::Manager,
                QStringLiteral("socket pointer: ") + HManagerLog::addressOf(it.key())
                    + QLatin1Char(' ') + QString::number(it.value()));

        if (!target) {
            m_pool.grow(false);
            break;     // this mission and the later ones wait for a hello or a scan
        }
        m_pool.grow(true);
        armMissionTimer(id);
        m_uncompletedMissionList.remove(id);
    }
}

// ---- Writes under way ----

void HExportManagerEngine::watchWrite(QLocalSocket *socket, int id, const QByteArray &text)
{
    if (socket->bytesToWrite() == 0)
        return;
    PendingWrite pending;
    pending.id = id;
    pending.size = text.size();
    pending.digest = HMissionPrivacy::digestForLog(text);
    pending.since.start();
    m_pendingWrites.insert(socket, pending);
    // Once per connection; the entry says which mission is under way.
    if (!m_watchedSockets.contains(socket)) {
        m_watchedSockets.insert(socket);
        connect(socket, &QLocalSocket::bytesWritten, this,
                [this, socket] { onBytesWritten(socket); });
        connect(socket, &QObject::destroyed, this, [this, socket] {
            m_watchedSockets.remove(socket);
            m_pendingWrites.remove(socket);
        });
    }
}

void HExportManagerEngine::onBytesWritten(QLocalSocket *socket)
{
    const auto it = m_pendingWrites.find(socket);
    if (it == m_pendingWrites.end() || socket->bytesToWrite() > 0)
        return;
    const PendingWrite pending = it.value();
    m_pendingWrites.erase(it);
    const qint64 waited = pending.since.elapsed();
    // Never the record itself: it holds the user's information.
    if (waited >= SlowWriteMs)
        HManagerLog::append(HManagerLog::WriteStream,
                            QString::number(pending.id) + QLatin1Char(' ')
                                + HManagerLog::addressOf(socket) + QLatin1Char(' ')
                                + QString::number(pending.size) + QStringLiteral(" bytes ")
                                + pending.digest + QStringLiteral(" waited ")
                                + QString::number(waited) + QStringLiteral(" ms ")
                                + m_clock.now().toString(QStringLiteral("hh:mm:ss")));
}

// ---- Completion check ----

void HExportManagerEngine::onCheckExportTimeout()
{
    // Also when nothing is queued: a mission no worker began is found here.
    sendFailurePass(m_clock.now());
    bool missionSeen = false;
    QList<QLocalSocket *> unconnected;
    QList<QLocalSocket *> retired;
    const QMap<QLocalSocket *, int> sockets = m_pool.socketList();
    for (auto it = sockets.cbegin(); it != sockets.cend(); ++it) {
        QLocalSocket *socket = it.key();
        const int mission = it.value();
        if (socket->state() != QLocalSocket::ConnectedState) {
            unconnected << socket;
            HManagerLog::append(HManagerLog::Manager,
                QStringLiteral("invalidSocketList: ") + HManagerLog::addressOf(socket)
                    + QLatin1Char(' ') + QString::number(mission));
        }
        if (mission == 0)
            continue;
        missionSeen = true;
        const QString idText = QString::number(mission);
        QFile marker(HMission::finishMarkerPath(g_platformPath, idText));
        if (!marker.exists()) {
            // The engine library took the mission over: its claim holds the
            // start marker, so the worker will run nothing for it and writes
            // no finish marker either (that would tell the library's side the
            // output is done while the one-shot run still makes it). Nothing
            // more comes of this mission here and the mission's time-out
            // must not kill a worker over it. Whether the worker has read
            // the mission is unknown (it may be stalled): its connection
            // waits for its answer before it gets another.
            if (isTakenOver(idText)) {
                holdOutUntilAnswered(socket, mission);
                HManagerLog::append(HManagerLog::Manager,
                                    QStringLiteral("mission taken over: ") + idText + QLatin1Char(' ')
                                        + m_clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
            }
            continue;
        }
        // " " means the worker stays; "readyclose" keeps the connection out
        // of service until the worker's own word retires it.
        if (m_retiring.contains(socket))
            retired << socket;     // its worker said readyclose: no further mission
        else if (marker.open(QIODevice::ReadOnly) && marker.read(1) == " ")
            m_pool.setMission(socket, 0);
        HManagerLog::append(HManagerLog::Manager,
                            QStringLiteral("mission finish1: ") + QString::number(mission)
                                + QLatin1Char(' ')
                                + m_clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
        discardMissionTimer(mission);
    }
    for (QLocalSocket *socket : unconnected + retired) {
        m_pool.dropConnection(socket);
        m_retiring.remove(socket);
    }
    if (!missionSeen) {
        m_checkExportTimer.stop();
        HManagerLog::append(HManagerLog::Manager, QStringLiteral("checkExportTimer stop."));
    }
    searchMissionPath();
}

// ---- Sent missions: send failures, send times, mission time-out ----

void HExportManagerEngine::sendFailurePass(const QDateTime &now)
{
    const QMap<QLocalSocket *, int> sockets = m_pool.socketList();
    for (auto it = sockets.cbegin(); it != sockets.cend(); ++it) {
        const int mission = it.value();
        const auto sent = m_missionSendTimes.constFind(mission);
        if (mission == 0 || sent == m_missionSendTimes.constEnd())
            continue;
        if (sent.value().msecsTo(now) <= SendFailureMs
            || QFile::exists(HMission::startMarkerPath(g_platformPath, QString::number(mission))))
            continue;
        // The worker never began it: it may be stopped or starved. The
        // mission goes to another worker (the start marker decides who
        // runs it, should this one wake up, or the engine library take it
        // over), and this worker gets nothing more until it answers.
        HManagerLog::append(HManagerLog::Error,
                            QStringLiteral("mission send failed: ") + QString::number(mission)
                                + QStringLiteral(", queued again; worker held out: ")
                                + HManagerLog::addressOf(it.key()));
        holdOutUntilAnswered(it.key(), mission);
        queueAgain(mission);
    }
}

void HExportManagerEngine::holdOutUntilAnswered(QLocalSocket *socket, int missionId)
{
    m_pool.holdOut(socket);
    discardMissionTimer(missionId);
    // The worker answers lines in order: its hello comes after it has dealt
    // with the mission. Never waits on a worker that does not read.
    HServiceSocket::writeLine(*socket, HServiceSocket::NewSocketWord, 0);
}

void HExportManagerEngine::queueAgain(int missionId)
{
    const QString idText = QString::number(missionId);
    const QString path = missionsFolder() + QLatin1Char('/') + idText + QStringLiteral(".txt");
    if (QFile::exists(HMission::startMarkerPath(g_platformPath, idText)) || !QFile::exists(path))
        return;
    m_uncompletedMissionList.insert(missionId, QFileInfo(path).size());
    emit sig_newMission();
}

void HExportManagerEngine::recordSend(int missionId, const QDateTime &now)
{
    // The map only ever grows by this one entry: at most MaxSendTimes stay.
    if (m_missionSendTimes.size() >= MaxSendTimes)
        m_missionSendTimes.erase(m_missionSendTimes.begin());
    m_missionSendTimes.insert(missionId, now);
}

void HExportManagerEngine::armMissionTimer(int missionId)
{
    // A mission sent again under the same id replaces its timer.
    discardMissionTimer(missionId);
    MissionTimer entry;
    entry.timer = new QTimer(this);
    entry.timer->setSingleShot(true);
    entry.serial = m_nextTimerSerial++;
    // Identified by id and serial, not by the sender: a queued notice may
    // arrive after its timer was deleted and another one made in its place.
    const quint64 serial = entry.serial;
    connect(entry.timer, &QTimer::timeout, this,
            [this, missionId, serial] { missionTimeout(missionId, serial); }, Qt::QueuedConnection);
    entry.timer->start(m_processTimeout);
    m_missionTimers.insert(missionId, entry);
}

bool HExportManagerEngine::isTakenOver(const QString &idText)
{
    // Workers count their missions from 1; the claim with counter 0 is the
    // engine library's (or this manager's, for a refused file, which no
    // connection holds).
    const QByteArray claim = HMission::startMarkerText(idText, 0);
    QFile start(HMission::startMarkerPath(g_platformPath, idText));
    return start.open(QIODevice::ReadOnly) && start.read(claim.size() + 1) == claim;
}

void HExportManagerEngine::discardMissionTimer(int missionId)
{
    const auto it = m_missionTimers.find(missionId);
    if (it == m_missionTimers.end())
        return;
    it->timer->stop();
    delete it->timer;
    m_missionTimers.erase(it);
}

void HExportManagerEngine::missionTimeout(int missionId, quint64 serial)
{
    const auto entry = m_missionTimers.constFind(missionId);
    if (entry == m_missionTimers.constEnd() || entry->serial != serial)
        return;
    entry->timer->stop();
    if (missionId != 0) {
        QLocalSocket *socket = nullptr;
        const auto &sockets = m_pool.socketList();
        for (auto it = sockets.cbegin(); it != sockets.cend(); ++it) {
            if (it.value() == missionId) {
                socket = it.key();
                break;
            }
        }
        HProcess *worker = socket ? m_pool.workerOf(socket) : nullptr;
        if (worker) {
            HManagerLog::append(HManagerLog::Manager,
                                QStringLiteral("mission timeout, worker killed: ")
                                    + QString::number(missionId) + QLatin1Char(' ')
                                    + QString::number(worker->id()));
            // Its end reaches onProcessFinished queued: the error 119 and the
            // replacement come from there.
            worker->kill();
            worker->waitForFinished(KillWaitMs);
        } else {
            endWithoutWorker(missionId);
        }
    }
    discardMissionTimer(missionId);
}

void HExportManagerEngine::endWithoutWorker(int missionId)
{
    // No connection serves the mission any more: its worker's end was seen
    // as no death, or it went unseen. A begun mission without an end gets
    // its 119 here; one never begun is still queued and left to run.
    const QString id = QString::number(missionId);
    const QString folder = HMission::markerFolder(g_platformPath, id);
    if (folder.isEmpty() || !QFile::exists(HMission::startMarkerPath(g_platformPath, id))
        || QFile::exists(HMission::finishMarkerPath(g_platformPath, id))
        || QFile::exists(folder + QStringLiteral("/error.json")) || isTakenOver(id))
        return;
    HManagerLog::append(HManagerLog::Manager,
                        QStringLiteral("mission timeout without a worker: ") + id);
    HMission::removeOutputsOfEndedMission(folder);
    generateErrorInfoFile(folder, CrashErrorId,
                          QStringLiteral(" 生成报表错误。任务超时时已没有工作进程。"));
}
