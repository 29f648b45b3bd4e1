#include "tabulex/report/HMissionRun.h"
#include "tabulex/report/HMissionStderr.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QTextStream>
#include <QVector>

#include "spreadsheet/model/HAppendFile.h"
#include "spreadsheet/model/HErrorFile.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HNoLinkFolder.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionPrivacy.h" // ---- mission logs ----
#include "tabulex/report/HMissionWarnings.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTemplateLog.h"

using namespace HMission;

namespace {

// Files the mission writes in the export directory or reads from the
// parameter folder. Their names are fixed: nothing of the record becomes a
// path component below a folder the record names.
constexpr char s_fieldReferenceFile[] = "/fieldreference.json";
constexpr char s_synLogFile[] = "/logs/syn.txt";
constexpr char s_reportParamsFile[] = "/reportParams.json";
constexpr char s_cellsInfoFile[] = "/cellsInfo.json";

constexpr int s_minItems = 6;

// A piece of the parameter text with no "=" names no parameter and sets
// nothing; a blank piece (as after a last ";") is no mistake.
void warnPiecesWithoutValue(const QString &paramText)
{
    for (const QString &piece : paramText.split(QLatin1Char(';'))) {
        if (!piece.contains(QLatin1Char('=')) && !piece.trimmed().isEmpty())
            qCWarning(lcTemplate).noquote()
                << QStringLiteral("the mission's parameter text holds \"%1\" without \"=\": "
                                  "it sets nothing")
                       .arg(piece.left(80));
    }
}

// A user-information value as the text a parameter holds: a JSON text as
// it is, a number in its shortest decimal form, a boolean as true or false,
// no value as the empty text. False for null, an array or an object.
bool userInfoValue(const QJsonValue &v, QString *out)
{
    switch (v.type()) {
    case QJsonValue::String:
        *out = v.toString();
        return true;
    case QJsonValue::Double:
        *out = QLocale::c().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return true;
    case QJsonValue::Bool:
        *out = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case QJsonValue::Undefined:
        out->clear();
        return true;
    default:
        return false;
    }
}

bool appendLine(const QString &path, const QString &line)
{
    return HAppendFile::append(path, line.toUtf8() + '\n');
}

} // namespace

HMissionRun::HMissionRun(Worker *worker) : m_worker(worker) {}

HMissionRun::~HMissionRun()
{
    delete m_report;
}

