// Cell attribute operations of a sheet: single-cell and range setters, their
// getters, texts, borders, background pictures, cell types, the format
// painter and row heights fitted to text. Values live in the cell records;
// pooled values are interned by the records' own setters.
#include <QFontMetricsF>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// The horizontal choice sits in the low four bits of the alignment value and the vertical one in
// the next four. A value of 0x21 splits into 0x01 horizontal and 0x20 vertical. Bits above 0xFF
// belong to neither part, and both partial setters keep them.
constexpr int AlignHMask = 0x0F;
constexpr int AlignVMask = 0xF0;

// Calls fn(x, y) for every cell of every range that is not a covered cell
// of a merged group. Corners given in any order are normalised first, so a
// range dragged up or left is not silently empty.
template<typename Fn>
void forEachControllableCell(const HSheet &sheet, const HCellRanges &cellRanges, Fn fn)
{
    // Ranges are taken one by one without removing overlaps, so a cell that lies in two of them
    // reaches fn twice. A callback must therefore give the same result when it is repeated on a
    // cell.
    for (const HCellRange &range : cellRanges) {
        HCell b = range.beginCell();
        HCell e = range.endCell();
        // b and e are copies, so ordering them leaves the caller's ranges as they were.
        HCellGroups::adjustCellsLocation(b, e);
        // Cells come column by column, each from top to bottom: A1:B2 gives (1,1), (1,2), (2,1),
        // (2,2). The loop counts coordinates instead of iterating over the record map, so fn may
        // add records while it runs.
        for (int x = b.x(); x <= e.x(); ++x) {
            for (int y = b.y(); y <= e.y(); ++y) {
                if (sheet.canCellControl(x, y))
                    fn(x, y);
            }
        }
    }
}

// Gives the chosen side the pen the arguments describe (style, width and
// colour, or one of them changed on the side's current pen). Any side other
// than the four edges means all four, in the order left, top, right, bottom.
template<typename... Args>
void setSidePen(HCellData *p, HStyle::HSideType sideType, const Args &...args)
{
    // The number and type of the arguments pick the overload of the record's pen setters: three
    // for a whole pen, or a lone style, width or colour.
    switch (sideType) {
    case HStyle::LeftSide:
        p->setLeftPen(args...);
        break;
    case HStyle::RightSide:
        p->setRightPen(args...);
        break;
    case HStyle::TopSide:
        p->setTopPen(args...);
        break;
    case HStyle::BottomSide:
        p->setBottomPen(args...);
        break;
    // Besides AllSide this also takes OutSide and InSide. Callers that want those two to depend on
    // a cell's place in a range must resolve them to single edges before they get here.
    default:
        p->setLeftPen(args...);
        p->setTopPen(args...);
        p->setRightPen(args...);
        p->setBottomPen(args...);
        break;
    }
}

// Height of plain text laid out with extra line spacing: characters are
// summed by advance into lines no wider than the rectangle (a first
// character wider than it leaves an empty line before it), a line feed ends
// a line, the last line counts even when empty, and every line takes the
// font's line spacing plus `spacing`; 4 pixels go on top.
double multilineTextHeight(const QFont &font, const QString &text, const QRectF &rect,
                           int spacing)
{
    const QFontMetricsF metrics(font);
    // Empty text counts one line of height 0 plus the spacing, so a spacing of 6 gives 1 * (6 + 0)
    // + 4 = 10.
    const double lineSpacing = text.isEmpty() ? 0 : metrics.lineSpacing();
    int lines = 1;
    double width = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            ++lines;
            width = 0;
            continue;
        }
        const double advance = metrics.horizontalAdvance(ch);
        width += advance;
        // The test is strict, so a line that fills the width exactly does not break. With a width
        // of 100 and three characters of 60 each, the sums are 60, then 120 (break, back to 60),
        // then 120 (break), which makes three lines. At a line spacing of 15 and an extra 5 that
        // is 3 * 20 + 4 = 64.
        if (width > rect.width()) {
            ++lines;
            // The character that did not fit opens the new line, so the sum restarts with its
            // advance and not with 0.
            width = advance;
        }
    }
    return lines * (spacing + lineSpacing) + 4;
}

// Height the cell's text needs in the cell's width, with the cell's font,
// letter spacing and line spacing. The layout gets ample height so that the
// width alone decides where lines break.
double textHeight(const HCellData &record, const QRectF &rect, const QString &text)
{
    // The record may have no font, in which case the default QFont is measured. The letter spacing
    // below is set on a copy, because the pooled font is const and can serve other cells too.
    const HFont *pooled = record.getFont();
    QFont font = pooled ? QFont(*pooled) : QFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, record.letterSpacing());
    QRectF layout = rect;
    layout.setHeight(rect.height() + 10000);
    // Qt's boundingRect has no argument for extra space between lines, so a record with line
    // spacing is measured by the function above. Only that path adds the 4 pixels, so a spacing of
    // 0 and a spacing of 1 differ by more than the spacing itself.
    if (record.lineSpacing() != 0)
        return multilineTextHeight(font, text, layout, record.lineSpacing());
    return QFontMetricsF(font).boundingRect(layout, Qt::TextWrapAnywhere, text).height();
}

} // namespace

// ---- Single-cell setters ----

void HSheet::setSingleCellAlign(int column, int row, HStyle::HAlignFlags flags)
{
    // Replaces the whole value, horizontal, vertical and higher bits together. The H and V setters
    // below change one part and keep the rest.
    getCellDataP(column, row, true)->m_alignFlags = flags;
}

// A caller that already holds the record passes it as p and saves the lookup; column and row are
// then not used, so p must be the record of the intended cell. Without p the record is found or
// made. The other setters that take p and only write to the record follow the same pattern.
void HSheet::setSingleCellAlignH(int column, int row, HStyle::HAlignFlag flag, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    const int old = int(p->m_alignFlags);
    // Clears the low four bits and puts the flag there: 0x21 with flag 0x02 becomes 0x22. The flag
    // is not masked, so it must hold horizontal bits only, or it would alter the vertical part.
    p->m_alignFlags = HStyle::HAlignFlags(QFlag(int(flag) | (old & ~AlignHMask)));
}

