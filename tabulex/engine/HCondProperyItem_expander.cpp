// Conditional property items applied to expanded cells. The results go to
// the tables of the expander's engine (sizes straight to its output columns
// and rows, texts to the expander); the output sheet takes them when it is
// written.
#include "tabulex/template/HCondProperyItem.h"

#include <cmath>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HCondPropertyIo_p.h"

namespace {

using HCondIo::argbOf;

HDBExpandEngine *engineOf(const HDBCellExpander *e)
{
    return e && e->m_model ? e->m_model->getExpandEngine() : nullptr;
}

// The size an item's text gives, truncated toward zero: an expression
// ("=...") is resolved for the expander and computed, a plain text read as a
// number; a text that is no number gives 0 and an expression that cannot be
// resolved yet keeps current. An empty text keeps current. (Reading the
// resolved text without computing it would turn "=B2*2" into 0, which hides
// the line and empties the cell.)
int sizeFromText(HDBExpandEngine *engine, HDBCellExpander *e, const QString &text, int current)
{
    if (text.isEmpty())
        return current;
    QString copy = text;
    if (text.startsWith(QLatin1Char('='))) {
        if (engine->parseExpression(e, copy, 0, true, false, true) != 0)
            return current;
        QString result;
        const QString infinite
            = engine->m_tabulex ? engine->m_tabulex->showInfiniteStr() : QString();
        if (HPyExpr::runCalcExpr(copy, QString(), result, infinite))
            copy = result;
    }
    bool ok = false;
    const double v = copy.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) && std::fabs(v) < 2147483647.0 ? int(v) : 0;
}

// Spreads size over the lines from first through last of one output axis:
// one line takes it whole; n lines take size / n each, plus 1 when size is
// above 0 (also an expander one line deep that spans the other axis).
template <class Line, class Positions, class Lines, class Indexes>
void spreadSize(Line *first, Line *last, bool single, int size, const Positions &positions,
    const Lines &lines, const Indexes &indexes, int Line::*member)
{
    if (!first)
        return;
    if (!last)
        last = first;
    if (single) {
        first->*member = size;
        return;
    }
    const int n = indexes.value(last) - indexes.value(first) + 1;
    const int each = (n > 0 ? size / n : size) + (size > 0 ? 1 : 0);
    const auto start = positions.constFind(first);
    if (start == positions.constEnd())
        return;
    for (auto it = start.value(); it != lines.end(); ++it) {
        (*it)->*member = each;
        if (*it == last)
            break;
    }
}

bool coversOneCell(const HDBCellExpander *e)
{
    return e->m_firstColumn == (e->m_lastColumn ? e->m_lastColumn : e->m_firstColumn)
        && e->m_firstRow == (e->m_lastRow ? e->m_lastRow : e->m_firstRow);
}

} // namespace

void HCondProperty_RowHeight::changeCellProperty(HDBCellExpander *e)
{
    HDBExpandEngine *engine = engineOf(e);
    if (!engine)
        return;
    m_newRowHeight = sizeFromText(engine, e, m_newRowHeightStr, m_newRowHeight);
    spreadSize(e->m_firstRow, e->m_lastRow, coversOneCell(e), m_newRowHeight,
        engine->m_rowPositions, engine->m_rows, engine->m_rowIndexes, &HRowAttribute::m_height);
    if (m_newRowHeight == 0) {
        e->m_value.clear();
        e->m_showText.clear();
    }
}

void HCondProperty_ColWidth::changeCellProperty(HDBCellExpander *e)
{
    HDBExpandEngine *engine = engineOf(e);
    if (!engine)
        return;
    m_newColWidth = sizeFromText(engine, e, m_newColWidthStr, m_newColWidth);
    spreadSize(e->m_firstColumn, e->m_lastColumn, coversOneCell(e), m_newColWidth,
        engine->m_columnPositions, engine->m_columns, engine->m_columnIndexes,
        &HColumnAttribute::m_width);
    if (m_newColWidth == 0) {
        e->m_value.clear();
        e->m_showText.clear();
    }
}

void HCondProperty_Font::changeCellProperty(HDBCellExpander *e)
{
    HDBExpandEngine *engine = engineOf(e);
    if (!engine)
        return;
    engine->m_condFonts.insert(e, m_newFont);
    engine->m_condFontColors.insert(e, argbOf(m_newFontColor) | 0xFF000000u);
}

void HCondProperty_BKColor::changeCellProperty(HDBCellExpander *e)
{
    HDBExpandEngine *engine = engineOf(e);
    if (!engine)
        return;
    const unsigned argb = argbOf(m_newBKColor);
    switch (m_bkColorType) {
    case HStyle::CondPropertyBKColorType_Cell:
        engine->m_condBKColors.insert(e, argb);
        break;
    case HStyle::CondPropertyBKColorType_Column: {
        HColumnAttribute *last = e->m_lastColumn ? e->m_lastColumn : e->m_firstColumn;
        const auto start = engine->m_columnPositions.constFind(e->m_firstColumn);
        if (start == engine->m_columnPositions.constEnd())
            break;
        for (auto it = start.value(); it != engine->m_columns.end(); ++it) {
            engine->m_condColumnBKColors.insert(*it, argb);
            if (*it == last)
                break;
        }
        break;
    }
    case HStyle::CondPropertyBKColorType_Row: {
        HRowAttribute *last = e->m_lastRow ? e->m_lastRow : e->m_firstRow;
        const auto start = engine->m_rowPositions.constFind(e->m_firstRow);
        if (start == engine->m_rowPositions.constEnd())
            break;
        for (auto it = start.value(); it != engine->m_rows.end(); ++it) {
            engine->m_condRowBKColors.insert(*it, argb);
            if (*it == last)
                break;
        }
        break;
    }
    default:
        break;
    }
}

void HCondProperty_Frame::changeCellProperty(HDBCellExpander *e)
{
    HDBExpandEngine *engine = engineOf(e);
    if (!engine)
        return;
    engine->m_condFrameWidths.insert(e, int(m_newFrameWidth));
    engine->m_condFrameColors.insert(e, argbOf(m_newFrameColor));
}

void HCondProperty_AddStr::changeCellProperty(HDBCellExpander *e)
{
    HDBExpandEngine *engine = engineOf(e);
    if (!engine)
        return;
    QString middle;
    const QString t = m_cellStr.trimmed();
    if (m_cellStr.isEmpty()) {
        middle = e->m_showText.isEmpty() ? e->m_value : e->m_showText;
    } else if (!t.startsWith(QLatin1Char('='))) {
        middle = m_cellStr;
    } else {
        QString copy = t;
        engine->parseExpression(e, copy, e->getIndex(), true, false, true);
        QString value;
        const QString infinite
            = engine->m_tabulex ? engine->m_tabulex->showInfiniteStr() : QString();
        middle = HPyExpr::runCalcExpr(copy, QString(), value, infinite) ? value : m_cellStr;
    }
    e->m_showText = m_firstStr + middle + m_secondStr;
}
