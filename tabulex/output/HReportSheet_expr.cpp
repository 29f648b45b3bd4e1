// Formula cells of a generated sheet: the placeholder form of a formula, the
// literals its references stand for, and the passes that compute them.
#include "tabulex/output/HReportSheet.h"

#include <QRegularExpression>
#include <QVector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HExactNumber.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/engine/HSpreadJSEngine.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HParamValue.h"

namespace {

enum ItemKind { CellItem = 4, SheetCellItem = 5, ColIndexItem = 12, RowIndexItem = 13 };

QString itemPlaceholder(int n)
{
    return QStringLiteral("!@") + QString::number(n) + QStringLiteral("@!");
}

// Puts values[n - 1] in place of each placeholder "!@n@!" whose value is set,
// in one pass; other placeholders stay as they are.
void replaceItemPlaceholders(QString &expr, const QVector<QString> &values,
                             const QVector<bool> &valueSet)
{
    const QLatin1String open("!@");
    const QLatin1String close("@!");
    QString out;
    int from = 0;
    int pos = expr.indexOf(open);
    while (pos >= 0) {
        int end = pos + 2;
        while (end < expr.size() && expr.at(end).unicode() >= '0' && expr.at(end).unicode() <= '9')
            ++end;
        // Only the placeholder's own spelling: no sign, no leading zero.
        bool ok = end > pos + 2 && expr.at(pos + 2) != QLatin1Char('0');
        const int n = ok ? expr.midRef(pos + 2, end - pos - 2).toInt(&ok) : 0;
        if (ok && n <= values.size() && valueSet.at(n - 1) && expr.midRef(end, 2) == close) {
            if (out.isNull())
                out.reserve(expr.size());
            out += expr.midRef(from, pos - from);
            out += values.at(n - 1);
            from = end + 2;
            pos = expr.indexOf(open, from);
        } else {
            pos = expr.indexOf(open, pos + 1);
        }
    }
    if (out.isNull())
        return;
    out += expr.midRef(from);
    expr = out;
}

QString quotePlaceholder(int n)
{
    return QStringLiteral("^%") + QString::number(n) + QStringLiteral("%^");
}

// Compiled once per process; QRegularExpression is safe to share for
// matching.
const QRegularExpression &sheetCellPattern()
{
    static const QRegularExpression re = [] {
        // A sheet name of word or CJK characters, "!", a cell name.
        QRegularExpression r(QStringLiteral("[\\w|\\x{4e00}-\\x{9fa5}]+![A-Z]+[1-9][0-9]*"),
                             QRegularExpression::UseUnicodePropertiesOption);
        r.optimize();
        return r;
    }();
    return re;
}

const QRegularExpression &cellPattern()
{
    static const QRegularExpression re = [] {
        // An optional delimiter, the cell name, and one delimiter after it
        // that is no "(": "F2(" is a function call, not cell F2.
        QRegularExpression r(
            QStringLiteral("[^0-9]{0,1}\\${0,1}[A-Z]+\\${0,1}[1-9]+[0-9]*[^A-Z0-9\\(]{1,1}"));
        r.optimize();
        return r;
    }();
    return re;
}

bool isCapital(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isTextType(int type)
{
    return type == QVariant::String || type == QVariant::Date || type == QVariant::DateTime;
}

// A value that is not a string literal enters the script bare only when it
// is a plain number; any other text (a number cell holding "1);x=(2")
// becomes a string literal, so a cell's text never runs as script. A
// negative number gets a blank in front, so "A1-B1" never reads "5--3".
QString bareValue(const QString &text)
{
    if (text.isEmpty())
        return text;
    if (!HParamValue::isNumberText(text))
        return HParamValue::scriptString(text);
    if (text.trimmed().startsWith(QLatin1Char('-')))
        return QLatin1Char(' ') + text;
    return text;
}

// The numbers of a number cell as the report's data-type check writes them:
// a decimal as its one text per value ("2.500" is 2.5), every digit kept;
// an integer of the cell's width; anything else 0.
QString checkedNumber(const QString &text, int type)
{
    if (type == QVariant::Double) {
        HDecimal value;
        return HSheet::readNumber(text, value) ? value.valueText() : QStringLiteral("0");
    }
    if (type == QVariant::Int)
        return QString::number(text.toInt()); // no 32-bit integer: 0
    if (type == QVariant::LongLong)
        return QString::number(text.toLongLong()); // no 64-bit integer: 0
    return text;
}

} // namespace

// ---- Placeholder form ----

void HReportSheet::distillExprStr(QString &str, QStringList &items, QList<int> &kinds)
{
    // A delimiter at the end, so that a reference at the very end still has
    // one after it.
    str += QLatin1Char('~');
    const bool hasSheetNames = str.contains(QLatin1Char('!'));
    items.clear();

    // Quoted texts go aside while references are searched. Each step
    // continues after the last placeholder: the text before it holds no
    // quote any more. An unpaired last quote stays.
    QStringList quoted;
    {
        QString out;
        out.reserve(str.size() * 2);
        int pos = 0;
        for (;;) {
            const int a = str.indexOf(QLatin1Char('"'), pos);
            const int b = a < 0 ? -1 : str.indexOf(QLatin1Char('"'), a + 1);
            if (b < 0)
                break;
            quoted << str.mid(a, b - a + 1);
            out += str.midRef(pos, a - pos);
            out += quotePlaceholder(quoted.size());
            pos = b + 1;
        }
        if (!quoted.isEmpty()) {
            out += str.midRef(pos);
            str = out;
        }
    }

    const auto addItem = [&](const QString &item, int kind) {
        items << item;
        kinds << kind;
        return itemPlaceholder(items.size());
    };

    // Sheet-qualified cells first, so their cell names are not taken for
    // cells of this sheet. The search goes on after each placeholder, which
    // is the same as going on after the match in the text before it.
    if (hasSheetNames) {
        QString out;
        int pos = 0;
        QRegularExpressionMatchIterator it = sheetCellPattern().globalMatch(str);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += str.midRef(pos, m.capturedStart() - pos);
            out += addItem(m.captured(), SheetCellItem);
            pos = m.capturedEnd();
        }
        if (pos > 0) {
            out += str.midRef(pos);
            str = out;
        }
    }

