#include "spreadsheet/sheet/HScriptEngine.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include "spreadsheet/widget/HGlobal.h"

namespace {

// Built-ins that make a text of a length they are given in one step, which
// the memory watch of an evaluation cannot interrupt: they refuse a text of
// more characters than the bound holds (two bytes each), as the engine
// refuses a text too long for it.
const char s_textMakersGuard[] = R"(
(function (limit) {
    function guard(name, length) {
        var original = String.prototype[name];
        Object.defineProperty(String.prototype, name, {
            configurable: true, writable: true,
            value: function () {
                if (length(String(this), arguments) > limit)
                    throw new RangeError("Invalid string length");
                return original.apply(this, arguments);
            }
        });
    }
    guard("repeat", function (s, a) { return s.length * Number(a[0]); });
    guard("padStart", function (s, a) { return Number(a[0]); });
    guard("padEnd", function (s, a) { return Number(a[0]); });
})
)";

} // namespace

HScriptEngine::HScriptEngine()
{
    if (g_scriptMemoryMB > 0)
        evaluate(QLatin1String(s_textMakersGuard)).call({ double(qint64(g_scriptMemoryMB) << 19) });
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
