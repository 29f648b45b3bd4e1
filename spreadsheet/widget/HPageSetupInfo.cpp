#include "spreadsheet/widget/HPageSetupInfo.h"

#include <QDataStream>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSizeF>

namespace {

// The page set-up dialog's paper list, by position.
constexpr QPagedPaintDevice::PageSize s_paperList[] = {
    QPagedPaintDevice::A0,        QPagedPaintDevice::A1,      QPagedPaintDevice::A2,
    QPagedPaintDevice::A3,        QPagedPaintDevice::A4,      QPagedPaintDevice::A5,
    QPagedPaintDevice::A6,        QPagedPaintDevice::A7,      QPagedPaintDevice::A8,
    QPagedPaintDevice::A9,        QPagedPaintDevice::B0,      QPagedPaintDevice::B1,
    QPagedPaintDevice::B2,        QPagedPaintDevice::B3,      QPagedPaintDevice::B4,
    QPagedPaintDevice::B5,        QPagedPaintDevice::B6,      QPagedPaintDevice::B7,
    QPagedPaintDevice::B8,        QPagedPaintDevice::B9,      QPagedPaintDevice::B10,
    QPagedPaintDevice::C5E,       QPagedPaintDevice::Comm10E, QPagedPaintDevice::DLE,
    QPagedPaintDevice::Executive, QPagedPaintDevice::Folio,   QPagedPaintDevice::Ledger,
    QPagedPaintDevice::Legal,     QPagedPaintDevice::Letter,  QPagedPaintDevice::Tabloid,
    QPagedPaintDevice::Custom,
};
constexpr int s_paperCount = int(sizeof(s_paperList) / sizeof(s_paperList[0]));

struct PaperSize
{
    double width;
    double height;
};

// Portrait millimetres by page size value 0..29. B9 (33 x 62) and Ledger
// (431.8 wide) are kept as listed, not the ISO or tabloid-portrait values.
constexpr PaperSize s_paperSizes[] = {
    {210, 297},      // A4
    {176, 250},      // B5
    {215.9, 279.4},  // Letter
    {215.9, 355.6},  // Legal
    {190.5, 254},    // Executive
    {841, 1189},     // A0
    {594, 841},      // A1
    {420, 594},      // A2
    {297, 420},      // A3
    {148, 210},      // A5
    {105, 148},      // A6
    {74, 105},       // A7
    {52, 74},        // A8
    {37, 52},        // A9
    {1000, 1414},    // B0
    {707, 1000},     // B1
    {31, 44},        // B10
    {500, 707},      // B2
    {353, 500},      // B3
    {250, 353},      // B4
    {125, 176},      // B6
    {88, 125},       // B7
    {62, 88},        // B8
    {33, 62},        // B9
    {163, 229},      // C5E
    {105, 241},      // Comm10E
    {110, 220},      // DLE
    {210, 330},      // Folio
    {431.8, 279.4},  // Ledger
    {279.4, 431.8},  // Tabloid
};
constexpr int s_paperSizeCount = int(sizeof(s_paperSizes) / sizeof(s_paperSizes[0]));
// The record reader relies on the custom paper following the listed ones.
static_assert(s_paperSizeCount == int(QPagedPaintDevice::Custom), "paper table");

QPageSize millimetrePage(double width, double height)
{
    return QPageSize(QSizeF(width, height), QPageSize::Millimeter, QString(),
                     QPageSize::FuzzyMatch);
}

} // namespace

HPageSetupInfo::HPageSetupInfo(QObject *parent) : QObject(parent) {}

HPageSetupInfo &HPageSetupInfo::operator=(const HPageSetupInfo &other)
{
    m_isPrintHidedData = other.m_isPrintHidedData;
    m_isPrintCellLine = other.m_isPrintCellLine;
    m_paperType = other.m_paperType;
    m_paperWidth = other.m_paperWidth;
    m_paperHeight = other.m_paperHeight;
    m_leftMargin = other.m_leftMargin;
    m_rightMargin = other.m_rightMargin;
    m_topMargin = other.m_topMargin;
    m_bottomMargin = other.m_bottomMargin;
    m_orientation = other.m_orientation;
    m_isCenterH = other.m_isCenterH;
    m_isCenterV = other.m_isCenterV;
    m_isPrintFixedCols = other.m_isPrintFixedCols;
    m_isPrintFixedRows = other.m_isPrintFixedRows;
    return *this;
}