    // Cell names. A match may begin with the delimiter before the name and
    // always ends with the one after it (never a digit); both stay in the
    // text, and the next search starts at the delimiter after the name.
    {
        // Room for the placeholders, which are longer than most names: a
        // long text then never grows its copy piece by piece.
        QString out;
        out.reserve(str.size() * 4);
        int pos = 0;
        int from = 0;
        // The first search checks that the whole text is valid UTF-16 (an
        // invalid text matches nothing); the text does not change during the
        // loop, so later searches skip that check, which would otherwise
        // read the whole text once per reference.
        QRegularExpression::MatchOptions check = QRegularExpression::NoMatchOption;
        for (;;) {
            const QRegularExpressionMatch m =
                cellPattern().match(str, from, QRegularExpression::NormalMatch, check);
            if (!m.hasMatch())
                break;
            check = QRegularExpression::DontCheckSubjectStringMatchOption;
            // The delimiters are whole characters: one outside the basic
            // plane takes two UTF-16 units, which stay together in the text.
            int start = m.capturedStart();
            const QChar first = str.at(start);
            if (first != QLatin1Char('$') && !isCapital(first))
                start += first.isHighSurrogate() ? 2 : 1;
            int end = m.capturedEnd() - 1;
            if (str.at(end).isLowSurrogate() && end > start)
                --end;
            out += str.midRef(pos, start - pos);
            out += addItem(str.mid(start, end - start), CellItem);
            pos = from = end;
        }
        if (pos > 0) {
            out += str.midRef(pos);
            str = out;
        }
    }

    // Only the first of each position function.
    const auto firstFunction = [&](const QString &name, int kind) {
        const int at = str.indexOf(name);
        if (at >= 0)
            str.replace(at, name.size(), addItem(name, kind));
    };
    firstFunction(QStringLiteral("COLINDEX()"), ColIndexItem);
    firstFunction(QStringLiteral("ROWINDEX()"), RowIndexItem);

