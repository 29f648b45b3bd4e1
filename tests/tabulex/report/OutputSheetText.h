#pragma once
// Generated output sheets as text for golden files (tests/data/tabulex/
// report; NORVALE_UPDATE_GOLDEN=1 rewrites them). Header only: the report
// tests and the database scenarios both take it.
#include <QString>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HRowCellMap.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"

namespace OutputSheetText {

// One output sheet as text: a head line with its name and page count, then
// one line per row holding records: the row, then every record left to right
// as column letters, text, shown text and span (columns x rows of its merged
// group, 1x1 alone); a background other than white and a comment follow
// where a cell has them.
inline QString sheetText(HSheet *sheet)
{
    auto *output = qobject_cast<HReportSheet *>(sheet);
    QString text = QStringLiteral("== ") + sheet->sheetName() + QStringLiteral(" pages ")
        + QString::number(output ? output->pageCount : 0) + QLatin1Char('\n');
    const QMap<HCell, HCell> &groups = sheet->getAllGroupCells();
    const HCellDataMap &cells = sheet->cellDataMap();
    for (auto row = cells.cbegin(); row != cells.cend(); ++row) {
        QString line;
        for (auto it = row.value()->cbegin(); it != row.value()->cend(); ++it) {
            const int x = it.key();
            const int y = row.key();
            const HCell end = groups.value(HCell(x, y), HCell(x, y));
            line += QStringLiteral(" | %1 \"%2\" \"%3\" %4x%5")
                        .arg(itos_27(x), sheet->getCellText(x, y), sheet->getDataCellShowText(x, y))
                        .arg(end.x() - x + 1)
                        .arg(end.y() - y + 1);
            const QRgb bk = sheet->getSingleCellBKColor(x, y);
            if ((bk & 0xFFFFFF) != 0xFFFFFF)
                line += QStringLiteral(" bg #%1").arg(bk & 0xFFFFFF, 6, 16, QLatin1Char('0'));
            const QString comment = sheet->getSingleCellComment(x, y);
            if (!comment.isEmpty())
                line += QStringLiteral(" comment ") + comment;
        }
        if (!line.isEmpty())
            text += QString::number(row.key()) + QLatin1Char(':') + line.mid(2) + QLatin1Char('\n');
    }
    return text;
}

inline QString golden(const QString &name, const QString &actual)
{
    return TestSupport::golden(QStringLiteral("tabulex/report/") + name, actual);
}

// Every output sheet of the report's last run, in order.
inline QString reportText(HTabulex &report)
{
    QString text;
    for (HSheet *sheet : report.reportSheetList())
        text += sheetText(sheet);
    return text;
}

// The value of the expander of a design cell on the engine of a sheet of
// the last run.
inline QString expanderValue(HTabulex &report, int sheet, const HCell &cell)
{
    HDBExpandEngine *engine = report.expandEngineList().value(sheet);
    if (!engine)
        return QStringLiteral("<no engine>");
    for (const HDBCellExpander *e : qAsConst(engine->m_allExpanderList)) {
        if (e->m_model && e->m_model->m_anchorCell == cell)
            return e->m_value;
    }
    return QStringLiteral("<no expander>");
}

} // namespace OutputSheetText
