#pragma once
// The pieces of the differential test that do not depend on one database:
// exact forms of numbers and date-times to compare the database's figure
// with an output's, the readers that turn each export back into rows of
// cell texts, and the table of differences known today. A new column kind
// or check needs only a new row in the test's tables; a difference found is
// one readable line.
#include <QByteArray>
#include <QDate>
#include <QTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace Differential {

// ---- exact forms ----

// The exact decimal a number text stands for, as "[-]digits[.digits]" with
// no leading or trailing zeros ("0" for zero of either sign), or "nan",
// "inf", "-inf"; empty when the text is no number. Reads "+2.50",
// "1.0E23", "9.999999999999999E22", "-4e-09", "Infinity", "NaN".
inline QString exactDecimal(const QString &text)
{
    const QString t = text.trimmed();
    const QString lower = t.toLower();
    if (lower == QLatin1String("nan"))
        return QStringLiteral("nan");
    if (lower == QLatin1String("infinity") || lower == QLatin1String("inf")
        || lower == QLatin1String("+infinity") || lower == QLatin1String("+inf"))
        return QStringLiteral("inf");
    if (lower == QLatin1String("-infinity") || lower == QLatin1String("-inf"))
        return QStringLiteral("-inf");
    static const QRegularExpression number(
        QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,6}))?$"));
    const QRegularExpressionMatch m = number.match(t);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return QString();
    QString digits = m.captured(2) + m.captured(3);
    long long point = m.captured(2).size() + m.captured(4).toLongLong(); // digits before the point
    int lead = 0;
    while (lead < digits.size() && digits.at(lead) == QLatin1Char('0'))
        ++lead;
    digits.remove(0, lead);
    point -= lead;
    while (!digits.isEmpty() && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.isEmpty())
        return QStringLiteral("0");
    // Bounded: an exponent has at most six digits, and no figure we compare
    // is near that.
    if (point > 400 || point < -400)
        return (m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString()) + digits
            + QStringLiteral("e%1").arg(point - digits.size());
    QString out;
    if (point <= 0)
        out = QStringLiteral("0.") + QString(int(-point), QLatin1Char('0')) + digits;
    else if (point >= digits.size())
        out = digits + QString(int(point - digits.size()), QLatin1Char('0'));
    else
        out = digits.left(int(point)) + QLatin1Char('.') + digits.mid(int(point));
    return m.captured(1) == QLatin1String("-") ? QLatin1Char('-') + out : out;
}

// The shortest text that reads back as the double (or float) the database
// text stands for, in exact form: what a double (float) column's figure
// must be.
inline QString shortestDouble(const QString &databaseText, bool single)
{
    const QString special = exactDecimal(databaseText);
    if (special.isEmpty() || special == QLatin1String("nan") || special.endsWith(QLatin1String("inf")))
        return special;
    const QByteArray latin = databaseText.trimmed().toLatin1();
    char buffer[64];
    std::to_chars_result r;
    // The shortest digits (scientific: the plain form would rather print a
    // large whole float's every digit, 6774835200 for 6.774835e9).
    if (single)
        r = std::to_chars(buffer, buffer + sizeof buffer, std::strtof(latin.constData(), nullptr),
                          std::chars_format::scientific);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, std::strtod(latin.constData(), nullptr),
                          std::chars_format::scientific);
    return exactDecimal(QString::fromLatin1(buffer, int(r.ptr - buffer)));
}

// A date, time or date-time text as "yyyy-MM-dd", "HH:mm:ss.ffffff" or
// "yyyy-MM-dd HH:mm:ss.ffffff" (microseconds always written); "T" or " "
// between date and time, any zone suffix dropped. Empty when the text is
// none of them or names no calendar day (SQLite's '2024-3-5').
inline QString dateTimeFields(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(?:([0-9]{4})-([0-9]{2})-([0-9]{2}))?[ T]?(?:([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]{1,9}))?)?)?"
        "(?:Z|[+-][0-9]{2}(?::?[0-9]{2})?)?$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = form.match(t);
    if (t.isEmpty() || !m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty()))
        return QString();
    QString out;
    if (!m.captured(1).isEmpty()) {
        if (!QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
            return QString();
        out = QStringLiteral("%1-%2-%3").arg(m.captured(1), m.captured(2), m.captured(3));
    }
    if (!m.captured(4).isEmpty()) {
        const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
        out += (out.isEmpty() ? QString() : QStringLiteral(" "))
            + QStringLiteral("%1:%2:%3.%4").arg(m.captured(4), m.captured(5),
                  m.captured(6).isEmpty() ? QStringLiteral("00") : m.captured(6), fraction);
    }
    return out;
}