    // Quoted texts back, each in place of its placeholder; a quoted text is
    // put back as written and not searched again.
    if (!quoted.isEmpty()) {
        static const QRegularExpression quotes(QStringLiteral("\\^%([0-9]+)%\\^"));
        QString out;
        int pos = 0;
        QRegularExpressionMatchIterator it = quotes.globalMatch(str);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            bool ok = false;
            const int n = m.capturedRef(1).toInt(&ok);
            if (!ok || n < 1 || n > quoted.size())
                continue;
            out += str.midRef(pos, m.capturedStart() - pos);
            out += quoted.at(n - 1);
            pos = m.capturedEnd();
        }
        out += str.midRef(pos);
        str = out;
    }

    if (str.endsWith(QLatin1Char('~')))
        str.chop(1);
}

// ---- Literals of references ----

bool HReportSheet::parseCellExpr(int x, int y, const QString &text, QString &expr)
{
    expr = text;
    if (expr.startsWith(QLatin1Char('=')))
        expr.remove(0, 1);
    // A range past the bound stays as written; its ends become literals
    // below, which no script accepts around a ":".
    if (expr.contains(QLatin1Char(':')))
        (void)HSheetExpression::expandRanges(expr);
    QStringList items;
    QList<int> kinds;
    distillExprStr(expr, items, kinds);
    if (items.isEmpty())
        return true;

    const bool checkFormat = reportObject && reportObject->option().isCheckDataTypeFormat();
    // The literal of cell c of sheet s into value; false (and the blocker
    // noted) when c is a formula cell without a value yet. The value of a
    // formula cell of this sheet is only quoted; every other value also has
    // an empty number read as 0 and the data-type check applied.
    const auto literal = [&](HReportSheet &s, const HCell &c, bool formulaCellOnlyQuoted,
                             QString &value) {
        const HCellData *record = s.getCellDataPConst(c.x(), c.y());
        if (!record) {
            value = QStringLiteral("''");
            return true;
        }
        const int type = int(record->getDataType());
        const bool formula = s.isSingleCellExpression(c.x(), c.y());
        if (formula) {
            const auto found = s.cellExprValues.constFind(c);
            if (found == s.cellExprValues.constEnd()) {
                m_exprBlockerSheet = &s;
                m_exprBlocker = c;
                return false;
            }
            value = *found;
        } else {
            value = s.getCellText(c.x(), c.y());
        }
        if (isTextType(type)) {
            value = HParamValue::scriptString(value);
            return true;
        }
        if (!(formula && formulaCellOnlyQuoted)) {
            if (value.isEmpty())
                value = QStringLiteral("0");
            else if (checkFormat)
                value = checkedNumber(value, type);
        }
        value = bareValue(value);
        return true;
    };

    // The literal of each item first, then one pass that puts them in place:
    // a literal is never searched for placeholders again, and a long text of
    // references costs its length, not its length times its items.
    QVector<QString> values(items.size());
    QVector<bool> valueSet(items.size(), false);
    for (int n = 0; n < items.size(); ++n) {
        const QString &item = items.at(n);
        QString value;
        switch (kinds.at(n)) {
        case CellItem:
            if (!literal(*this, cellIndexToHCell(item), true, value))
                return false;
            break;
        case SheetCellItem: {
            const int bang = item.indexOf(QLatin1Char('!'));
            const QString sheetName = item.left(bang);
            HSheet *named = reportObject ? reportObject->reportSheetList().find(sheetName) : nullptr;
            if (!named)
                continue; // the placeholder stays: the cell never evaluates
            auto *output = qobject_cast<HReportSheet *>(named);
            const HCell c = cellIndexToHCell(item.mid(bang + 1));
            if (!output) {
                value = QStringLiteral("''");
                break;
            }
            if (!literal(*output, c, false, value))
                return false;
            break;
        }
        case ColIndexItem:
            value = QString::number(x);
            break;
        case RowIndexItem:
            value = QString::number(y);
            break;
        default:
            continue;
        }
        values[n] = value;
        valueSet[n] = true;
    }
    replaceItemPlaceholders(expr, values, valueSet);
    return true;
}

// ---- Passes ----

