/*
 * Opens the parent first and then takes the last step relative to its descriptor, so refusing a
 * link and opening the folder are one system call. make() takes the same path and keeps only the
 * outcome, while isTakenByOther() inspects a path without opening it.
 */
#include "spreadsheet/model/HNoLinkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HNoLinkFolder {

int open(const QString &folder, Mode mode)
{
    if (folder.isEmpty())
        return -1;
    // Cleaning drops a trailing slash, which would leave the name empty: "/a/b/../c/" becomes
    // "/a/c" with the name "c".
    const QString path = QDir::cleanPath(folder);
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        // No last step that could be a link.
        if (mode == Create)
            QDir().mkpath(path);
        return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    const QString parent = QFileInfo(path).path();
    if (mode == Create)
        QDir().mkpath(parent);
    const int parentFd =
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return -1;
    const QByteArray leaf = QFile::encodeName(name);
    // EEXIST is no failure here: the openat below decides whether what holds the name is a real
    // folder.
    if (mode == Create && ::mkdirat(parentFd, leaf.constData(), 0700) != 0 && errno != EEXIST) {
        ::close(parentFd);
        return -1;
    }
    // O_NOFOLLOW: a link as the last step fails here (ELOOP) instead of
    // being entered; O_DIRECTORY refuses anything but a folder.
    const int fd =
        ::openat(parentFd, leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parentFd);
    return fd;
}

bool make(const QString &folder)
{
    const int fd = open(folder, Create);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool isTakenByOther(const QString &path)
{
    struct stat st;
    // lstat describes a link itself; stat would report the folder behind it.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISDIR(st.st_mode);
}

} // namespace HNoLinkFolder