void HMissionRun::decode(const QByteArray &missionText)
{
    m_rawText = missionText;
    m_intact = HMission::decode(missionText, m_items);
    // Taken as given apart from "." and ".." steps: the engine library names
    // the folder, and the mission only ever adds fixed file names to it.
    const QString dir = item(ExportDirItem);
    m_exportDir = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

QString HMissionRun::item(int i) const
{
    return HMission::item(m_items, i);
}

QString HMissionRun::missionId() const
{
    return item(MissionIdItem);
}

void HMissionRun::logItems() const
{
    QByteArray bytes;
    // ---- mission logs ----
    // The caller's user values never reach the log in the clear.
    for (const QString &text : HMissionPrivacy::itemsForLog(m_items)) {
        bytes += text.toUtf8();
        bytes += '\n';
    }
    bytes += "=======\n";
    HAppendFile::append(g_platformPath + QLatin1String(s_synLogFile), bytes);
}

void HMissionRun::applyProcessSettings() const
{
    const QString paramFolder = item(ParamFileFolderItem);
    g_platformParamFilePath = paramFolder.isEmpty() ? QString() : QDir::cleanPath(paramFolder);
    setConnFilePath(item(ConnFileItem));
}

int HMissionRun::run(const QByteArray &missionText, QString &id)
{
    decode(missionText);
    id = missionId();
    return execute();
}

QString HMissionRun::logFile(const QString &fileBase)
{
    return g_platformPath + QLatin1String("/logs/") + fileBase
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(".txt");
}

void HMissionRun::logLine(const QString &fileBase, const QString &line) const
{
    appendLine(logFile(fileBase), line);
}

int HMissionRun::fail(int code, const QString &message) const
{
    if (code != Done && !m_exportDir.isEmpty()) {
        generateErrorInfoFile(m_exportDir, code,
                              message.isEmpty()
                                  ? QStringLiteral("导出失败，错误号：") + QString::number(code)
                                  : message);
    }
    return code;
}

int HMissionRun::execute()
{
    delete m_report;
    m_report = nullptr;
    if (m_worker)
        m_worker->missionTaken = false;

    // The one-shot worker's record comes from the engine library as the
    // pool's does: its export folder is checked alike.
    const RecordFault fault = m_worker ? checkPooledRecord(m_items, m_intact, g_platformPath)
                                       : checkExportDir(m_items, g_platformPath);
    if (fault != RecordServable)
        return refuse(fault);
    if (m_worker) {
        // The start marker is the claim on the mission: when it is there
        // already, another runner has the mission and running it here too
        // would write its outputs twice at once. A marker that cannot be
        // made at all claims nothing for anyone; the mission runs as before.
        if (claimStartMarker(g_platformPath, missionId(), m_worker->missionCounter) == Taken) {
            m_worker->missionTaken = true;
            logLine(QStringLiteral("log_export") + m_worker->workerId + QLatin1Char('_'),
                    QStringLiteral("mission taken: ") + missionId());
            return Done;
        }
    }

    applyProcessSettings();

    // What is said on standard error while the mission runs goes to a file
    // of the mission, where its caller finds it beside the error file; the
    // one-shot worker's own standard error still gets it too.
    const HMissionStderr messages(HMissionStderr::path(g_platformPath, missionId()), !m_worker);
    const int result = prepareAndExport();
    if (m_worker && m_report)
        endSteps();
    // No connection outlives its mission: an embedded database file (H2)
    // stays locked while one is open, and an idle worker holding it would
    // shut out the other workers, the one-shot worker and its own tools.
    // The next mission connects again.
    HDBExpandEngine::closeAllJREConn();
    return result;
}

int HMissionRun::prepareAndExport()
{
    QString fieldReference;
    if (!g_platformParamFilePath.isEmpty()) {
        QFile file(g_platformParamFilePath + QLatin1String(s_fieldReferenceFile));
        if (file.open(QIODevice::ReadOnly))
            fieldReference = QString::fromUtf8(file.readAll());
    }

    // Made without following a link: one placed since the record was
    // checked would take every output elsewhere.
    if (!m_exportDir.isEmpty() && !HNoLinkFolder::make(m_exportDir)) {
        if (HNoLinkFolder::isTakenByOther(m_exportDir))
            return refuse(RecordExportDirLinked);
        if (m_worker)
            logLine(QStringLiteral("log_fileerror_"), m_exportDir + QLatin1String(" mkpath error."));
        // Nothing can be written there: the error goes where the markers
        // are, so the caller finds why its folder stays empty.
        const QString folder = markerFolder(g_platformPath, missionId());
        if (!folder.isEmpty())
            generateErrorInfoFile(folder, RecordRefused, QStringLiteral("导出目录无法创建。"));
        return RecordRefused;
    }

    if (!m_intact)
        return fail(RecordRefused, recordFaultMessage(RecordNotWhole));
    if (m_items.size() < s_minItems)
        return fail(RecordRefused, recordFaultMessage(RecordTooFewItems));

    const QString templateFile = item(TemplateFileItem);
    if (templateFile.isEmpty() || !QFileInfo::exists(templateFile))
        return fail(TemplateMissing, QStringLiteral("模板文件名不存在。"));
    if (m_worker && missionId().isEmpty())
        logLine(QStringLiteral("error_"), QStringLiteral("reportModelFileName: ") + templateFile);

    const bool paging = isFlagSet(item(PagingFlagItem));

    // What the author wrote wrong and the report leaves out or reads in part
    // is told on standard error and in the warning log, with the template.
    const HMissionWarnings warnings(templateFile, logFile(QStringLiteral("warning_")));

    // The report object's own error files, the loader's first among them, go
    // to this mission's export directory: never to the folder of an earlier
    // mission of the worker, nor to one built from an empty path. Set before
    // the first report object starts the Java machine, whose crash report
    // goes there too.
    g_currExportJsonPath = m_exportDir;
    // The mission's formulas and scripts share one budget, and one
    // evaluation process (where evaluation is contained) that ends with the
    // mission, however it ends: an idle worker keeps none.
    HPyExpr::startReport();
    struct EvaluationsEnd {
        ~EvaluationsEnd() { HPyExpr::endReport(); }
    } const evaluationsEnd;
    m_report = new HTabulex(nullptr, 1);
    m_report->setWebsiteName(item(WebsiteNameItem));
    m_report->setIPAddress(item(ServerAddressItem));
    m_report->setJsResourcePath(item(ScriptResourcePathItem));
    m_report->setFieldReferenceStr(fieldReference);
    m_report->setMissionID(missionId());
    m_report->setUserInfoStr(item(UserInfoItem));
    m_report->setAdditionInfo(item(AdditionInfoItem));
    // A template that does not load would export an empty workbook as if
    // all went well: the loader's error ends the mission.
    const int loaded = m_report->loadFromFile(templateFile);
    if (loaded != 0)
        return fail(loaded, QStringLiteral("模板文件无法加载。"));

    // Members that are present but not booleans are left alone: the web
    // application passes its text unchanged, and a guess would flip options.
    const QJsonObject addition =
        QJsonDocument::fromJson(item(AdditionInfoItem).toUtf8()).object();
    const QJsonValue rpt = addition.value(QLatin1String("RPT"));
    if (rpt.isBool()) {
        m_report->setSpreadReport(rpt.toBool());
        m_report->setAutoPagerSize(false);
    }
    const QJsonValue savePlugin = addition.value(QLatin1String("SavePluginInfoByExportRpt"));
    if (savePlugin.isBool())
        m_report->setSavePluginInfoByExportRpt(savePlugin.toBool());

    const QJsonDocument repaint = QJsonDocument::fromJson(item(RepaintDescItem).toUtf8());
    if (repaint.isObject()) {
        m_report->setRepaintReport(true);
        const QJsonObject description = repaint.object();
        if (description.contains(QLatin1String("Shapes"))) {
            // Names that are not texts keep nothing.
            QMap<QString, int> kept;
            const QJsonValue shapeName = description.value(QLatin1String("ShapeName"));
            if (shapeName.isString())
                kept.insert(shapeName.toString(), 0);
            const QJsonArray shapes = description.value(QLatin1String("Shapes")).toArray();
            for (const QJsonValue shape : shapes) {
                const QJsonValue name = shape.toObject().value(QLatin1String("Name"));
                if (name.isString())
                    kept.insert(name.toString(), 0);
            }
            m_report->cancelSheetBKImage();
            if (m_report->sheetCount() > 0)
                m_report->removeShapesPluginInfoOfRegionRepaint(m_report->getSheetName(0), kept);
        }
    }

    m_report->setResetOption(item(ResetOptionItem));
    m_report->setSelExportSheets(item(SelExportSheetsItem));
    m_report->setNeedExportCellsInfo(item(CellsToExportItem));

    bool isNumber = false;
    int type = item(ExportTypeItem).toInt(&isNumber, 10);
    if (!isNumber)
        type = 0;

    if (type == RepaintParamsExport) {
        return fail(m_report->generateRepaintReportParamsFile(
            m_exportDir + QLatin1String(s_reportParamsFile), item(ParamTextItem)));
    }

    const QString paramText = item(ParamTextItem);
    m_report->setParamsStr(paramText);
    HReportParams *params = m_report->getReportParams();
    const QMap<QString, QString> pairs = splitParamText(paramText);
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
        if (HReportParam *param = params->at(params->containReportParam(it.key())))
            param->setValue(it.value());
        else
            qCWarning(lcTemplate).noquote()
                << QStringLiteral("the mission's parameter \"%1\" is not declared by the "
                                  "template: its value is ignored")
                       .arg(it.key());
    }
    warnPiecesWithoutValue(paramText);

    const QString userInfo = item(UserInfoItem);
    if (!userInfo.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(userInfo.toUtf8());
        if (!doc.isArray())
            return fail(UserInfoNotArray, QStringLiteral("用户信息不是JSON数组。"));
        const QJsonArray entries = doc.array();
        // The parameters by name, the first of a name as containReportParam
        // finds it: a long list is looked up in one pass, not once an entry.
        // The names go to a pool of texts and the parameters to an array by
        // the pool's index: its open table keeps a lookup to one stretch of
        // memory, where hash nodes spread among the parameters cost a cache
        // miss a node once the list outgrows the caches.
        HTextsLibrary names(nullptr);
        // Entry 0 of the pool, the empty text, names no parameter yet.
        QVector<HReportParam *> byIndex(names.count(), nullptr);
        byIndex.reserve(params->count() + entries.size() + 1);
        const auto paramNamed = [&](const QString &name) -> HReportParam *& {
            const int i = names.appendText(name);
            if (i == byIndex.size())
                byIndex.append(nullptr);
            return byIndex[i];
        };
        for (int i = 0; i < params->count(); ++i) {
            HReportParam *&param = paramNamed(params->at(i)->name());
            if (!param)
                param = params->at(i);
        }
        for (const QJsonValue entry : entries) {
            const QJsonObject object = entry.toObject();
            const QString key = object.value(QLatin1String("key")).toString();
            QString value;
            if (!userInfoValue(object.value(QLatin1String("value")), &value)) {
                qCWarning(lcTemplate).noquote()
                    << QStringLiteral("the mission's user information \"%1\" has a value that is "
                                      "no text, number or boolean: it is ignored")
                           .arg(key.left(80));
                continue;
            }
            HReportParam *&param = paramNamed(key);
            if (!param) {
                param = new HReportParam(params);
                params->addReportParam(param);
            }
            param->setName(key);
            param->setDataType(userInfoDataType(object.value(QLatin1String("dataType")).toString()));
            param->setValue(value);
            param->setSystemParam(true);
        }
    }

    // A number parameter given a value that is no number, or none, has no
    // value its queries could bind: the mission is refused unrun.
    for (int i = 0; i < params->count(); ++i) {
        const HReportParam *p = params->at(i);
        if (!p->isValueChanged()
            || (p->dataType() != HReportParam::Integer && p->dataType() != HReportParam::Decimal))
            continue;
        // Empty is no number either (a multi-select value may be empty: a
        // list of no choices).
        QVector<HBoundValue> values;
        const QString value = p->rawValue();
        if (p->boundValues(&values))
            continue;
        qCWarning(lcTemplate).noquote()
            << QStringLiteral("parameter \"%1\" is a number parameter; its value \"%2\" is no "
                              "number: the mission is refused")
                   .arg(p->name(), value.left(80));
        return fail(HErrorIds::ParamValueRefused,
                    QStringLiteral("参数值无法用于查询：") + p->name());
    }

    // Asked to, a run without every parameter given writes the parameter
    // file instead of the export.
    if (type > ParamFileExport && isFlagSet(item(AskForParamsItem)) && !params->isAllActualValue())
        return exportOfType(ParamFileExport, paging);

    return exportOfType(type, paging);
}

