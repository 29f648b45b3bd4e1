// Value formatting: the shown text of a stored or computed value by the
// record's cell type and format index.
#include "spreadsheet/sheet/HSheet.h"

#include <QDateTime>
#include <QLatin1String>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <iterator>

#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HCellBatchPainter.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// ---- Format tables ----

// Number formats 0-15. `decimals` applies when isMoreOneDecimalDigits holds
// for the value (every finite non-zero value), `zeroDecimals` otherwise;
// `drop` trailing "0"s are then removed, never more and never the point.
struct NumberFormat {
    bool grouped;
    int decimals;
    int zeroDecimals;
    int drop;
};

const NumberFormat s_numberFormats[] = {
    {false, 0, 0, 0}, {false, 2, 1, 1}, {false, 2, 2, 0}, {true, 0, 0, 0},
    {true, 2, 2, 0},  {false, 3, 3, 0}, {true, 3, 3, 0},  {true, 3, 1, 2},
    {true, 2, 1, 1},  {false, 3, 1, 2}, {false, 3, 1, 1}, {true, 3, 1, 1},
    {false, 4, 1, 0}, {true, 4, 1, 0},  {false, 4, 1, 2}, {true, 4, 1, 2},
};

// Currency formats 0-9; a null negative pattern means negative values use
// the positive pattern and keep their own minus sign. Formats 10 and 11 are
// the amounts in capital numerals.
struct CurrencyFormat {
    int decimals;
    const char *positive;
    const char *negative;
};

const CurrencyFormat s_currencyFormats[] = {
    {0, "¥%1", "-¥%1"},   {2, "¥%1", "-¥%1"},    {0, "¥%L1", "-¥%L1"}, {1, "¥%L1", "-¥%L1"},
    {2, "¥%L1", "-¥%L1"}, {0, "¥%1", nullptr},   {2, "¥%L1", nullptr},  {2, "¥%L1", "(¥%L1)"},
    {0, "$%L1", "($%L1)"}, {2, "$%L1", "($%L1)"},
};

const char *const s_datePatterns[] = {
    "yyyy-MM-dd", "yyyy/MM/dd", "yyyy-M-d", "yyyy/M/d", "yyyy-MM", "yyyy/MM", "MM/dd/yyyy",
    "dddd, MMMM dd, yyyy", "MMMM d, yyyy", "MM/d/yy", "MM.dd.yyyy",
};

const char *const s_dateTimePatterns[] = {
    "yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd hh:mm:ss", "yyyy-M-d h:mm", "yyyy-M-d H:mm",
    "HH:mm:ss", "hh:mm:ss", "MM/dd/yyyy hh:mm:ss", "MM/dd/yyyy HH:mm:ss",
    "h:mm", "H:mm", "h:mm:ss", "H:mm:ss", "hh:mm", "HH:mm",
};

const char *const s_dateWidgetPatterns[] = {
    "yyyy-MM-dd", "yyyy/MM/dd", "yyyyMMdd", "yyyy-MM", "yyyy/MM", "yyyyMM",
};

// Date-time widgets: style 0 and unknown styles share the first pattern.
const char *const s_dateTimeWidgetPatterns[] = {
    "yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd HH:mm:ss", "yyyyMMdd HH:mm:ss",
};

// Entry `index` of a pattern table, or the first entry outside it.
template <size_t N>
QString patternAt(const char *const (&table)[N], int index)
{
    return QLatin1String(index >= 0 && size_t(index) < N ? table[index] : table[0]);
}

// Day and month names by the application's default locale, like the digit
// grouping of "%L1": QDateTime::toString would take them from the system
// locale, so one report would mix the languages of two settings.
QString formatDateTime(const QDateTime &dateTime, const QString &pattern)
{
    return QLocale().toString(dateTime, pattern);
}

// ---- Reading texts ----

QString pooledText(const HSheet &sheet, const HCellData *cell)
{
    return sheet.spreadsheet()->textsLibrary()->at(cell->m_textIndex);
}

bool isPrinting(const HSheet &sheet)
{
    return sheet.spreadsheet()->m_isPrinting;
}