void HSheet::setSingleCellAlignV(int column, int row, HStyle::HAlignFlag flag, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    const int old = int(p->m_alignFlags);
    // Keeps the bits above 0xFF and the horizontal four, and replaces the vertical four: 0x121
    // with flag 0x40 gives 0x100 | 0x01 | 0x40 = 0x141. As in the horizontal setter, the flag must
    // stay within its own bits.
    p->m_alignFlags = HStyle::HAlignFlags(QFlag((old & ~0xFF) | (old & AlignHMask) | int(flag)));
}

void HSheet::setSingleCellBKColor(int column, int row, QRgb color, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->m_bkColor = color;
}

// Stores the picture and returns its pool index, so a caller can give the same picture to further
// cells through the index overload without passing the bytes again. setSelBkPic works this way.
int HSheet::setSingleCellBkPic(int column, int row, const QByteArray &bytes)
{
    getCellDataP(column, row, true)->setBkPic(bytes);
    // The record stored the first equal entry, so looking it up again gives
    // its index; -1 when nothing could be stored.
    return m_spreadsheet->picLibrary()->find(bytes);
}

void HSheet::setSingleCellBkPic(int column, int row, int index)
{
    // The index is narrowed to 16 bits, which would turn -1 into 65535. A caller that got its
    // index from the overload above has to test for a negative value first.
    getCellDataP(column, row, true)->setBkPicIndex(quint16(index));
}

void HSheet::removeSingleCellBkPic(int column, int row)
{
    // Looks the record up without making one: a cell that has no record has no picture to remove
    // and stays without a record.
    if (HCellData *p = getCellDataP(column, row, false))
        p->removeBkPic();
}

void HSheet::setSingleCellFont(int column, int row, const HFont &font, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setFont(font);
}

void HSheet::setSingleCellFontColor(int column, int row, QRgb rgb, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setFontColor(rgb);
}

void HSheet::setSingleCellLetterSpacing(int column, int row, int value)
{
    getCellDataP(column, row, true)->setLetterSpacing(value);
}

void HSheet::setSingleCellLineSpacing(int column, int row, int value)
{
    getCellDataP(column, row, true)->setLineSpacing(value);
}

void HSheet::setSingleCellParagraphSpaceCount(int column, int row, unsigned char value)
{
    getCellDataP(column, row, true)->setParagraphSpaceCount(value);
}

void HSheet::setSingleCellMargin(int column, int row, unsigned int margin, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setCellMargin(margin);
}

void HSheet::setSingleCellHidedData(int column, int row, bool b, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setHidedData(b);
}

void HSheet::setSingleCellForceAllowedEdit(int column, int row, bool b)
{
    getCellDataP(column, row, true)->setForceAllowedEdit(b);
}

// Changes the mark only and leaves the text alone. The leading "=" is added by
// setSelCellExpression.
void HSheet::setSingleCellExpression(int column, int row, bool b, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->m_isExpression = b;
}

void HSheet::setSingleCellShowZero(int column, int row, bool b, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setShowZero(b);
}

void HSheet::setSingleCellNullConvertStr(int column, int row, const QString &str)
{
    getCellDataP(column, row, true)->setNullConvertStr(str);
}

void HSheet::setSingleCellAdaptTextHeight(int column, int row, bool b, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setAdaptTextHeight(b);
}

void HSheet::setSingleCellAdaptTextWidth(int column, int row, bool b, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setAdaptTextWidth(b);
}

void HSheet::setSingleCellExtendH(int column, int row, bool b)
{
    getCellDataP(column, row, true)->setExtendH(b);
}

void HSheet::setSingleCellExtendV(int column, int row, bool b)
{
    getCellDataP(column, row, true)->setExtendV(b);
}

void HSheet::setSingleCellHyperlink(int column, int row, const QString &hyperlink)
{
    getCellDataP(column, row, true)->setHyperlink(hyperlink);
}

void HSheet::setSingleCellType(int column, int row, HStyle::HCellType cellType, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    // Setting the type a cell already has must not reach the reset below, or the cell would lose
    // its property. When both are to change, set the type first and the property afterwards,
    // because a change of type clears the property.
    if (p->m_cellType == cellType)
        return;
    // The property's meaning depends on the type (a display format, or a
    // bar-code pool index): it cannot carry over.
    p->m_cellType = cellType;
    p->m_property = 0;
}

// The info is kept by the sheet under the cell's position and not in the record, so column and row
// must be right here even when p is given. It is stored also when the type itself does not change.
void HSheet::setSingleCellType(int column, int row, HStyle::HCellType cellType,
                               const HCellTypeInfo &info, HCellData *p)
{
    setSingleCellType(column, row, cellType, p);
    m_cellTypeInfos->setCellTypeInfo(HCell(column, row), info);
}

void HSheet::setSingleCellProperty(int column, int row, unsigned short property, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->m_property = property;
}

void HSheet::setSingleCellDataType(int column, int row, QVariant::Type dataType, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setDataType(dataType);
}

void HSheet::setSingleCellImageAlignX(int column, int row, Qt::AlignmentFlag flag)
{
    getCellDataP(column, row, true)->setImageAlignX(flag);
}

void HSheet::setSingleCellImageAlignY(int column, int row, Qt::AlignmentFlag flag)
{
    getCellDataP(column, row, true)->setImageAlignY(flag);
}

void HSheet::setSingleCellShowEveryPage(int column, int row, bool b)
{
    getCellDataP(column, row, true)->setShowEveryPage(b);
}

void HSheet::setSingleCellMemo(int column, int row, const QString &memo, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setMemo(memo);
}

