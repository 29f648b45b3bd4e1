#pragma once
// Process-wide settings shared by every deliverable: installation paths, the
// connection file, the timing log, screen constants and switches that the
// report library fills from its configuration. Plain variables without locks:
// written at start-up (or between missions) on the thread that drives the
// libraries.
#include <QString>

class QLibrary;
class QPainter;
class QRectF;
class QTranslator;
class HScriptEngine;

// Signature of "cellCustomPaintFun" in the optional custom painter library
// "CellCustomPainter.so": called once per painted cell with the painter, the
// sheet name, column, row, cell text, shown text, cell rectangle and memo,
// all by value. Its result is not used.
typedef void (*HCellCustomPaintFun)(QPainter *painter, QString sheetName, int col, int row,
                                    QString text, QString showText, QRectF rect, QString memo);

extern QString g_platformPath;
extern QString g_connFilePath;
extern QString g_platformParamFilePath;
extern QString g_currExportJsonPath;
extern QString g_dynamicDataFile;
extern QString g_testFilePath;
extern QString g_testFileName;
extern int g_updateInterval;        // milliseconds
extern double g_logicalDpiX;        // dots per inch along x (points, millimetres -> pixels)
extern double g_logicalDpiY;
extern double g_logicalDpi;         // scale of sizes designed on a 96-dpi screen
extern QTranslator *g_pTranslator;
extern QLibrary *g_pCustomPainterLib;
extern HCellCustomPaintFun g_pCellCustomPaintFun;
extern bool g_isTestModel;
extern bool g_isForceGetString;
extern bool g_isExportAllPluginInfoWhenPDF;
extern int g_dsGetDataThreadCount;
extern int g_deleteThreadCount;

// The one script engine of the process (created by the first HPyExpr).
extern HScriptEngine *g_pScriptEngine;

// Longest time one script evaluation may run before it is interrupted, in
// milliseconds; 0 or less means no limit.
extern int g_scriptTimeoutMs;

// Most memory one script evaluation may add to the process, in MiB
// (configuration key "ScriptMemoryMB"); an evaluation past it is interrupted
// and fails. 0 or less means no limit.
extern int g_scriptMemoryMB;

// What the evaluations of one report may take together, from
// HPyExpr::startReport on: seconds of evaluation (configuration key
// "ScriptReportSeconds") and MiB they may leave the process holding
// ("ScriptReportMemoryMB"). An evaluation is interrupted where it would pass
// either, and every further one of the report fails at once. 0 or less
// means no limit.
extern int g_scriptReportSeconds;
extern int g_scriptReportMemoryMB;

// Longest time the download of a cell picture by URL may take, in
// milliseconds; 0 or less means no limit.
extern int g_urlPicTimeoutMs;

// Largest picture, in pixels (width times height), that is decoded for
// drawing or accepted from a binary stream; a larger one is drawn as no
// picture or refuses the stream. Pictures come from templates and streams
// of unknown origin, and a decoded picture takes four bytes per pixel.
extern qint64 g_maxPicturePixels;

extern "C" {
void setPlatformPath(const QString &path);
void setConnFilePath(const QString &path);
}

// Appends "label value\n" to the timing log g_testFileName; dropped silently
// when the file cannot be opened (the name is empty outside export missions).
void writeTimingLine(const QString &label, const QString &value);