// The computed value of an expression cell, when the cache holds one.
bool computedText(const HSheet &sheet, int column, int row, QString &text)
{
    if (!sheet.m_cellsExpressValue)
        return false;
    const auto it = sheet.m_cellsExpressValue->constFind(HCell(column, row));
    if (it == sheet.m_cellsExpressValue->constEnd())
        return false;
    text = it.value();
    return true;
}

// The text plain and number cells start from: the computed value of an
// expression cell while the sheet shows values, and of any cached cell while
// printing; otherwise the pooled text.
QString sourceText(const HSheet &sheet, int column, int row, const HCellData *cell)
{
    QString text;
    if (((cell->m_isExpression && sheet.m_isShowExpressValue) || isPrinting(sheet))
        && computedText(sheet, column, row, text))
        return text;
    return pooledText(sheet, cell);
}

// Reads a date, date-time or time by the separators the text holds; texts
// with none of them are tried with `fallback`.
QDateTime parseDateTime(const QString &text, const char *fallback)
{
    const bool hasDot = text.contains(QLatin1Char('.'));
    const bool hasDash = text.contains(QLatin1Char('-'));
    const bool hasColon = text.contains(QLatin1Char(':'));
    const char *pattern = fallback;
    if (text.contains(QLatin1Char('T')))
        pattern = hasDot ? "yyyy-M-dTHH:m:s.z" : "yyyy-M-dTHH:m:s";
    else if (hasDash && hasColon)
        pattern = hasDot ? "yyyy-M-d HH:m:s.z" : "yyyy-M-d HH:m:s";
    else if (hasDot && hasColon)
        pattern = "HH:m:s.z";
    else if (hasDash)
        pattern = "yyyy-M-d";
    else if (hasColon)
        pattern = "HH:m:s";
    return QDateTime::fromString(text, QLatin1String(pattern));
}

const char s_dateFallback[] = "yyyy-M-dTh:m:s";
const char s_dateTimeFallback[] = "yyyy-M-dTHH:m:s.z";

// The text of a date or date-time widget cell: a text that reads as a date
// and time in the table's pattern for the cell's date style, any other text
// as the cell holds it.
template <size_t N>
QString widgetDateText(const HSheet &sheet, const QString &text, int column, int row,
                       const HCellData *cell, const char *const (&table)[N])
{
    if (cell->m_textIndex == 0)
        return QString();
    const QDateTime dateTime = parseDateTime(text, s_dateTimeFallback);
    if (!dateTime.isValid())
        return pooledText(sheet, cell);
    const int style = sheet.getSingleCellTypeInfo(column, row).dateStyle();
    return formatDateTime(dateTime, patternAt(table, style));
}

} // namespace

// ---- Plain texts and numbers ----

QString HSheet::getDataCellText(const QString &text, const HCellData *cell)
{
    if (!cell->m_isShowZero && text == QLatin1String("0"))
        return QString();
    return text;
}

QString HSheet::getDataCellText(int column, int row, const HCellData *cell) const
{
    if (cell->m_textIndex == 0)
        return QString();
    return getDataCellText(sourceText(*this, column, row, cell), cell);
}

QString HSheet::getDataCellNumber(double value, int property)
{
    if (!std::isfinite(value))
        return notFiniteText(value);
    if (property < 0 || size_t(property) >= std::size(s_numberFormats))
        return cutZeroInEnd(value);
    const NumberFormat &format = s_numberFormats[property];
    const int decimals = isMoreOneDecimalDigits(value) ? format.decimals : format.zeroDecimals;
    // As "%L1" and "%1" with arg(value, 0, 'f', decimals) give them, without
    // reading a pattern for every cell.
    const double rounded = round_off(value, decimals);
    QString text = format.grouped ? QLocale().toString(rounded, 'f', decimals)
                                  : QString::number(rounded, 'f', decimals);
    for (int i = 0; i < format.drop && text.endsWith(QLatin1Char('0')); ++i)
        text.chop(1);
    return compactText(text);
}