int HMissionRun::exportOfType(int type, bool paging)
{
    switch (type) {
    case ParamFileExport:
        return fail(m_report->saveReportParamsToFile(m_exportDir + QLatin1String(s_reportParamsFile)));
    case PageJsonExport: {
        const bool spread = m_report->isSpreadReport();
        const int result =
            m_report->outputReport_i(m_exportDir, paging && !spread, !spread, false, false, false, false);
        if (result != Done)
            return fail(result);
        // ---- report model ----
        // A spread report goes out as its model; the report object writes
        // the error file of a model it could not write.
        if (spread)
            return m_report->writeReportModel(m_exportDir + QLatin1String("/reportModel.rpt"));
        // ---- end report model ----
        return Done;
    }
    case PdfExport:
        return fail(m_report->outputReport_i(m_exportDir, paging, false, true, false, false, false));
    case XlsxExport:
        return fail(m_report->outputReport_i(m_exportDir, paging, false, false, true, false, false));
    case XlsxPerPageExport:
        return fail(m_report->outputReport_i(m_exportDir, paging, false, false, true, true, false));
    case DocExport:
        return fail(m_report->outputReport_i(m_exportDir, paging, false, false, false, false, true));
    case CellsInfoExport: {
        const int result = m_report->outputReport_i(m_exportDir, paging, false, false, false, false, false);
        // The file is written whatever the export gave: cells of sheets it
        // did not produce are left out of it.
        m_report->saveReportNeedExportCellsInfo(m_exportDir + QLatin1String(s_cellsInfoFile));
        return fail(result);
    }
    default:
        return Done;
    }
}

