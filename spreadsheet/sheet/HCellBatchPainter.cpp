#include "spreadsheet/sheet/HCellBatchPainter.h"

#include <QColor>
#include <QLine>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <tuple>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// The run drawing at present on this thread, whichever sheet it belongs to.
thread_local HCellBatchPainter *s_active = nullptr;
// The export scope formatting on this thread, if any.
thread_local HShownTextScope *s_shownTextScope = nullptr;

constexpr int MemoCapacity = 4096;

// Border pens whose segments may be collected and joined. A solid opaque
// line drawn once looks as the same line drawn piece by piece (dashes would
// restart their pattern, a translucent colour would darken where pieces
// overlap). No wider than 2 pixels: half of it then stays on the cell edge
// and the pixel line beside it, which a later cell's white fill (moved in by
// one pixel) and its text never reach.
bool isJoinable(const QPen &pen)
{
    return pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern
        && pen.color().alpha() == 255 && pen.widthF() <= 2;
}

bool isWide(const QPen &pen)
{
    return pen.widthF() > 2;
}

bool hasWideBorder(const HSpreadsheet *book, const HCellData *cell)
{
    if (!book)
        return false;
    for (const quint16 index : { cell->m_leftPenIndex, cell->m_topPenIndex, cell->m_rightPenIndex,
             cell->m_bottomPenIndex }) {
        const HPen *pen = index ? book->penLibrary()->at(index) : nullptr;
        if (pen && pen->getPen() && isWide(*pen->getPen()))
            return true;
    }
    return false;
}

