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
#include "spreadsheet/model/HExactNumber.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HCellBatchPainter.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// ---- Format tables ----

// Number formats 0-15, each as its format code shows every value, zero
// included: `decimals` digits after the point, of which up to `drop`
// trailing "0"s are then removed, never more and never the point ("#0.0#"
// shows 2.5, 2.0 and 0.0).
struct NumberFormat {
    bool grouped;
    int decimals;
    int drop;
};

const NumberFormat s_numberFormats[] = {
    {false, 0, 0}, {false, 2, 1}, {false, 2, 0}, {true, 0, 0},
    {true, 2, 0},  {false, 3, 0}, {true, 3, 0},  {true, 3, 2},
    {true, 2, 1},  {false, 3, 2}, {false, 3, 1}, {true, 3, 1},
    {false, 4, 0}, {true, 4, 0},  {false, 4, 2}, {true, 4, 2},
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

// ---- Numbers as texts ----

// Whether the text is NaN or an infinity as QString::toDouble reads them
// ("nan", "-inf", "Infinity"); `shown` is then as databases write them.
bool isNotFinite(const QString &text, QString &shown)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || std::isfinite(value))
        return false;
    shown = notFiniteText(value);
    return true;
}

// A text that holds no number shows itself, NaN and the infinities as
// databases write them.
QString notANumberText(const QString &text)
{
    QString shown;
    return isNotFinite(text, shown) ? shown : text;
}

