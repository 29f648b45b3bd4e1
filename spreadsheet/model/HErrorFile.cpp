#include "spreadsheet/model/HErrorFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Key {
constexpr char Id[] = "ID";
constexpr char Info[] = "Info";
}

static const QLatin1String s_errorFileName("error.json");

void generateErrorInfoFile(const QString &directory, int id, const QString &info)
{
    // No folder, no file: "" + "/error.json" would land at the root of the
    // file system, far from whoever collects the output.
    if (directory.isEmpty())
        return;
    QDir().mkpath(directory);

    const QByteArray utf8 = info.toUtf8();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>> writer(buffer);
    writer.StartObject();
    writer.Key(Key::Id);
    writer.Int(id);
    writer.Key(Key::Info);
    writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    writer.EndObject();

    // NewOnly fails when the file exists, so a file written first (possibly by
    // another process in the same moment) is never replaced.
    QFile file(directory + QLatin1Char('/') + s_errorFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    // Mission data: its user's only, whatever the process's umask.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(buffer.GetString(), qint64(buffer.GetSize()));
    file.close();
}
