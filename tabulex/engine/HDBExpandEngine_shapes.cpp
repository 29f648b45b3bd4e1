// Rectangle shapes of a design sheet through a generation run: recorded with
// their plug-in type, option and anchor row before expansion; visibility,
// text, plug-in option and sub-report names evaluated after the expressions;
// moved down with the rows above them once the output sheet is written.
// The shapes are the design sheet's own items and are changed in place.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QGraphicsItem>
#include <QHash>

#include <algorithm>

#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/engine/HDBExpandEngineList.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

namespace {

// The rectangle shapes of a scene, in the scene's item order.
QList<HGraphicsRectItem *> rectShapes(const HSheet *sheet)
{
    QList<HGraphicsRectItem *> shapes;
    const HGraphicsScene *scene = sheet ? sheet->getGraphicsSceneP() : nullptr;
    if (!scene)
        return shapes;
    for (QGraphicsItem *item : scene->items()) {
        if (auto *rect = dynamic_cast<HGraphicsRectItem *>(item))
            shapes.append(rect);
    }
    return shapes;
}

// Shapes stand in scene coordinates, which count the header row above row
// 1 (except on form sheets, which are drawn with their headers): their
// anchors are measured from the top of row 1, as the rows are.
int headerHeight(const HSheet *sheet)
{
    return sheet && sheet->sheetType() != HStyle::SheetType_Form ? sheet->getRowHeight(0) : 0;
}

} // namespace

void HDBExpandEngine::generateAllShapePluginList()
{
    if (!m_designSheet)
        return;
    const int rowCount = m_designSheet->getRowCount();
    const int header = headerHeight(m_designSheet);
    for (HGraphicsRectItem *shape : rectShapes(m_designSheet)) {
        m_shapePluginInfo.insert(shape, QStringList{ shape->pluginType(), shape->pluginInfo() });
        const int y = int(shape->posY()) - header;
        int sum = 0;
        QList<int> anchor;
        for (int row = 1; row < rowCount; ++row) {
            sum += m_designSheet->getRowsHeight(row, row);
            if (y < sum) {
                anchor = { row, sum - y };
                break;
            }
        }
        if (anchor.isEmpty())
            anchor = { -1, y - sum };
        m_shapeRowAnchors.insert(shape, anchor);
    }
}

void HDBExpandEngine::calcAllShapePluginInfo()
{
    QStringList *subReports
        = m_tabulex ? &m_tabulex->expandEngineList().sheetNameListOfShapes : nullptr;
    const QString infinite = m_tabulex ? m_tabulex->showInfiniteStr() : QString();
    for (auto it = m_shapePluginInfo.begin(); it != m_shapePluginInfo.end(); ++it) {
        HGraphicsRectItem *shape = it.key();
        if (!shape)
            continue;

        if (!shape->visExprStr().isEmpty()) {
            QString condition = shape->visExprStr();
            (void)parseExpression(nullptr, condition, 0, true, false, true);
            bool truth = false;
            shape->setVisible(HPyExpr::judgeExpr(condition, truth) && truth);
            if (!shape->isVisible())
                continue;
        }

        if (shape->text().startsWith(QLatin1Char('='))) {
            QString text = shape->text();
            if (parseExpression(nullptr, text, 0, true, false, true) == 0) {
                QString result;
                if (HPyExpr::runCalcExpr(text, QString(), result, infinite))
                    text = result;
            }
            shape->setText(text);
        }

        if (!shape->pluginInfo().isEmpty()) {
            it.value() = QStringList{ shape->pluginType(), calcShapePluginInfo(shape) };
        } else if (subReports) {
            for (const QString &name : shape->sheetNameList()) {
                if (!subReports->contains(name))
                    subReports->append(name);
            }
        }
    }
}

bool HDBExpandEngine::shapeTop(const QList<int> &anchor, const QVector<int> &rowNumbers,
                               double &top) const
{
    if (anchor.size() < 2)
        return false;
    const int designRow = anchor.at(0);
    HRowAttribute *row = nullptr;
    if (designRow == -1) {
        // The highest design row that has an output row.
        for (auto it = m_rawRowMap.constEnd(); it != m_rawRowMap.constBegin();) {
            --it;
            if (it.value()) {
                row = it.value();
                break;
            }
        }
    } else {
        row = m_rawRowMap.value(designRow);
    }
    const int outputRow = row ? m_rowIndexes.value(row, -1) : -1;
    if (outputRow < 0)
        return false;

    // Rows the written sheet leaves out have no height there; the height up
    // to the output row is that up to the last row written at or above it.
    int sheetRow = 0;
    for (int r = std::min(outputRow, int(rowNumbers.size()) - 1); r >= 0; --r) {
        if (rowNumbers.at(r) >= 0) {
            sheetRow = rowNumbers.at(r);
            break;
        }
    }
    const int height = (sheetRow > 0 && m_reportSheet ? m_reportSheet->getRowsHeight(1, sheetRow) : 0)
        + headerHeight(m_reportSheet);
    top = designRow == -1 ? height + anchor.at(1) : height - anchor.at(1);
    return true;
}

void HDBExpandEngine::calcShapePluginLocation(HGraphicsRectItem *item, QList<int> &anchor)
{
    double top = 0;
    if (item && shapeTop(anchor, sheetRowNumbers(), top))
        item->setPosY(top);
}

void HDBExpandEngine::calcAllShapePluginLocation()
{
    if (!m_designSheet || m_designSheet->sheetType() == HStyle::SheetType_Form)
        return;
    const QVector<int> rowNumbers = sheetRowNumbers();
    for (auto it = m_shapeRowAnchors.constBegin(); it != m_shapeRowAnchors.constEnd(); ++it) {
        double top = 0;
        if (it.key() && shapeTop(it.value(), rowNumbers, top))
            it.key()->setPosY(top);
    }
    moveShapeCopies();
}

void HDBExpandEngine::moveShapeCopies()
{
    if (!m_reportSheet)
        return;
    // The copies were made from the design scene in its item order, so the
    // k-th copy of a name stands for the k-th design shape of that name.
    QHash<QString, QList<HGraphicsRectItem *>> copies;
    for (HGraphicsRectItem *copy : rectShapes(m_reportSheet))
        copies[copy->name()].append(copy);
    for (HGraphicsRectItem *shape : rectShapes(m_designSheet)) {
        QList<HGraphicsRectItem *> &named = copies[shape->name()];
        if (named.isEmpty())
            continue;
        named.takeFirst()->setPosY(shape->posY());
    }
}