// The plain decimal text ("-1234567.50") in the default locale's digits,
// minus sign and decimal point, its whole digits grouped by threes with the
// locale's separator when `grouped` and the locale's options allow, as
// QLocale::toString(double, 'f') writes a double.
QString localeNumber(const QString &plain, bool grouped)
{
    const QLocale locale;
    grouped = grouped && !(locale.numberOptions() & QLocale::OmitGroupSeparator);
    const QChar zero = locale.zeroDigit();
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const int begin = negative ? 1 : 0;
    int point = plain.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = plain.size();
    QString text;
    text.reserve(plain.size() + (point - begin) / 3 + 2);
    if (negative)
        text += locale.negativeSign();
    const auto digit = [&](QChar c) {
        return zero == QLatin1Char('0') ? c : QChar(zero.unicode() + (c.unicode() - '0'));
    };
    for (int i = begin; i < point; ++i) {
        if (grouped && i > begin && (point - i) % 3 == 0)
            text += locale.groupSeparator();
        text += digit(plain.at(i));
    }
    if (point < plain.size()) {
        text += locale.decimalPoint();
        for (int i = point + 1; i < plain.size(); ++i)
            text += digit(plain.at(i));
    }
    return text;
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
QDateTime parseDateTime(const QString &input, const char *fallback)
{
    // A database's date-time may carry digits finer than milliseconds
    // (.123456) and its offset (-04, +05:30): the shown fields are the
    // wall clock as written, to the millisecond.
    QString text = input;
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        const auto digit = [&text](int i) { return i >= 0 && i < text.size() && text.at(i).isDigit(); };
        int end = text.size();
        // An offset: +HH, -HH, +HH:MM or +HHMM after the seconds.
        for (const int width : { 6, 5, 3 }) {
            const int sign = end - width;
            if (sign <= colon || (text.at(sign) != QLatin1Char('+') && text.at(sign) != QLatin1Char('-')))
                continue;
            bool ok = digit(sign + 1) && digit(sign + 2);
            if (width == 6)
                ok = ok && text.at(sign + 3) == QLatin1Char(':') && digit(sign + 4) && digit(sign + 5);
            if (width == 5)
                ok = ok && digit(sign + 3) && digit(sign + 4);
            if (ok && digit(sign - 1)) {
                text.truncate(sign);
                break;
            }
        }
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        if (dot > colon && text.size() - dot - 1 > 3) {
            bool digits = true;
            for (int i = dot + 1; i < text.size() && digits; ++i)
                digits = text.at(i).isDigit();
            if (digits)
                text.truncate(dot + 4);
        }
    }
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

bool HSheet::readNumber(const QString &text, HDecimal &value)
{
    return HDecimal::parse(QStringView(text).trimmed(), value);
}

QString HSheet::getDataCellNumber(const HDecimal &value, int property)
{
    if (property < 0 || size_t(property) >= std::size(s_numberFormats))
        return compactText(value.text());
    const NumberFormat &format = s_numberFormats[property];
    QString text = value.rounded(format.decimals).text();
    for (int i = 0; i < format.drop && text.endsWith(QLatin1Char('0')); ++i)
        text.chop(1);
    return compactText(format.grouped ? localeNumber(text, true) : text);
}

QString HSheet::getDataCellNumber(double value, int property)
{
    HDecimal exact;
    if (!HDecimal::ofDouble(value, exact))
        return notFiniteText(value);
    if (property < 0 || size_t(property) >= std::size(s_numberFormats))
        return compactText(HExactNumber::shortestText(value));
    return getDataCellNumber(exact, property);
}

QString HSheet::getDataCellNumber(const QString &text, const HCellData *cell)
{
    HDecimal value;
    if (!readNumber(text, value))
        return notANumberText(text);
    // Values this close to zero count as zero for hiding: sums of doubles
    // leave such rests where the data has none.
    static const HDecimal nearZero = [] {
        HDecimal d;
        HDecimal::parse(u"0.00000001", d);
        return d;
    }();
    if (!cell->m_isShowZero && (value.sign() < 0 ? -value : value) < nearZero)
        return QString();
    const int property = cell->m_property;
    if (property < 0 || size_t(property) >= std::size(s_numberFormats))
        return text;
    return getDataCellNumber(value, property);
}

QString HSheet::getDataCellNumber(int column, int row, const HCellData *cell) const
{
    if (cell->m_textIndex == 0)
        return QString();
    return getDataCellNumber(sourceText(*this, column, row, cell), cell);
}

// ---- Currency and percent ----

QString HSheet::getDataCellCurrency(const HDecimal &value, const HCellData *cell)
{
    if (value.isZero() && !cell->m_isShowZero)
        return QString();
    const int property = cell->m_property;
    // The capital numerals count the exact amount's fen.
    if (property == 10)
        return NumberToRMB(value);
    if (property == 11)
        return QStringLiteral("人民币") + NumberToRMB(value);
    if (size_t(property) >= std::size(s_currencyFormats))
        return QString();
    const CurrencyFormat &format = s_currencyFormats[property];
    HDecimal rounded = value.rounded(format.decimals);
    const char *pattern = format.positive;
    if (rounded.sign() < 0 && format.negative) {
        pattern = format.negative;
        rounded = -rounded;
    }
    // "%L1" groups in the default locale, "%1" is the plain text.
    const QString plain = rounded.text();
    QString text = QString::fromUtf8(pattern);
    if (text.contains(QLatin1String("%L1")))
        text.replace(QLatin1String("%L1"), localeNumber(plain, true));
    else
        text.replace(QLatin1String("%1"), plain);
    return text;
}

QString HSheet::getDataCellCurrency(double value, const HCellData *cell)
{
    HDecimal exact;
    if (!HDecimal::ofDouble(value, exact))
        return notFiniteText(value);
    return getDataCellCurrency(exact, cell);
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
    HDecimal value;
    if (readNumber(text, value))
        return getDataCellCurrency(value, cell);
    QString shown;
    if (isNotFinite(text, shown))
        return shown;
    return text.isEmpty() || cell->m_isExpression ? getDataCellCurrency(HDecimal(), cell) : text;
}

QString HSheet::getDataCellPercent(const HDecimal &value, const HCellData *cell)
{
    if (!cell->m_isShowZero && value.isZero())
        return QString();
    const int decimals = cell->m_property;
    return (value * HDecimal::ofInteger(100)).rounded(decimals).text() + QLatin1Char('%');
}

QString HSheet::getDataCellPercent(double value, const HCellData *cell)
{
    HDecimal exact;
    if (!HDecimal::ofDouble(value, exact))
        return notFiniteText(value);
    return getDataCellPercent(exact, cell);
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
    HDecimal value;
    if (readNumber(text, value))
        return getDataCellPercent(value, cell);
    QString shown;
    if (isNotFinite(text, shown))
        return shown;
    return text.isEmpty() || cell->m_isExpression ? getDataCellPercent(HDecimal(), cell) : text;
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
        HDecimal value;
        if (!readNumber(text, value))
            return notANumberText(text);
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
