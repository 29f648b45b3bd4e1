// Narrow requests of the export workers on a loaded template: the parameter
// file of a region repaint, the removal of plug-in cells and shapes that a
// repaint run leaves alone, and the need-export cells whose generated texts
// are read back after the export. The request texts come from outside (the
// web application through the mission record): every member is checked for
// presence and type before it is read, and a cell position is used only
// inside the grid the file loaders accept. Runs on the report object's
// thread, before or after an export; nothing here locks.
#include "tabulex/report/HTabulex.h"

#include <QSet>

#include <QGraphicsItem>

#include <rapidjson/document.h>

#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/report/HMission.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

namespace {

namespace TabulexRepaintKey {
constexpr char Params[] = "Params";
constexpr char Initiator[] = "Initiator";
constexpr char SheetName[] = "SheetName";
constexpr char Cells[] = "Cells";
constexpr char X[] = "X";
constexpr char Y[] = "Y";
constexpr char Text[] = "T";
} // namespace Key

constexpr int s_errorRepaintRequest = 2004;
// Columns and rows a need-export cell widens a sheet by when it lies past
// the sheet's end.
constexpr int s_widenMargin = 100;

QString repaintMessage(const QString &what)
{
    return QStringLiteral("报表参数联动出错：") + what + QStringLiteral("。");
}

QString missingKeyMessage(const char *key)
{
    return repaintMessage(QLatin1String(key) + QStringLiteral("关键字没找到"));
}

// The text member key of obj; false when it is absent or not a text.
bool textMember(const rapidjson::Value &obj, const char *key, QString &out)
{
    const auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString())
        return false;
    out = QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength()));
    return true;
}

// The integer member key of obj; false when it is absent or not an integer
// that fits an int.
bool intMember(const rapidjson::Value &obj, const char *key, int &out)
{
    const auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsInt())
        return false;
    out = it->value.GetInt();
    return true;
}

bool parse(const QString &text, rapidjson::Document &doc)
{
    const QByteArray utf8 = text.toUtf8();
    return HJson::parse(doc, utf8);
}

} // namespace

// ---- Repaint parameter file ----

int HTabulex::generateRepaintReportParamsFile(const QString &fileName, const QString &info)
{
    // Stays set for the object's life: the parameter writer reads it.
    m_repaintParamsMode = true;

    rapidjson::Document doc;
    QString paramsText;
    // A request that is not an object has no "Params" either; answering 0
    // here would tell the caller a file was written.
    if (!parse(info, doc) || !doc.IsObject() || !textMember(doc, TabulexRepaintKey::Params, paramsText))
        return reportRepaintError(missingKeyMessage(TabulexRepaintKey::Params));

    const QMap<QString, QString> assignments = HMission::splitParamText(paramsText);

    QString initiatorName;
    if (!textMember(doc, TabulexRepaintKey::Initiator, initiatorName))
        return reportRepaintError(missingKeyMessage(TabulexRepaintKey::Initiator));
    HReportParams *params = m_reportParams;
    HReportParam *initiator = params->at(params->containReportParam(initiatorName));
    if (!initiator)
        return reportRepaintError(repaintMessage(initiatorName));

    const auto assign = [&assignments](HReportParam *param) {
        const auto it = assignments.constFind(param->name());
        if (it != assignments.cend())
            param->setValue(it.value());
        param->setLocked(true);
    };
    assign(initiator);
    params->setNeedExportParamList(initiator->repaintParams());

    // Copied: nothing below may change the initiator's list while it is walked.
    const QStringList dependents = initiator->dependentParams();
    for (const QString &name : dependents) {
        HReportParam *param = params->at(params->containReportParam(name));
        if (!param)
            return reportRepaintError(repaintMessage(name));
        assign(param);
    }

    params->checkReportParams();
    return saveRepaintParamsFile(fileName);
}

int HTabulex::reportRepaintError(const QString &message)
{
    exportErrorInfoFile(s_errorRepaintRequest, message);
    setErrorID(s_errorRepaintRequest);
    return s_errorRepaintRequest;
}

int HTabulex::saveRepaintParamsFile(const QString &fileName)
{
    return m_reportParams->saveJsonToFile(fileName);
}

// ---- Cells and shapes a repaint leaves out ----

