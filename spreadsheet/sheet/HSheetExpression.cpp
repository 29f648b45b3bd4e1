#include "spreadsheet/sheet/HSheetExpression.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// ---- Reference patterns ----

// Built once; const matching is safe from any thread.
const QRegularExpression &cellPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Z]+[1-9][0-9]*"));
    return pattern;
}

const QRegularExpression &rangePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(\\$*[A-Z]+\\$*[1-9][0-9]*):(\\$*[A-Z]+\\$*[1-9][0-9]*)"));
    return pattern;
}

// A sheet name is word characters, "|" and the ideographs U+4E00..U+9FA5.
const QRegularExpression &sheetCellPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("[\\w|\\x{4E00}-\\x{9FA5}]+![A-Z]+[1-9][0-9]*"));
    return pattern;
}

const QRegularExpression &sheetRangePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("[\\w|\\x{4E00}-\\x{9FA5}]+!([A-Z]+[1-9][0-9]*):"
                       "([\\w|\\x{4E00}-\\x{9FA5}]+!)*([A-Z]+[1-9][0-9]*)"));
    return pattern;
}

// The text with every sheet-qualified range and reference overwritten by
// blanks of the same length, so that matching plain references in it gives
// positions valid in the original, and no reference of another sheet (the
// B2 of Sheet2!A1:B2 included) is taken for one of this sheet. Blanks rather
// than removal keep the neighbours of a removed reference from joining.
QString blankSheetReferences(const QString &text)
{
    if (!text.contains(QLatin1Char('!')))
        return text;
    QString blanked = text;
    for (const QRegularExpression *pattern : {&sheetRangePattern(), &sheetCellPattern()}) {
        QRegularExpressionMatchIterator it = pattern->globalMatch(blanked);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            blanked.replace(m.capturedStart(), m.capturedLength(),
                            QString(m.capturedLength(), QLatin1Char(' ')));
        }
    }
    return blanked;
}

// Appends "A1,B1,A2,B2" for the rectangle begin..end, each name after
// `prefix`, and takes its cells from `budget`. False, with nothing appended,
// when the rectangle holds more cells than are left in the budget; a
// reversed rectangle appends nothing.
bool appendCellList(const HCell &begin, const HCell &end, const QString &prefix, qint64 &budget,
                    QString &out)
{
    const qint64 columns = qint64(end.x()) - begin.x() + 1;
    const qint64 rows = qint64(end.y()) - begin.y() + 1;
    if (columns <= 0 || rows <= 0)
        return true;
    if (columns > budget || rows > budget || columns * rows > budget)
        return false;
    budget -= columns * rows;
    QVector<QString> letters;
    letters.reserve(int(columns));
    for (int x = begin.x(); x <= end.x(); ++x)
        letters.append(prefix + itos_27(x));
    bool first = true;
    for (int y = begin.y(); y <= end.y(); ++y) {
        const QString row = QString::number(y);
        for (const QString &column : qAsConst(letters)) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            out += column;
            out += row;
        }
    }
    return true;
}

// The cells of a range the text names, with what its list costs the budget.
struct RangeList
{
    QString text;      // null: refused, the range stays as written
    qint64 cells = 0;
};

// Rewrites every match of `pattern` in one pass, left to right, by the list
// `listOf(match, budget)` gives (a null text keeps the match). Each
// occurrence is replaced on its own, so a range that is the beginning of a
// longer one (A1:B1 and A1:B10) cannot corrupt it. A repeated range is
// listed once but written out, and so paid for, at every occurrence: the
// budget bounds the text this makes. False when a range was kept as written.
template<typename ListOf>
bool expandMatches(QString &expr, const QRegularExpression &pattern, qint64 &budget, ListOf listOf)
{
    QRegularExpressionMatchIterator it = pattern.globalMatch(expr);
    if (!it.hasNext())
        return true;
    QHash<QString, RangeList> lists;
    QString out;
    int last = 0;
    bool complete = true;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString text = m.captured(0);
        auto found = lists.find(text);
        if (found == lists.end()) {
            qint64 left = budget;
            RangeList list;
            list.text = listOf(m, left);
            list.cells = budget - left;
            budget = left;
            found = lists.insert(text, list);
        } else if (!found->text.isNull()) {
            if (found->cells > budget)
                found->text = QString(); // refused from here on
            else
                budget -= found->cells;
        }
        out += expr.midRef(last, m.capturedStart() - last);
        if (found->text.isNull()) {
            complete = false;
            out += text;
        } else {
            out += QLatin1Char('[');
            out += found->text;
            out += QLatin1Char(']');
        }
        last = m.capturedEnd();
    }
    out += expr.midRef(last);
    expr = out;
    return complete;
}

