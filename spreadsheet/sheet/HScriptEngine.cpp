#include "spreadsheet/sheet/HScriptEngine.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include "spreadsheet/widget/HGlobal.h"

HScriptEngine::HScriptEngine()
{
    const QString folder = g_platformPath + QStringLiteral("/../../wasm/javascript");
    // Default QDir listing: every entry kind, hidden ones left out, sorted by
    // name with case ignored, and the name filter matches without case.
    const QStringList names = QDir(folder, QStringLiteral("*.js")).entryList();
    for (const QString &name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        // A later file may build on an earlier one, so nothing after an
        // unreadable file is loaded.
        if (!file.open(QIODevice::ReadOnly))
            break;
        const QString program = QString::fromUtf8(file.readAll());
        file.close();
        // A failing file leaves what it defined before the failure; the rest
        // of the library is still loaded.
        evaluate(program, QString(), 1);
    }
}

HScriptEngine::~HScriptEngine() = default;
