// In-grid formulas of a sheet: computing the formula cells into the value
// map that formatting and drawing show (m_cellsExpressValue), and outlining
// the cells that the current cell's formula refers to.
#include <QPainter>
#include <QPen>
#include <QVector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Outline colour of the cells a formula refers to.
constexpr QRgb SubCellColor = 0xff5858ff;

// Keeps one run of the sheet's expression engine open, so a computation of
// many cells walks each formula reference once.
class CalcRun
{
public:
    explicit CalcRun(HSheetExpression &expression)
        : m_expression(expression)
    {
        m_expression.beginRun();
    }
    ~CalcRun() { m_expression.endRun(); }
    CalcRun(const CalcRun &) = delete;
    CalcRun &operator=(const CalcRun &) = delete;

private:
    HSheetExpression &m_expression;
};

// The cells that have a record inside begin..end, row by row. Collected
// before computing: receivers of the workbook's signals may add records.
QVector<HCell> recordCells(const HCellDataMap &map, const HCell &begin, const HCell &end)
{
    QVector<HCell> cells;
    for (auto row = map.lowerBound(begin.y()); row != map.cend() && row.key() <= end.y(); ++row) {
        const HRowCellMap &columns = *row.value();
        for (auto col = columns.lowerBound(begin.x());
             col != columns.cend() && col.key() <= end.x(); ++col)
            cells.append(HCell(col.key(), row.key()));
    }
    return cells;
}

} // namespace

// ---- Computing ----

void HSheet::calcSingleCellExpression(int column, int row)
{
    HCellData *p = getCellDataP(column, row, false);
    if (!p || !p->m_isExpression)
        return;
    QString value;
    const bool ok = m_sheetExpression.calcExpression(column, row, p, true, value);
    const HSheetExpression::Faults faults = m_sheetExpression.faults();
    const HCell cell(column, row);
    if (faults & HSheetExpression::DeletedReferenceFault) {
        QString text = QLatin1String(HSheetExpression::DeletedReference);
        emit m_spreadsheet->sig_errorExpressionValue(text);
        m_cellsExpressValue->insert(cell, text);
        return;
    }
    if (faults & HSheetExpression::CycleFault) {
        // Reported only: the value is what the cell's own text computes to.
        QString text;
        emit m_spreadsheet->sig_errorExpressionValue(text);
    }
    if (ok)
        m_cellsExpressValue->insert(cell, value);
    else
        m_cellsExpressValue->remove(cell);
}

void HSheet::calcSingleCellExpression(int column, int row, HCellData *p)
{
    QString value;
    const bool ok = m_sheetExpression.calcExpression(column, row, p, true, value);
    const HSheetExpression::Faults faults = m_sheetExpression.faults();
    const HCell cell(column, row);
    if (ok && faults == HSheetExpression::NoFault) {
        m_cellsExpressValue->insert(cell, value);
        return;
    }
    // One report per computation; the receiver may set the text to show.
    QString text;
    if (faults & HSheetExpression::DeletedReferenceFault)
        text = QLatin1String(HSheetExpression::DeletedReference);
    emit m_spreadsheet->sig_errorExpressionValue(text);
    m_cellsExpressValue->insert(cell, ok ? value : text);
}

void HSheet::calcCellsExpression(const HCell &begin, const HCell &end)
{
    const CalcRun run(m_sheetExpression);
    for (const HCell &cell : recordCells(*m_cellDataMap, begin, end))
        calcSingleCellExpression(cell.x(), cell.y());
}

void HSheet::calcShowCellsExpression()
{
    calcCellsExpression(m_beginCell, m_endCell);
}

void HSheet::calcAllCellsExpression()
{
    QVector<HCell> cells;
    for (auto row = m_cellDataMap->cbegin(); row != m_cellDataMap->cend(); ++row) {
        const HRowCellMap &columns = *row.value();
        for (auto col = columns.cbegin(); col != columns.cend(); ++col) {
            if (col.value()->m_isExpression)
                cells.append(HCell(col.key(), row.key()));
        }
    }
    const CalcRun run(m_sheetExpression);
    for (const HCell &cell : qAsConst(cells)) {
        if (HCellData *p = getCellDataP(cell.x(), cell.y(), false))
            calcSingleCellExpression(cell.x(), cell.y(), p);
    }
}

void HSheet::clearAllCellsExpressValue()
{
    m_cellsExpressValue->clear();
}

bool HSheet::checkExpressionVaild(const QString &text) const
{
    QString expr = text;
    if (!HSheetExpression::expandRanges(expr))
        return false;
    QString result;
    return HPyExpr::runCalcExpr(expr, QString(), result, QString());
}

// ---- Referenced cells of the current cell ----

void HSheet::fillExpressSubCellList()
{
    if (!m_expressSubCells.isEmpty())
        m_expressSubCells.clear();
    const HCell &begin = m_selFrame->beginCell();
    const HCellData *p = getCellDataPConst(begin.x(), begin.y());
    if (!p || !p->m_isExpression)
        return;
    QString text = m_spreadsheet->textsLibrary()->at(p->getTextIndex());
    // Ranges past the bound stay as written: their two ends are marked.
    (void)HSheetExpression::expandRanges(text);
    HSheetExpression::parseCellStr(text, m_expressSubCells);
}

void HSheet::drawExpressionSubCells(QPainter &painter)
{
    if (m_expressSubCells.isEmpty())
        return;
    painter.save();
    const QRectF area = getDataRangeRect();
    painter.setClipRect(QRectF(area.x() - 1, area.y() - 1, area.width() + 1, area.height() + 1));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(QColor::fromRgba(SubCellColor)), 1, Qt::SolidLine));
    // Only the visible rows can pass isShowCell; the map is ordered by row.
    for (auto it = m_expressSubCells.lowerBound(HCell(0, m_beginCell.y()));
         it != m_expressSubCells.cend() && it.key().y() <= m_endCell.y(); ++it) {
        const HCell &cell = it.key();
        if (!isShowCell(cell))
            continue;
        QRectF r = getCellRect1(cell.x(), cell.y(), true);
        r.setWidth(r.width() - 1);
        r.setHeight(r.height() - 1);
        painter.drawRect(r);
    }
    painter.restore();
}
