// Requests to the plug-in service while an output sheet is written: the
// pictures of plug-in cells and shapes (PDF and XLSX runs), and the queued
// requests that make the service write each plug-in's page or data file
// into the export directory. The queue is posted by the report object's
// posting thread once every output sheet is written.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QVector>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/plugins/HPluginRequest.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParams.h"

namespace {

// What every request of one output sheet shares.
struct SheetRequests {
    HTabulex *report = nullptr;
    HReportSheet *sheet = nullptr;
    QMap<QString, QString> params;
    QString ext;     // of the files the service writes
    QString pageUrl; // where the queued requests go
    bool twin = false; // a data request, followed by a page request

    SheetRequests(HTabulex *r, HReportSheet *s, HSheet *design)
        : report(r)
        , sheet(s)
        , params(r->getReportParams()->getParamsList1(false))
        , ext(r->exportPluginExtFileName(design))
    {
        twin = r->isRepaintReport() && design && design->isMainSheet();
        pageUrl = r->ipAddress()
            + QLatin1String(twin ? HPluginRequest::DataPath : HPluginRequest::PagePath);
    }

    HPluginRequest::Fields fields(const QString &server, const QStringList &entry,
                                  const QRect &geometry) const
    {
        HPluginRequest::Fields f;
        f.jsResourcePath = server + report->jsResourcePath();
        f.type = entry.value(0);
        f.option = entry.value(1);
        f.pathId = report->missionID();
        f.geometry = geometry;
        return f;
    }

    QImage *picture(const QStringList &entry, const QRect &geometry, const QByteArray &info,
                    const QString &item, const QString &timingLabel) const
    {
        HPluginRequest::Fields f = fields(report->ipAddress(), entry, geometry);
        f.reportInfo = info;
        HTimingLog log;
        QImage *image = report->requestPluginPicture(
            report->ipAddress() + QLatin1String(HPluginRequest::PicturePath),
            HPluginRequest::formBody(f), item);
        log.addElapsed(timingLabel);
        return image;
    }

    // The queued request of one plug-in, and on the main sheet of a repaint
    // report the page request after its data request. The page twin names
    // its own ".html" file; only the path differs between the two bodies.
    void queue(const QStringList &entry, const QRect &geometry, const QString &part,
               const QByteArray &info) const
    {
        HPluginRequest::Fields f = fields(report->websiteName(), entry, geometry);
        f.hasPath = true;
        f.path = HPluginRequest::exportFileName(g_currExportJsonPath, sheet->sheetName(), part, ext);
        f.reportInfo = info;
        HPluginHtmlThread &thread = report->pluginHtmlThread();
        thread.appendRequest(pageUrl, HPluginRequest::formBody(f));
        if (!twin)
            return;
        f.path = HPluginRequest::exportFileName(g_currExportJsonPath, sheet->sheetName(), part,
                                                QStringLiteral(".html"));
        thread.appendRequest(report->ipAddress() + QLatin1String(HPluginRequest::PagePath),
                             HPluginRequest::formBody(f));
    }
};

// Puts picture under key, deleting a counted picture it replaces.
template <typename Key>
void storePicture(QMap<Key, QImage *> &table, const Key &key, QImage *picture)
{
    QImage *old = table.value(key);
    if (old && old != picture) {
        delete old;
        minusMallocCount();
    }
    table.insert(key, picture);
}

QString cellName(const HSheet &sheet, const HCell &cell)
{
    return sheet.sheetName() + QLatin1Char('!') + itos_27(cell.x()) + QString::number(cell.y());
}

QRect shapeGeometry(const HGraphicsRectItem &shape)
{
    return QRect(int(shape.posX()), int(shape.posY()), int(shape.width()), int(shape.height()));
}

} // namespace

