// The expression tokenizer: takes the references only the report engine can
// resolve out of a cell expression and leaves numbered placeholders
// "!@n@!" in their place, for the evaluator to fill in.
//
// Runs on the generation thread and on the data-set worker threads at once.
// The patterns are compiled once per process; each thread matches on copies
// of its own, which share the compiled engine but keep position and captured
// text apart.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QRegExp>
#include <QSet>
#include <QVector>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HParamValue.h"

namespace {

// ---- Patterns ----

// Classic Qt syntax, greedy, case-sensitive: \w includes letters of every
// script, digits, marks and "_", and 一-龥 is U+4E00..U+9FA5.
enum PatternId {
    BracketedPattern,      // A1[B2:-1]
    BracketedSheetPattern, // A1[B2:!-1]
    OffsetPattern,         // A1:-1
    OffsetSheetPattern,    // A1:!-1
    TemplateCellPattern,   // [report2](p=1)Sheet1!A1
    RangePattern,          // A1:B2
    SheetCellPattern,      // Sheet2!A1
    DollarPattern,         // $A$1 with one character on either side
    PatternCount
};

// Every pattern but the template one starts with a repeated class. Tried at
// each position of a long run of that class, the plain scan costs the square
// of the run: an expression of a few thousand capitals took seconds. So
// those patterns are tried, anchored, only where the leftmost match can
// start; see nextMatch.
struct Patterns
{
    QRegExp anchored[PatternCount]; // "^" + pattern, matched at an offset
    QRegExp templateCell;           // starts with "[": scanned plainly
    QRegExp sheetNameRun;           // the first class of the sheet-cell pattern
};

const Patterns &patterns()
{
    static const Patterns compiled = [] {
        const QString texts[PatternCount] = {
            QStringLiteral("[A-Z]+[1-9][0-9]*\\[[A-Z]+[1-9][0-9]*:-*[1-9][0-9]*\\]"),
            QStringLiteral("[A-Z]+[1-9][0-9]*\\[[A-Z]+[1-9][0-9]*:!-*[1-9][0-9]*\\]"),
            QStringLiteral("[A-Z]+[1-9][0-9]*:-*[1-9][0-9]*"),
            QStringLiteral("[A-Z]+[1-9][0-9]*:!-*[1-9][0-9]*"),
            QStringLiteral("\\[[^\\[]+\\](\\([^\\[]+\\))*[\\w|\u4E00-\u9FA5]+![A-Z]+[1-9][0-9]*"),
            QStringLiteral("[A-Z]+[1-9][0-9]*:[A-Z]+[1-9][0-9]*"),
            QStringLiteral("[\\w|\u4E00-\u9FA5]+![A-Z]+[1-9][0-9]*"),
            QStringLiteral("[^0-9]{0,1}\\${0,1}[A-Z]+\\${0,1}[1-9]+[0-9]*[^A-Z0-9\\(]{1,1}"),
        };
        const auto compile = [](const QString &text) {
            QRegExp rx(text, Qt::CaseSensitive, QRegExp::RegExp);
            // Builds the matcher now, inside the guarded initialisation:
            // later copies only read this object, from any thread.
            (void)rx.isValid();
            return rx;
        };
        Patterns p;
        for (int i = 0; i < PatternCount; ++i)
            p.anchored[i] = compile(QLatin1Char('^') + texts[i]);
        p.templateCell = compile(texts[TemplateCellPattern]);
        p.sheetNameRun = compile(QStringLiteral("[\\w|\u4E00-\u9FA5]+"));
        return p;
    }();
    return compiled;
}

// This thread's matchers; a copy shares the compiled engine but keeps its
// own position and captured text. The tokenizer never calls itself, so one
// set per thread is enough.
Patterns &matchers()
{
    thread_local Patterns own = patterns();
    return own;
}

bool isCapital(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Where a match of the dollar pattern may start. It opens with an optional
// non-digit, an optional "$" and capitals, so a start needs a "$" or a
// capital at or right after it. A capital behind a capital (both at or after
// from) is passed over unless a "$" follows it: a match there also starts
// one position earlier, the earlier capital taking the place of the first
// character or joining the run of capitals.
bool mayStartDollar(const QString &s, int from, int p)
{
    const QChar c = s.at(p);
    const bool dollarNext = p + 1 < s.size() && s.at(p + 1) == QLatin1Char('$');
    if (c == QLatin1Char('$'))
        return true;
    if (isCapital(c))
        return !(p > from && isCapital(s.at(p - 1)) && !dollarNext);
    return !isAsciiDigit(c) && p + 1 < s.size() && (dollarNext || isCapital(s.at(p + 1)));
}

// The leftmost match of the pattern at or after from, exactly as a plain
// scan finds it (start, text and length in the matcher); -1 when none.
// A match starting inside a run of the pattern's leading class (capitals,
// or sheet-name characters) implies one at the start of the run, as the
// repeated class takes the run's front too; so only run starts are tried.
int nextMatch(PatternId id, const QString &s, int from, QRegExp *&rx)
{
    Patterns &m = matchers();
    if (id == TemplateCellPattern) {
        rx = &m.templateCell;
        return rx->indexIn(s, from);
    }
    rx = &m.anchored[id];
    const auto matchesAt = [&](int p) {
        return rx->indexIn(s, p, QRegExp::CaretAtOffset) == p;
    };
    if (id == SheetCellPattern) {
        int p = from;
        while ((p = m.sheetNameRun.indexIn(s, p)) >= 0) {
            if (matchesAt(p))
                return p;
            p += m.sheetNameRun.matchedLength();
        }
        return -1;
    }
    for (int p = from; p < s.size(); ++p) {
        const bool candidate = id == DollarPattern
            ? mayStartDollar(s, from, p)
            : isCapital(s.at(p)) && (p == from || !isCapital(s.at(p - 1)));
        if (candidate && matchesAt(p))
            return p;
    }
    return -1;
}

// ---- Items and placeholders ----

QString placeholder(int n)
{
    return QStringLiteral("!@") + QString::number(n) + QStringLiteral("@!");
}

QString quoteMark(int m)
{
    return QStringLiteral("^%") + QString::number(m) + QStringLiteral("%^");
}

// Appends the item and returns its placeholder.
QString takeItem(const QString &text, int kind, QStringList &items, QList<int> &kinds)
{
    items.append(text);
    kinds.append(kind);
    return placeholder(items.size());
}

// A text rebuilt in one pass with some of its pieces replaced by
// placeholders. Replacing each piece in place would move the rest of the
// text every time: a range written out as its cells gives tens of thousands
// of references. The scans read forward only, so going on behind a piece
// in the old text finds what they would find behind its placeholder.
class Rewrite
{
public:
    explicit Rewrite(QString &text) : m_text(text) {}
    const QString &text() const { return m_text; }
    // Puts mark in place of the piece at pos, of length characters; pieces
    // come in text order.
    void replace(int pos, int length, const QString &mark)
    {
        if (m_out.isNull())
            m_out.reserve(m_text.size() * 2);
        m_out += m_text.midRef(m_from, pos - m_from);
        m_out += mark;
        m_from = pos + length;
    }
    // The text gets its new form.
    void finish()
    {
        if (m_out.isNull())
            return;
        m_out += m_text.midRef(m_from);
        m_text = m_out;
    }

private:
    QString &m_text;
    QString m_out;
    int m_from = 0;
};

// Every match of the pattern, from the start, becomes an item and is
// replaced at the match; the scan goes on behind it, so a placeholder (no
// letters) is never matched again.
void takeMatches(QString &s, PatternId id, int kind, QStringList &items, QList<int> &kinds)
{
    Rewrite rewrite(s);
    QRegExp *rx = nullptr;
    int pos = 0;
    while ((pos = nextMatch(id, s, pos, rx)) >= 0) {
        const int length = rx->matchedLength();
        rewrite.replace(pos, length, takeItem(rx->cap(0), kind, items, kinds));
        pos += length;
    }
    rewrite.finish();
}

// Data-set calls: every complete call of the name becomes one item, and
// every identical call text shares its placeholder. The search steps five
// characters past each occurrence; that is behind the placeholder when the
// call was taken and inside the name when it was not.
void takeDataSetCalls(QString &s, const QString &name, int kind, QStringList &items,
                      QList<int> &kinds)
{
    int pos = s.indexOf(name, 0, Qt::CaseSensitive);
    while (pos >= 0) {
        int open = -1;
        int close = -1;
        if (searchPairOfChar(s, QLatin1Char('('), QLatin1Char(')'), pos, open, close)) {
            const QString call = s.mid(pos, close - pos + 1);
            s.replace(call, takeItem(call, kind, items, kinds), Qt::CaseSensitive);
        }
        pos = s.indexOf(name, pos + 5, Qt::CaseSensitive);
    }
}

// SQL calls: like the data-set calls, but after each taken call the search
// goes on at the placeholder, and an unclosed call is passed over. Going on
// there finds what a search from the start would: every call before it was
// unclosed, and taking out a call (balanced brackets) closes none of them.
// So unclosed calls are not scanned again and again.
void takeSqlCalls(QString &s, QStringList &items, QList<int> &kinds)
{
    const QString name = QStringLiteral("SQLGETDATA");
    int pos = s.indexOf(name, 0, Qt::CaseSensitive);
    while (pos >= 0) {
        int open = -1;
        int close = -1;
        if (searchPairOfChar(s, QLatin1Char('('), QLatin1Char(')'), pos, open, close)) {
            const QString call = s.mid(pos, close - pos + 1);
            s.replace(call, takeItem(call, HDBExpandEngine::ExprSqlGetData, items, kinds),
                      Qt::CaseSensitive);
            pos = s.indexOf(name, pos, Qt::CaseSensitive);
        } else {
            pos = s.indexOf(name, pos + name.size(), Qt::CaseSensitive);
        }
    }
}

// Replaces the double-quoted texts that the reference scans must not see
// by marks "^%m%^". A pair is kept out when it opens the text or when no
// single quote stands before either of its quotes (a double-quoted text
// inside a single-quoted one is left to the scans). The next pair is looked
// for from one behind the opening quote, so the closing quote of a pair left
// in place opens the next. One pass over the original text: a mark holds no
// quote, so a search behind a hidden pair goes on behind its closing quote.
QStringList hideQuotedTexts(QString &s)
{
    QStringList quoted;
    const QChar dq = QLatin1Char('"');
    const QChar sq = QLatin1Char('\'');
    Rewrite rewrite(s);
    int open = s.indexOf(dq);
    while (open >= 0) {
        const int close = s.indexOf(dq, open + 1);
        if (close < 0)
            break;
        if (open == 0 || (s.at(open - 1) != sq && s.at(close - 1) != sq)) {
            quoted.append(s.mid(open, close - open + 1));
            rewrite.replace(open, close - open + 1, quoteMark(quoted.size()));
            open = s.indexOf(dq, close + 1);
        } else {
            open = close;
        }
    }
    rewrite.finish();
    return quoted;
}

// Puts the hidden texts back in one pass over the text, so a hidden text
// that itself reads like a mark stays as it was. Marks of other numbers are
// left alone.
void restoreQuotedTexts(QString &s, const QStringList &quoted)
{
    if (quoted.isEmpty())
        return;
    QString out;
    out.reserve(s.size());
    int from = 0;
    int pos = s.indexOf(QLatin1String("^%"));
    while (pos >= 0) {
        int end = pos + 2;
        while (end < s.size() && s.at(end).isDigit() && s.at(end).unicode() < 128)
            ++end;
        bool ok = false;
        const int m = s.midRef(pos + 2, end - pos - 2).toInt(&ok);
        if (ok && m >= 1 && m <= quoted.size() && s.midRef(end, 2) == QLatin1String("%^")) {
            out += s.midRef(from, pos - from);
            out += quoted.at(m - 1);
            from = end + 2;
            pos = s.indexOf(QLatin1String("^%"), from);
        } else {
            pos = s.indexOf(QLatin1String("^%"), pos + 1);
        }
    }
    out += s.midRef(from);
    s = out;
}

// "&" references: the reference found from the letter behind an "&",
// together with the one character in front of it. Stops at the first "&"
// not followed by a capital letter.
void takeAmpRefs(QString &s, QStringList &items, QList<int> &kinds)
{
    Rewrite rewrite(s);
    int amp = s.indexOf(QLatin1Char('&'));
    while (amp >= 0 && amp + 1 < s.size() && isCapital(s.at(amp + 1))) {
        int first = -1;
        int last = -1;
        if (!searchCellIndexStr(s, amp + 1, &first, &last))
            break;
        const int length = last - first + 2;
        rewrite.replace(first - 1, length,
            takeItem(s.mid(first - 1, length), HDBExpandEngine::ExprAmpRef, items, kinds));
        // Go on behind the reference: from the end of a placeholder longer
        // than it the scan would pass over the start of what follows.
        amp = s.indexOf(QLatin1Char('&'), first - 1 + length);
    }
    rewrite.finish();
}

// Plain references, each occurrence an item of its own.
void takeCellRefs(QString &s, QStringList &items, QList<int> &kinds)
{
    Rewrite rewrite(s);
    int first = -1;
    int last = -1;
    int from = 0;
    while (searchCellIndexStr(s, from, &first, &last)) {
        rewrite.replace(first, last - first + 1,
            takeItem(s.mid(first, last - first + 1), HDBExpandEngine::ExprCellRef, items, kinds));
        from = last + 1;
    }
    rewrite.finish();
}

// "$" references: the pattern takes one character on either side, which are
// not part of the item (a leading "$" or capital letter is). A match already
// listed as an item is passed over.
void takeDollarRefs(QString &s, QStringList &items, QList<int> &kinds)
{
    Rewrite rewrite(s);
    // The items as a set: a text of many references would otherwise search
    // the whole list for each.
    QSet<QString> listed(items.cbegin(), items.cend());
    QRegExp *rx = nullptr;
    int pos = 0;
    while ((pos = nextMatch(DollarPattern, s, pos, rx)) >= 0) {
        QString ref = rx->cap(0);
        if (listed.contains(ref)) {
            pos += ref.size();
            continue;
        }
        if (ref.at(0) != QLatin1Char('$') && !isCapital(ref.at(0))) {
            ref.remove(0, 1);
            ++pos;
        }
        if (!isAsciiDigit(ref.at(ref.size() - 1)))
            ref.chop(1);
        listed.insert(ref);
        rewrite.replace(pos, ref.size(), takeItem(ref, HDBExpandEngine::ExprCellRef, items, kinds));
        pos += ref.size();
    }
    rewrite.finish();
}

} // namespace

// ---- Tokenizer ----

void HDBExpandEngine::distillExprStr(QString &expr, QStringList &items, QList<int> &kinds,
                                     bool cellRefsOnly, bool takeRefs)
{
    // The end marker gives a reference at the very end the following
    // character that the reference scan needs.
    expr.append(QLatin1Char('~'));
    items.clear();
    const bool hasSheet = expr.contains(QLatin1Char('!'));
    bool hasColon = false;
    bool hasBracket = false;
    bool hasDataSet = false;
    bool hasSql = false;
    bool hasDollar = false;
    if (expr.size() > 3) {
        if (!cellRefsOnly) {
            hasBracket = expr.contains(QLatin1Char('['));
            hasColon = expr.contains(QLatin1Char(':'));
            hasDataSet = expr.contains(QLatin1String("DSGET"));
            hasSql = expr.contains(QLatin1String("SQLGETDATA("));
        }
        hasDollar = expr.contains(QLatin1Char('$'));
    }

    QStringList quoted;
    if (!cellRefsOnly) {
        // Function calls, before the quoted texts are hidden: their
        // arguments are quoted.
        if (hasDataSet) {
            takeDataSetCalls(expr, QStringLiteral("DSGETDATAARRAY"), ExprDsGetDataArray, items,
                             kinds);
            takeDataSetCalls(expr, QStringLiteral("DSGETDATA"), ExprDsGetData, items, kinds);
            takeDataSetCalls(expr, QStringLiteral("DSGETALLDATA"), ExprDsGetAllData, items,
                             kinds);
        }
        if (hasSql)
            takeSqlCalls(expr, items, kinds);
        quoted = hideQuotedTexts(expr);
    }

    if (takeRefs) {
        if (!cellRefsOnly) {
            if (expr.size() > 9) {
                const QString indexCalls[] = {QStringLiteral("COLINDEX()"),
                                              QStringLiteral("ROWINDEX()")};
                const int indexKinds[] = {ExprColIndex, ExprRowIndex};
                for (int i = 0; i < 2; ++i) {
                    const int at = expr.indexOf(indexCalls[i]);
                    if (at >= 0)
                        expr.replace(at, indexCalls[i].size(),
                                     takeItem(indexCalls[i], indexKinds[i], items, kinds));
                }
            }
            takeAmpRefs(expr, items, kinds);
            if (hasColon && hasBracket) {
                takeMatches(expr, BracketedPattern, ExprBracketedCell, items, kinds);
                if (hasSheet)
                    takeMatches(expr, BracketedSheetPattern, ExprBracketedCell, items, kinds);
            }
            if (hasColon) {
                takeMatches(expr, OffsetPattern, ExprOffsetCell, items, kinds);
                if (hasSheet)
                    takeMatches(expr, OffsetSheetPattern, ExprOffsetCell, items, kinds);
            }
            if (hasSheet && hasBracket)
                takeMatches(expr, TemplateCellPattern, ExprTemplateCell, items, kinds);
            if (hasColon)
                takeMatches(expr, RangePattern, ExprRange, items, kinds);
        }
        if (hasSheet)
            takeMatches(expr, SheetCellPattern, ExprSheetCell, items, kinds);
        takeCellRefs(expr, items, kinds);
        if (hasDollar)
            takeDollarRefs(expr, items, kinds);
    }

    // Items keep a mark that lies inside them; only the expression gets its
    // quoted texts back.
    restoreQuotedTexts(expr, quoted);
    if (expr.endsWith(QLatin1Char('~')))
        expr.chop(1);
}

bool HDBExpandEngine::distillPriorityExprStr(const QString &expr, QStringList &parts)
{
    // Walks down the first chain of nested groups in one pass over the text:
    // each group's closing bracket comes from one pairing of all brackets,
    // and the next group of the chain is looked for from where this one
    // opens, never copying or scanning a level's text again.
    const int size = expr.size();
    int start = expr.indexOf(QLatin1String("$("));
    if (start < 0)
        return false;
    QVector<int> closing(size, -1);
    QVector<int> opened;
    for (int i = start; i < size; ++i) {
        if (expr.at(i) == QLatin1Char('('))
            opened.append(i);
        else if (expr.at(i) == QLatin1Char(')') && !opened.isEmpty())
            closing[opened.takeLast()] = i;
    }
    int open = -1;
    int close = -1;
    // The group found last and the end of the text it lies in.
    int end = size;
    for (;;) {
        if (start < 0 || start + 1 >= end || closing.at(start + 1) < 0
            || closing.at(start + 1) >= end)
            break;
        open = start + 1;
        close = closing.at(open);
        end = close;
        start = expr.indexOf(QLatin1String("$("), open + 1);
    }
    if (open < 0)
        return false;
    parts.append(expr.mid(open + 1, close - open - 1));
    return true;
}

void HDBExpandEngine::replaceExpressionByDataType(QString &expr, const QString &placeholder,
                                                  const QString &value, QVariant::Type type) const
{
    expr.replace(placeholder, expressionValueByDataType(value, type), Qt::CaseSensitive);
}

QString HDBExpandEngine::expressionValueByDataType(const QString &value, QVariant::Type type)
{
    switch (type) {
    case QVariant::String:
    case QVariant::Date:
    case QVariant::Time:
    case QVariant::DateTime:
        // A literal, escaped: a quote or backslash in the data must neither
        // end the string early nor run as script.
        return HParamValue::scriptString(value);
    default:
        return value;
    }
}
