// Output texts, data macros and page indexes, and the sweeps over the
// formulas of the output sheets.
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HDBExpandEngineList.h"

#include <QHash>
#include <QPair>

#include <algorithm>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/data/HFieldValues.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDBSheet.h"

// ---- Expander texts ----

void HDBExpandEngine::setAllExpanderText()
{
    HTimingLog log;
    // The shown text of a value depends on the value and the design cell
    // only (the position passed is always 0, 0, and nothing here changes the
    // design sheet or its cells), so each pair of a formatted kind is made
    // once: a column of dates or amounts repeats few values over many rows.
    // Plain texts come back as they are and are not worth the look-up.
    QHash<QPair<const HCellData *, QString>, QString> shown;
    for (HDBCellExpander *e : qAsConst(m_allExpanderList)) {
        const HCellData *g = e && e->m_model ? e->m_model->m_cellData : nullptr;
        if (!g)
            continue;
        QString v = e->m_value;
        switch (int(g->getDataType())) {
        case QVariant::Date: {
            // "2024-01-05T00:00:00" and "2024-01-05 00:00" keep the date; a
            // text that is no date of the calendar ("0044-03-15 BC") stays.
            int cut = e->m_value.indexOf(QLatin1Char('T'));
            if (cut < 0)
                cut = e->m_value.indexOf(QLatin1Char(' '));
            if (cut >= 0 && cut + 1 < e->m_value.size() && e->m_value.at(cut + 1).isDigit())
                v = e->m_value = e->m_value.left(cut);
            break;
        }
        case QVariant::DateTime:
            v = e->m_value = HFieldValues::dateTimeCellText(e->m_value);
            break;
        case QVariant::Bool: {
            // Only the shown text becomes 0 or 1; the value stays as it came.
            const QString b = v.trimmed().toLower();
            v = (b.isEmpty() || b == QLatin1String("0") || b == QLatin1String("false")
                 || b == QLatin1String("f"))
                ? QStringLiteral("0")
                : QStringLiteral("1");
            break;
        }
        default:
            break;
        }
        // A shown text once set stays: only the value's normalisation above
        // can still matter (a second run of this pass, as after the fixed
        // rows, formats nothing again).
        if (!e->m_showText.isEmpty())
            continue;
        // Sparklines and bar codes draw the value itself.
        const bool formatted = g->m_cellType == HStyle::Number || g->m_cellType == HStyle::DateType
            || g->m_cellType == HStyle::TimeType || g->m_cellType == HStyle::CurrencyType
            || g->m_cellType == HStyle::Percent;
        if (!formatted) {
            if (g->m_cellType != HStyle::DecliningLine && g->m_cellType != HStyle::BarCode
                && m_designSheet)
                v = m_designSheet->getDataCellShowText(v, 0, 0, g);
        } else if (m_designSheet) {
            const QPair<const HCellData *, QString> key(g, v);
            const auto it = shown.constFind(key);
            if (it != shown.constEnd())
                v = it.value();
            else
                v = *shown.insert(key, m_designSheet->getDataCellShowText(v, 0, 0, g));
        }
        e->m_showText = v;
    }
    log.addElapsed(QStringLiteral("setAllExpanderText time: "));
}

// ---- Data macros ----

namespace {

// A character that the text does not hold, to mark the places where field
// values went in: the values are data and never read as macros, so a value
// that holds a macro (even its own) is not expanded again.
QChar unusedMarker(const QString &text)
{
    for (ushort c = 0xE000; c <= 0xF8FF; ++c) {
        if (!text.contains(QChar(c)))
            return QChar(c);
    }
    return QChar(); // 6400 distinct private characters in one text: see the caller
}

} // namespace