int HReportSheet::calcCellsExpr()
{
    // Script functions that the formulas call act on this sheet.
    if (HSpreadJSEngine *js = reportObject ? reportObject->jsEngine() : nullptr)
        js->setCurrReportSheet(this);
    if (!m_exprCollected) {
        m_exprCollected = true;
        const int rows = getRowCount();
        const int columns = getColumnCount();
        const HTextsLibrary *texts = m_spreadsheet->textsLibrary();
        for (auto row = m_cellDataMap->cbegin(); row != m_cellDataMap->cend(); ++row) {
            if (row.key() < 1 || row.key() >= rows)
                continue;
            for (auto cell = row.value()->cbegin(); cell != row.value()->cend(); ++cell) {
                if (cell.key() < 1 || cell.key() >= columns || !cell.value()
                    || cell.value()->getTextIndex() == 0)
                    continue;
                const HCell at(cell.key(), row.key());
                if (texts->at(cell.value()->getTextIndex()).startsWith(QLatin1Char('='))
                    && !dataTextCells.contains(at))
                    m_exprOpen.insert(at);
            }
        }
    }
    // Cells that wait for another sheet's cell: that sheet computes between
    // two passes of this one, so one check per pass is enough.
    for (int i = m_exprForeignWaits.size() - 1; i >= 0; --i) {
        const ForeignWait &w = m_exprForeignWaits.at(i);
        if (!w.sheet || w.sheet->cellExprValues.contains(w.blocker)) {
            m_exprOpen.insert(w.cell);
            m_exprForeignWaits.removeAt(i);
        }
    }

    int computed = 0;
    for (auto it = m_exprOpen.begin(); it != m_exprOpen.end();) {
        const HCell cell = *it;
        if (cellExprValues.contains(cell)) {
            it = m_exprOpen.erase(it);
            continue;
        }
        const HCellData *record = getCellDataPConst(cell.x(), cell.y());
        const QString text = record && record->getTextIndex() != 0 ? getCellText(cell.x(), cell.y())
                                                                   : QString();
        if (!text.startsWith(QLatin1Char('='))) {
            it = m_exprOpen.erase(it);
            continue;
        }
        QString expr;
        m_exprBlockerSheet.clear();
        m_exprBlocker = HCell();
        if (!parseCellExpr(cell.x(), cell.y(), text, expr)) {
            if (m_exprBlockerSheet == this) {
                m_exprWaiters[m_exprBlocker] << cell;
                it = m_exprOpen.erase(it);
            } else if (m_exprBlockerSheet) {
                m_exprForeignWaits << ForeignWait { m_exprBlockerSheet, m_exprBlocker, cell };
                it = m_exprOpen.erase(it);
            } else {
                ++it; // no cell named as the reason: try again next pass
            }
            continue;
        }
        QString result;
        if (!sheetExpression().runPyExpr(expr, QString(), result)) {
            ++it; // fails again in every pass, which then computes nothing
            continue;
        }
        cellExprValues.insert(cell, result);
        ++computed;
        m_exprOpen.erase(it);
        // Waiting cells after this one are computed in this pass, as a walk
        // in cell order would reach them now; those before it in the next.
        const auto waiting = m_exprWaiters.find(cell);
        if (waiting != m_exprWaiters.end()) {
            for (const HCell &w : qAsConst(*waiting))
                m_exprOpen.insert(w);
            m_exprWaiters.erase(waiting);
        }
        it = m_exprOpen.upper_bound(cell);
    }
    return computed;
}

void HReportSheet::clearCellsExprValue()
{
    cellExprValues.clear();
    m_exprCollected = false;
    m_exprOpen.clear();
    m_exprWaiters.clear();
    m_exprForeignWaits.clear();
}

void HReportSheet::setCellText(int x, int y, const QString &text, const QString &text2,
                               HCellData *data)
{
    setSingleCellText(x, y, text, text2, data);
    const HCell cell(x, y);
    dataTextCells.remove(cell); // the report's own script wrote it
    if (m_exprCollected && x > 0 && y > 0 && text.startsWith(QLatin1Char('='))
        && !cellExprValues.contains(cell))
        m_exprOpen.insert(cell);
}
