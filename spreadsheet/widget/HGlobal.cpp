/*
 * Gives the process-wide settings their start values and offers two path setters and the timing
 * log writer. Code that reads a setting sees whatever was stored last, as nothing here guards the
 * values. Timing lines go nowhere until g_testFileName is set.
 */
#include "spreadsheet/widget/HGlobal.h"

#include <QCoreApplication>
#include <QFile>

QString g_platformPath;
QString g_connFilePath;
QString g_platformParamFilePath;
QString g_currExportJsonPath;
QString g_dynamicDataFile;
QString g_testFilePath = QStringLiteral("d:/abc");
QString g_testFileName;
int g_updateInterval = 100;
double g_logicalDpiX = 96.0;
double g_logicalDpiY = 96.0;
double g_logicalDpi = 1.0;
QTranslator *g_pTranslator = nullptr;
QLibrary *g_pCustomPainterLib = nullptr;
HCellCustomPaintFun g_pCellCustomPaintFun = nullptr;
bool g_isTestModel = false;
bool g_isForceGetString = false;
bool g_isExportAllPluginInfoWhenPDF = false;
int g_dsGetDataThreadCount = 2;
int g_deleteThreadCount = 8;
HScriptEngine *g_pScriptEngine = nullptr;
int g_scriptTimeoutMs = 30000;
int g_scriptMemoryMB = 512;
int g_scriptReportSeconds = 300;
int g_scriptReportMemoryMB = 1024;
int g_urlPicTimeoutMs = 10000;
qint64 g_maxPicturePixels = qint64(1) << 25; // 128 MiB decoded, e.g. 8192 x 4096

void setPlatformPath(const QString &path)
{
    g_platformPath = path;
    // Qt's library search list grows with each new path: a second call replaces g_platformPath but
    // leaves the first path in that list.
    QCoreApplication::addLibraryPath(path);
}

void setConnFilePath(const QString &path)
{
    g_connFilePath = path;
}

void writeTimingLine(const QString &label, const QString &value)
{
    if (g_testFileName.isEmpty())
        return;
    // Opened in append mode and closed on return, so lines of earlier calls stay.
    QFile file(g_testFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write((label + value + QLatin1Char('\n')).toUtf8());
}
