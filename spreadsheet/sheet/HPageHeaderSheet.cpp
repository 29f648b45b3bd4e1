#include "spreadsheet/sheet/HPageHeaderSheet.h"

#include <QDate>
#include <QObject>
#include <QRegularExpression>
#include <QTime>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Data columns 1..3 hold the left, middle and right cell of the band.
constexpr int BandColumnCount = 3;
constexpr int BandColumnWidth = 200;

// "[" + translated name + "]": a translation table may give tags other words.
QString tagText(const char *name)
{
    return QLatin1Char('[') + QObject::tr(name) + QLatin1Char(']');
}

// Patterns of the workbook's pageDateFormat(); any other index gives none.
QString datePattern(int index)
{
    static const QString patterns[] = {
        QStringLiteral("yyyy-MM-dd"),
        QStringLiteral("yyyy/MM/dd"),
        QStringLiteral("yyyy-M-d"),
        QStringLiteral("yyyy/M/d"),
        QStringLiteral("yyyy-MM"),
        QStringLiteral("yyyy/MM"),
        QStringLiteral("MM/dd/yyyy"),
        QStringLiteral("MM/d/yy"),
        QStringLiteral("dddd, MMMM dd, yyyy"),
        QStringLiteral("MMMM d, yyyy"),
        QStringLiteral("yyyy年M月d日"),
    };
    return index >= 0 && index < int(sizeof(patterns) / sizeof(patterns[0])) ? patterns[index]
                                                                             : QString();
}

// Patterns of the workbook's pageTimeFormat(); any other index gives none.
QString timePattern(int index)
{
    static const QString patterns[] = {
        QStringLiteral("HH:mm:ss"),
        QStringLiteral("hh:mm:ss"),
        QStringLiteral("HH:mm"),
        QStringLiteral("hh:mm"),
    };
    return index >= 0 && index < int(sizeof(patterns) / sizeof(patterns[0])) ? patterns[index]
                                                                             : QString();
}

} // namespace

HPageHeaderSheet::HPageHeaderSheet(HSpreadsheet *spreadsheet)
    : HSheet(spreadsheet)
{
    setSheetType(HStyle::SheetType_PageHeader);
    setSheetName(QObject::tr("Pageheader"));
    setColumnCount(BandColumnCount + 1);
    setRowCount(3);
    setColumnsWidth(1, BandColumnCount, BandColumnWidth);
    connect(this, &HSheet::sig_drawCellText, this, &HPageHeaderSheet::onDrawCellText);
}

HPageHeaderSheet::~HPageHeaderSheet() = default;

void HPageHeaderSheet::drawPageLines(QPainter &) {}

bool HPageHeaderSheet::isDrawCellLine() const
{
    return true;
}

QString HPageHeaderSheet::calcPageheader(const QString &text)
{
    QString result = text;
    result.replace(tagText("PageNumberTag"), QString::number(m_spreadsheet->m_pageIndex));
    result.replace(tagText("PageCountTag"), QString::number(m_spreadsheet->m_pageCount));

    const QString dateTag = tagText("DateTag");
    if (result.contains(dateTag)) {
        const QString pattern = datePattern(m_spreadsheet->pageDateFormat());
        result.replace(
            dateTag, pattern.isEmpty() ? QString() : QDate::currentDate().toString(pattern));
    }
    const QString timeTag = tagText("TimeTag");
    if (result.contains(timeTag)) {
        const QString pattern = timePattern(m_spreadsheet->pageTimeFormat());
        result.replace(
            timeTag, pattern.isEmpty() ? QString() : QTime::currentTime().toString(pattern));
    }

    // Cell references read the bound sheet; without one they stay as written.
    // The scan goes on after an inserted text, so a shown text that looks
    // like a reference is not replaced again.
    if (HSheet *sheet = m_currSheet.data()) {
        static const QRegularExpression reference(QStringLiteral("[A-Z]+[1-9]+[0-9]*"));
        int from = 0;
        for (;;) {
            const QRegularExpressionMatch match = reference.match(result, from);
            if (!match.hasMatch())
                break;
            // Letters or digits beyond the int range name no cell.
            const HCell cell = cellIndexToHCell(match.captured());
            if (cell.x() > 0 && cell.y() > 0) {
                const QString shown = sheet->getDataCellShowText(cell.x(), cell.y());
                result.replace(match.capturedStart(), match.capturedLength(), shown);
                from = match.capturedStart() + shown.size();
            } else {
                from = match.capturedEnd();
            }
        }
    }

    if (result.startsWith(QLatin1Char('='))) {
        const QString expression = result.mid(1);
        QString value;
        result = HPyExpr::runCalcExpr(expression, QString(), value, QString()) ? value : expression;
    }
    return result;
}

void HPageHeaderSheet::setCurrSheet(HSheet *sheet)
{
    if (bind(sheet))
        loadPageText(sheet ? sheet->m_pageHeaderText : QString());
}

bool HPageHeaderSheet::bind(HSheet *sheet)
{
    if (sheet == m_currSheet.data())
        return false;
    m_currSheet = sheet;
    return true;
}

void HPageHeaderSheet::loadPageText(const QString &text)
{
    removeCellData(1, 1, BandColumnCount, 1, true, true);
    if (text.isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    rapidjson::Document doc;
    // Header texts come from templates: the model's writer recurses into
    // nested values, so a text nested deeper than the model itself accepts is
    // refused. Scalars take a level of their own here.
    if (!HJson::parse(doc, utf8) || !doc.IsObject()
        || !HJson::isNestingWithin(doc, HSheetModelJson::MaxNestingDepth,
                                   HJson::Nesting::Values))
        return;
    // A refused object leaves the sheet as it is now; the model reports it.
    HSheetModelJson(m_spreadsheet).loadSheetFromObj(doc, this);
}

void HPageHeaderSheet::onDrawCellText(QPainter &, const QRectF &, const QString &, QString &) {}