int HDBExpandEngine::convertNotFieldExpandersMacroText()
{
    static const QString open = QStringLiteral("${");
    bool fetched = false;
    int changedCount = 0;
    for (HDBCellExpander *e : qAsConst(m_noParentNonFieldExpanders)) {
        if (!e)
            continue;
        QString s = e->getCellExpanderShowValue();
        if (!s.contains(open))
            continue;
        if (!fetched) {
            fetched = true;
            (void)copyAllTableToList(m_tabulex);
        }
        const QChar marker = unusedMarker(s);
        if (marker.isNull())
            continue; // no safe place holder: the macros stay as written
        QStringList values; // the value behind the n-th marker pair
        bool changed = false;
        int i = s.indexOf(open);
        int j = i >= 0 ? s.indexOf(QLatin1Char('}'), i) : -1;
        while (i >= 0 && j >= 0) {
            const QString token = s.mid(i, j - i + 1);
            const QString inner = token.mid(2, token.size() - 3);
            QString replacement;
            const int dot = inner.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0 && m_tabulex) {
                const auto &data = m_tabulex->dsDataMap();
                const auto source = data.constFind(inner.left(dot));
                if (source != data.constEnd()) {
                    const auto field = source->constFind(inner.mid(dot + 1));
                    if (field != source->constEnd() && !field->isEmpty()) {
                        values << field->first().toString();
                        replacement = marker + QString::number(values.size() - 1) + marker;
                        changed = true;
                    }
                }
            }
            s.replace(token, replacement, Qt::CaseSensitive);
            i = s.indexOf(open);
            j = i >= 0 ? s.indexOf(QLatin1Char('}'), i) : -1;
        }
        if (!changed)
            continue; // the macros stay visible
        // One pass: a value is put in as it is, never searched for markers.
        QString result;
        for (int k = 0; k < s.size(); ++k) {
            if (s.at(k) != marker) {
                result += s.at(k);
                continue;
            }
            const int end = s.indexOf(marker, k + 1);
            result += values.value(s.midRef(k + 1, end - k - 1).toInt());
            k = end;
        }
        e->m_showText = result;
        e->m_value = result;
        ++changedCount;
    }
    return changedCount;
}

// ---- Page indexes ----