// ---- refused records ----

int HMissionRun::refuse(RecordFault fault) const
{
    if (m_worker) {
        if (fault == RecordTooFewItems)
            logLine(QStringLiteral("error_"),
                    QStringLiteral("argvList.count() < 17: ") + QString::number(m_items.size())
                        + QLatin1Char(' ') + QString::number(m_rawText.size()));
        logLine(QStringLiteral("error_"), QStringLiteral("mission refused (")
                                              + recordFaultWord(fault) + QStringLiteral("): ")
                                              + HMissionPrivacy::digestForLog(m_rawText));
    }
    // The caller writes the finish marker: the engine library's wait and
    // the manager's check end at once instead of at the time-out.
    const QString folder = markerFolder(g_platformPath, missionId());
    if (!folder.isEmpty())
        generateErrorInfoFile(folder, RecordRefused, recordFaultMessage(fault));
    return RecordRefused;
}

void HMissionRun::endSteps()
{
    m_report->clearAllDatas();
    HTabulex::clearOtherTabulexList();
    m_worker->generatedCellTotal += m_report->getGenerateCellCount();
    m_report->deleteLater();
    m_report = nullptr;
    logLine(QStringLiteral("log_export") + m_worker->workerId + QLatin1Char('_'),
            QStringLiteral("export mission: ") + missionId());
}
