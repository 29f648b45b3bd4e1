#pragma once
// What the renderer reads beside its program file: "config.json" (its own
// settings) and "platformOption.json" (the web site and server address the
// engine library last set, which are the only web origins a page may load
// from). Readers of outside files: a missing, damaged or wrong-typed member
// keeps its default. Pure functions over the file contents.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct HSnapConfig {
    int captureInterval = 500; // ms between the end of loading and the capture
    QString testPath;          // progress lines and a copy of the picture; empty: none
    int deadline = 20000;      // ms from start after which the program gives up

    // "GeneratePicInterval" (an integer >= 0), "TestExportPluginPicPath" (a
    // text), "RenderDeadline" (an integer > 0); anything else keeps the default.
    static HSnapConfig fromJson(const QByteArray &json);
};

namespace HSnapOrigins {

// The origins ("scheme://host:port", port always written) of the
// "websiteName" and "ipAddress" texts of a platform option file; a text that
// is not an absolute http or https address gives none.
QStringList fromPlatformOption(const QByteArray &json);

// The origin of an http or https address, or an empty text.
QString of(const QString &address);

} // namespace HSnapOrigins
