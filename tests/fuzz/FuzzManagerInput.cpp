// What the export manager reads from files other programs write: the names
// in the missions folder and the demo connection file. The first chunk is a
// file name, the rest the connection file. A name the scan takes must be
// exactly a positive id and ".txt"; a rewritten connection file must still
// parse, with the first "url" now the wanted one.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdlib>

#include "services/common/HMissionId.h"
#include "services/taskwarden/HDemoConnection.h"
#include "services/taskwarden/HExportManagerEngine.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir platform;
    fuzz::Input input(data, size);

    const QString name = QString::fromUtf8(input.chunk());
    const int id = HExportManagerEngine::missionFileId(name);
    // One id rule: a taken name spells its id exactly, within the range.
    if (id < 0 || id > HMissionId::Last
        || (id > 0 && name.compare(QString::number(id) + QLatin1String(".txt")) != 0))
        std::abort();
    if (id != 0 && HMissionId::fromName(QStringView(name).chopped(4)) != id)
        std::abort();

    const QByteArray content = input.rest();
    QDir().mkpath(platform.path() + QStringLiteral("/demo"));
    const QString path = platform.path() + QStringLiteral("/demo/conn.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(content);
    file.close();
    if (HDemoConnection::fixUp(platform.path())) {
        QFile again(path);
        if (!again.open(QIODevice::ReadOnly))
            std::abort();
        const QJsonDocument doc = QJsonDocument::fromJson(again.readAll());
        // Qt's reader refuses some texts rapidjson takes (lone surrogates in
        // escapes); only a document both read must show the new url.
        if (doc.isArray()
            && doc.array().at(0).toObject().value(QStringLiteral("url")).toString()
                != HDemoConnection::wantedUrl(platform.path()))
            std::abort();
    }
    return 0;
}