// A workbook's date serial (days since 1899-12-30, the fraction the time
// of day) as dateTimeFields gives it, to the nearest microsecond; withDate
// and withTime pick the parts.
inline QString serialFields(const QString &serial, bool withDate, bool withTime)
{
    bool ok = false;
    const double v = serial.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 3e6)
        return QString();
    long long micros = llround(v * 86400e6);
    long long days = micros / 86400000000LL;
    micros -= days * 86400000000LL;
    if (micros < 0) {
        micros += 86400000000LL;
        --days;
    }
    QString out;
    if (withDate)
        out = QDate(1899, 12, 30).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    if (withTime) {
        const long long s = micros / 1000000;
        out += (out.isEmpty() ? QString() : QStringLiteral(" "))
            + QStringLiteral("%1:%2:%3.%4").arg(s / 3600, 2, 10, QLatin1Char('0'))
                  .arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'))
                  .arg(micros % 1000000, 6, 10, QLatin1Char('0'));
    }
    return out;
}

// Whether a workbook serial is the moment of the fields (dateTimeFields'
// form) to a microsecond either side: sixteen digits of a serial hold no
// more, and the product below rounds once more.
inline bool serialMatches(const QString &serial, const QString &fields)
{
    bool ok = false;
    const double v = serial.toDouble(&ok);
    const QString f = fields.contains(QLatin1Char('-')) ? fields : QStringLiteral("1899-12-30 ") + fields;
    const QDate day = QDate::fromString(f.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(f.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!ok || !day.isValid() || !time.isValid())
        return false;
    const double micros = double(QDate(1899, 12, 30).daysTo(day)) * 86400e6
        + double(time.msecsSinceStartOfDay()) * 1000.0 + f.mid(20, 6).toDouble();
    return std::fabs(v * 86400e6 - micros) <= 1.5;
}

// A text with its control and non-ASCII characters as \uXXXX (\U for those
// past the first plane), so a difference line shows every character.
inline QString visible(const QString &text, int limit = 120)
{
    QString out;
    for (const uint c : text.toUcs4()) {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += QChar(c);
        else if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c <= 0xFFFF)
            out += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\U%1").arg(c, 6, 16, QLatin1Char('0'));
        if (out.size() > limit) {
            out += QStringLiteral("...");
            break;
        }
    }
    return out;
}

// ---- readers of the exports ----

// One cell of an export as its reader saw it: kind "s" a text, "n" a
// number, "b" a boolean, "blank" a cell with no value, "" no cell at all
// (or a reader that does not tell the kinds).
struct Shown {
    QString kind;
    QString text;
};
using Row = QList<Shown>;

// Rows of cells of the workbook (every sheet, in order), of the flat text
// document the office suite made of the DOC (every table row, covered
// cells empty), or of the page JSON files ("N": [x, y], "T": text), each
// row a list of cells by column, the first column at 0. The workbook's
// "_xHHHH_" escapes and the page's HTML are read as the characters they
// stand for.
inline QList<Row> readRows(const char *format, const QStringList &files)
{
    static constexpr const char s_reader[] = R"(import sys, html, json, re, zipfile
import xml.etree.ElementTree as ET
fmt, files = sys.argv[1], sys.argv[2:]
rows = []
def col(ref):
    n = 0
    for ch in re.match('[A-Z]+', ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n - 1
def unescape(t):
    return re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), t)
def put(row, x, cell):
    while len(row) <= x:
        row.append(['', ''])
    row[x] = cell
if fmt == 'xlsx':
    m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
    r = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
    z = zipfile.ZipFile(files[0])
    shared = []
    if 'xl/sharedStrings.xml' in z.namelist():
        for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(m + 'si'):
            shared.append(unescape(''.join(t.text or '' for t in si.iter(m + 't'))))
    rels = {rel.get('Id'): rel.get('Target') for rel in ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))}
    for sheet in ET.fromstring(z.read('xl/workbook.xml')).find(m + 'sheets'):
        target = rels[sheet.get(r + 'id')].lstrip('/')
        if not target.startswith('xl/'):
            target = 'xl/' + target
        byRow = {}
        for row in ET.fromstring(z.read(target)).iter(m + 'row'):
            cells = []
            for c in row.iter(m + 'c'):
                v, t = c.find(m + 'v'), c.get('t', 'n')
                if t == 's': cell = ['s', shared[int(v.text)]]
                elif t == 'inlineStr': cell = ['s', unescape(''.join(x.text or '' for x in c.iter(m + 't')))]
                elif t == 'str': cell = ['s', unescape(v.text or '') if v is not None else '']
                elif v is None: cell = ['blank', '']
                elif t == 'b': cell = ['b', v.text]
                else: cell = ['n', v.text]
                put(cells, col(c.get('r')), cell)
            byRow[int(row.get('r'))] = cells
        for y in sorted(byRow):
            rows.append(byRow[y])
elif fmt == 'fodt':
    t = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
    x = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}'
    def text(e):
        out = e.text or ''
        for ch in e:
            if ch.tag == x + 's': out += ' ' * int(ch.get(x + 'c', '1'))
            elif ch.tag == x + 'tab': out += '\t'
            elif ch.tag == x + 'line-break': out += '\n'
            else: out += text(ch)
            out += ch.tail or ''
        return out
    for row in ET.parse(files[0]).getroot().iter(t + 'table-row'):
        cells = []
        for c in row:
            if c.tag not in (t + 'table-cell', t + 'covered-table-cell'):
                continue
            paragraphs = [text(p) for p in c if p.tag in (x + 'p', x + 'h')]
            # The suite's RTF import puts a U+2006 before each blank at a
            # paragraph's ends (the generator makes none of its own).
            for _ in range(int(c.get(t + 'number-columns-repeated', '1'))):
                cells.append(['', '\n'.join(paragraphs).replace('\u2006', '')])
        rows.append(cells)
