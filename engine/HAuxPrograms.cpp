#include "engine/HAuxPrograms.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutexLocker>
#include <QThread>

#include <functional>

#include "engine/HEngineGlobals.h"
#include "engine/HOneShotRun.h"
#include "services/common/HUrlForm.h"
#include "spreadsheet/model/HErrorIds.h"
#include "tabulex/report/HMission.h"

namespace {

constexpr char s_successFile[] = "/dataCheckSuccessed.json";
constexpr char s_failureFile[] = "/invaildCellsInfo.json";
// Dbrunner's exit status for a query it refused without running it.
constexpr int QueryRefusedStatus = 3;

// The installation folder once the engine is started; empty before, when
// a program path would name the filesystem root.
QString installFolder()
{
    QMutexLocker lock(&g_engineMut);
    return isEngineStarted ? g_NvPath : QString();
}

QByteArray number(int n)
{
    return QByteArray::number(n);
}

// A path the library holds decoded goes on the command line as a file name
// (UTF-8), not in the caller's form: the programs read it as it is.
QByteArray pathArgument(const QString &path)
{
    return QFile::encodeName(path);
}

// The text the caller meant by its bytes (form-decoded, UTF-8), as the
// programs read it from their command lines.
QString callerText(const QByteArray &callerBytes)
{
    return QString::fromUtf8(HUrlForm::urlFormDecode(callerBytes));
}

bool pollFor(const HAuxPrograms::PollWait &wait, const std::function<bool()> &found)
{
    for (int i = 0; i < wait.tries; ++i) {
        QThread::msleep(ulong(qMax(0, wait.pauseMs)));
        if (found())
            return true;
    }
    return false;
}

} // namespace

namespace HAuxPrograms {

QString rendererProgram()
{
    return QStringLiteral("Pagesnap1");
}

QString checkProgram()
{
    return QStringLiteral("Checkrunner");
}

QString lookupProgram()
{
    return QStringLiteral("Dbrunner");
}

int exportPluginImage(const QByteArray &htmlFile, int x, int y, int width, int height,
    const QByteArray &pictureFile, PollWait wait)
{
    const QString folder = installFolder();
    if (folder.isEmpty())
        return NotStarted;
    {
        // Only the start is serialised; the waits of several calls overlap.
        QMutexLocker lock(&g_exportPluginImageMutex);
        HOneShotRun::startDetached(folder + QLatin1Char('/') + rendererProgram(),
            { HUrlForm::toArgument(htmlFile), number(x), number(y), number(width), number(height),
                HUrlForm::toArgument(pictureFile) });
    }
    const QString picture = QString::fromUtf8(HUrlForm::urlFormDecode(pictureFile));
    return pollFor(wait, [&] { return QFileInfo::exists(picture); }) ? Ok : PictureMissing;
}

int checkUploadData(int n, const QByteArray &sheet, const QByteArray &params,
    const QByteArray &update, const QByteArray &connFile, PollWait wait)
{
    const QString folder = installFolder();
    if (folder.isEmpty() || !HEngine::hasExportRoot())
        return NotStarted;
    const int id = HEngine::generateID();
    if (!HEngine::isMissionId(id))
        return id;
    const QString dir = HEngine::missionDir(id);
    // The submitted texts go on standard input: on the command line any
    // user could read them in the process list, and a long update would
    // pass the system's argument size.
    const QByteArray texts
        = HMission::encode({ callerText(sheet), callerText(params), callerText(update) });
    const QByteArray onInput(HMission::StdinMissionArgument);
    if (!HOneShotRun::startDetached(folder + QLatin1Char('/') + checkProgram(),
            { pathArgument(g_NvExportPath), number(n), onInput, onInput, onInput,
                HUrlForm::toArgument(connFile), number(id) },
            texts, qMax(0, g_processTimeout)))
        return HErrorIds::DataCheckNotStarted;
    pollFor(wait, [&] {
        return QFileInfo::exists(dir + QLatin1String(s_successFile))
            || QFileInfo::exists(dir + QLatin1String(s_failureFile));
    });
    return id;
}

int lookUpNames(LookupKind kind, const QByteArray &connName, const QByteArray &connFile,
    const QByteArray &text, int n, int waitMs)
{
    const QString folder = installFolder();
    if (folder.isEmpty() || !HEngine::hasExportRoot())
        return NotStarted;
    const int id = HEngine::generateID();
    if (!HEngine::isMissionId(id))
        return id;
    QList<QByteArray> arguments { pathArgument(g_NvExportPath), number(int(kind)),
        HUrlForm::toArgument(connName), HUrlForm::toArgument(connFile), number(id) };
    if (kind != TableNames)
        arguments << HUrlForm::toArgument(text);
    if (kind == DataNames)
        arguments << number(n);
    const HOneShotRun::Result result = HOneShotRun::run(
        folder + QLatin1Char('/') + lookupProgram(), arguments, QByteArray(), waitMs);
    // Only a program that ended by itself with anything but 1 looked up its
    // names; one that did not start, crashed or was killed on time-out did
    // not, and must not pass for it. 3: the query was refused unrun.
    if (result.kind == HOneShotRun::Result::Exited && result.exitCode == QueryRefusedStatus)
        return HErrorIds::LookupQueryRefused;
    const bool failed = result.kind != HOneShotRun::Result::Exited || result.exitCode == 1;
    if (!failed)
        return id;
    return kind == ColumnNames ? ColumnLookupFailed : TableLookupFailed;
}

} // namespace HAuxPrograms
