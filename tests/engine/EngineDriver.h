#pragma once
// The host side of the engine library's scenarios: the library is loaded
// with dlopen and called through dlsym, as the web application does, with
// URL-form-encoded arguments. The driver has no Qt application object of
// its own: the library makes it during start-up. Each scenario runs in a
// process of its own (one ctest entry each) and the process ends with
// _exit, since the library's threads never stop.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace EngineDriver {

struct Engine
{
    using Init = int (*)(const char *, const char *, const char *, const char *, const char *, int);
    using Json = int (*)(const char *, const char *, const char *, const char *, bool,
                         const char *, bool, const char *, bool, const char *, const char *,
                         const char *);
    using ParamJson = int (*)(const char *, const char *, const char *, const char *);
    using File = int (*)(const char *, const char *, const char *, const char *, bool,
                         const char *, bool, const char *, const char *, const char *);
    using ParamXml = int (*)(const char *, const char *, const char *);
    using DataByTemplet = int (*)(const char *, const char *, const char *, const char *,
                                  const char *);

    Init init = nullptr;
    Json exportJson = nullptr;
    ParamJson paramJson = nullptr;
    File pdf = nullptr;
    File xls = nullptr;
    File xlsByPage = nullptr;
    File doc = nullptr;
    ParamXml paramXml = nullptr;
    DataByTemplet dataByTemplet = nullptr;

    // ---- output queries, sheet names, compression ----
    using ById = int (*)(int);
    using ByText = int (*)(const char *);
    using SheetPage = int (*)(int, const char *, int);
    ById reportExportType = nullptr;
    ByText exportCurrPageJson = nullptr;
    SheetPage currPageReport = nullptr;
    ByText parseMultiSheetName = nullptr;
    ByText compressStr = nullptr;
    ByText uncompressStr = nullptr;
    ByText uncompressModelFile = nullptr;

    // ---- settings ----
    using TwoTexts = int (*)(const char *, const char *);
    using NoArgument = int (*)();
    using ByFlag = int (*)(bool);
    using ByPath = void (*)(const QString &);
    TwoTexts setWebsiteName = nullptr;
    ByText setConnFilePath = nullptr;
    NoArgument verNo1 = nullptr;
    NoArgument verNo2 = nullptr;
    ByFlag getConnInfo = nullptr;   // C++ symbols from here on
    ByText saveConnInfo = nullptr;
    ByPath deleteDir = nullptr;
    ById test3 = nullptr;
    // ---- auxiliary programs ----
    using PluginImage = int (*)(const char *, int, int, int, int, const char *);
    using CheckUpload = int (*)(int, const char *, const char *, const char *, const char *);
    using TableNames = int (*)(const char *, const char *);
    using ColumnNames = int (*)(const char *, const char *, const char *);
    using DataNames = int (*)(const char *, const char *, const char *, int);
    PluginImage exportPluginImage = nullptr;
    CheckUpload checkUploadData = nullptr;
    TableNames tableNames = nullptr;   // C++ names: argument types in the symbol
    ColumnNames columnNames = nullptr;
    DataNames dataNames = nullptr;

    // Loads the built library (once per process); false with error set when
    // it or one of its functions is missing.
    bool load(QString *error);
};

// URL form encoding: letters, digits and "-_.~" stay, a space becomes "+",
// every other UTF-8 byte "%XX".
QByteArray formEncode(const QString &text);

// A process whose first command-line word lies under a folder.
struct Process
{
    qint64 pid = 0;
    qint64 parent = 0;
    QStringList arguments; // the whole command line, program first
};
// Running processes (zombies left out) whose program is root + "/" + name,
// or any program under root when name is empty.
QList<Process> processes(const QString &root, const QString &name = QString());

// Calls done() every 20 ms until it is true or timeoutMs have passed; the
// event loop of this thread is run in between when there is one.
bool pollUntil(const std::function<bool()> &done, int timeoutMs);

qint64 nowMs();

// Writes the bytes as the whole file, making its folder; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// The names at the filesystem root: calls made before start-up must leave
// nothing there.
QStringList rootEntries();

} // namespace EngineDriver
