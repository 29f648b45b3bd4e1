#pragma once
// Helpers shared by the tests: printing of Qt and grid values in failure
// messages, fixture paths, a platform folder built per test, and the script
// library for the whole process.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HCellMap.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tests/support/LoopbackHttp.h"

void PrintTo(const QString &s, std::ostream *os);
void PrintTo(const QByteArray &b, std::ostream *os);
void PrintTo(const HCell &c, std::ostream *os);

// {(x, y): value, ...} in cell order, for maps of texts or cells.
template<typename T>
void PrintTo(const HCellMap<T> &map, std::ostream *os)
{
    *os << '{';
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it != map.cbegin())
            *os << ", ";
        PrintTo(it.key(), os);
        *os << ": ";
        PrintTo(it.value(), os);
    }
    *os << '}';
}

namespace TestSupport {

// Absolute path of a fixture under tests/data.
QString dataPath(const QString &relative);

// The expected text kept in a golden file under tests/data. With
// NORVALE_UPDATE_GOLDEN set the file (and its folder) is first rewritten
// with actual, which is then returned; a missing file gives a text naming it,
// so the comparison fails with the path in view.
QString golden(const QString &relative, const QString &actual);

// Standard output of a command-line tool; empty when it did not finish
// within a minute or exited with an error.
QString runTool(const QString &tool, const QStringList &arguments);

// Converts file with the office suite, headless, into outDir in `format` (as
// its --convert-to takes it), with a user profile of its own in profileDir
// and the variables of `environment` ("NAME=value") set for it besides this
// process's; returns what the suite wrote. A conversion still running after
// five minutes is ended.
QString officeConvert(const QString &file, const QString &format, const QString &outDir,
                      const QString &profileDir, const QStringList &environment = {});

// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);

// The "ID" of the error file dir + "/error.json"; 0 when there is none.
int errorFileId(const QString &dir);

// The permission bits of a file or folder (links followed), as 0700 is
// written; 0 when it is not there.
uint fileMode(const QString &path);

// One member of a ZIP archive (an XLSX workbook), inflated; empty when the
// archive or the member is missing or damaged. Stored and deflated members
// are read.
QByteArray zipMember(const QString &archive, const QString &member);

// Bytes written by a data-stream writer, as lower-case hex pairs separated by
// blanks ("01 00 00 00 14"), so expected layouts read like the tables.
QString hexBytes(const QByteArray &bytes);

// A throw-away installation: <root>/server/bin is the platform path, the
// script library is copied to <root>/wasm/javascript. Sets g_platformPath
// for its lifetime and restores the previous value afterwards.
class PlatformDir
{
public:
    PlatformDir();
    ~PlatformDir();
    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString platformPath() const;
    // Copies a fixture file (relative to tests/data) into the platform folder.
    bool addFile(const QString &fixture, const QString &relativeTarget);
    // Writes a file under the platform folder.
    bool writeFile(const QString &relativeTarget, const QByteArray &content);
    // Copies the repository's script library into <root>/wasm/javascript.
    bool installScriptLibrary();

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Gives the process's script engine the repository's script library (SUM,
// ASSERTDIVZERO...), as an installation has it, whichever test makes the
// first workbook: installs the library into a platform folder that stays,
// with g_platformPath on it, until the process ends, and creates the engine
// or replaces one made without the library. Only the first successful call
// does this; later ones keep the engine. False when the library could not
// be installed.
bool ensureScriptLibrary();

// Takes the custom cell painter that the test installation ships out of use
// for the object's lifetime. With it every cell is drawn in full; pages that
// are to be drawn in runs of cells go without it.
class NoCustomCellPainter
{
public:
    NoCustomCellPainter() { g_pCellCustomPaintFun = nullptr; }
    ~NoCustomCellPainter() { g_pCellCustomPaintFun = m_saved; }
    NoCustomCellPainter(const NoCustomCellPainter &) = delete;
    NoCustomCellPainter &operator=(const NoCustomCellPainter &) = delete;

private:
    HCellCustomPaintFun m_saved = g_pCellCustomPaintFun;
};

// Collects the warnings of one logging category ("tabulex.output") while it
// lives, from none; the message handler before it is put back afterwards.
// One at a time.
class CategoryWarnings
{
public:
    explicit CategoryWarnings(const char *category);
    ~CategoryWarnings();
    CategoryWarnings(const CategoryWarnings &) = delete;
    CategoryWarnings &operator=(const CategoryWarnings &) = delete;
    // The warnings so far, oldest first.
    QStringList messages() const;

private:
    QtMessageHandler m_previous = nullptr;
};

// Sets the application's default locale for the object's lifetime: "%L1"
// groups digits and date patterns name days and months by it.
class ScopedDefaultLocale
{
public:
    explicit ScopedDefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(m_previous); }
    ScopedDefaultLocale(const ScopedDefaultLocale &) = delete;
    ScopedDefaultLocale &operator=(const ScopedDefaultLocale &) = delete;

private:
    QLocale m_previous;
};

// Points the process's standard output and error at `file` (made with mode
// 0600) until restore() or the end of the object's life: what a test's
// programs write on the host's streams lands there.
class HostStreamsToFile
{
public:
    explicit HostStreamsToFile(const QString &file);
    ~HostStreamsToFile() { restore(); }
    HostStreamsToFile(const HostStreamsToFile &) = delete;
    HostStreamsToFile &operator=(const HostStreamsToFile &) = delete;
    bool isOpen() const { return m_file >= 0; }
    void restore();

private:
    int m_file = -1;
    int m_savedOut = -1;
    int m_savedErr = -1;
};

// Lets no file of this process grow beyond `bytes` for the object's life
// (the soft RLIMIT_FSIZE; SIGXFSZ ignored): a write past it fails as on a
// full disk, with no root and no file system of its own. Nothing else may
// write a file meanwhile.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return m_set; }

private:
    bool m_set = false;
    quint64 m_previous = 0;
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace TestSupport
