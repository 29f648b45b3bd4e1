// Report parameters written into link texts of a template. Layout: two
// parameter values as zero-ended chunks (parameters "a", a text parameter
// fixed as an SQL literal, and "b", set as given), a hyperlink text as a
// zero-ended chunk, then a repaint-region text (UTF-8). Both texts go on a
// cell and on a shape. Checks besides not crashing or hanging: what the
// passes write is JSON of the promised kind, a text without "@" is only
// made compact (its "Params" texts without blanks), and the values add no ";" or "=" to a "Params" text (so no
// entry) and read back from their list form as they were.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdlib>

#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

// Empty, or JSON of that kind.
void expectJson(const QString &text, bool array)
{
    if (text.isEmpty())
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (array ? !doc.isArray() : !doc.isObject())
        abort();
}

// The hyperlink array with the blanks of each "Params" text taken out, as
// the passes take them out before they write values in.
QJsonDocument withoutParamsBlanks(const QJsonDocument &doc)
{
    if (!doc.isArray())
        return doc;
    QJsonArray links = doc.array();
    for (int i = 0; i < links.size(); ++i) {
        QJsonObject link = links.at(i).toObject();
        const QJsonValue params = link.value(QLatin1String("Params"));
        if (!links.at(i).isObject() || !params.isString())
            continue;
        link.insert(QLatin1String("Params"), params.toString().remove(QLatin1Char(' ')));
        links.replace(i, link);
    }
    return QJsonDocument(links);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const QString a = QString::fromUtf8(in.chunk());
    const QString b = QString::fromUtf8(in.chunk());
    const QString link = QString::fromUtf8(in.chunk());
    const QString regions = QString::fromUtf8(in.rest());

    for (const QString &value : { a, b }) {
        if (HParamValue::fromListValue(HParamValue::listValue(value)) != value)
            abort();
    }
    QString params = link;
    HDBExpandEngine::replaceLinkParams(
        params, { { QStringLiteral("a"), a }, { QStringLiteral("b"), b } });
    if (params.count(QLatin1Char(';')) != link.count(QLatin1Char(';'))
        || params.count(QLatin1Char('=')) != link.count(QLatin1Char('=')))
        abort();

    HTabulex report(nullptr, 1);
    EngineSteps::addParam(report, "a", HReportParam::Text, a);
    report.getReportParams()->checkReportParams();
    EngineSteps::addParam(report, "b", HReportParam::Text, b);
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    sheet->setSingleCellText(1, 1, QStringLiteral("x"), QString());
    sheet->setSingleCellHyperlink(1, 1, link);
    sheet->getDBCellDataP(HCell(1, 1), true)->setRepaintRegions(regions);
    auto *shape = new HGraphicsRectItem(0, 0, 10, 10);
    shape->setHyperlink(link);
    shape->setRepaintRegions(regions);
    sheet->getGraphicsSceneP()->addItem(shape);

    HDBExpandEngine *engine = EngineSteps::newEngine(sheet);
    EngineSteps::buildModels(*engine);
    engine->replaceCellsHyperlink();
    engine->replaceShapesHyperlink();
    engine->replaceCellsRepaintRegion();
    engine->replaceShapesRepaintRegion();

    const HDBCellModel *model = engine->m_cellModelMap->value(HCell(1, 1));
    if (model) {
        expectJson(model->m_hyperlinkText, true);
        expectJson(model->m_repaintRegionsText, false);
        if (!link.contains(QLatin1Char('@')) && !model->m_hyperlinkText.isEmpty()
            && QJsonDocument::fromJson(model->m_hyperlinkText.toUtf8())
                != withoutParamsBlanks(QJsonDocument::fromJson(link.toUtf8())))
            abort();
    }
    if (shape->hyperlink() != link)
        expectJson(shape->hyperlink(), true);
    expectJson(shape->repaintRegions(), false);
    EngineSteps::deleteEngine(engine);
    return 0;
}
