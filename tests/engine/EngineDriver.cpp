/*
 * Loads the engine library at run time and gives the scenarios the helpers they need around it.
 * Engine::load fills the Engine's function pointers, so it has to succeed before any of them is
 * called. The other functions keep no state: they encode arguments, find worker processes through
 * /proc, wait for conditions, and write or list files.
 */
#include "tests/engine/EngineDriver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <type_traits>

#include <dlfcn.h>

namespace EngineDriver {

bool Engine::load(QString *error)
{
    // RTLD_NOW makes an unresolved dependency fail here instead of at the first call. The handle
    // is never closed, so the resolved pointers stay valid until the process ends.
    void *handle = ::dlopen(NORVALE_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QString::fromLocal8Bit(::dlerror());
        return false;
    }
    bool ok = true;
    // The cast takes its type from the member passed in, so that declaration alone decides the
    // signature used. A missing symbol does not stop the pass: the names are collected, and one
    // run reports them all.
    auto resolve = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        if (!function) {
            ok = false;
            *error += QStringLiteral("missing ") + QLatin1String(name) + QLatin1Char(' ');
        }
    };
    resolve(init, "Nq_InitReportEngine");
    resolve(exportJson, "Nq_ExportReportJson");
    resolve(paramJson, "Nq_GenerateReportParamJson");
    resolve(pdf, "Nq_ExportReportPDF");
    resolve(xls, "Nq_ExportReportXLS");
    resolve(xlsByPage, "Nq_ExportReportXLSByPageSheet");
    resolve(doc, "Nq_ExportReportDOC");
    resolve(paramXml, "Nq_ExportReportParamXML");
    resolve(dataByTemplet, "Nq_GetDataByTemplet");
    // ---- output queries, sheet names, compression ----
    resolve(reportExportType, "Nq_ReportExportType");
    resolve(exportCurrPageJson, "Nq_ExportCurrPageJson");
    resolve(currPageReport, "Nq_ExportCurrPageReportJsonByName");
    resolve(parseMultiSheetName, "Nq_ParseMultiSheetName");
    resolve(compressStr, "Nq_CompressStr");
    resolve(uncompressStr, "Nq_UncompressStr");
    resolve(uncompressModelFile, "Nq_UncompressModelFile");
    // ---- settings ----
    resolve(setWebsiteName, "Nq_SetWebsiteName");
    resolve(setConnFilePath, "Nq_SetConnFilePath");
    resolve(verNo1, "Nq_GetVerNo1");
    resolve(verNo2, "Nq_GetVerNo2");
    // Mangled names carry the argument types (the final "b" is bool), so a changed parameter in
    // the library shows up as a missing symbol.
    resolve(getConnInfo, "_Z14Nq_GetConnInfob");
    resolve(saveConnInfo, "_Z15Nq_SaveConnInfoPKc");
    resolve(deleteDir, "_Z9deleteDirRK7QString");
    resolve(test3, "_Z5test3i");
    // ---- auxiliary programs ----
    resolve(exportPluginImage, "Nq_ExportPluginImage");
    resolve(checkUploadData, "Nq_CheckUploadDataVaild");
    resolve(tableNames, "_Z16Nq_GetTableNamesPKcS0_");
    resolve(columnNames, "_Z17Nq_GetColumnNamesPKcS0_S0_");
    resolve(dataNames, "_Z17Nq_GetDBDataNamesPKcS0_S0_i");
    return ok;
}

QByteArray formEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : text.toUtf8()) {
        // Plain char may be signed. Without the cast a byte such as 0xC3 would shift to a negative
        // index into hex; with it, "é" (C3 A9) gives "%C3%A9".
        const uchar u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '-' || u == '_' || u == '.' || u == '~') {
            out += c;
        } else if (u == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

QList<Process> processes(const QString &root, const QString &name)
{
    QList<Process> found;
    // The trailing slash keeps a sibling folder such as root + "2" from matching.
    const QByteArray prefix = QFile::encodeName(root) + '/';
    const QByteArray exact = QFile::encodeName(root + QLatin1Char('/') + name);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may exit between the listing and this read, so a failed open just skips it.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name in parentheses may itself hold spaces or ")", so fields are counted from the
        // last one. In "12 (a b) S 7" close is 7, the state is at 9 and the parent starts at 11.
        const int close = line.lastIndexOf(')');
        if (close < 0 || close + 2 >= line.size() || line.at(close + 2) == 'Z')
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = cmdline.readAll();
        // Each argument ends with a NUL; dropping just the last one avoids an extra empty word yet
        // keeps a genuinely empty final argument.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        const QList<QByteArray> words = bytes.split('\0');
        const QByteArray program = words.value(0);
        if (name.isEmpty() ? !program.startsWith(prefix) : program != exact)
            continue;
        Process process;
        process.pid = pid;
        // After ") <state> ": the parent's pid.
        process.parent = line.mid(close + 4).split(' ').value(0).toLongLong();
        for (const QByteArray &word : words)
            process.arguments << QFile::decodeName(word);
        found << process;
    }
    return found;
}

bool pollUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition gets one last check after the deadline, as it may have come true during
        // the sleep.
        if (timer.elapsed() > timeoutMs)
            return done();
        // Only the application object's own thread runs events; other threads just sleep.
        if (QCoreApplication::instance()
            && QCoreApplication::instance()->thread() == QThread::currentThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The result of mkpath is not checked, because a folder that could not be made lets the open
    // below fail.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList rootEntries()
{
    // The System flag adds entries such as broken links and sockets.
    return QDir(QStringLiteral("/"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
}

} // namespace EngineDriver