void HSheet::setSingleCellAdaptImageSize(int column, int row, bool b)
{
    getCellDataP(column, row, true)->setAdaptImageSize(b);
}

void HSheet::setSingleCellRawImageScale(int column, int row, bool b)
{
    getCellDataP(column, row, true)->setRawImageScale(b);
}

void HSheet::setSingleCellComment(int column, int row, const QString &comment)
{
    // Sheets of other types ignore the call without a report. The test comes before the lookup, so
    // no record is made for a comment that is not kept.
    if (m_sheetType != HStyle::SheetType_Data && m_sheetType != HStyle::SheetType_Form)
        return;
    getCellDataP(column, row, true)->setComment(comment);
}

void HSheet::setSingleCellMoveAlign(int column, int row, HStyle::HAlignFlag flag, HCellData *p)
{
    if (!p)
        p = getCellDataP(column, row, true);
    p->setMoveAlign(flag);
}

// ---- Single-cell getters ----

// A getter reads `value` from the record p, or reports `fallback` for a cell
// without a record (not a new record's default: a record sets several flags).
#define HSHEET_CELL_GETTER(ValueType, name, value, fallback)                                       \
    ValueType HSheet::name(int column, int row) const                                              \
    {                                                                                              \
        const HCellData *p = getCellDataPConst(column, row);                                       \
        if (!p)                                                                                    \
            return fallback;                                                                       \
        return value;                                                                              \
    }

// The third argument is text that names p, the local variable of the macro, so it has a meaning
// only inside the expansion. A cell without a record reads as opaque white for background and font
// colour alike, whereas clearSingleCellFormat leaves a record with a black font colour.
HSHEET_CELL_GETTER(HStyle::HAlignFlags, getSingleCellAlign, p->m_alignFlags, HStyle::HAlignFlags())
HSHEET_CELL_GETTER(QRgb, getSingleCellBKColor, p->m_bkColor, 0xFFFFFFFF)
HSHEET_CELL_GETTER(QRgb, getSingleCellFontColor, p->getFontColor(), 0xFFFFFFFF)
HSHEET_CELL_GETTER(int, getSingleCellLetterSpacing, p->letterSpacing(), 0)
HSHEET_CELL_GETTER(int, getSingleCellLineSpacing, p->lineSpacing(), 0)
HSHEET_CELL_GETTER(unsigned char, getSingleCellParagraphSpaceCount, p->paragraphSpaceCount(), 0)
HSHEET_CELL_GETTER(unsigned int, getSingleCellMargin, p->cellMargin(), 0)
HSHEET_CELL_GETTER(bool, isSingleCellHidedData, p->isHidedData(), false)
HSHEET_CELL_GETTER(bool, isSingleCellForceAllowedEdit, p->isForceAllowedEdit(), false)
HSHEET_CELL_GETTER(bool, isSingleCellExpression, p->m_isExpression, false)
HSHEET_CELL_GETTER(bool, isSingleCellShowZero, p->isShowZero(), false)
HSHEET_CELL_GETTER(QString, getSingleCellNullConvertStr, p->nullConvertStr(), QString())
HSHEET_CELL_GETTER(bool, isSingleCellAdaptTextHeight, p->isAdaptTextHeight(), false)
HSHEET_CELL_GETTER(bool, isSingleCellAdaptTextWidth, p->isAdaptTextWidth(), false)
HSHEET_CELL_GETTER(bool, isSingleCellExtendH, p->isExtendH(), false)
HSHEET_CELL_GETTER(bool, isSingleCellExtendV, p->isExtendV(), false)
HSHEET_CELL_GETTER(QString, getSingleCellHyperlink, p->hyperlink(), QString())
HSHEET_CELL_GETTER(HStyle::HCellType, getSingleCellType, p->m_cellType, HStyle::Unknown)
HSHEET_CELL_GETTER(unsigned short, getSingleCellProperty, p->m_property, 0)
HSHEET_CELL_GETTER(QVariant::Type, getSingleCellDataType, p->getDataType(), QVariant::String)
HSHEET_CELL_GETTER(Qt::AlignmentFlag, getSingleCellImageAlignX, Qt::AlignmentFlag(p->imageAlignX()),
                   Qt::AlignLeft)
HSHEET_CELL_GETTER(Qt::AlignmentFlag, getSingleCellImageAlignY, Qt::AlignmentFlag(p->imageAlignY()),
                   Qt::AlignTop)
HSHEET_CELL_GETTER(bool, getSingleCellShowEveryPage, p->isShowEveryPage(), false)
HSHEET_CELL_GETTER(QString, getSingleCellMemo, p->memo(), QString())
HSHEET_CELL_GETTER(bool, isSingleCellAdaptImageSize, p->isAdaptImageSize(), false)
HSHEET_CELL_GETTER(bool, isSingleCellRawImageScale, p->isRawImageScale(), false)
HSHEET_CELL_GETTER(QString, getSingleCellComment, p->comment(), QString())
HSHEET_CELL_GETTER(HStyle::HAlignFlag, getSingleCellMoveAlign, p->moveAlign(),
                   HStyle::AlignFlagDefault)

#undef HSHEET_CELL_GETTER

HStyle::HAlignFlag HSheet::getSingleCellAlignH(int column, int row) const
{
    // A cell without a record has empty flags, so the mask yields 0 and no separate null case is
    // needed here.
    return HStyle::HAlignFlag(int(getSingleCellAlign(column, row)) & AlignHMask);
}

HStyle::HAlignFlag HSheet::getSingleCellAlignV(int column, int row) const
{
    return HStyle::HAlignFlag(int(getSingleCellAlign(column, row)) & AlignVMask);
}

const HFont *HSheet::getSingleCellFont(int column, int row) const
{
    const HCellData *p = getCellDataPConst(column, row);
    // A cell without a record reports entry 0 of the font pool, the same index that
    // clearSingleCellFormat writes. The pointer refers to a pool entry, so the caller must not
    // delete it.
    return p ? p->getFont() : m_spreadsheet->fontLibrary()->at(0);
}