void HDBExpandEngine::exportPluginCells(HReportSheet *sheet, bool isExportPicture)
{
    if (!sheet || !m_tabulex)
        return;
    const SheetRequests requests(m_tabulex, sheet, m_designSheet);
    // Texts of the output sheet's tables at a cell; empty when absent.
    const auto infoAt = [&](const HCell &cell) {
        const QString link = sheet->cellHyperlinks.value(cell);
        const QString regions = sheet->cellRepaintRegions.value(cell);
        return HPluginRequest::reportInfo(requests.params, &link, &regions);
    };
    // The places of all plug-in cells at once: one at a time, each would sum
    // the heights of every row above it.
    const QVector<HCell> cells = sheet->pluginCells.keys().toVector();
    const QVector<QRectF> rects = sheet->getCellRects(cells, true);
    const auto geometryAt = [&](int i) { return rects.at(i).toRect(); };

    if (isExportPicture) {
        int i = 0;
        for (auto it = sheet->pluginCells.constBegin(); it != sheet->pluginCells.constEnd();
             ++it, ++i) {
            QImage *image = requests.picture(it.value(), geometryAt(i), infoAt(it.key()),
                                             cellName(*sheet, it.key()),
                                             QStringLiteral("cell generatePluginPng time: "));
            storePicture(sheet->cellPluginImages, it.key(), image);
        }
        HPicLibrary *pool = m_tabulex->picLibrary();
        for (auto it = m_shapePluginInfo.constBegin(); it != m_shapePluginInfo.constEnd(); ++it) {
            HGraphicsRectItem *shape = it.key();
            if (!shape)
                continue;
            if (shape->bkPic() > 0 && pool) {
                const QImage background = pool->at(shape->bkPic());
                if (!background.isNull()) {
                    auto *copy = new QImage(background);
                    addMallocCount();
                    storePicture(sheet->shapePluginImages, shape->name(), copy);
                }
            }
            if (it.value().value(0).isEmpty())
                continue;
            const QByteArray info = HPluginRequest::reportInfo(
                requests.params, &shape->hyperlink(), &shape->repaintRegions());
            QImage *image = requests.picture(it.value(), shapeGeometry(*shape), info,
                                             sheet->sheetName() + QLatin1Char('!') + shape->name(),
                                             QStringLiteral("shape generatePluginPng time: "));
            storePicture(sheet->shapePluginImages, shape->name(), image);
        }
    }

    int i = 0;
    for (auto it = sheet->pluginCells.constBegin(); it != sheet->pluginCells.constEnd();
         ++it, ++i) {
        const HCell &cell = it.key();
        requests.queue(it.value(), geometryAt(i),
                       QString::number(cell.x()) + QLatin1Char('_') + QString::number(cell.y()),
                       infoAt(cell));
    }
}

void HDBExpandEngine::exportPluginShapes(HReportSheet *sheet, bool isExportPicture)
{
    if (!sheet)
        return;
    for (auto it = m_shapePluginInfo.constBegin(); it != m_shapePluginInfo.constEnd(); ++it)
        sheet->pluginShapes.insert(it.key(), it.value());
    if (isExportPicture || !m_tabulex)
        return;

    const SheetRequests requests(m_tabulex, sheet, m_designSheet);
    for (auto it = sheet->pluginShapes.constBegin(); it != sheet->pluginShapes.constEnd(); ++it) {
        const auto *shape = dynamic_cast<const HGraphicsRectItem *>(it.key());
        if (!shape || it.value().size() < 2 || it.value().at(1).isEmpty())
            continue;
        // The page export of the shape carries its hyperlink and repaint
        // regions only when they are not empty; the request says the same.
        const QString &link = shape->hyperlink();
        const QString &regions = shape->repaintRegions();
        const QByteArray info = HPluginRequest::reportInfo(requests.params,
                                                           link.isEmpty() ? nullptr : &link,
                                                           regions.isEmpty() ? nullptr : &regions);
        requests.queue(it.value(), shapeGeometry(*shape), shape->name(), info);
    }
}
