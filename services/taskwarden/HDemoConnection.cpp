/*
 * Points the first connection of the demo's connection file at the database under the given
 * platform folder. The file is parsed, changed in memory and written back only when an address
 * differs, so a second run with the same folder leaves it alone.
 */
#include "services/taskwarden/HDemoConnection.h"

#include <QFile>
#include <QSaveFile>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HJson_p.h"

namespace HDemoConnection {

QString wantedUrl(const QString &platformPath)
{
    return QStringLiteral("jdbc:sqlite:") + platformPath + QStringLiteral("/demo/demo.db");
}

// True only when the file was rewritten; false covers both failure and nothing to change.
bool fixUp(const QString &platformPath)
{
    const QString path = platformPath + QStringLiteral("/demo/conn.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();

    rapidjson::Document doc;
    if (!HJson::parse(doc, bytes) || !doc.IsArray() || doc.Empty() || !doc[0].IsObject())
        return false;
    rapidjson::Value &first = doc[0];
    // Every "url" member counts: readers differ on which of two they take.
    const QByteArray wanted = wantedUrl(platformPath).toUtf8();
    bool hasUrl = false;
    bool differs = false;
    for (auto &member : first.GetObject()) {
        if (member.name != "url")
            continue;
        hasUrl = true;
        if (!member.value.IsString()
            || QByteArray(member.value.GetString(), int(member.value.GetStringLength())) != wanted) {
            differs = true;
            // Given the document's allocator, the value keeps its own copy of the text.
            member.value.SetString(wanted.constData(), rapidjson::SizeType(wanted.size()),
                                   doc.GetAllocator());
        }
    }
    // A connection with no "url" member is left as it is; none is added.
    if (!hasUrl || !differs)
        return false;

    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    // The old file stays in place until commit() succeeds, and commit() also reports an earlier
    // failed write.
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly))
        return false;
    save.write(out.GetString(), qint64(out.GetSize()));
    return save.commit();
}

} // namespace HDemoConnection