// ---- Range setters and selection getters ----

// The single setter on every controllable cell of the ranges, record looked
// up (p null).
#define HSHEET_RANGE_SETTER(name, singleSetter, ValueType)                                         \
    void HSheet::name(const HCellRanges &cellRanges, ValueType value)                              \
    {                                                                                              \
        forEachControllableCell(*this, cellRanges,                                                 \
                                [&](int x, int y) { singleSetter(x, y, value); });                 \
    }

// Covered cells of merged groups are passed over, so a merged group changes through its top-left
// cell alone. Each generated setter inherits the rules of its single-cell setter: setSelCellsType
// clears the property of the cells whose type changes, so setSelCellsProperty has to come after
// it, and setSelCellComment does nothing on sheets that take no comments.
HSHEET_RANGE_SETTER(setSelCellAlign, setSingleCellAlign, HStyle::HAlignFlags)
HSHEET_RANGE_SETTER(setSelCellAlignH, setSingleCellAlignH, HStyle::HAlignFlag)
HSHEET_RANGE_SETTER(setSelCellAlignV, setSingleCellAlignV, HStyle::HAlignFlag)
HSHEET_RANGE_SETTER(setSelCellBKColor, setSingleCellBKColor, QRgb)
HSHEET_RANGE_SETTER(setSelFont, setSingleCellFont, const HFont &)
HSHEET_RANGE_SETTER(setSelFontColor, setSingleCellFontColor, QRgb)
HSHEET_RANGE_SETTER(setSelCellHided, setSingleCellHidedData, bool)
HSHEET_RANGE_SETTER(setSelCellShowZero, setSingleCellShowZero, bool)
HSHEET_RANGE_SETTER(setSelCellNullConvertStr, setSingleCellNullConvertStr, const QString &)
HSHEET_RANGE_SETTER(setSelCellAdaptTextHeight, setSingleCellAdaptTextHeight, bool)
HSHEET_RANGE_SETTER(setSelCellExtendH, setSingleCellExtendH, bool)
HSHEET_RANGE_SETTER(setSelCellExtendV, setSingleCellExtendV, bool)
HSHEET_RANGE_SETTER(setSelCellHyperlink, setSingleCellHyperlink, const QString &)
HSHEET_RANGE_SETTER(setSelCellsType, setSingleCellType, HStyle::HCellType)
HSHEET_RANGE_SETTER(setSelCellsProperty, setSingleCellProperty, unsigned short)
HSHEET_RANGE_SETTER(setSelCellsDataType, setSingleCellDataType, QVariant::Type)
HSHEET_RANGE_SETTER(setSelCellsImageAlignX, setSingleCellImageAlignX, Qt::AlignmentFlag)
HSHEET_RANGE_SETTER(setSelCellsImageAlignY, setSingleCellImageAlignY, Qt::AlignmentFlag)
HSHEET_RANGE_SETTER(setSelCellsMemo, setSingleCellMemo, const QString &)
HSHEET_RANGE_SETTER(setSelCellsAdaptImageSize, setSingleCellAdaptImageSize, bool)
HSHEET_RANGE_SETTER(setSelCellsRawImageScale, setSingleCellRawImageScale, bool)
HSHEET_RANGE_SETTER(setSelCellComment, setSingleCellComment, const QString &)

#undef HSHEET_RANGE_SETTER

// The single getter at the selection's begin cell.
#define HSHEET_SEL_GETTER(ValueType, name, singleGetter)                                           \
    ValueType HSheet::name() const                                                                 \
    {                                                                                              \
        const HCell &cell = m_selFrame->beginCell();                                               \
        return singleGetter(cell.x(), cell.y());                                                   \
    }

HSHEET_SEL_GETTER(HStyle::HAlignFlags, getSelCellAlign, getSingleCellAlign)
HSHEET_SEL_GETTER(HStyle::HAlignFlag, getSelCellAlignH, getSingleCellAlignH)
HSHEET_SEL_GETTER(HStyle::HAlignFlag, getSelCellAlignV, getSingleCellAlignV)
HSHEET_SEL_GETTER(QRgb, getSelCellBKColor, getSingleCellBKColor)
HSHEET_SEL_GETTER(const HFont *, getSelFont, getSingleCellFont)
HSHEET_SEL_GETTER(QRgb, getSelFontColor, getSingleCellFontColor)
HSHEET_SEL_GETTER(bool, isSelCellHided, isSingleCellHidedData)
HSHEET_SEL_GETTER(bool, isSelCellExpression, isSingleCellExpression)
HSHEET_SEL_GETTER(bool, isSelCellShowZero, isSingleCellShowZero)
HSHEET_SEL_GETTER(QString, getSelCellNullConvertStr, getSingleCellNullConvertStr)
HSHEET_SEL_GETTER(bool, isSelCellAdaptTextHeight, isSingleCellAdaptTextHeight)
HSHEET_SEL_GETTER(bool, isSelCellExtendH, isSingleCellExtendH)
HSHEET_SEL_GETTER(bool, isSelCellExtendV, isSingleCellExtendV)
HSHEET_SEL_GETTER(QString, getSelCellHyperlink, getSingleCellHyperlink)
HSHEET_SEL_GETTER(HStyle::HCellType, getSelCellsType, getSingleCellType)
HSHEET_SEL_GETTER(unsigned short, getSelCellsProperty, getSingleCellProperty)
HSHEET_SEL_GETTER(QVariant::Type, getSelCellsDataType, getSingleCellDataType)
HSHEET_SEL_GETTER(Qt::AlignmentFlag, getSelCellsImageAlignX, getSingleCellImageAlignX)
HSHEET_SEL_GETTER(Qt::AlignmentFlag, getSelCellsImageAlignY, getSingleCellImageAlignY)
HSHEET_SEL_GETTER(QString, getSelCellsMemo, getSingleCellMemo)
HSHEET_SEL_GETTER(bool, isSelCellsAdaptImageSize, isSingleCellAdaptImageSize)
HSHEET_SEL_GETTER(bool, isSelCellsRawImageScale, isSingleCellRawImageScale)
HSHEET_SEL_GETTER(QString, getSelCellComment, getSingleCellComment)