void HTabulex::removeCellsOfRegionRepaint(const QString &sheetName, const QMap<HCell, int> &list)
{
    auto *sheet = qobject_cast<HDBSheet *>(getSheetByName(sheetName));
    if (!sheet)
        return;

    // Collected first: removing records while the map is walked would
    // invalidate the walk.
    QList<HCell> doomed;
    const HCellDataMap *rows = sheet->getSheetData();
    for (auto row = rows->cbegin(); row != rows->cend(); ++row) {
        const HRowCellMap &cells = *row.value();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const HCell cell(it.key(), row.key());
            const auto *data = static_cast<const HDBCellData *>(it.value()->customCellData());
            if (!data || list.contains(cell))
                continue;
            if (!data->pluginInfo().isEmpty() || !data->subReportSheetName().isEmpty())
                doomed.append(cell);
        }
    }

    // The grid hands each removed record's binding back to this workbook.
    for (const HCell &cell : doomed)
        sheet->removeCellData(cell.x(), cell.y(), cell.x(), cell.y(), true, false);
}

void HTabulex::removeShapesPluginInfoOfRegionRepaint(const QString &sheetName,
                                                     const QMap<QString, int> &list)
{
    auto *sheet = qobject_cast<HDBSheet *>(getSheetByName(sheetName));
    if (!sheet || !sheet->getGraphicsSceneP())
        return;
    const QList<QGraphicsItem *> items = sheet->getGraphicsSceneP()->items();
    for (QGraphicsItem *item : items) {
        auto *shape = dynamic_cast<HGraphicsRectItem *>(item);
        if (!shape || list.contains(shape->name()))
            continue;
        shape->setPluginInfo(QString());
        shape->setPluginType(QString());
        shape->setRepaintRegions(QString());
    }
}

// ---- Need-export cells ----

void HTabulex::setNeedExportCellsInfo(const QString &needExportCellsInfo)
{
    if (needExportCellsInfo == m_needExportCellsInfo)
        return;
    m_needExportCellsInfo = needExportCellsInfo;
    m_needExportCellsMap.clear();

    rapidjson::Document doc;
    if (!parse(needExportCellsInfo, doc) || !doc.IsArray())
        return;

    for (const rapidjson::Value &element : doc.GetArray()) {
        QString name;
        if (!element.IsObject() || !textMember(element, TabulexRepaintKey::SheetName, name))
            continue;
        HSheet *sheet = getSheetByName(name);
        if (!sheet)
            continue;
        QList<HCell> &cells = m_needExportCellsMap[name];
        cells.clear();
        // A cell is listed once however often the record names it: the
        // cells file writes each listed cell's text, and one large value
        // named thousands of times would make gigabytes of it.
        QSet<qint64> listed;

        const auto cellArray = element.FindMember(TabulexRepaintKey::Cells);
        if (cellArray == element.MemberEnd() || !cellArray->value.IsArray())
            continue;
        for (const rapidjson::Value &cellObj : cellArray->value.GetArray()) {
            int x = 0;
            int y = 0;
            if (!cellObj.IsObject() || !intMember(cellObj, TabulexRepaintKey::X, x)
                || !intMember(cellObj, TabulexRepaintKey::Y, y))
                continue;
            // A position outside what a template may hold would widen the
            // sheet without bound; such a cell is left out.
            if (x < 1 || x >= HSheetLoader::MaxColumnCount || y < 1
                || y >= HSheetLoader::MaxRowCount)
                continue;
            if (x >= sheet->getColumnCount())
                sheet->setColumnCount_i(qMin(x + s_widenMargin, int(HSheetLoader::MaxColumnCount)));
            if (y >= sheet->getRowCount())
                sheet->setRowCount_i(qMin(y + s_widenMargin, int(HSheetLoader::MaxRowCount)));

            QString text;
            if (textMember(cellObj, TabulexRepaintKey::Text, text)) {
                sheet->setSingleCellText(x, y, text, QString(), nullptr);
                const QString trimmed = text.trimmed();
                if (!trimmed.isEmpty())
                    sheet->setSingleCellExpression(x, y, trimmed.startsWith(QLatin1Char('=')));
            }
            if (!listed.contains((qint64(x) << 32) | qint64(y))) {
                listed.insert((qint64(x) << 32) | qint64(y));
                cells.append(HCell(x, y));
            }
        }
    }
}