// Cell types drawn by a renderer of their own, which may reach beyond the
// cell where a neighbour's white fill used to cover it.
bool hasOwnRenderer(const HCellData *cell)
{
    switch (cell->m_cellType) {
    case HStyle::RichText:
    case HStyle::DecliningLine:
    case HStyle::BarCode:
    case HStyle::ProgressBar:
    case HStyle::RadioButton:
    case HStyle::CheckBox:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- HShownTextMemo ----

bool HShownTextMemo::find(int kind, int property, const QString &source, QString &shown) const
{
    const auto it = m_texts.constFind(Key((quint32(kind) << 16) | quint16(property), source));
    if (it == m_texts.constEnd())
        return false;
    shown = it.value();
    return true;
}

void HShownTextMemo::insert(int kind, int property, const QString &source, const QString &shown)
{
    // Texts that never repeat must not pile up: start again when full.
    if (m_texts.size() >= MemoCapacity)
        m_texts.clear();
    m_texts.insert(Key((quint32(kind) << 16) | quint16(property), source), shown);
}

// ---- HShownTextScope ----

HShownTextScope::HShownTextScope(const HSheet &sheet)
    : m_sheet(&sheet)
    , m_outer(s_shownTextScope)
{
    s_shownTextScope = this;
}

HShownTextScope::~HShownTextScope()
{
    s_shownTextScope = m_outer;
}

HShownTextMemo *HShownTextScope::memoOf(const HSheet *sheet)
{
    HShownTextScope *scope = s_shownTextScope;
    return scope && scope->m_sheet == sheet ? &scope->m_memo : nullptr;
}

// ---- HCellBatchPainter ----

HCellBatchPainter::HCellBatchPainter(
    HSheet &sheet, QPainter &painter, Ground ground, HShownTextMemo *memo)
    : m_sheet(sheet)
    , m_painter(painter)
    , m_memo(memo)
    , m_thread(QThread::currentThread())
    , m_outer(s_active)
    , m_previousOfSheet(sheet.m_cellBatch)
    , m_plain(sheet.spreadsheet() && !sheet.hasCellDrawingHooks())
    , m_printing(sheet.spreadsheet() && sheet.spreadsheet()->m_isPrinting)
    , m_skipWhite(ground == Ground::White)
{
    // A run started inside another (a cell drawing a page of a sheet into
    // itself) paints over what the outer one drew: the outer borders first.
    if (m_outer)
        m_outer->flush();
    s_active = this;
    sheet.m_cellBatch = this;
    m_painter.save();
}

HCellBatchPainter::~HCellBatchPainter()
{
    flush();
    m_painter.restore();
    m_sheet.m_cellBatch = m_previousOfSheet;
    s_active = m_outer;
}

bool HCellBatchPainter::isPlain(const HCellData *cell, const QRectF &rect) const
{
    if (hasOwnRenderer(cell) || cell->bkPicIndex() != 0 || cell->lineSpacing() != 0)
        return false;
    // Margins that leave no text rectangle: only the cell's clip keeps the
    // text in.
    return rect.width() - 1 - cell->leftCellMargin() - cell->rightCellMargin() > 0
        && rect.height() - 1 - cell->topCellMargin() - cell->bottomCellMargin() > 0;
}

void HCellBatchPainter::drawCell(
    const QRectF &rect, int column, int row, const HCellData *cell, const QRectF &quadrantRect)
{
    if (!cell || qAbs(rect.width()) < 1e-8 || qAbs(rect.height()) < 1e-8)
        return;
    if (!m_plain || !isPlain(cell, rect)) {
        flush();
        m_sheet.drawDataCell(m_painter, rect, column, row, cell, quadrantRect);
        // What such a cell draws past its edges was covered by the white
        // fills of the cells after it; wide borders too.
        if (hasOwnRenderer(cell) || hasWideBorder(m_sheet.spreadsheet(), cell))
            m_skipWhite = false;
        return;
    }

    // The layers of drawDataCell for a cell of text: background, text,
    // borders. No hook is connected, so nothing else is drawn.
    QString shown = m_sheet.getDataCellShowText(column, row, cell);
    if (!cell->m_isShowZero && m_printing && shown == QLatin1String("0"))
        shown.clear();
    const QColor background(cell->m_bkColor);
    if (!m_skipWhite || background != QColor(Qt::white)) {
        flush();
        m_sheet.drawDataCellBackground(m_painter, rect, background);
    }
    m_inText = true;
    m_sheet.drawCellShowText(m_painter, column, row, rect, rect, cell, shown);
    m_inText = false;
    if (m_sheet.isDrawCellLine())
        addBorders(rect, cell);
}

void HCellBatchPainter::addBorders(const QRectF &rect, const HCellData *cell)
{
    const HSpreadsheet *book = m_sheet.spreadsheet();
    if (m_sheet.m_isDrawingToImage || !book)
        return;
    const HPenLibrary *pens = book->penLibrary();
    const int left = int(rect.x());
    const int top = int(rect.y());
    const int right = int(rect.x() + rect.width());
    const int bottom = int(rect.y() + rect.height());
    // In drawDataCellLine's order: left, top, right, bottom.
    const struct {
        quint16 index;
        bool vertical;
        int at, a, b;
    } sides[] = {
        { cell->m_leftPenIndex, true, left, top, bottom },
        { cell->m_topPenIndex, false, top, left, right },
        { cell->m_rightPenIndex, true, right, top, bottom },
        { cell->m_bottomPenIndex, false, bottom, left, right },
    };
    for (const auto &side : sides) {
        if (side.index == 0)
            continue;
        // The pen of the collected segments again: nothing to look up.
        if (side.index == m_lineIndex && !m_segments.isEmpty()) {
            m_segments.append(
                { side.vertical, side.at, qMin(side.a, side.b), qMax(side.a, side.b) });
            continue;
        }
        const HPen *pen = pens->at(side.index);
        if (!pen || !pen->getPen())
            continue;
        const QPen &qpen = *pen->getPen();
        if (!isJoinable(qpen)) {
            // Drawn in its place, after everything collected before it.
            flush();
            if (side.vertical)
                drawLineNow(qpen, side.at, side.a, side.at, side.b);
            else
                drawLineNow(qpen, side.a, side.at, side.b, side.at);
            if (isWide(qpen))
                m_skipWhite = false;
            continue;
        }
        // Segments of another pen may overlap these: keep their order.
        if (!m_segments.isEmpty() && !(qpen == m_linePen))
            flush();
        m_linePen = qpen;
        m_lineIndex = side.index;
        m_segments.append({ side.vertical, side.at, qMin(side.a, side.b), qMax(side.a, side.b) });
    }
}

void HCellBatchPainter::drawLineNow(const QPen &pen, int x1, int y1, int x2, int y2)
{
    m_painter.setPen(pen);
    m_painter.drawLine(x1, y1, x2, y2);
}

void HCellBatchPainter::flush()
{
    if (m_segments.isEmpty())
        return;
    std::sort(m_segments.begin(), m_segments.end(), [](const Segment &l, const Segment &r) {
        return std::tie(l.vertical, l.at, l.a, l.b) < std::tie(r.vertical, r.at, r.a, r.b);
    });
    // Runs on one line that touch or overlap become one line; a shared edge
    // of two cells is drawn once.
    QVector<QLine> lines;
    lines.reserve(m_segments.size());
    const auto emitRun = [&lines](const Segment &s) {
        if (s.vertical)
            lines.append(QLine(s.at, s.a, s.at, s.b));
        else
            lines.append(QLine(s.a, s.at, s.b, s.at));
    };
    Segment run = m_segments.first();
    for (int i = 1; i < m_segments.size(); ++i) {
        const Segment &s = m_segments.at(i);
        if (s.vertical == run.vertical && s.at == run.at && s.a <= run.b) {
            run.b = qMax(run.b, s.b);
        } else {
            emitRun(run);
            run = s;
        }
    }
    emitRun(run);
    m_segments.clear();
    // QPainter drops a pen equal to its own without telling the engine, and
    // the PDF engine sets up its line drawing only when told: a border pen
    // equal to the text pen, or to the painter's first pen, would be drawn
    // with whatever the engine last set up (a hairline). Tell it.
    if (m_painter.pen() == m_linePen)
        m_painter.setPen(Qt::NoPen);
    m_painter.setPen(m_linePen);
    m_painter.drawLines(lines);
}

bool HCellBatchPainter::drawsTextOn(const QPainter &painter) const
{
    return m_inText && &painter == &m_painter;
}

void HCellBatchPainter::useTextStyle(const HCellData *cell)
{
    // QPainter ignores a pen equal to its own.
    m_painter.setPen(QColor(cell->m_fontColor));
    const quint32 key = (quint32(cell->m_font) << 16) | cell->letterSpacing();
    // Another drawing may have changed the font since: compare with the
    // painter's, which shares its data with m_font while untouched.
    if (m_hasFont && key == m_fontKey && m_painter.font() == m_font)
        return;
    const HSpreadsheet *book = m_sheet.spreadsheet();
    const HFont *pooled = book ? book->fontLibrary()->at(cell->m_font) : nullptr;
    QFont font = pooled ? QFont(*pooled) : QFont();
    if (cell->letterSpacing() > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, cell->letterSpacing());
    m_painter.setFont(font);
    m_font = m_painter.font();
    m_fontKey = key;
    m_hasFont = true;
}

HShownTextMemo *HCellBatchPainter::memo() const
{
    // Formatting may be asked for from another thread while a page draws.
    return m_memo && QThread::currentThread() == m_thread ? m_memo : nullptr;
}