#undef HSHEET_SEL_GETTER

void HSheet::setSelCellExpression(const HCellRanges &cellRanges, bool b)
{
    forEachControllableCell(*this, cellRanges, [&](int x, int y) {
        setSingleCellExpression(x, y, b);
        // The mark is set on rich-text cells too, but their text must not go through the call
        // below: for that type setSingleCellText stores its HTML argument, which is empty there,
        // and the content would be lost. Clearing the mark leaves an existing "=" in the text.
        if (!b || getSingleCellType(x, y) == HStyle::RichText)
            return;
        const QString text = getCellText(x, y);
        // "A1+B1" becomes "=A1+B1", while "=A1" and an empty text stay as they are. The test for
        // "=" makes a second call, or a cell met twice in overlapping ranges, harmless.
        if (!text.isEmpty() && !text.startsWith(QLatin1Char('=')))
            setSingleCellText(x, y, QLatin1Char('=') + text, QString(), nullptr);
    });
}

void HSheet::setSelBkPic(const HCellRanges &cellRanges, const QByteArray &stream)
{
    // The first cell hands the bytes to the pool and the others reuse the index it returns. A flag
    // of its own marks the first cell because index is also -1 after a failed store; testing index
    // alone would try the bytes again on each cell.
    bool first = true;
    int index = -1;
    forEachControllableCell(*this, cellRanges, [&](int x, int y) {
        if (first) {
            first = false;
            index = setSingleCellBkPic(x, y, stream);
        } else if (index >= 0) {
            // Reached only with a valid index. When nothing could be stored, the remaining cells
            // keep the picture they had.
            setSingleCellBkPic(x, y, index);
        }
    });
}

void HSheet::removeSelBkPic(const HCellRanges &cellRanges)
{
    // Index 0 is the value clearSingleCellFormat writes as well. This goes through the index
    // setter, so unlike removeSingleCellBkPic it makes a record for a cell that has none.
    forEachControllableCell(*this, cellRanges,
                            [&](int x, int y) { setSingleCellBkPic(x, y, 0); });
}

// ---- Border pens ----

void HSheet::setSingleCellLineStyle(int column, int row, HStyle::HSideType sideType,
                                    HStyle::HPenStyle style, double width, const QColor &color,
                                    HCellData *p)
{
    // The record is looked up only when p is null, so a caller that fills a record it holds pays
    // for no search.
    setSidePen(p ? p : getCellDataP(column, row, true), sideType, style, width, color);
}

void HSheet::setSingleCellLineStyle(int column, int row, HStyle::HSideType sideType,
                                    HStyle::HPenStyle style)
{
    setSidePen(getCellDataP(column, row, true), sideType, style);
}

void HSheet::setSingleCellLineStyle(int column, int row, HStyle::HSideType sideType, double width)
{
    setSidePen(getCellDataP(column, row, true), sideType, width);
}

void HSheet::setSingleCellLineStyle(int column, int row, HStyle::HSideType sideType,
                                    const QColor &color)
{
    setSidePen(getCellDataP(column, row, true), sideType, color);
}

void HSheet::setSelCellLineStyle(const HCellRanges &cellRanges, HStyle::HSideType sideType,
                                 HStyle::HPenStyle style, double width, const QColor &color)
{
    // Single edges and AllSide mean the same for each cell wherever it lies in the range. Only
    // OutSide and InSide need the edges of the range and take the longer way below.
    if (sideType != HStyle::OutSide && sideType != HStyle::InSide) {
        forEachControllableCell(*this, cellRanges, [&](int x, int y) {
            setSingleCellLineStyle(x, y, sideType, style, width, color);
        });
        return;
    }

    // A cell of a merged group passes its side to the group's top-left
    // cell, whose record draws the group.
    const auto setSide = [&](int x, int y, HStyle::HSideType side) {
        // With B2:C3 merged, a right side asked for at C2 (3,2) goes to the record of B2 (2,2).
        // Written to C2 itself, the pen would sit in a covered cell's record. A cell outside any
        // group is its own owner.
        HCell owner;
        if (!isCellGroup(x, y, &owner, nullptr))
            owner = HCell(x, y);
        setSingleCellLineStyle(owner.x(), owner.y(), side, style, width, color);
    };

    // The edge loops below run from the begin to the end corner and would do nothing on corners in
    // reverse order, so they work on ordered copies.
    QList<HCellRange> ranges;
    for (const HCellRange &range : cellRanges) {
        HCell b = range.beginCell();
        HCell e = range.endCell();
        HCellGroups::adjustCellsLocation(b, e);
        ranges.append(HCellRange(b, e));
    }

    if (sideType == HStyle::OutSide) {
        // Four passes, each over every range: left edges (covered cells
        // skipped), then top, right and bottom edges.
        for (const HCellRange &r : ranges) {
            for (int y = r.beginCell().y(); y <= r.endCell().y(); ++y) {
                // The owner of a group that starts in this column is met as a cell that can be
                // controlled, so its covered cells need no redirecting here. A group of which only
                // covered cells lie in this column keeps its left side.
                if (canCellControl(r.beginCell().x(), y))
                    setSide(r.beginCell().x(), y, HStyle::LeftSide);
            }
        }
        // Covered cells are not skipped in this pass or the next two. Several cells of a group
        // then write the same pen to the same owner, which changes nothing after the first time.
        for (const HCellRange &r : ranges) {
            for (int x = r.beginCell().x(); x <= r.endCell().x(); ++x)
                setSide(x, r.beginCell().y(), HStyle::TopSide);
        }
        // The right column of a group is usually made of covered cells, and redirecting is what
        // gives the group its edge: with A1:B1 merged and a range ending in column B, the visit to
        // B1 sets the right pen of A1.
        for (const HCellRange &r : ranges) {
            for (int y = r.beginCell().y(); y <= r.endCell().y(); ++y)
                setSide(r.endCell().x(), y, HStyle::RightSide);
        }
        for (const HCellRange &r : ranges) {
            for (int x = r.beginCell().x(); x <= r.endCell().x(); ++x)
                setSide(x, r.endCell().y(), HStyle::BottomSide);
        }
        return;
    }

    // InSide: every controllable cell gets all four sides; the edge passes
    // then reach the top-left cells of groups that start outside a range.
    forEachControllableCell(*this, cellRanges, [&](int x, int y) {
        setSingleCellLineStyle(x, y, HStyle::AllSide, style, width, color);
    });
    // A group that starts outside the range has its top-left cell further left or further up, so
    // it meets the range in the first column or the top row. With B3:C3 merged and the range
    // C3:D4, the visit to C3 gives B3 its right and bottom pens. For cells already handled above,
    // these passes repeat the same pens.
    for (const HCellRange &r : ranges) {
        const HCell &b = r.beginCell();
        const HCell &e = r.endCell();
        for (int y = b.y(); y <= e.y(); ++y) {
            setSide(b.x(), y, HStyle::RightSide);
            setSide(b.x(), y, HStyle::BottomSide);
        }
        for (int x = b.x(); x <= e.x(); ++x) {
            setSide(x, b.y(), HStyle::RightSide);
            setSide(x, b.y(), HStyle::BottomSide);
        }
        for (int y = b.y(); y <= e.y(); ++y)
            setSide(e.x(), y, HStyle::BottomSide);
        for (int x = b.x(); x <= e.x(); ++x)
            setSide(x, e.y(), HStyle::RightSide);
    }
}

