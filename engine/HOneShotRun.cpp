#include "engine/HOneShotRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "spreadsheet/model/HAppendFile.h"

extern char **environ;

namespace {

// An anonymous file holding the bytes, positioned at its start; -1 when it
// cannot be made.
int memoryFile(const QByteArray &bytes)
{
    const int fd = ::memfd_create("mission", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += n;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reaps the child when it has ended; true with status set then.
bool reaped(pid_t pid, int &status)
{
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0; // an error: nothing left to wait for
    }
}

// A null-terminated vector of texts (an argv, an environment); the bytes
// stay owned by the copies held here.
class TextVector
{
public:
    explicit TextVector(const QList<QByteArray> &texts)
        : m_texts(texts)
    {
        for (QByteArray &text : m_texts)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
    }
    char **get() { return m_pointers.data(); }

private:
    QList<QByteArray> m_texts;
    std::vector<char *> m_pointers;
};

} // namespace

namespace HOneShotRun {

QString outputLog(const QString &program)
{
    return QFileInfo(program).absolutePath() + QStringLiteral("/logs/log_programs_output.txt");
}

int openOutputLog(const QString &path)
{
    return HAppendFile::open(path);
}

namespace {

// The output log opened for a child, or /dev/null when it cannot be.
int openOutput(const QString &program)
{
    int fd = openOutputLog(outputLog(program));
    if (fd < 0)
        fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

} // namespace

namespace {

Result runIn(const QString &program, const QList<QByteArray> &arguments, const QByteArray &input,
             int waitMs, char **environment);

} // namespace

namespace {

// The caller's environment with NORVALE_STATEMENT_TIMEOUT_MS=boundMs: the
// bound of each statement the program starts on a database server (the Java
// layer's Drivers.boundSession), which ends a statement the program could
// not cancel itself, killed or ended at its own limit.
TextVector boundEnvironment(int boundMs)
{
    const QByteArray name = QByteArrayLiteral("NORVALE_STATEMENT_TIMEOUT_MS=");
    QList<QByteArray> texts;
    for (char **entry = environ; entry && *entry; ++entry) {
        if (!QByteArray(*entry).startsWith(name))
            texts.append(QByteArray(*entry));
    }
    texts.append(name + QByteArray::number(boundMs));
    return TextVector(texts);
}

} // namespace

Result run(const QString &program, const QByteArray &missionText, int waitMs)
{
    TextVector environment = boundEnvironment(waitMs);
    return runIn(program, QList<QByteArray>{QByteArrayLiteral("-")}, missionText, waitMs,
                 environment.get());
}

Result run(const QString &program, const QList<QByteArray> &arguments, const QByteArray &input,
           int waitMs)
{
    return runIn(program, arguments, input, waitMs, environ);
}

namespace {

Result runIn(const QString &program, const QList<QByteArray> &arguments, const QByteArray &input,
             int waitMs, char **environment)
{
    Result result;
    const int inputFd = memoryFile(input);
    if (inputFd < 0)
        return result;
    const QByteArray path = QFile::encodeName(program);
    TextVector argv(QList<QByteArray>{path} + arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    const int outputFd = openOutput(program);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    }
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv.get(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(inputFd);
    if (outputFd >= 0)
        ::close(outputFd);
    if (rc != 0)
        return result;

    QElapsedTimer timer;
    timer.start();
    int status = 0;
    int pause = 1;
    while (!reaped(pid, status)) {
        if (timer.elapsed() >= waitMs) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.kind = Result::TimedOut;
            return result;
        }
        // Short sleeps first: most runs are quick.
        QThread::msleep(ulong(pause));
        pause = qMin(pause * 2, 20);
    }
    if (WIFEXITED(status)) {
        result.kind = Result::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.kind = Result::Crashed;
        result.exitCode = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    return result;
}

} // namespace

bool startDetached(const QString &program, const QList<QByteArray> &arguments,
                   const QByteArray &input, int statementBoundMs)
{
    std::unique_ptr<TextVector> bound;
    if (statementBoundMs > 0)
        bound = std::make_unique<TextVector>(boundEnvironment(statementBoundMs));
    char **environment = bound ? bound->get() : environ;
    // Everything the child needs is made before fork: the host has other
    // threads (a Java machine), so the child may only make plain calls.
    const QByteArray path = QFile::encodeName(program);
    TextVector argv(QList<QByteArray>{path} + arguments);
    const int inputFd = memoryFile(input);
    if (inputFd < 0)
        return false;
    // The grandchild's start is reported through a pipe that exec closes:
    // an end of file means the program runs, an errno that it does not.
    const int outputFd = openOutput(program);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(inputFd);
        if (outputFd >= 0)
            ::close(outputFd);
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            if (outputFd >= 0) {
                ::dup2(outputFd, STDOUT_FILENO);
                ::dup2(outputFd, STDERR_FILENO);
            }
            if (::dup2(inputFd, STDIN_FILENO) >= 0)
                ::execve(path.constData(), argv.get(), environment);
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(inputFd);
    if (outputFd >= 0)
        ::close(outputFd);
    if (child < 0) {
        ::close(report[0]);
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return n == 0;
}

} // namespace HOneShotRun
