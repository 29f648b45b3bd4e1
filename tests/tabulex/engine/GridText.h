#pragma once
// The engine's output grid as text, for golden files of whole expansions
// and paginations. Header only.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"

// The engine's output grid as text: one line per output row that holds an
// expander, its index, then every expander on it left to right as column
// letters, quoted value, span (columns x rows), design cell, index and
// data-row ids; then the page-break rows and block-start rows.
inline QString gridText(HDBExpandEngine &engine)
{
    QList<HDBCellExpander *> all = engine.m_allExpanderList + engine.m_groupedExpanders;
    const auto col = [&](HColumnAttribute *c) { return engine.m_columnIndexes.value(c, -1); };
    const auto row = [&](HRowAttribute *r) { return engine.m_rowIndexes.value(r, -1); };
    std::stable_sort(all.begin(), all.end(), [&](HDBCellExpander *a, HDBCellExpander *b) {
        if (row(a->m_firstRow) != row(b->m_firstRow))
            return row(a->m_firstRow) < row(b->m_firstRow);
        return col(a->m_firstColumn) < col(b->m_firstColumn);
    });
    QString text;
    int current = -2;
    for (HDBCellExpander *e : qAsConst(all)) {
        const int r = row(e->m_firstRow);
        if (r != current) {
            if (current != -2)
                text += QLatin1Char('\n');
            text += QString::number(r) + QLatin1Char(':');
            current = r;
        } else {
            text += QStringLiteral(" |");
        }
        const HCell &anchor = e->m_model->m_anchorCell;
        text += QStringLiteral(" %1 \"%2\" %3x%4 <%5%6 #%7")
                    .arg(itos_27(col(e->m_firstColumn)), e->m_value)
                    .arg(col(e->m_lastColumn) - col(e->m_firstColumn) + 1)
                    .arg(r < 0 ? 0 : row(e->m_lastRow) - r + 1)
                    .arg(itos_27(anchor.x()))
                    .arg(anchor.y())
                    .arg(e->getIndex());
        if (!e->workRead().m_dataRowIds.isEmpty()) {
            QList<int> ids = e->workRead().m_dataRowIds.values();
            std::sort(ids.begin(), ids.end());
            QStringList parts;
            for (const int id : ids)
                parts << QString::number(id);
            text += QStringLiteral(" {") + parts.join(QLatin1Char(',')) + QLatin1Char('}');
        }
    }
    text += QLatin1Char('\n');
    const auto rowList = [&](const QSet<HRowAttribute *> &rows) {
        QList<int> indexes;
        for (HRowAttribute *r : rows)
            indexes << row(r);
        std::sort(indexes.begin(), indexes.end());
        QStringList parts;
        for (const int i : indexes)
            parts << QString::number(i);
        return parts.join(QLatin1Char(' '));
    };
    if (!engine.m_pageBreakRows.isEmpty())
        text += QStringLiteral("page breaks before: ") + rowList(engine.m_pageBreakRows)
            + QLatin1Char('\n');
    if (!engine.m_blockStartRows.isEmpty())
        text += QStringLiteral("block starts: ") + rowList(engine.m_blockStartRows)
            + QLatin1Char('\n');
    return text;
}
