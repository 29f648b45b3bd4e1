#pragma once
// Draws a run of cells of one sheet on one painter, as the page drawer does
// for the cells of a page: the picture HSheet::drawDataCell gives cell by
// cell, with far fewer painter state changes, each of which a PDF file would
// record. No save, restore or clip per cell (a text that does not fit its
// rectangle is still clipped there by the text layout); a pen or font is set
// only when it changes; a white background on a white ground is left out;
// border segments of one plain pen are collected and drawn joined, as one
// path, before anything that could cover them and when the run ends.
//
// A cell goes through drawDataCell unchanged, after the borders collected so
// far, wherever a shortcut could show: a drawing hook connected
// (sig_drawCell, sig_drawCellText, the custom cell painter), a picture, rich
// text, a special renderer, line spacing, margins wider than the cell.
//
// Lives on the stack for one page, on the thread that paints. The painter's
// state is saved at construction and restored at destruction. An override
// of drawCellShowText reached from here must leave the painter as it found
// it.
#include <QFont>
#include <QHash>
#include <QPair>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QVector>

class HCellData;
class HSheet;
class QPainter;
class QThread;

// Shown texts of formatted cells by their source text, for one output run:
// parsing a date for every cell dominates a report's formatting, and report
// columns repeat their dates. Holds at most a few thousand texts.
class HShownTextMemo {
public:
    // kind: the cell type; property: its format index.
    bool find(int kind, int property, const QString &source, QString &shown) const;
    void insert(int kind, int property, const QString &source, const QString &shown);

private:
    using Key = QPair<quint32, QString>;
    QHash<Key, QString> m_texts;
};

// Keeps the shown texts of one sheet in a memo while it lives, for a writer
// that formats every cell of a sheet outside drawing (a file export). Only
// formatting of that sheet on the thread that made the scope uses the memo,
// and a drawing run's own memo comes first. Scopes nest; the innermost one
// is in charge. Lives on the stack.
class HShownTextScope {
public:
    explicit HShownTextScope(const HSheet &sheet);
    ~HShownTextScope();
    HShownTextScope(const HShownTextScope &) = delete;
    HShownTextScope &operator=(const HShownTextScope &) = delete;

    // The memo of the scope alive for `sheet` on this thread, if any.
    static HShownTextMemo *memoOf(const HSheet *sheet);

private:
    const HSheet *m_sheet;
    HShownTextMemo m_memo;
    HShownTextScope *m_outer;
};

class HCellBatchPainter {
public:
    // What lies under the cells. On a white ground (paper, or an image
    // filled white) a white background is left out, as it would cover only
    // white: earlier cells keep to their own rectangles and their borders,
    // at most 2 pixels wide, stop short of the area a white fill covers.
    // After a wider border or a cell with a renderer of its own, white
    // backgrounds are drawn for the rest of the run; on any other ground
    // they all are.
    enum class Ground { Unknown, White };

    // `memo`, when given, outlives the painter and keeps shown texts for
    // later runs of the same output.
    HCellBatchPainter(
        HSheet &sheet, QPainter &painter, Ground ground, HShownTextMemo *memo = nullptr);
    ~HCellBatchPainter();
    HCellBatchPainter(const HCellBatchPainter &) = delete;
    HCellBatchPainter &operator=(const HCellBatchPainter &) = delete;

    // Draws as drawDataCell(painter, rect, column, row, cell, quadrantRect).
    void drawCell(
        const QRectF &rect, int column, int row, const HCellData *cell, const QRectF &quadrantRect);
    // Draws the collected borders now.
    void flush();

private:
    friend class HSheet;

    // A border segment: horizontal ones at `at` = y from a to b in x,
    // vertical ones at `at` = x from a to b in y.
    struct Segment {
        bool vertical;
        int at;
        int a;
        int b;
    };

    bool isPlain(const HCellData *cell, const QRectF &rect) const;
    void addBorders(const QRectF &rect, const HCellData *cell);
    void drawLineNow(const QPen &pen, int x1, int y1, int x2, int y2);

    // For HSheet::drawCellShowText: true while it draws the text of the cell
    // drawCell is drawing on this painter, so it may take the short way.
    // Only cells of a run that found no drawing hook get there.
    bool drawsTextOn(const QPainter &painter) const;
    // The cell's font colour and font on the painter, each set only when it
    // differs from the painter's.
    void useTextStyle(const HCellData *cell);
    // For HSheet's formatting: the memo, on the thread that draws only.
    HShownTextMemo *memo() const;

    HSheet &m_sheet;
    QPainter &m_painter;
    HShownTextMemo *m_memo;
    QThread *m_thread;
    HCellBatchPainter *m_outer; // the run this one interrupts, if any
    HCellBatchPainter *m_previousOfSheet; // the sheet's run before this one
    bool m_plain; // no hooks: shortcuts allowed
    bool m_printing;
    bool m_skipWhite; // white backgrounds cover nothing visible
    bool m_inText = false;

    // The font this run set last and the cell attributes it was made from.
    QFont m_font;
    quint32 m_fontKey = 0;
    bool m_hasFont = false;

    // Collected border segments, all of m_linePen, the pen pool's entry
    // m_lineIndex (the pool does not change while cells are drawn).
    QPen m_linePen;
    int m_lineIndex = -1;
    QVector<Segment> m_segments;
};