QString HSheet::getDataCellNumber(const QString &text, const HCellData *cell)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return text;
    if (!cell->m_isShowZero && std::fabs(value) < 1e-8)
        return QString();
    return getDataCellNumber(value, cell->m_property);
}

QString HSheet::getDataCellNumber(int column, int row, const HCellData *cell) const
{
    if (cell->m_textIndex == 0)
        return QString();
    return getDataCellNumber(sourceText(*this, column, row, cell), cell);
}

// ---- Currency and percent ----

QString HSheet::getDataCellCurrency(double value, const HCellData *cell)
{
    if (!std::isfinite(value))
        return notFiniteText(value);
    if (value == 0.0 && !cell->m_isShowZero)
        return QString();
    const int property = cell->m_property;
    if (property == 10)
        return NumberToRMB(value);
    if (property == 11)
        return QStringLiteral("人民币") + NumberToRMB(value);
    if (size_t(property) >= std::size(s_currencyFormats))
        return QString();
    const CurrencyFormat &format = s_currencyFormats[property];
    double rounded = round_off(value, format.decimals);
    const char *pattern = format.positive;
    if (rounded < 0 && format.negative) {
        pattern = format.negative;
        rounded = -rounded;
    }
    return QString::fromUtf8(pattern).arg(rounded, 0, 'f', format.decimals);
}

QString HSheet::getDataCellCurrency(int column, int row, const HCellData *cell) const
{
    if (cell->m_textIndex == 0)
        return QString();
    if (!isPrinting(*this))
        return pooledText(*this, cell);
    QString text;
    if (!computedText(*this, column, row, text))
        text = pooledText(*this, cell);
    // A text that is no number (a report's cell holding its shown text for
    // the XLSX) shows itself, as in getDataCellShowText(text, …), not 0; a
    // formula without its value still counts as 0.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok || text.isEmpty() || cell->m_isExpression ? getDataCellCurrency(value, cell) : text;
}

QString HSheet::getDataCellPercent(double value, const HCellData *cell)
{
    if (!std::isfinite(value))
        return notFiniteText(value);
    if (!cell->m_isShowZero && value == 0)
        return QString();
    const int decimals = cell->m_property;
    // The value's own decimal is rounded: 0.145 shows 15%, as it reads.
    return QStringLiteral("%1%").arg(round_off(value, decimals + 2) * 100, 0, 'f', decimals);
}

QString HSheet::getDataCellPercent(int column, int row, const HCellData *cell) const
{
    if (cell->m_textIndex == 0)
        return QString();
    if (!isPrinting(*this))
        return pooledText(*this, cell);
    QString text;
    if (cell->m_isExpression && m_isShowExpressValue)
        computedText(*this, column, row, text); // no cached value counts as 0
    else
        text = pooledText(*this, cell);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok || text.isEmpty() || cell->m_isExpression ? getDataCellPercent(value, cell) : text;
}

// ---- Dates and times ----

QString HSheet::getDataCellDate(const QString &text, const HCellData *cell)
{
    const QDateTime dateTime = parseDateTime(text, s_dateFallback);
    if (dateTime.isNull())
        return text;
    return formatDateTime(dateTime, patternAt(s_datePatterns, cell->m_property));
}

QString HSheet::getDataCellDate(const HCellData *cell) const
{
    if (cell->m_textIndex == 0)
        return QString();
    return memoized(HStyle::DateType, pooledText(*this, cell), cell, &HSheet::getDataCellDate);
}

QString HSheet::getDataCellTime(const QString &text, const HCellData *cell)
{
    const QDateTime dateTime = parseDateTime(text, s_dateTimeFallback);
    if (!dateTime.isValid())
        return text;
    return getDataCellDateTime(dateTime, cell->m_property);
}

QString HSheet::getDataCellTime(const HCellData *cell) const
{
    if (cell->m_textIndex == 0)
        return QString();
    return memoized(HStyle::TimeType, pooledText(*this, cell), cell, &HSheet::getDataCellTime);
}

