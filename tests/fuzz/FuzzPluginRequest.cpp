// Template texts on their way into plug-in service requests: the form body,
// the report information and the file the service is told to write.
// Layout: sheet name, shape name, option, mission id, hyperlink (each ended
// by a zero byte), then the repaint regions. Checks besides not crashing:
// the body has exactly its fields, each decoding back to its text; the
// report information is one JSON object with the texts, quotes escaped; the
// file name stays one plain name inside the export directory.
#include <QByteArray>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <rapidjson/document.h>

#include <cstdlib>

#include "tabulex/plugins/HPluginRequest.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString sheetName = QString::fromUtf8(input.chunk());
    const QString shapeName = QString::fromUtf8(input.chunk());
    const QString option = QString::fromUtf8(input.chunk());
    const QString missionId = QString::fromUtf8(input.chunk());
    const QString hyperlink = QString::fromUtf8(input.chunk());
    const QString regions = QString::fromUtf8(input.rest());

    const QString dir = QStringLiteral("/export/10001");
    const QString path
        = HPluginRequest::exportFileName(dir, sheetName, shapeName, QStringLiteral(".html"));
    const QString file = path.mid(dir.size() + 1);
    if (!path.startsWith(dir + QLatin1Char('/')) || file.contains(QLatin1Char('/'))
        || file.contains(QLatin1Char('\\')) || file == QLatin1String(".")
        || file == QLatin1String("..") || file.contains(QLatin1String("..")))
        abort();

    QMap<QString, QString> params;
    params.insert(sheetName, option);
    const QByteArray info = HPluginRequest::reportInfo(params, &hyperlink, &regions);
    rapidjson::Document doc;
    doc.Parse(info.constData(), info.size());
    if (doc.HasParseError() || !doc.IsObject() || doc.MemberCount() != 3)
        abort();
    const auto link = doc.FindMember("hyperLink");
    if (link == doc.MemberEnd() || !link->value.IsString()
        || QString::fromUtf8(link->value.GetString(), int(link->value.GetStringLength()))
            != QString(hyperlink).replace(QLatin1Char('\''), QStringLiteral("&#39;")))
        abort();

    HPluginRequest::Fields fields;
    fields.jsResourcePath = sheetName;
    fields.type = shapeName;
    fields.option = option;
    fields.pathId = missionId;
    fields.hasPath = true;
    fields.path = path;
    fields.reportInfo = info;
    const QList<QByteArray> parts = HPluginRequest::formBody(fields).split('&');
    const QString expected[] = { sheetName, shapeName, option, missionId };
    if (parts.size() != 10)
        abort();
    for (int i = 0; i < 4; ++i) {
        const QByteArray &part = parts.at(i);
        const QString value
            = QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(part.indexOf('=') + 1)));
        if (value != expected[i])
            abort();
    }
    return 0;
}