void HSheet::setSelCellLineStyle(const HCellRanges &cellRanges, HStyle::HSideType sideType,
                                 HStyle::HPenStyle style)
{
    // OutSide and InSide are not resolved against the range in the overloads that change one
    // attribute. They reach setSidePen as they are and mean all four edges of each cell.
    forEachControllableCell(*this, cellRanges,
                            [&](int x, int y) { setSingleCellLineStyle(x, y, sideType, style); });
}

void HSheet::setSelCellLineStyle(const HCellRanges &cellRanges, HStyle::HSideType sideType,
                                 double width)
{
    forEachControllableCell(*this, cellRanges,
                            [&](int x, int y) { setSingleCellLineStyle(x, y, sideType, width); });
}

void HSheet::setSelCellLineStyle(const HCellRanges &cellRanges, HStyle::HSideType sideType,
                                 const QColor &color)
{
    forEachControllableCell(*this, cellRanges,
                            [&](int x, int y) { setSingleCellLineStyle(x, y, sideType, color); });
}

void HSheet::getSingleCellLineStyle(const HCell &cell, HStyle::HSideType sideType,
                                    HStyle::HPenStyle *pStyle, double *pWidth,
                                    QColor *pColor) const
{
    // The results are filled in first, so each pointer that is given holds a usable value on all
    // the early returns below: no record, a side that is not a single edge, or no pen. Any of the
    // three pointers may be null.
    if (pStyle)
        *pStyle = HStyle::NoPen;
    // 0.6 point converted to pixels, a point being 1/72 inch: at 96 dpi this gives 0.6 * 96 / 72 =
    // 0.8.
    if (pWidth)
        *pWidth = 0.6 * g_logicalDpiX / 72.0;
    if (pColor)
        *pColor = QColor(Qt::black);

    const HCellData *p = getCellDataPConst(cell.x(), cell.y());
    if (!p)
        return;
    const HPen *pen = nullptr;
    switch (sideType) {
    case HStyle::LeftSide:
        pen = p->getLeftPen();
        break;
    case HStyle::RightSide:
        pen = p->getRightPen();
        break;
    case HStyle::TopSide:
        pen = p->getTopPen();
        break;
    case HStyle::BottomSide:
        pen = p->getBottomPen();
        break;
    // A combined side such as AllSide has no single pen to report, so the caller gets the
    // defaults.
    default:
        break;
    }
    if (!pen)
        return;
    if (pStyle)
        *pStyle = pen->getPenStyle();
    if (pWidth)
        *pWidth = pen->getWidth();
    if (pColor)
        *pColor = pen->getColor();
}

void HSheet::getSelCellLineStyle(HStyle::HSideType sideType, HStyle::HPenStyle *pStyle,
                                 double *pWidth, QColor *pColor) const
{
    // Only the begin cell is read. Other cells of the selection may have different pens, and the
    // result does not tell.
    getSingleCellLineStyle(m_selFrame->beginCell(), sideType, pStyle, pWidth, pColor);
}

// ---- Texts ----

void HSheet::setSingleCellText(int column, int row, const QString &str, const QString &htmlStr,
                               HCellData *p)
{
    if (!p) {
        // Finding or making the record takes long enough to bring in the
        // pool's slots for the text meanwhile: a fill of distinct texts
        // would otherwise wait for it on every cell.
        if (!str.isEmpty())
            m_spreadsheet->textsLibrary()->prefetch(str);
        p = getCellDataP(column, row, true);
    }
    // The cell's type decides which of the two texts is stored, and the other one is dropped. A
    // cell that is to become rich text must therefore get its type before its text.
    const QString &text = p->m_cellType == HStyle::RichText ? htmlStr : str;
    // Empty text is stored as index 0 without asking the pool, so clearing a cell costs no search
    // there.
    p->setTextIndex(text.isEmpty() ? 0 : m_spreadsheet->textsLibrary()->findText(text, true));
}