QString HSheet::memoized(int kind, const QString &text, const HCellData *cell,
                         QString (*format)(const QString &, const HCellData *)) const
{
    HShownTextMemo *memo = m_cellBatch ? m_cellBatch->memo() : nullptr;
    if (!memo)
        memo = HShownTextScope::memoOf(this);
    if (!memo)
        return format(text, cell);
    QString shown;
    if (!memo->find(kind, cell->m_property, text, shown)) {
        shown = format(text, cell);
        memo->insert(kind, cell->m_property, text, shown);
    }
    return shown;
}

QString HSheet::getDataCellDateTime(const QDateTime &dateTime, int format)
{
    return formatDateTime(dateTime, patternAt(s_dateTimePatterns, format));
}

QString HSheet::getDataCellDateWidget(const QString &text, int column, int row,
                                      const HCellData *cell) const
{
    return widgetDateText(*this, text, column, row, cell, s_dateWidgetPatterns);
}

QString HSheet::getDataCellDateWidget(int column, int row, const HCellData *cell) const
{
    if (cell->m_textIndex == 0)
        return QString();
    return getDataCellDateWidget(pooledText(*this, cell), column, row, cell);
}

QString HSheet::getDataCellDateTimeWidget(const QString &text, int column, int row,
                                          const HCellData *cell) const
{
    return widgetDateText(*this, text, column, row, cell, s_dateTimeWidgetPatterns);
}

QString HSheet::getDataCellDateTimeWidget(int column, int row, const HCellData *cell) const
{
    if (cell->m_textIndex == 0)
        return QString();
    return getDataCellDateTimeWidget(pooledText(*this, cell), column, row, cell);
}

// ---- Shown text by cell type ----

QString HSheet::getDataCellShowText(int column, int row, const HCellData *cell)
{
    if (!cell)
        return QString();
    switch (cell->m_cellType) {
    case HStyle::Number:
        return getDataCellNumber(column, row, cell);
    case HStyle::DateType:
        return getDataCellDate(cell);
    case HStyle::TimeType:
        return getDataCellTime(cell);
    case HStyle::CurrencyType:
        return getDataCellCurrency(column, row, cell);
    case HStyle::Percent:
        return getDataCellPercent(column, row, cell);
    case HStyle::ComboBox:
    case HStyle::ComboEdit: {
        // The text holds option keys; show their values, unknown keys left out.
        const QStringList keys = getStringListFromString(getCellText(column, row),
                                                         QLatin1Char(','));
        const HCellTypeInfo info = getSingleCellTypeInfo(column, row);
        const QMap<QString, QString> &options = info.controlOptions();
        QString shown;
        for (const QString &key : keys) {
            const auto it = options.constFind(key);
            if (it == options.constEnd())
                continue;
            if (!shown.isEmpty())
                shown += QLatin1Char(',');
            shown += it.value();
        }
        return shown;
    }
    case HStyle::DateWidget:
        return getDataCellDateWidget(column, row, cell);
    case HStyle::DateTimeWidget:
        return getDataCellDateTimeWidget(column, row, cell);
    default:
        return getDataCellText(column, row, cell);
    }
}

QString HSheet::getDataCellShowText(int column, int row)
{
    const HCellData *cell = getCellDataPConst(column, row);
    return cell ? getDataCellShowText(column, row, cell) : QString();
}

QString HSheet::getDataCellShowText(const QString &text, int column, int row,
                                    const HCellData *cell)
{
    if (!cell)
        return text;
    switch (cell->m_cellType) {
    case HStyle::Number:
        return getDataCellNumber(text, cell);
    case HStyle::DateType:
        return getDataCellDate(text, cell);
    case HStyle::TimeType:
        return getDataCellTime(text, cell);
    case HStyle::CurrencyType:
    case HStyle::Percent: {
        // NULL (the empty text) shows nothing, and a text that is no number
        // shows itself, as in number cells.
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok)
            return text;
        return cell->m_cellType == HStyle::Percent ? getDataCellPercent(value, cell)
                                                   : getDataCellCurrency(value, cell);
    }
    case HStyle::DateWidget:
        return getDataCellDateWidget(text, column, row, cell);
    case HStyle::DateTimeWidget:
        return getDataCellDateTimeWidget(text, column, row, cell);
    default:
        return getDataCellText(text, cell);
    }
}