namespace {

const QString &pageIndexName()
{
    static const QString name = QStringLiteral("#PAGEINDEX(");
    return name;
}

const QString &pageCountName()
{
    static const QString name = QStringLiteral("#PAGECOUNT()");
    return name;
}

// The output cells of every expander of the model, each once, in cell order;
// expanders whose column or row has no output index are left out.
QList<HCell> modelOutputCells(const HDBExpandEngine &engine, const HDBCellModel &model)
{
    QList<HCell> cells;
    for (const HExpanderGroup &list : model.m_ownerTable) {
        for (const HDBCellExpander *e : list) {
            const auto x = engine.m_columnIndexes.constFind(e->m_firstColumn);
            const auto y = engine.m_rowIndexes.constFind(e->m_firstRow);
            if (x != engine.m_columnIndexes.constEnd() && y != engine.m_rowIndexes.constEnd())
                cells << HCell(*x, *y);
        }
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

HReportSheet *outputSheet(const HReportSheetList &sheets, const HDBExpandEngine *engine)
{
    if (!engine || !engine->m_designSheet)
        return nullptr;
    return qobject_cast<HReportSheet *>(sheets.find(engine->m_designSheet->sheetName()));
}

// Number of page starts at or before position p.
int startsUpTo(const QMap<int, unsigned char> &starts, int p)
{
    return int(std::distance(starts.cbegin(), starts.upperBound(p)));
}

void replaceInCell(HReportSheet &sheet, const HCell &cell, const QString &token,
                   const QString &value)
{
    QString text = sheet.getCellText(cell.x(), cell.y());
    if (!text.contains(token))
        return;
    text.replace(token, value, Qt::CaseSensitive);
    // Both forms, so a rich-text cell shows the number as well.
    sheet.setSingleCellText(cell.x(), cell.y(), text, text);
}

// Numbers the first "#PAGEINDEX(" function of the design text of model's
// cell in the model's output cells. A reference that names no engine, no
// model or no output sheet leaves the function as written.
void replacePageIndex(const HDBExpandEngineList &engines, HReportSheetList &sheets,
                      HDBExpandEngine &engine, HDBCellModel &model, const QString &text)
{
    const int p = text.indexOf(pageIndexName());
    int open = -1;
    int close = -1;
    if (p < 0 || !searchPairOfChar(text, QLatin1Char('('), QLatin1Char(')'), p + 10, open, close))
        return;
    const QString token = text.mid(p, close - p + 1);
    const QString args = text.mid(open + 1, close - open - 1);
    const int comma = args.indexOf(QLatin1Char(','));
    const QString reference = (comma < 0 ? args : args.left(comma)).trimmed();
    const int firstSheet = comma < 0 ? 0 : args.mid(comma + 1).trimmed().toInt() - 1;

    const int bang = reference.indexOf(QLatin1Char('!'));
    const HCell refCell = HSheet::cellIndexToHCell(bang < 0 ? reference : reference.mid(bang + 1));
    HReportSheet *own = outputSheet(sheets, &engine);
    HDBExpandEngine *refEngine = bang < 0 ? &engine : engines.find(reference.left(bang));
    HDBCellModel *refModel = refEngine && refEngine->m_cellModelMap
        ? refEngine->m_cellModelMap->value(refCell)
        : nullptr;
    HReportSheet *refSheet = outputSheet(sheets, refEngine);
    if (!own || !refModel || !refSheet)
        return;

    const QList<HCell> targets = modelOutputCells(engine, model);
    const QList<HCell> sources = modelOutputCells(*refEngine, *refModel);
    // Pages of the output sheets before the referenced one, from the first
    // one the function counts.
    int before = 0;
    const int q = sheets.indexOf(refSheet);
    for (int k = std::max(firstSheet, 0); k < q; ++k) {
        if (auto *s = qobject_cast<HReportSheet *>(sheets.at(k)))
            before += s->pageCount;
    }
    const int columnPages = refSheet->pageStartColumns.size();
    const int rowPages = refSheet->pageStartRows.size();
    for (int k = 0; k < sources.size() && k < targets.size(); ++k) {
        const HCell &s = sources.at(k);
        const int pageColumn = std::min(startsUpTo(refSheet->pageStartColumns, s.x()), columnPages);
        const int pageRow = std::min(startsUpTo(refSheet->pageStartRows, s.y()), rowPages);
        const int page = (pageRow - 1) * columnPages + pageColumn + before;
        replaceInCell(*own, targets.at(k), token, QString::number(page));
    }
}

} // namespace

void HDBExpandEngineList::generatePageIndexs(HReportSheetList &sheets)
{
    for (HDBExpandEngine *engine : qAsConst(*this)) {
        if (!engine || !engine->m_cellModelMap || !engine->m_designSheet)
            continue;
        HReportSheet *own = outputSheet(sheets, engine);
        for (auto it = engine->m_cellModelMap->cbegin(); it != engine->m_cellModelMap->cend();
             ++it) {
            HDBCellModel *model = it.value();
            if (!model || !model->m_cellData || model->m_cellData->getTextIndex() == 0)
                continue;
            const HCell &c = it.key();
            const QString text = engine->m_designSheet->getCellText(c.x(), c.y());
            // A reference that names no engine, model or output sheet leaves
            // this one function as written; the rest are still numbered.
            if (text.contains(pageIndexName()))
                replacePageIndex(*this, sheets, *engine, *model, text);
            if (own && text.contains(pageCountName())) {
                const QString count = QString::number(own->pageCount);
                for (const HCell &cell : modelOutputCells(*engine, *model))
                    replaceInCell(*own, cell, pageCountName(), count);
            }
        }
    }
}

// ---- Formulas of the output sheets ----

void HDBExpandEngineList::calcAllReportSheetExprCells()
{
    QList<HReportSheet *> sheets;
    for (HDBExpandEngine *engine : qAsConst(*this)) {
        if (engine && engine->m_reportSheet)
            sheets << engine->m_reportSheet;
    }
    for (HReportSheet *sheet : qAsConst(sheets))
        sheet->clearCellsExprValue();
    // Every sweep but the last computes at least one cell, and a cell is
    // computed once per run, so the sweeps end; a cycle computes nothing.
    int computed = 0;
    do {
        computed = 0;
        for (HReportSheet *sheet : qAsConst(sheets))
            computed += sheet->calcCellsExpr();
    } while (computed > 0);
}