// A text that is not null even when empty: the list of a reversed range.
QString listOrNull(const HCell &begin, const HCell &end, const QString &prefix, qint64 &budget)
{
    QString list(QLatin1String(""));
    return appendCellList(begin, end, prefix, budget, list) ? list : QString();
}

// Whether the text names a removed cell: DeletedReference outside a
// double-quoted literal (a text that merely reads "#REF!" is no reference).
bool containsDeletedReference(const QString &text)
{
    const QLatin1String marker(HSheetExpression::DeletedReference);
    // Quotes are counted once, up to each occurrence in turn.
    int quotes = 0;
    int counted = 0;
    for (int p = text.indexOf(marker); p >= 0; p = text.indexOf(marker, p + 1)) {
        quotes += text.midRef(counted, p - counted).count(QLatin1Char('"'));
        counted = p;
        if (quotes % 2 == 0)
            return true;
    }
    return false;
}

} // namespace

// ---- Reference walk ----

// Finds the cells that lie on a cycle of formula references: Tarjan's
// strongly connected components, iterative so that long chains of formulas
// cannot exhaust the stack. Cells stay entered until clear(), so a run over
// many cells explores each formula once.
class HSheetExpression::Walk
{
public:
    void clear()
    {
        m_done.clear();
        m_active.clear();
        m_stack.clear();
        m_cycleCells.clear();
        m_counter = 0;
    }
    bool isEntered(const HCell &cell) const
    {
        return m_done.contains(cell) || m_active.contains(cell);
    }
    bool isInCycle(const HCell &cell) const { return m_cycleCells.contains(cell); }

    // Explores from `root` (not entered yet), whose references are given.
    // referencesOf(cell, refs) fills the references of a formula cell and
    // returns false for a cell that holds no formula, which ends the walk
    // there.
    template<typename ReferencesOf>
    void explore(const HCell &root, const QVector<HCell> &rootRefs, ReferencesOf referencesOf)
    {
        QVector<Frame> frames;
        enter(root, rootRefs, frames);
        while (!frames.isEmpty()) {
            Frame &frame = frames.last();
            if (frame.next < frame.refs.size()) {
                const HCell ref = frame.refs.at(frame.next++);
                if (ref == frame.cell)
                    frame.isSelfReference = true;
                if (m_done.contains(ref))
                    continue;
                const auto active = m_active.constFind(ref);
                if (active != m_active.constEnd()) {
                    Entry &entry = m_active[frame.cell];
                    entry.low = std::min(entry.low, active->index);
                    continue;
                }
                QVector<HCell> refs;
                if (referencesOf(ref, refs))
                    enter(ref, refs, frames); // `frame` is dangling from here
                continue;
            }

            // All references done: close the cell's component when it is
            // the component's first cell.
            const HCell cell = frame.cell;
            const bool isSelfReference = frame.isSelfReference;
            frames.removeLast();
            const Entry entry = m_active.value(cell);
            if (entry.low == entry.index) {
                const int first = m_stack.lastIndexOf(cell);
                const bool isCycle = m_stack.size() - first > 1 || isSelfReference;
                for (int i = first; i < m_stack.size(); ++i) {
                    const HCell &member = m_stack.at(i);
                    m_active.remove(member);
                    m_done.insert(member);
                    if (isCycle)
                        m_cycleCells.insert(member);
                }
                m_stack.resize(first);
            }
            if (!frames.isEmpty()) {
                Entry &parent = m_active[frames.last().cell];
                parent.low = std::min(parent.low, entry.low);
            }
        }
    }

private:
    struct Entry
    {
        int index = 0;
        int low = 0;
    };
    struct Frame
    {
        HCell cell;
        QVector<HCell> refs;
        int next = 0;
        bool isSelfReference = false;
    };