void HSheet::setCellText(const HCellRanges &cellRanges, const QString &str,
                         const QString &htmlStr, HCellData *p)
{
    // A given p is handed on for each cell of the ranges, so it fits a range of one cell only;
    // with more cells, all the writes would land in that one record. The type is still read from
    // the cell's position.
    forEachControllableCell(*this, cellRanges, [&](int x, int y) {
        // Editors hand rich-text cells their HTML as the plain argument.
        if (getSingleCellType(x, y) == HStyle::RichText)
            setSingleCellText(x, y, QString(), str, p);
        else
            setSingleCellText(x, y, str, htmlStr, p);
    });
}

void HSheet::setSelCellText(const QString &str, const QString &htmlStr, bool onlyBeginCell)
{
    const HCellRanges ranges = onlyBeginCell ? m_selFrame->getCurrSelCellRanges(true)
                                             : m_selFrame->getAllSelCellRanges();
    setCellText(ranges, str, htmlStr, nullptr);
}

QString HSheet::getSelCellText() const
{
    const HCell &cell = m_selFrame->beginCell();
    return getCellText(cell.x(), cell.y());
}

bool HSheet::isAllowEditCell(const HCell &cell)
{
    // A cell without a record has the type Unknown and so counts as editable.
    return getSingleCellType(cell.x(), cell.y()) != HStyle::RichText;
}

// ---- Undo hook ----

void HSheet::addStep(HOperationStep::HStepType stepType, HOperateState state, const HCell &bCell,
                     const HCell &eCell, const HCell &bCell1, const HCell &eCell1)
{
    // The check is made here so that operations can report their steps unconditionally. With
    // recording off, the call costs only this test.
    if (!m_spreadsheet || !m_spreadsheet->isSaveOperationStep())
        return;
    m_operationStep->addStep(stepType, state, bCell, eCell, bCell1, eCell1);
}

// ---- Format operations on records ----

void HSheet::clearSingleCellFormat(HCellData *p)
{
    // This clears only the mark in the record. The group itself is registered in m_cellGroups, so
    // the caller has to remove it there as well, as setCellsFormat does before it clears. Text,
    // cell type, property and formula mark are left alone.
    p->m_isCellGroup = false;
    p->m_bkColor = 0xFFFFFFFF;
    p->m_alignFlags = HStyle::HAlignFlags();
    p->m_leftPenIndex = 0;
    p->m_topPenIndex = 0;
    p->m_rightPenIndex = 0;
    p->m_bottomPenIndex = 0;
    p->setBkPicIndex(0);
    p->m_font = 0;
    p->m_fontColor = 0xFF000000;
}

// Pens and font are copied as bare pool indexes, which mean the same thing only when both records
// use the same pools. The group mark is left out on purpose of the callers' order: setCellsFormat
// merges the target itself once the format is in place.
void HSheet::copyFormatToSingleCell(HCellData *dst, const HCellData *src)
{
    dst->m_bkColor = src->m_bkColor;
    dst->m_alignFlags = src->m_alignFlags;
    dst->m_leftPenIndex = src->m_leftPenIndex;
    dst->m_topPenIndex = src->m_topPenIndex;
    dst->m_rightPenIndex = src->m_rightPenIndex;
    dst->m_bottomPenIndex = src->m_bottomPenIndex;
    dst->setBkPicIndex(src->bkPicIndex());
    dst->m_isAdaptImageSize = src->m_isAdaptImageSize;
    dst->m_isRawImageScale = src->m_isRawImageScale;
    dst->m_font = src->m_font;
    dst->m_fontColor = src->m_fontColor;
    dst->m_isShowZero = src->m_isShowZero;
    dst->setNullConvertStr(src->nullConvertStr());
    dst->m_isExtendH = src->m_isExtendH;
    dst->m_isExtendV = src->m_isExtendV;
    dst->setImageAlignX(src->imageAlignX());
    dst->setImageAlignY(src->imageAlignY());
    dst->setLetterSpacing(src->letterSpacing());
    dst->setLineSpacing(src->lineSpacing());
    dst->m_cellMargin = src->m_cellMargin;
    dst->setComment(src->comment());
}

void HSheet::copyDataToSingleCellWithoutText(HCellData *dst, const HCellData *src)
{
    // Adds the type and the data flags to the format. The text, the formula mark and the memo of
    // dst stay as they were.
    copyFormatToSingleCell(dst, src);
    dst->m_cellType = src->m_cellType;
    // The property depends on the type, so the two are copied together. Both fields are assigned
    // directly, because setSingleCellType would reset the property to 0 on a change of type.
    dst->m_property = src->m_property;
    dst->m_dataType = src->m_dataType;
    dst->m_isHidedData = src->m_isHidedData;
    dst->m_isForceAllowedEdit = src->m_isForceAllowedEdit;
}

// ---- Format painter ----

void HSheet::clearCellsFormat(const HCell &bCell, const HCell &eCell)
{
    // Walks the records in the rectangle only, so a painter over whole
    // columns costs the used cells, not the rectangle's area.
    for (auto rowIt = m_cellDataMap->lowerBound(bCell.y());
         rowIt != m_cellDataMap->end() && rowIt.key() <= eCell.y(); ++rowIt) {
        HRowCellMap *rowMap = rowIt.value();
        // Clearing changes the records in place and neither adds nor removes any, so both
        // iterators stay valid. The corners must come in order, as the walk runs from bCell to
        // eCell.
        for (auto it = rowMap->lowerBound(bCell.x()); it != rowMap->end() && it.key() <= eCell.x();
             ++it)
            clearSingleCellFormat(it.value());
    }
}

