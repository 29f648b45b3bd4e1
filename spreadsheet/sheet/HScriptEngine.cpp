#include "spreadsheet/sheet/HScriptEngine.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptProcess.h"
#include "spreadsheet/widget/HGlobal.h"

namespace {

// Built-ins that make a text (or a list of texts) of a size they are given
// or that grows with their input in one step, which the memory watch of an
// evaluation cannot interrupt: they refuse a result that may pass the bound
// (`limit` characters of two bytes each), as the engine refuses a text too
// long for it. An encoded character takes at most nine ("%E4%B8%AD"); a
// piece of a split text is counted at forty bytes (its text object and its
// slot).
const char s_textMakersGuard[] = R"(
(function (limit) {
    function guard(owner, name, size) {
        var original = owner[name];
        if (typeof original !== "function")
            return;
        Object.defineProperty(owner, name, {
            configurable: true, writable: true,
            value: function () {
                if (size(this, arguments) > limit)
                    throw new RangeError("Invalid string length");
                return original.apply(this, arguments);
            }
        });
    }
    var text = String.prototype;
    guard(text, "repeat", function (s, a) { return String(s).length * Number(a[0]); });
    guard(text, "padStart", function (s, a) { return Number(a[0]); });
    guard(text, "padEnd", function (s, a) { return Number(a[0]); });
    guard(text, "split", function (s, a) {
        var length = String(s).length;
        var step = typeof a[0] === "string" && a[0].length > 0 ? a[0].length : 1;
        var pieces = Math.floor(length / step) + 1;
        if (a[1] !== undefined)
            pieces = Math.min(pieces, a[1] >>> 0);
        return pieces * 20;
    });
    // The text to encode is made once and handed on as it is.
    var global = Function("return this")();
    ["encodeURIComponent", "encodeURI", "escape"].forEach(function (name) {
        var original = global[name];
        if (typeof original !== "function")
            return;
        Object.defineProperty(global, name, {
            configurable: true, writable: true,
            value: function (value) {
                var s = String(value);
                if (s.length * 9 > limit)
                    throw new RangeError("Invalid string length");
                return original.call(this, s);
            }
        });
    });
})
)";

// Made before any script runs, so the String it calls is the built-in.
const char s_textOfMaker[] = R"(
(function (text) {
    return function (value) {
        try {
            return text(value);
        } catch (e) {
            return null;
        }
    };
})(String)
)";

} // namespace

HScriptEngine::HScriptEngine()
{
    m_textOf = evaluate(QLatin1String(s_textOfMaker));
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

bool HScriptEngine::textOf(const QJSValue &value, QString &text)
{
    // Plain values convert without running script.
    if (value.isString() || value.isNumber() || value.isBool() || value.isNull()
        || value.isUndefined()) {
        text = value.toString();
        return true;
    }
    if (!m_textOf.isCallable())
        return false;
    const QJSValue made = m_textOf.call({ value });
    if (!made.isString())
        return false;
    text = made.toString();
    return true;
}

HScriptEngine::~HScriptEngine()
{
    // What scripts left in the process's engine goes with it, in the
    // evaluation process as well: the next evaluation starts a fresh one.
    if (this == g_pScriptEngine && HPyExpr::isContained())
        HScriptProcess::instance().end(true);
}
