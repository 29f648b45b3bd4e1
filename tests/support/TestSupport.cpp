/*
 * Implements the test helpers for printing, golden files, child processes and ZIP reading, along
 * with objects that change process-wide state in their constructor and put it back when they end.
 * PlatformDir redirects g_platformPath, CategoryWarnings the Qt message handler, FileSizeLimit a
 * resource limit and a signal action, HostStreamsToFile two descriptors. Each saves what it found
 * on construction, so overlapping objects of one kind have to end in reverse order.
 * ensureScriptLibrary keeps one PlatformDir in a static, which leaves its path in force between
 * tests.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <ostream>

#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/widget/HGlobal.h"

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << TestSupport::hexBytes(b).toStdString();
}

void PrintTo(const HCell &c, std::ostream *os)
{
    *os << '(' << c.x() << ", " << c.y() << ')';
}

namespace TestSupport {

QString dataPath(const QString &relative)
{
    return QStringLiteral(NORVALE_TEST_DATA_DIR) + QLatin1Char('/') + relative;
}

QString golden(const QString &relative, const QString &actual)
{
    const QString path = dataPath(relative);
    QFile file(path);
    if (qEnvironmentVariableIsSet("NORVALE_UPDATE_GOLDEN")) {
        // Opening a file for writing does not create its folder, so a golden file in a new folder
        // needs the path made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(actual.toUtf8());
        return actual;
    }
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing golden file ") + path;
    return QString::fromUtf8(file.readAll());
}

QString runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // The wait also gives false when the program could not be started, so a tool that is not
    // installed yields the same empty text as a failed run.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString officeConvert(const QString &file, const QString &format, const QString &outDir,
                      const QString &profileDir, const QStringList &environment)
{
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty()) {
        // A process environment set here replaces the inherited one, so it starts as a copy of
        // this process's variables and the extra ones are laid over it.
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        // Only the first equals sign separates name and value: "A=b=c" sets A to "b=c".
        for (const QString &variable : environment)
            variables.insert(variable.section(QLatin1Char('='), 0, 0),
                             variable.section(QLatin1Char('='), 1));
        soffice.setProcessEnvironment(variables);
    }
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                   QStringLiteral("--outdir"), outDir, file});
    const bool finished = soffice.waitForFinished(300000);
    // Read before the kill, so a conversion that hangs still returns what it had written up to
    // then.
    const QString log = QString::fromLocal8Bit(soffice.readAll());
    if (!finished)
        soffice.kill();
    return log;
}

QString hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

namespace {
// The message handler is a plain function without an object to point to, so the category and the
// collected texts live here. The category pointer is kept, not copied: the string must outlive the
// collecting.
const char *s_warningCategory = nullptr;
QStringList s_categoryWarnings;

void collectCategoryWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Messages that do not match are dropped rather than passed to the previous handler. The
    // category is compared by content, so two separate literals with equal text match.
    if (type == QtWarningMsg && qstrcmp(context.category, s_warningCategory) == 0)
        s_categoryWarnings.append(text);
}
} // namespace

CategoryWarnings::CategoryWarnings(const char *category)
{
    // Category and list are set before the handler goes in, so the first message it receives is
    // already judged by the new category.
    s_warningCategory = category;
    s_categoryWarnings.clear();
    m_previous = qInstallMessageHandler(&collectCategoryWarning);
}

CategoryWarnings::~CategoryWarnings()
{
    qInstallMessageHandler(m_previous);
}

QStringList CategoryWarnings::messages() const
{
    return s_categoryWarnings;
}

PlatformDir::PlatformDir()
    : m_previous(g_platformPath)
{
    // Without a temporary folder g_platformPath keeps its old value, and the destructor then
    // merely assigns that same value again.
    if (m_dir.isValid()) {
        QDir(m_dir.path()).mkpath(QStringLiteral("server/bin"));
        g_platformPath = platformPath();
    }
}

PlatformDir::~PlatformDir()
{
    g_platformPath = m_previous;
}

QString PlatformDir::platformPath() const
{
    return m_dir.path() + QStringLiteral("/server/bin");
}

bool PlatformDir::addFile(const QString &fixture, const QString &relativeTarget)
{
    const QString target = platformPath() + QLatin1Char('/') + relativeTarget;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy refuses to overwrite, so an earlier file at the target has to go first.
    QFile::remove(target);
    return QFile::copy(dataPath(fixture), target);
}

bool PlatformDir::writeFile(const QString &relativeTarget, const QByteArray &content)
{
    const QString target = platformPath() + QLatin1Char('/') + relativeTarget;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

bool PlatformDir::installScriptLibrary()
{
    const QDir source(QStringLiteral(NORVALE_SOURCE_DIR "/scripts/javascript"));
    const QString target = m_dir.path() + QStringLiteral("/wasm/javascript");
    QDir().mkpath(target);
    const QStringList files = source.entryList({QStringLiteral("*.js")}, QDir::Files);
    for (const QString &name : files) {
        if (!QFile::copy(source.filePath(name), target + QLatin1Char('/') + name))
            return false;
    }
    // A source folder without any script counts as a failure, although no copy went wrong.
    return !files.isEmpty();
}

bool ensureScriptLibrary()
{
    // Outlives every test: an engine reads the library when it is created,
    // and tests may create engines of their own from g_platformPath.
    static std::unique_ptr<PlatformDir> s_library;
    if (s_library)
        return true;
    // The constructor already points g_platformPath at the new folder. If the installation fails,
    // leaving the function destroys the object, which restores the path, and a later call tries
    // again from the start. Moving the pointer on success leaves the object itself in place, so
    // the path stays set while the engine is made.
    auto platform = std::make_unique<PlatformDir>();
    if (!platform->installScriptLibrary())
        return false;
    s_library = std::move(platform);
    // An engine made earlier in this process may lack the library; swap in a
    // fresh one, as the report library does when it resets.
    if (g_pScriptEngine) {
        delete g_pScriptEngine;
        g_pScriptEngine = new HScriptEngine;
    } else {
        const HPyExpr createsTheEngine;
    }
    return true;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_previous = limit.rlim_cur;
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // an error that the tested code can handle.
    m_previousHandler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise the
    // soft one again without privileges.
    limit.rlim_cur = rlim_t(bytes);
    m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit;
    if (m_set && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = rlim_t(m_previous);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The signal action comes back after the limit, so no write can meet the low limit with the
    // default action in force.
    signal(SIGXFSZ, m_previousHandler);
}

} // namespace TestSupport

QByteArray TestSupport::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

uint TestSupport::fileMode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask keeps the set-user-ID, set-group-ID and sticky bits besides the nine access bits,
    // and drops the file type.
    return uint(st.st_mode & 07777);
}

int TestSupport::errorFileId(const QString &dir)
{
    const QByteArray bytes = readFile(dir + QStringLiteral("/error.json"));
    // Text that is not a JSON object, or an ID that is not a number, also ends as 0.
    return bytes.isEmpty() ? 0 : QJsonDocument::fromJson(bytes).object().value("ID").toInt();
}

QByteArray TestSupport::zipMember(const QString &archive, const QString &member)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray zip = file.readAll();
    // Little-endian reads: the bytes 14 00 give 20. A position past the end reads as 0, so a
    // cut-off archive fails the signature check below. The position must not be negative.
    const auto u16 = [&](int pos) {
        return pos + 2 <= zip.size() ? int(uchar(zip[pos]) | uchar(zip[pos + 1]) << 8) : 0;
    };
    const auto u32 = [&](int pos) { return quint32(u16(pos)) | quint32(u16(pos + 2)) << 16; };
    // The end-of-central-directory record may be followed by a comment of any length, so it is
    // searched from the back.
    int end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    int entry = int(u32(end + 16));
    for (int i = 0, count = u16(end + 10); i < count; ++i) {
        // The bytes "PK", 1, 2 read as a little-endian number, the mark of a central directory
        // entry.
        if (u32(entry) != 0x02014b50)
            return {};
        const int method = u16(entry + 10);
        const int packed = int(u32(entry + 20));
        const int size = int(u32(entry + 24));
        const int nameLength = u16(entry + 28);
        const QByteArray name = zip.mid(entry + 46, nameLength);
        const int local = int(u32(entry + 42));
        // Moves on before the name is compared, so that continue lands on the next entry. With the
        // 15-byte name "xl/workbook.xml" and neither extra field nor comment, that is 46 + 15 = 61
        // bytes further.
        entry += 46 + nameLength + u16(entry + 30) + u16(entry + 32);
        if (name != member.toUtf8())
            continue;
        // The local header repeats the name and has an extra field whose length may differ from
        // the central one, so the data's start is worked out from the local lengths.
        const QByteArray data = zip.mid(local + 30 + u16(local + 26) + u16(local + 28), packed);
        if (method == 0)
            return data;
        QByteArray out(size, '\0');
        z_stream stream {};
        // Negative window bits select raw deflate, since ZIP members carry no zlib header or
        // checksum.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return {};
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        const int result = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        // The whole member must come out in one call; a stream that needs more room than the
        // directory's size, or ends early, gives an empty result.
        return result == Z_STREAM_END ? out : QByteArray();
    }
    return {};
}

// ---- Host streams ----

TestSupport::HostStreamsToFile::HostStreamsToFile(const QString &file)
{
    m_file = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT, 0600);
    if (m_file < 0)
        return;
    // Text still buffered belongs to the old streams and must leave before the descriptors change.
    std::fflush(nullptr);
    m_savedOut = ::dup(STDOUT_FILENO);
    m_savedErr = ::dup(STDERR_FILENO);
    ::dup2(m_file, STDOUT_FILENO);
    ::dup2(m_file, STDERR_FILENO);
}

void TestSupport::HostStreamsToFile::restore()
{
    if (m_file < 0)
        return;
    // Flushes what was buffered during the redirection into the file, before the descriptors
    // return to the host's streams.
    std::fflush(nullptr);
    ::dup2(m_savedOut, STDOUT_FILENO);
    ::dup2(m_savedErr, STDERR_FILENO);
    ::close(m_savedOut);
    ::close(m_savedErr);
    ::close(m_file);
    // Marks the redirection as ended, so the destructor's call after an explicit restore() does
    // nothing.
    m_file = -1;
}
