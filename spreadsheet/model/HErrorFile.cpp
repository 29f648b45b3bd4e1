#include "spreadsheet/model/HErrorFile.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HNoLinkFolder.h"

namespace Key {
constexpr char Id[] = "ID";
constexpr char Info[] = "Info";
}

static const char s_errorFileName[] = "error.json";

void generateErrorInfoFile(const QString &directory, int id, const QString &info)
{
    // No folder, no file: "" + "/error.json" would land at the root of the
    // file system, far from whoever collects the output.
    if (directory.isEmpty())
        return;
    const QByteArray utf8 = info.toUtf8();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>> writer(buffer);
    writer.StartObject();
    writer.Key(Key::Id);
    writer.Int(id);
    writer.Key(Key::Info);
    writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    writer.EndObject();

    // The directory is an export folder: a link in its place gets no file.
    const int folderFd = HNoLinkFolder::open(directory, HNoLinkFolder::Create);
    if (folderFd < 0)
        return;
    // O_EXCL fails when the file exists, so a file written first (possibly by
    // another process in the same moment) is never replaced, and a link of
    // that name is not followed. Mission data: its user's only (0600),
    // whatever the process's umask.
    const int fd = ::openat(folderFd, s_errorFileName,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folderFd);
    if (fd < 0)
        return;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    file.write(buffer.GetString(), qint64(buffer.GetSize()));
    file.close();
}