    void enter(const HCell &cell, const QVector<HCell> &refs, QVector<Frame> &frames)
    {
        m_active.insert(cell, Entry { m_counter, m_counter });
        ++m_counter;
        m_stack.append(cell);
        frames.append(Frame { cell, refs, 0, false });
    }

    QSet<HCell> m_done;               // components closed
    QHash<HCell, Entry> m_active;     // on the component stack
    QVector<HCell> m_stack;
    QSet<HCell> m_cycleCells;
    int m_counter = 0;
};

// ---- HSheetExpression ----

HSheetExpression::HSheetExpression(HSheet *sheet)
    : m_sheet(sheet)
{
}

HSheetExpression::~HSheetExpression() = default;

HSheetExpression::Walk &HSheetExpression::walk()
{
    if (!m_walk)
        m_walk.reset(new Walk);
    return *m_walk;
}

bool HSheetExpression::runPyExpr(const QString &expr, const QString &second,
                                 QString &result) const
{
    return HPyExpr::runCalcExpr(expr, second, result, m_sheet->spreadsheet()->showInfiniteStr());
}

bool HSheetExpression::judgePyExpr(const QString &expr, bool &truth) const
{
    return HPyExpr::judgeExpr(expr, truth);
}

bool HSheetExpression::parseGroupCell(QString &expr, qint64 &budget)
{
    if (!expr.contains(QLatin1Char(':')))
        return true;
    return expandMatches(expr, rangePattern(), budget,
                        [](const QRegularExpressionMatch &m, qint64 &left) {
                            return listOrNull(HSheet::cellIndexToHCell(m.captured(1)),
                                              HSheet::cellIndexToHCell(m.captured(2)), QString(),
                                              left);
                        });
}

bool HSheetExpression::parseSheetGroupCell(QString &expr, qint64 &budget)
{
    if (!expr.contains(QLatin1Char('!')) || !expr.contains(QLatin1Char(':')))
        return true;
    return expandMatches(expr, sheetRangePattern(), budget, [](const QRegularExpressionMatch &m,
                                                              qint64 &left) {
        const QString text = m.captured(0);
        const QString name = text.left(text.indexOf(QLatin1Char('!')));
        QString end = text.mid(text.indexOf(QLatin1Char(':')) + 1);
        // The end may repeat the sheet's name; any other name, or more than
        // one, leaves no valid end and so an empty list.
        if (end.contains(QLatin1Char('!'))) {
            const QString repeated = name + QLatin1Char('!');
            if (!end.startsWith(repeated) || end.count(QLatin1Char('!')) != 1)
                return QString(QLatin1String(""));
            end.remove(0, repeated.size());
        }
        return listOrNull(HSheet::cellIndexToHCell(m.captured(1)), HSheet::cellIndexToHCell(end),
                          name + QLatin1Char('!'), left);
    });
}

void HSheetExpression::parseGroupCell(QString &expr)
{
    qint64 budget = MaxExpandedCells;
    (void)parseGroupCell(expr, budget);
}

void HSheetExpression::parseSheetGroupCell(QString &expr)
{
    qint64 budget = MaxExpandedCells;
    (void)parseSheetGroupCell(expr, budget);
}

