#pragma once
// The process's JavaScript engine (g_pScriptEngine). Construction loads the
// script library from g_platformPath + "/../../wasm/javascript"; everything
// else is plain QJSEngine. Not safe for concurrent use: it belongs to the
// thread that created it.
#include <QJSEngine>

class HScriptEngine : public QJSEngine
{
public:
    // Makes String's repeat, padStart and padEnd refuse a text longer than
    // g_scriptMemoryMB holds, then evaluates every "*.js" file of the library
    // folder in name order (case ignored). A file that cannot be opened ends the loading there; a file
    // whose evaluation fails is skipped. Neither is reported, and a missing
    // folder gives an engine without library.
    HScriptEngine();
    ~HScriptEngine() override;

    // The text of a value as String(value) makes it. False when making it
    // fails: an object's own toString or valueOf throws, or it has neither
    // (Object.create(null)). Such a value is no result, where
    // QJSValue::toString would give the exception's text as one. Uses the
    // String of the engine as it was built, whatever scripts did to theirs.
    bool textOf(const QJSValue &value, QString &text);

private:
    QJSValue m_textOf; // function(v): String(v), or null when that throws
};