bool HPageSetupInfo::operator==(const HPageSetupInfo &other) const
{
    return m_isPrintHidedData == other.m_isPrintHidedData
        && m_isPrintCellLine == other.m_isPrintCellLine && m_paperType == other.m_paperType
        && m_paperWidth == other.m_paperWidth && m_paperHeight == other.m_paperHeight
        && m_leftMargin == other.m_leftMargin && m_rightMargin == other.m_rightMargin
        && m_topMargin == other.m_topMargin && m_bottomMargin == other.m_bottomMargin
        && m_orientation == other.m_orientation && m_isCenterH == other.m_isCenterH
        && m_isCenterV == other.m_isCenterV && m_isPrintFixedCols == other.m_isPrintFixedCols
        && m_isPrintFixedRows == other.m_isPrintFixedRows;
}

void HPageSetupInfo::initPrinter(QPrinter *printer, const QString &docName) const
{
    if (!printer)
        return;
    if (printer->printerState() != QPrinter::Active)
        printer->setDocName(docName);
    // Custom has no id of its own: QPrinter rejects it and keeps its page
    // until the custom size below is applied.
    printer->setPageSize(QPageSize(QPageSize::PageSizeId(m_paperType)));
    printer->setPageOrientation(QPageLayout::Orientation(m_orientation));
    // A2 and A3 are deliberately printed on custom pages 2 mm shorter than the
    // standard sheets (594 and 420 mm); pagination already counts on them.
    if (m_paperType == QPagedPaintDevice::A2)
        printer->setPageSize(millimetrePage(420, 592));
    else if (m_paperType == QPagedPaintDevice::A3)
        printer->setPageSize(millimetrePage(297, 418));
    printer->setPageMargins(QMarginsF(m_leftMargin, m_topMargin, m_rightMargin, m_bottomMargin),
                            QPageLayout::Millimeter);
    if (m_paperType == QPagedPaintDevice::Custom)
        printer->setPageSize(millimetrePage(m_paperWidth, m_paperHeight));
}

QPagedPaintDevice::PageSize HPageSetupInfo::getPaperSizeByIndex(int index)
{
    if (index < 1 || index >= s_paperCount)
        return QPagedPaintDevice::A0;
    return s_paperList[index];
}

int HPageSetupInfo::getIndexByPaperSize(QPagedPaintDevice::PageSize size)
{
    for (int i = 0; i < s_paperCount; ++i) {
        if (s_paperList[i] == size)
            return i;
    }
    return 0;
}

void HPageSetupInfo::getPaperSizeByType(QPagedPaintDevice::PageSize size, double *width,
                                        double *height)
{
    const int type = int(size);
    if (type < 0 || type >= s_paperSizeCount)
        return;
    if (width)
        *width = s_paperSizes[type].width;
    if (height)
        *height = s_paperSizes[type].height;
}

// ---- Binary stream ----

QDataStream &operator<<(QDataStream &out, const HPageSetupInfo &info)
{
    out << info.m_isPrintHidedData << info.m_isPrintCellLine << qint16(info.m_paperType)
        << info.m_paperWidth << info.m_paperHeight << qint32(info.m_leftMargin)
        << qint32(info.m_rightMargin) << qint32(info.m_topMargin) << qint32(info.m_bottomMargin)
        << qint8(info.m_orientation) << info.m_isCenterH << info.m_isCenterV
        << info.m_isPrintFixedCols << info.m_isPrintFixedRows;
    return out;
}

QDataStream &operator>>(QDataStream &in, HPageSetupInfo &info)
{
    quint16 paperType = 0;
    qint32 leftMargin = 0;
    qint32 rightMargin = 0;
    qint32 topMargin = 0;
    qint32 bottomMargin = 0;
    quint8 orientation = 0;
    in >> info.m_isPrintHidedData >> info.m_isPrintCellLine >> paperType >> info.m_paperWidth
        >> info.m_paperHeight >> leftMargin >> rightMargin >> topMargin >> bottomMargin
        >> orientation >> info.m_isCenterH >> info.m_isCenterV >> info.m_isPrintFixedCols
        >> info.m_isPrintFixedRows;
    // Paging and printing turn the number into a page size; a number outside
    // the paper table would make no value of it, so such a record is read as
    // custom paper, sized by the record's own width and height.
    info.m_paperType =
        paperType < s_paperSizeCount ? int(paperType) : int(QPagedPaintDevice::Custom);
    info.m_leftMargin = leftMargin;
    info.m_rightMargin = rightMargin;
    info.m_topMargin = topMargin;
    info.m_bottomMargin = bottomMargin;
    info.m_orientation = orientation;
    return in;
}