bool HSheetExpression::rangeCorners(const QString &text, HCell &begin, HCell &end)
{
    const QRegularExpressionMatch m = rangePattern().match(
        text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    if (!m.hasMatch() || m.capturedLength() != text.size())
        return false;
    begin = HSheet::cellIndexToHCell(m.captured(1));
    end = HSheet::cellIndexToHCell(m.captured(2));
    return true;
}

bool HSheetExpression::expandRanges(QString &expr, qint64 *cells)
{
    // Sheet-qualified ranges first: the plain range pattern would otherwise
    // take the A1:B2 out of Sheet2!A1:B2.
    qint64 budget = MaxExpandedCells;
    const bool sheetRanges = parseSheetGroupCell(expr, budget);
    const bool plainRanges = parseGroupCell(expr, budget);
    if (cells)
        *cells = MaxExpandedCells - budget;
    return sheetRanges && plainRanges;
}

void HSheetExpression::parseCellStr(const QString &expr, QMap<HCell, uchar> &cells)
{
    const QString blanked = blankSheetReferences(expr);
    cells.clear();
    QRegularExpressionMatchIterator it = cellPattern().globalMatch(blanked);
    while (it.hasNext())
        cells.insert(HSheet::cellIndexToHCell(it.next().captured(0)), 0);
}

void HSheetExpression::parseCellStr(const QString &expr, QMap<QString, uchar> &texts)
{
    if (!expr.contains(QLatin1Char('!')))
        return;
    const QString blanked = blankSheetReferences(expr);
    texts.clear();
    QRegularExpressionMatchIterator it = cellPattern().globalMatch(blanked);
    while (it.hasNext())
        texts.insert(it.next().captured(0), 0);
}

QVector<HCell> HSheetExpression::referencedCells(const QString &prepared)
{
    // Unlike the text overload of parseCellStr, references are collected
    // whether or not the text names another sheet.
    QMap<QString, uchar> texts;
    QRegularExpressionMatchIterator it = cellPattern().globalMatch(blankSheetReferences(prepared));
    while (it.hasNext())
        texts.insert(it.next().captured(0), 0);
    QVector<HCell> cells;
    cells.reserve(texts.size());
    for (auto t = texts.cbegin(); t != texts.cend(); ++t)
        cells.append(HSheet::cellIndexToHCell(t.key()));
    return cells;
}

QString HSheetExpression::formulaText(const HCellData &record) const
{
    return m_sheet->spreadsheet()->textsLibrary()->at(record.getTextIndex());
}

// Null when a range was left out for the bound on expanded cells.
QString HSheetExpression::prepareExpression(const QString &formula) const
{
    QString prepared = formula;
    if (!expandRanges(prepared))
        return QString();
    emit m_sheet->spreadsheet()->sig_prepareCalcExpression(prepared);
    return prepared;
}

bool HSheetExpression::calcExpression(int column, int row, bool isTopLevel, QString &result)
{
    return calcExpression(column, row, m_sheet->getCellDataP(column, row, false), isTopLevel,
                          result);
}

bool HSheetExpression::calcExpression(int column, int row, HCellData *p, bool isTopLevel,
                                      QString &result)
{
    Walk &w = walk();
    if (isTopLevel) {
        m_faults = NoFault;
        if (m_runDepth == 0)
            w.clear();
    }
    if (!p) {
        result = QStringLiteral("0");
        return true;
    }
    const QString formula = formulaText(*p);
    if (formula.isEmpty()) {
        result.clear();
        return true;
    }
    const HCell cell(column, row);
    if (!isTopLevel && w.isEntered(cell)) {
        result = QStringLiteral("0");
        return false;
    }

    const QString prepared = prepareExpression(formula);
    // The referenced formulas are walked, not computed: their values would
    // not be used, as references reach the engine as names. Cells without a
    // formula hold data, which is never run as a script.
    if (!w.isEntered(cell)) {
        w.explore(cell, referencedCells(prepared), [this](const HCell &ref, QVector<HCell> &refs) {
            const HCellData *r = m_sheet->getCellDataPConst(ref.x(), ref.y());
            if (!r || !r->m_isExpression)
                return false;
            const QString text = formulaText(*r);
            if (!text.isEmpty())
                refs = referencedCells(prepareExpression(text));
            return true;
        });
    }
    if (isTopLevel && w.isInCycle(cell))
        m_faults |= CycleFault;
    // Ranges past the bound: failed as the engine fails a formula.
    if (prepared.isNull()) {
        result = formula;
        return false;
    }

    // As in spreadsheets, a formula that names a removed cell is an error
    // whatever else it computes.
    if (containsDeletedReference(prepared)) {
        if (isTopLevel)
            m_faults |= DeletedReferenceFault;
        result = QLatin1String(DeletedReference);
        return false;
    }
    return runPyExpr(prepared, QString(), result);
}

void HSheetExpression::beginRun()
{
    if (m_runDepth++ == 0)
        walk().clear();
}

void HSheetExpression::endRun()
{
    if (m_runDepth > 0 && --m_runDepth == 0)
        walk().clear();
}