else:
    for f in files:
        byRow = {}
        def walk(v):
            if isinstance(v, list):
                for i in v: walk(i)
            elif isinstance(v, dict):
                n = v.get('N')
                if isinstance(n, list) and len(n) >= 2 and isinstance(v.get('T'), str):
                    # The page's text is HTML; each "&nbsp;" stands for two blanks.
                    put(byRow.setdefault(n[1], []), n[0] - 1, ['', html.unescape(v['T'].replace('&nbsp;', '  '))])
                for i in v.values():
                    if isinstance(i, (list, dict)): walk(i)
        walk(json.load(open(f, encoding='utf-8')))
        for y in sorted(byRow):
            rows.append(byRow[y])
sys.stdout.write(json.dumps(rows))
)";
    QStringList arguments{ QStringLiteral("-c"), QString::fromUtf8(s_reader), QLatin1String(format) };
    arguments << files;
    const QString json = TestSupport::runTool(QStringLiteral("python3"), arguments);
    QList<Row> rows;
    for (const QJsonValue row : QJsonDocument::fromJson(json.toUtf8()).array()) {
        Row cells;
        for (const QJsonValue cell : row.toArray())
            cells << Shown{ cell.toArray().at(0).toString(), cell.toArray().at(1).toString() };
        rows << cells;
    }
    return rows;
}

// The lines of a PDF's text, each a row of one cell.
inline QList<Row> pdfRows(const QString &pdf)
{
    QList<Row> rows;
    const QString text = TestSupport::runTool(QStringLiteral("pdftotext"),
        { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    // The font's ligatures back to their letters ("\x00ff" holds "ff").
    static const struct {
        ushort ligature;
        const char *letters;
    } ligatures[] = { { 0xFB00, "ff" }, { 0xFB01, "fi" }, { 0xFB02, "fl" }, { 0xFB03, "ffi" }, { 0xFB04, "ffl" } };
    for (QString line : text.split(QLatin1Char('\n'))) {
        for (const auto &l : ligatures)
            line.replace(QChar(l.ligature), QLatin1String(l.letters));
        rows << Row{ Shown{ QString(), line } };
    }
    return rows;
}

// ---- differences ----

// One figure of an output that is not what the database printed. The key
// ("db/kind/check") and the export are what the known table lists.
struct Difference {
    QString db, kind, check, exportName;
    QString where;       // row, group or statistic
    QString database;    // what the database printed
    QString shown;       // what the export shows
    QString key() const { return db + QLatin1Char('/') + kind + QLatin1Char('/') + check; }
    QString line() const
    {
        return QStringLiteral("%1/%2: %3 in %4: database %5, shown %6")
            .arg(key(), exportName, where, exportName, visible(database), visible(shown));
    }
};

// A difference known today, which the project is mending: its key, the
// exports it shows in (blank-separated), the one time zone it shows in
// (empty: every zone) and an example.
struct Known {
    const char *key;
    const char *exports;
    const char *zone;
    const char *example;
};

// What the table and the differences seen say together: lines of
// differences no entry covers, and entries (of this zone and the databases
// run) with an export that nothing matched. strict false (extra seeds)
// leaves out the second list: a random seed need not hit every known fault.
inline void judge(const QList<Difference> &seen, const QList<Known> &known, const QString &zone,
                  const QSet<QString> &databasesRun, bool strict, QStringList *unknown, QStringList *gone)
{
    const auto applies = [&](const Known &k) { return !*k.zone || zone == QLatin1String(k.zone); };
    QSet<QString> matched; // "key export"
    for (const Difference &d : seen) {
        bool listed = false;
        for (const Known &k : known) {
            if (applies(k) && d.key() == QLatin1String(k.key)
                && QString::fromLatin1(k.exports).split(QLatin1Char(' ')).contains(d.exportName)) {
                listed = true;
                matched.insert(d.key() + QLatin1Char(' ') + d.exportName);
            }
        }
        if (!listed)
            unknown->append(d.line());
    }
    if (!strict)
        return;
    for (const Known &k : known) {
        if (!applies(k) || !databasesRun.contains(QString::fromLatin1(k.key).section(QLatin1Char('/'), 0, 0)))
            continue;
        for (const QString &e : QString::fromLatin1(k.exports).split(QLatin1Char(' '))) {
            if (!matched.contains(QLatin1String(k.key) + QLatin1Char(' ') + e))
                gone->append(QStringLiteral("known difference no longer seen: remove it: %1 in %2 (%3)")
                                 .arg(QLatin1String(k.key), e, QLatin1String(k.example)));
        }
    }
}

} // namespace Differential