void HSheet::setCellsFormat(const HCell &bCell, const HCell &eCell, const HCell &srcBCell,
                            const HCell &srcECell)
{
    // Removes the groups also when the block is a single cell (unmergeCells
    // skips that case): a one-cell source over a merged selection would
    // otherwise leave a registered group whose top-left record has lost its
    // mark, and its covered cells would be given formats of their own.
    m_cellGroups->removeCellGroupsInRange(bCell, eCell);
    // Clearing comes before copying because source cells without a record are skipped below. Their
    // target cells then end up with the cleared format instead of keeping the old one.
    clearCellsFormat(bCell, eCell);

    for (int y = srcBCell.y(); y <= srcECell.y(); ++y) {
        for (int x = srcBCell.x(); x <= srcECell.x(); ++x) {
            // Covered cells of a source group are left out: the format of a group is that of its
            // top-left record, and the group is rebuilt by the merge below.
            if (!canCellControl(x, y))
                continue;
            const HCellData *src = getCellDataPConst(x, y);
            if (!src)
                continue;
            // Moves the cell by the distance between the two blocks. With a source starting at B2
            // (2,2) and a target at E5 (5,5), the source cell C2 (3,2) goes to (5 + 3 - 2, 5 + 2 -
            // 2) = (6,5), which is F5.
            const HCell dst(bCell.x() + x - srcBCell.x(), bCell.y() + y - srcBCell.y());
            // The target may be smaller than the source when setSelCellsFormat cuts a tile at the
            // edge of the selection. Source cells that would land beyond it are dropped.
            if (dst.x() <= eCell.x() && dst.y() <= eCell.y())
                copyFormatToSingleCell(getCellDataP(dst, true), src);

            // nothing to merge?
            HCell groupBegin, groupEnd;
            // The mark in the record is the cheap test and comes first; the registered group then
            // supplies the corners. Since covered cells were skipped above, (x, y) is the group's
            // top-left cell here.
            if (!src->m_isCellGroup || !isCellGroup(x, y, &groupBegin, &groupEnd))
                continue;
            // Keeps the size of the group: B2:C2 moved to E5 ends at (5 + 3 - 2, 5 + 2 - 2) =
            // (6,5), so E5:F5 is merged.
            const HCell movedEnd(dst.x() + groupEnd.x() - groupBegin.x(),
                                 dst.y() + groupEnd.y() - groupBegin.y());
            // The moved group is compared with the target rectangle before merging, because a tile
            // cut at the selection's edge may have no room for it. The format of its top-left cell
            // has been copied by then if that cell lies inside.
            if (HCellGroups::isContainCells(dst, movedEnd, bCell, eCell))
                mergeCells(dst, movedEnd, true);
        }
    }
}

void HSheet::setSelCellsFormat(const HCell &srcBCell, const HCell &srcECell)
{
    HCell srcBegin = srcBCell;
    HCell srcEnd = srcECell;
    // Ordered corners give a block of at least 1 x 1, so the tiling below
    // always advances.
    HCellGroups::adjustCellsLocation(srcBegin, srcEnd);
    const int w = srcEnd.x() - srcBegin.x() + 1;
    const int h = srcEnd.y() - srcBegin.y() + 1;
    const HCell selBegin = m_selFrame->beginCell();
    const HCell selEnd = m_selFrame->endCell();
    // Lays the source block over the selection like tiles, row of tiles by row of tiles. A 2 x 2
    // source over A1:C3 starts tiles at columns 1 and 3 and at rows 1 and 3.
    for (int y = selBegin.y(); y <= selEnd.y(); y += h) {
        for (int x = selBegin.x(); x <= selEnd.x(); x += w) {
            // The last tile in each direction ends with the selection: in the same example the
            // tile at column 3 would reach column 4 and is cut to 3.
            const HCell end(qMin(x + w - 1, selEnd.x()), qMin(y + h - 1, selEnd.y()));
            setCellsFormat(HCell(x, y), end, srcBegin, srcEnd);
        }
    }
}

// ---- Sizes ----

void HSheet::getCellSize(int column, int row, int *width, int *height) const
{
    // Both results start at 0, and that is what a cell without a record reports, whatever the size
    // of its column and row. Either pointer may be null when only one size is wanted.
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (!getCellDataPConst(column, row))
        return;
    HCell b, e;
    // Any cell of a merged group, covered ones included, reports the size of the whole group: for
    // B2:C3 the width of columns B to C and the height of rows 2 to 3.
    if (isCellGroup(column, row, &b, &e)) {
        if (width)
            *width = getColumnsWidth(b.x(), e.x());
        if (height)
            *height = getRowsHeight(b.y(), e.y());
        return;
    }
    if (width)
        *width = getColumnWidth(column);
    if (height)
        *height = getRowHeight(row);
}

void HSheet::adaptTextRowHeight(int column, int row)
{
    // The record is dereferenced below, so it is made when the cell has none.
    const HCellData *p = getCellDataP(column, row, true);
    const QRectF rect = getCellRect(column, row, true);
    const double needed = textHeight(*p, rect, getCellText(column, row));
    // The row only grows, so a height that is already sufficient stays. The fraction is dropped: a
    // need of 30.7 in a row of 20 sets 30.
    if (needed > rect.height())
        setRowHeight(row, int(needed));
}

void HSheet::adaptTextRowHeightAllCells()
{
    // The walk starts at row 1 and column 1 and ends at the count minus one, so a row count of 11
    // covers rows 1 to 10. Each cell is measured against the row height left by the cells before
    // it, and as rows only grow, the tallest text of a row decides.
    const int lastRow = getRowCount() - 1;
    const int lastColumn = getColumnCount() - 1;
    // Every visited cell has a record, so adaptTextRowHeight adds none and
    // the walk stays valid.
    for (auto rowIt = m_cellDataMap->lowerBound(1);
         rowIt != m_cellDataMap->end() && rowIt.key() <= lastRow; ++rowIt) {
        const HRowCellMap &rowMap = *rowIt.value();
        for (auto it = rowMap.lowerBound(1); it != rowMap.end() && it.key() <= lastColumn; ++it)
            adaptTextRowHeight(it.key(), rowIt.key());
    }
}
