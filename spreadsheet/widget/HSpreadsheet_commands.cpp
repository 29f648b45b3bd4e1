// The workbook's editing commands on the selection of a sheet. Each change is
// framed by a before-change and an after-change undo step of the sheet;
// HSheet::addStep drops them while the workbook does not record steps.
#include <QColor>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Type codes 1..16 of the bar-code commands, as zint symbology numbers.
constexpr int s_barCodeSymbols[] = { 34, 37, 8, 9, 25, 20, 60, 7, 13, 69, 18, 55, 71, 58, 24, 23 };
// Derived from the table, so both lookups below follow when an entry is appended. A type code is
// the entry's position plus one: inserting or reordering entries would change the meaning of the
// codes callers pass in.
constexpr int s_barCodeTypeCount = int(sizeof(s_barCodeSymbols) / sizeof(s_barCodeSymbols[0]));

// Type 1 gives 34 and type 16 gives 23; a type outside 1..16, such as 0 or 17, gives 0 instead of
// reading beyond the table.
int barCodeSymbol(int type)
{
    return type >= 1 && type <= s_barCodeTypeCount ? s_barCodeSymbols[type - 1] : 0;
}

// Inverse of barCodeSymbol by linear search. The table holds no number twice, so the first hit is
// the only one: symbol 20 sits at index 5 and gives type 6. A symbol that is not in the table, 0
// included, gives type 0.
int barCodeType(int symbol)
{
    for (int i = 0; i < s_barCodeTypeCount; ++i) {
        if (s_barCodeSymbols[i] == symbol)
            return i + 1;
    }
    return 0;
}

int logicalDpiX()
{
    // The cast drops any fraction. Setters and getSelCellLineStyle both take the resolution from
    // here, which lets a width be compared exactly with the one computed when it was set.
    return int(g_logicalDpiX);
}

// Pixel width of a width class; 0 for a value that names no class.
double classWidth(HStyle::HLineWidthType widthType)
{
    // There is no default branch: a value cast from an integer that matches none of the three
    // classes leaves the switch and reaches the 0 below.
    switch (widthType) {
    case HStyle::LineWidthType1:
    case HStyle::LineWidthType2:
    case HStyle::LineWidthType3:
        return getLineWidth(widthType, logicalDpiX());
    }
    return 0;
}

// Runs `apply` on the selected ranges of the sheet between its two undo
// steps, which cover the selection's bounding range. Steps of the general
// kind restore the cells named by their second pair, so that pair is the
// bounding range as well; for every other kind it stays empty.
template <typename Apply> void onSelection(HSheet *sheet, HOperateState state, Apply apply)
{
    // Callers hand over getCurrSheet() unchecked; without a sheet neither a step nor a change is
    // made.
    if (!sheet)
        return;
    // A local copy of the range. Both steps take their corners from it, so the closing step names
    // the same cells as the opening one even if `apply` alters the selection.
    const HCellRange range = sheet->selFrame()->getMaxSelCellRange();
    const HCell &b = range.beginCell();
    const HCell &e = range.endCell();
    // OperateRemoveData is the general kind. A command that passes it gets its cells restored
    // through the second pair, so a further general kind would have to be added to this test.
    const bool secondPair = state == OperateRemoveData;
    const HCell b1 = secondPair ? b : HCell();
    const HCell e1 = secondPair ? e : HCell();
    sheet->addStep(HOperationStep::StepBefore, state, b, e, b1, e1);
    // `apply` gets the selected ranges one by one, not the bounding range. With A1 and C3 selected
    // separately, the steps cover A1:C3 while the change is offered the two single cells.
    apply(*sheet, sheet->selFrame()->getAllSelCellRanges());
    sheet->addStep(HOperationStep::StepAfter, state, b, e, b1, e1);
    // The repaint comes after the closing step, and a sheet that belongs to no workbook goes
    // without it.
    if (HSpreadsheet *book = sheet->spreadsheet())
        book->updateCanvas();
}

// Runs `apply` between the two steps of a structural change that cover the
// given cells.
template <typename Apply>
void framed(HSheet &sheet, HOperateState state, const HCell &b, const HCell &e, Apply apply)
{
    // Both corners come from the caller, unlike in onSelection, because a structural change may
    // touch cells outside the selection. The second pair stays empty for each of these kinds.
    sheet.addStep(HOperationStep::StepBefore, state, b, e, HCell(), HCell());
    apply();
    sheet.addStep(HOperationStep::StepAfter, state, b, e, HCell(), HCell());
    if (HSpreadsheet *book = sheet.spreadsheet())
        book->updateCanvas();
}

// Fixed and foot counts: the steps hold the sheet's counts, not cells.
template <typename Apply> void framedCounts(HSheet *sheet, Apply apply)
{
    // A null sheet ends here and `apply` is not run. Callers can therefore build a lambda that
    // uses the sheet pointer before anyone has tested it.
    if (sheet)
        framed(*sheet, OperateFixedCounts, HCell(), HCell(), apply);
}

} // namespace

// ---- Column widths, row heights, merging, clearing ----

void HSpreadsheet::setColumnsWidth(int bCol, int eCol, int width)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    // The steps snapshot the columns of their cells: they must name the
    // columns changed here, which need not be the selected ones.
    const HCell b(bCol, sheet->getSelBeginCell().y());
    // Columns come from the arguments and rows from the selection. Changing columns 2..4 while
    // rows 3..5 are selected gives steps from (2,3) to (4,5).
    const HCell e(eCol, sheet->getSelEndCell().y());
    framed(*sheet, OperateResizeColumns, b, e, [&] { sheet->setColumnsWidth(bCol, eCol, width); });
}

void HSpreadsheet::setRowsHeight(int bRow, int eRow, int height)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    // Mirror of setColumnsWidth: the rows must be those being changed, while the columns are
    // merely taken from the selection.
    const HCell b(sheet->getSelBeginCell().x(), bRow);
    const HCell e(sheet->getSelEndCell().x(), eRow);
    framed(*sheet, OperateResizeRows, b, e, [&] { sheet->setRowsHeight(bRow, eRow, height); });
}

void HSpreadsheet::setColumnsVisible(int bCol, int eCol, bool isShow)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    const HCell b(bCol, sheet->getSelBeginCell().y());
    const HCell e(eCol, sheet->getSelEndCell().y());
    // Showing and hiding is recorded with the same step kind as a width change, so the corners
    // must name the affected columns here too.
    framed(
        *sheet, OperateResizeColumns, b, e, [&] { sheet->setColumnsVisible(bCol, eCol, isShow); });
}

void HSpreadsheet::setRowsVisible(int bRow, int eRow, bool isShow)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    const HCell b(sheet->getSelBeginCell().x(), bRow);
    const HCell e(sheet->getSelEndCell().x(), eRow);
    // Recorded as a row resize, with the rows from the arguments rather than the selected ones.
    framed(*sheet, OperateResizeRows, b, e, [&] { sheet->setRowsVisible(bRow, eRow, isShow); });
}

void HSpreadsheet::mergeSelCells()
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    // The merge takes no arguments and works from the sheet's own selection, so the steps are
    // given that selection's corners.
    framed(*sheet, OperateMerge, sheet->getSelBeginCell(), sheet->getSelEndCell(),
        [&] { sheet->mergeSelCells(); });
}

void HSpreadsheet::unmergeSelCells()
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    // The steps cover every group the unmerge takes away, also one that only
    // overlaps the selection: undo brings back the groups lying wholly in
    // the steps' range.
    HCell b = sheet->getSelBeginCell();
    // Both corners are copies: the two calls below can move them without changing the sheet's
    // selection, which the unmerge itself still works from.
    HCell e = sheet->getSelEndCell();
    HCellGroups::adjustCellsLocation(b, e);
    // This has to happen before the first step is added, since that step must already cover the
    // groups in full. If B2:C3 is selected and a group spans C3:D4, the steps have to reach D4 for
    // undo to bring the group back.
    sheet->getCellGroups()->widenToCrossingGroups(b, e);
    framed(*sheet, OperateUnmerge, b, e, [&] { sheet->unmergeSelCells(); });
}

void HSpreadsheet::removeSelCellData(bool isDelFormat, bool isDelGroups)
{
    // The range list is ignored because the sheet's method works from its own selection; the steps
    // still cover the bounding range.
    onSelection(getCurrSheet(), OperateRemoveData, [&](HSheet &sheet, const HCellRanges &) {
        sheet.removeSelCellData(isDelFormat, isDelGroups);
    });
}

// ---- Cell attributes ----

void HSpreadsheet::setSelCellAlign(HStyle::HAlignFlags flags)
{
    onSelection(getCurrSheet(), OperateAlignment,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellAlign(ranges, flags); });
}

void HSpreadsheet::setSelCellAlignH(HStyle::HAlignFlag flag)
{
    onSelection(getCurrSheet(), OperateAlignment,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellAlignH(ranges, flag); });
}

void HSpreadsheet::setSelCellAlignV(HStyle::HAlignFlag flag)
{
    onSelection(getCurrSheet(), OperateAlignment,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellAlignV(ranges, flag); });
}

void HSpreadsheet::setSelCellBKColor(QRgb color)
{
    onSelection(getCurrSheet(), OperateBkColor,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellBKColor(ranges, color); });
}

void HSpreadsheet::setSelCellLineStyle(HStyle::HSideType side, HStyle::HPenStyle style,
    HStyle::HLineWidthType widthType, const QColor &color)
{
    // The sheet receives a width in pixels for the current resolution, not the class.
    // getSelCellLineStyle turns it back into a class by comparing widths.
    const double width = getLineWidth(widthType, logicalDpiX());
    onSelection(getCurrSheet(), OperateBorders, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellLineStyle(ranges, side, style, width, color);
    });
}

void HSpreadsheet::setSelCellLineStyle(HStyle::HSideType side, HStyle::HPenStyle style)
{
    // The overloads differ in what they pass on: this one hands the sheet the style alone, the
    // next two the width alone or the colour alone.
    onSelection(getCurrSheet(), OperateBorders, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellLineStyle(ranges, side, style);
    });
}

void HSpreadsheet::setSelCellLineStyle(HStyle::HSideType side, HStyle::HLineWidthType widthType)
{
    // Goes through classWidth, so a value that names no class reaches the sheet as width 0.
    const double width = classWidth(widthType);
    onSelection(getCurrSheet(), OperateBorders, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellLineStyle(ranges, side, width);
    });
}

void HSpreadsheet::setSelCellLineStyle(HStyle::HSideType side, const QColor &color)
{
    onSelection(getCurrSheet(), OperateBorders, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellLineStyle(ranges, side, color);
    });
}

void HSpreadsheet::cancelSelCellLineStyle()
{
    // Removing borders is an ordinary border change, with NoPen on all sides, and so is undone
    // like any other one.
    onSelection(getCurrSheet(), OperateBorders, [](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellLineStyle(ranges, HStyle::AllSide, HStyle::NoPen);
    });
}

void HSpreadsheet::setSelCellOutLineStyle(HStyle::HPenStyle style)
{
    // The outline commands use the same sheet calls as setSelCellLineStyle, with the side fixed to
    // OutSide.
    onSelection(getCurrSheet(), OperateBorders, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellLineStyle(ranges, HStyle::OutSide, style);
    });
}

void HSpreadsheet::setSelCellOutLineStyle(HStyle::HLineWidthType widthType)
{
    const double width = classWidth(widthType);
    onSelection(getCurrSheet(), OperateBorders, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellLineStyle(ranges, HStyle::OutSide, width);
    });
}

void HSpreadsheet::setSelCellOutLineStyle(const QColor &color)
{
    onSelection(getCurrSheet(), OperateBorders, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellLineStyle(ranges, HStyle::OutSide, color);
    });
}

void HSpreadsheet::setSelCellBkPic(const QByteArray &stream)
{
    onSelection(getCurrSheet(), OperateBkPicture,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelBkPic(ranges, stream); });
}

void HSpreadsheet::removeSelCellBkPic()
{
    // Removal is recorded with the general kind, not with OperateBkPicture as in setSelCellBkPic,
    // so its steps also carry the second pair of cells.
    onSelection(getCurrSheet(), OperateRemoveData,
        [](HSheet &sheet, const HCellRanges &ranges) { sheet.removeSelBkPic(ranges); });
}

void HSpreadsheet::setSelCellText(const QString &text, bool isSetCurrSelFrameOnly)
{
    // The sheet picks the target cells itself, guided by isSetCurrSelFrameOnly, so the range list
    // is not used. The steps cover the whole bounding range whichever way the flag is set.
    onSelection(getCurrSheet(), OperateText, [&](HSheet &sheet, const HCellRanges &) {
        sheet.setSelCellText(text, QString(), isSetCurrSelFrameOnly);
    });
}

void HSpreadsheet::removeSelCellText()
{
    // Unlike setSelCellText this passes the ranges explicitly, so the null text is applied to the
    // full range list and not just to the current frame.
    onSelection(getCurrSheet(), OperateText, [](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setCellText(ranges, QString(), QString(), nullptr);
    });
}

void HSpreadsheet::setSelCellComment(const QString &comment)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    // Comments share the step kind of texts; there is no separate kind for them here.
    onSelection(sheet, OperateText,
        [&](HSheet &s, const HCellRanges &ranges) { s.setSelCellComment(ranges, comment); });
    // Schedules a repaint of the workbook widget itself, on top of the updateCanvas() that
    // onSelection has already called.
    update();
}

void HSpreadsheet::setSelCellFont(const HFont &font, const QColor &color)
{
    // Font and colour are set inside one pair of steps, so a single undo takes both back.
    // Splitting them into two onSelection calls would make two undo entries.
    onSelection(getCurrSheet(), OperateFont, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelFont(ranges, font);
        // rgb() drops the alpha channel, so a translucent colour is stored as an opaque one.
        sheet.setSelFontColor(ranges, color.rgb());
    });
}

void HSpreadsheet::setSelCellHided(bool b)
{
    onSelection(getCurrSheet(), OperateHiddenData,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellHided(ranges, b); });
}

void HSpreadsheet::setSelCellExpression(bool b)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    onSelection(sheet, OperateExpressionFlag,
        [&](HSheet &s, const HCellRanges &ranges) { s.setSelCellExpression(ranges, b); });
    // The recalculation must follow the flag change, because the flag decides which cells count as
    // expressions. It runs after the closing step and so lies outside the undo frame.
    sheet->calcShowCellsExpression();
}

void HSpreadsheet::setSelCellShowZero(bool b)
{
    onSelection(getCurrSheet(), OperateShowZero,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellShowZero(ranges, b); });
}

void HSpreadsheet::setSelCellNullConvertStr(const QString &str)
{
    // This attribute and several below have no step kind of their own and use the general one.
    // onSelection fills the second pair for that kind alone, so switching to another state here
    // would leave the steps without the cells to restore.
    onSelection(getCurrSheet(), OperateRemoveData, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellNullConvertStr(ranges, str);
    });
}

void HSpreadsheet::setSelCellAdaptTextHeight(bool b)
{
    onSelection(getCurrSheet(), OperateRemoveData, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellAdaptTextHeight(ranges, b);
    });
}

void HSpreadsheet::setSelCellExtendH(bool b)
{
    onSelection(getCurrSheet(), OperateRemoveData,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellExtendH(ranges, b); });
}

void HSpreadsheet::setSelCellExtendV(bool b)
{
    onSelection(getCurrSheet(), OperateRemoveData,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellExtendV(ranges, b); });
}

void HSpreadsheet::setSelCellHyperlink(const QString &hyperlink)
{
    onSelection(getCurrSheet(), OperateRemoveData, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellHyperlink(ranges, hyperlink);
    });
}

void HSpreadsheet::setSelCellImageAlignX(Qt::AlignmentFlag flag)
{
    onSelection(getCurrSheet(), OperateRemoveData, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellsImageAlignX(ranges, flag);
    });
}

void HSpreadsheet::setSelCellImageAlignY(Qt::AlignmentFlag flag)
{
    onSelection(getCurrSheet(), OperateRemoveData, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellsImageAlignY(ranges, flag);
    });
}

void HSpreadsheet::setSelCellMemo(const QString &memo)
{
    onSelection(getCurrSheet(), OperateRemoveData,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellsMemo(ranges, memo); });
}

void HSpreadsheet::setSelCellAdaptImageSize(bool isAdaptImageSize)
{
    onSelection(getCurrSheet(), OperateRemoveData, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellsAdaptImageSize(ranges, isAdaptImageSize);
    });
}

void HSpreadsheet::setSelCellRawImageScale(bool isRawImageScale)
{
    onSelection(getCurrSheet(), OperateRemoveData, [&](HSheet &sheet, const HCellRanges &ranges) {
        sheet.setSelCellsRawImageScale(ranges, isRawImageScale);
    });
}

void HSpreadsheet::setSelCellsType(HStyle::HCellType cellType)
{
    // Changing the type records the general kind, while setSelCellsProperty has its own; setting
    // both a type and a property therefore takes two undo entries.
    onSelection(getCurrSheet(), OperateRemoveData,
        [&](HSheet &sheet, const HCellRanges &ranges) { sheet.setSelCellsType(ranges, cellType); });
}

void HSpreadsheet::setSelCellsProperty(ushort property)
{
    // The property is a plain number for the sheet. The bar-code commands below store an index
    // into m_barCodeLibrary in it.
    onSelection(
        getCurrSheet(), OperateCellTypeProperty, [&](HSheet &sheet, const HCellRanges &ranges) {
            sheet.setSelCellsProperty(ranges, property);
        });
}

void HSpreadsheet::setSelCellsStyle(ushort style)
{
    // Style and property are one and the same value: setting either replaces the other.
    setSelCellsProperty(style);
}

// ---- Bar-code settings ----

void HSpreadsheet::setSelCellsBarCodeType(uchar type)
{
    // Reads the selection's bar-code settings, changes the symbol in a copy, looks up the pool
    // entry for the result and writes its index as the cell property. Undo comes from
    // setSelCellsProperty, so leaving early records no step.
    HSheet *sheet = getCurrSheet();
    if (!sheet || !m_barCodeLibrary)
        return;
    // Pool entries are shared by cells and never change: change a copy and
    // point the cells at the entry equal to it.
    const HBarCodeInfo *current = m_barCodeLibrary->at(sheet->getSelCellsProperty());
    // Cells without a pool entry start from default settings. The copy also carries over the
    // settings not being changed, such as the hide-text flag.
    HBarCodeInfo info = current ? *current : HBarCodeInfo();
    // Type 6, for example, becomes symbol 20; a type outside the table becomes symbol 0.
    info.setSymbol(barCodeSymbol(type));
    const int index = m_barCodeLibrary->find(info, true);
    if (index < 0)
        return; // pool full: the cells keep their settings
    // One index goes to the whole selection. If the selected cells had different settings, they
    // all end up with the one built here, not just with the same symbol.
    setSelCellsProperty(ushort(index));
}

void HSpreadsheet::setSelCellsBarCodeHideText(bool isHideText)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet || !m_barCodeLibrary)
        return;
    // Same copy-and-look-up sequence as in setSelCellsBarCodeType; the symbol is carried over
    // unchanged in the copy.
    const HBarCodeInfo *current = m_barCodeLibrary->at(sheet->getSelCellsProperty());
    HBarCodeInfo info = current ? *current : HBarCodeInfo();
    info.setHideText(isHideText);
    const int index = m_barCodeLibrary->find(info, true);
    // A negative index must not reach the cast below: -1 would turn into 65535 and be stored as
    // the property.
    if (index < 0)
        return;
    setSelCellsProperty(ushort(index));
}

uchar HSpreadsheet::getSelCellsBarCodeType() const
{
    const HSheet *sheet = getCurrSheet();
    if (!sheet || !m_barCodeLibrary)
        return 0;
    const HBarCodeInfo *info = m_barCodeLibrary->at(sheet->getSelCellsProperty());
    // 0 covers several cases: no sheet, no library, no pool entry for the property, or a symbol
    // that is not in the table.
    return info ? uchar(barCodeType(info->symbol())) : 0;
}

bool HSpreadsheet::getSelCellsBarCodeHideText() const
{
    const HSheet *sheet = getCurrSheet();
    if (!sheet || !m_barCodeLibrary)
        return false;
    const HBarCodeInfo *info = m_barCodeLibrary->at(sheet->getSelCellsProperty());
    // false can also mean that the cells have no bar-code settings at all.
    return info && info->isHideText();
}

// ---- Structural edits ----
// n selected columns (rows) from the selection's first one; the steps carry
// the selection so that undo and redo know the span.

void HSpreadsheet::insertSheetColumn(int sheetIndex)
{
    // The index is clamped to the nearest sheet: with three sheets, 7 becomes 2 and -1 becomes 0.
    HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    if (!sheet)
        return;
    // Copies, not references: inserting may shift the sheet's selection, and the closing step must
    // still name the same span as the opening one.
    const HCell b = sheet->getSelBeginCell();
    const HCell e = sheet->getSelEndCell();
    // With columns 2..4 selected, 4 - 2 + 1 = 3 columns are inserted at column 2.
    framed(
        *sheet, OperateInsertColumns, b, e, [&] { sheet->insertColumn(b.x(), e.x() - b.x() + 1); });
}

void HSpreadsheet::insertSheetRow(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    if (!sheet)
        return;
    const HCell b = sheet->getSelBeginCell();
    const HCell e = sheet->getSelEndCell();
    // Rows 5..6 selected means two rows inserted at row 5.
    framed(*sheet, OperateInsertRows, b, e, [&] { sheet->insertRow(b.y(), e.y() - b.y() + 1); });
}

void HSpreadsheet::appendSheetColumn(int sheetIndex)
{
    // The index is passed on unclamped, unlike for the inserts, so one that yields no sheet makes
    // the command do nothing instead of acting on the nearest sheet.
    HSheet *sheet = getSheetByIndex(sheetIndex);
    if (!sheet)
        return;
    const HCell b = sheet->getSelBeginCell();
    const HCell e = sheet->getSelEndCell();
    // Only the size of the selection matters to the sheet here: with columns 2..4 selected three
    // columns are appended, wherever the selection lies.
    framed(*sheet, OperateAppendColumns, b, e, [&] { sheet->appendColumn(e.x() - b.x() + 1); });
}

void HSpreadsheet::appendSheetRow(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(sheetIndex);
    if (!sheet)
        return;
    const HCell b = sheet->getSelBeginCell();
    const HCell e = sheet->getSelEndCell();
    framed(*sheet, OperateAppendRows, b, e, [&] { sheet->appendRow(e.y() - b.y() + 1); });
}

void HSpreadsheet::removeSheetColumn(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(sheetIndex);
    if (!sheet)
        return;
    // The corners are copied before the removal, since the selected columns are the very ones that
    // disappear and the closing step still has to name them.
    const HCell b = sheet->getSelBeginCell();
    const HCell e = sheet->getSelEndCell();
    framed(
        *sheet, OperateRemoveColumns, b, e, [&] { sheet->removeColumn(b.x(), e.x() - b.x() + 1); });
}

void HSpreadsheet::removeSheetRow(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(sheetIndex);
    if (!sheet)
        return;
    const HCell b = sheet->getSelBeginCell();
    const HCell e = sheet->getSelEndCell();
    // Rows 3..5 selected removes three rows starting at row 3.
    framed(*sheet, OperateRemoveRows, b, e, [&] { sheet->removeRow(b.y(), e.y() - b.y() + 1); });
}

// ---- Fixed and foot columns and rows ----
// Column and row lists include the header, so their sizes are the data
// counts + 1, and a sheet's fixed count of 1 fixes nothing.

void HSpreadsheet::setFixedColumnCount(int sheetIndex, int columnCount)
{
    HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    const int size = sheet ? sheet->getColumnCount() : 0;
    // Limits the count to 1..size - 1, the data columns. With 10 data columns size is 11: a
    // request for 3 stays 3, 20 becomes 10, and 0 becomes 1, so passing 0 does not unfix;
    // cancelFixedColCount does that.
    const int c = columnCount >= size ? size - 1 : qMax(columnCount, 1);
    // The sheet's count includes the header, hence the + 1: three fixed columns are stored as 4,
    // and getFixedColumnCount takes the 1 off again.
    framedCounts(sheet, [&] { sheet->setFixedColumnCount(c + 1); });
}

void HSpreadsheet::cancelFixedColCount(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(sheetIndex);
    // 1 leaves just the header in the count, which means no fixed data column; 0 would not be the
    // same.
    framedCounts(sheet, [&] { sheet->setFixedColumnCount(1); });
}

void HSpreadsheet::setFixedRowCount(int sheetIndex, int rowCount)
{
    HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    const int size = sheet ? sheet->getRowCount() : 0;
    // Same limits as for columns: with 20 data rows size is 21, so a request for 50 gives 20.
    const int r = rowCount >= size ? size - 1 : qMax(rowCount, 1);
    framedCounts(sheet, [&] { sheet->setFixedRowCount(r + 1); });
}

void HSpreadsheet::cancelFixedRowCount(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(sheetIndex);
    framedCounts(sheet, [&] { sheet->setFixedRowCount(1); });
}

void HSpreadsheet::setFixedColRowBySelCell(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    const HSheet *curr = getCurrSheet();
    if (!curr)
        return;
    // The position comes from the current sheet, while the counts are set on the sheet at
    // sheetIndex; the two can be different sheets.
    const HCell b = curr->getSelBeginCell();
    framedCounts(sheet, [&] {
        // No + 1 here: the selected cell is the first that stays unfixed. Selecting column 3
        // stores 3, which is the header plus columns 1 and 2. Selecting cell (1,1) stores 1 and 1
        // and so fixes nothing.
        sheet->setFixedColumnCount(b.x());
        sheet->setFixedRowCount(b.y());
    });
}

void HSpreadsheet::cancelFixedColRowCount(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(sheetIndex);
    // Both counts are reset inside one pair of steps, so one undo brings back columns and rows
    // together.
    framedCounts(sheet, [&] {
        sheet->setFixedColumnCount(1);
        sheet->setFixedRowCount(1);
    });
}

void HSpreadsheet::setFixedFootColumnCount(int sheetIndex, int colCount)
{
    HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    const int size = sheet ? sheet->getColumnCount() : 0;
    const int c = colCount >= size ? size - 1 : qMax(colCount, 1);
    // Foot counts do not include the header, so there is no + 1 and the value for none is 0, not
    // 1.
    framedCounts(sheet, [&] { sheet->setFixedFootColumnCount(c); });
    if (sheet)
        sheet->calcPageInfo(nullptr, nullptr);
}

void HSpreadsheet::setFixedFootColumnBySelCell(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    const HSheet *curr = getCurrSheet();
    if (!sheet || !curr)
        return;
    // Counts from the selected column to the last one, both included. With size 11 and column 9
    // selected, 11 - 9 = 2: columns 9 and 10.
    const int count = curr->getColumnCount() - curr->getSelBeginCell().x();
    framedCounts(sheet, [&] { sheet->setFixedFootColumnCount(count); });
    sheet->calcPageInfo(nullptr, nullptr);
}

void HSpreadsheet::cancelFixedFootColumnCount(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(sheetIndex);
    // 0, not the 1 used for the fixed columns, because the header is no part of a foot count.
    framedCounts(sheet, [&] { sheet->setFixedFootColumnCount(0); });
}

void HSpreadsheet::setFixedFootRow(int sheetIndex, int beginRow, int rowCount)
{
    HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    if (!sheet)
        return;
    const int size = sheet->getRowCount();
    // Keeps the first foot row within the data rows: with size 21, a beginRow of 30 becomes 20 and
    // 0 becomes 1.
    const int b = beginRow >= size ? size - 1 : qMax(beginRow, 1);
    // Cuts the count at the last row. With size 21 and b = 19, a request for 5 rows gives min(5,
    // 21 - 19) = 2, rows 19 and 20. It depends on b already being limited.
    const int r = qMin(qMax(rowCount, 1), size - b);
    framedCounts(sheet, [&] {
        sheet->setFixedFootBeginRow(b);
        sheet->setFixedFootRowCount(r);
    });
    // The page layout is recalculated after both foot values are in place, outside the undo frame.
    sheet->calcPageInfo(nullptr, nullptr);
}

void HSpreadsheet::setFixedFootRowBySelCell(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    const HSheet *curr = getCurrSheet();
    if (!sheet || !curr)
        return;
    const int begin = curr->getSelBeginCell().y();
    // The foot runs from the selected row to the end: with size 21 and row 18 selected it has 3
    // rows, 18 to 20.
    const int count = curr->getRowCount() - begin;
    framedCounts(sheet, [&] {
        sheet->setFixedFootBeginRow(begin);
        sheet->setFixedFootRowCount(count);
    });
    sheet->calcPageInfo(nullptr, nullptr);
}

void HSpreadsheet::cancelFixedFootRowCount(int sheetIndex)
{
    HSheet *sheet = getSheetByIndex(sheetIndex);
    framedCounts(sheet, [&] {
        // Begin row and count are cleared together; hasFixedFootRow looks at the count alone.
        sheet->setFixedFootBeginRow(0);
        sheet->setFixedFootRowCount(0);
    });
}

// ---- Selection, format painter, formulas ----

void HSpreadsheet::setSelBeginCell(int sheetIndex, int column, int row)
{
    // Selection changes are not framed by undo steps; the sheet is called directly.
    if (HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1)))
        sheet->setSelBeginCell(HCell(column, row));
}

void HSpreadsheet::setSelBeginEndCell(int sheetIndex, const HCell &bCell, const HCell &eCell)
{
    if (HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1)))
        sheet->setSelBeginEndCell(bCell, eCell);
}

void HSpreadsheet::moveSelFrame(int dx, int dy)
{
    if (HSheet *sheet = getCurrSheet())
        sheet->moveSelFrame(dx, dy, true, true);
}

void HSpreadsheet::setFormatBrushFrame()
{
    if (HSheet *sheet = getCurrSheet())
        sheet->setFormatBrushFrame();
}

void HSpreadsheet::cancelFormatBrushFrame()
{
    if (HSheet *sheet = getCurrSheet())
        sheet->cancelFormatBrushFrame();
}

bool HSpreadsheet::hasFormatBrushFrame() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->hasFormatBrushFrame();
}

void HSpreadsheet::calcAllSheetExpression()
{
    // qAsConst keeps the loop from detaching the shared list. m_sheets is dereferenced unchecked,
    // so the list must exist before this and the two loops below are called.
    for (HSheet *sheet : qAsConst(*m_sheets))
        sheet->calcAllCellsExpression();
}

void HSpreadsheet::clearAllSheetExpressValue()
{
    for (HSheet *sheet : qAsConst(*m_sheets))
        sheet->clearAllCellsExpressValue();
}

void HSpreadsheet::fillAllSheetExpressSubCellList()
{
    for (HSheet *sheet : qAsConst(*m_sheets))
        sheet->fillExpressSubCellList();
}

void HSpreadsheet::calcCurrSheetExpression()
{
    // Calls calcShowCellsExpression, whereas calcAllSheetExpression uses calcAllCellsExpression on
    // each sheet; the two are not the same calculation applied to fewer sheets.
    if (HSheet *sheet = getCurrSheet())
        sheet->calcShowCellsExpression();
}

void HSpreadsheet::clearCurrSheetExpressValue()
{
    if (HSheet *sheet = getCurrSheet())
        sheet->clearAllCellsExpressValue();
}

void HSpreadsheet::fillCurrSheetExpressSubCellList()
{
    if (HSheet *sheet = getCurrSheet())
        sheet->fillExpressSubCellList();
}

// ---- Queries ----

int HSpreadsheet::getColumnWidth() const
{
    const HSheet *sheet = getCurrSheet();
    // Speaks for the first selected column only; a selection over columns of different widths is
    // not reported as mixed. The row and visibility queries below work the same way.
    return sheet ? sheet->getColumnWidth(sheet->getSelBeginCell().x()) : 0;
}

bool HSpreadsheet::getColumnVisible() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->getColumnVisible(sheet->getSelBeginCell().x());
}

int HSpreadsheet::getRowHeight() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getRowHeight(sheet->getSelBeginCell().y()) : 0;
}

bool HSpreadsheet::getRowVisible() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->getRowVisible(sheet->getSelBeginCell().y());
}

int HSpreadsheet::getFixedColumnCount(int sheetIndex) const
{
    const HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    // Takes the header off again, so the result matches what was given to setFixedColumnCount: 3
    // is stored as 4 and read back as 3.
    return sheet ? sheet->getFixColumnCount() - 1 : 0;
}

int HSpreadsheet::getFixedRowCount(int sheetIndex) const
{
    const HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    return sheet ? sheet->getFixRowCount() - 1 : 0;
}

bool HSpreadsheet::hasFixedColRow() const
{
    const HSheet *sheet = getCurrSheet();
    // Compares the sheet's raw counts, in which 1 is the header alone, so the test is against 1
    // and not 0.
    return sheet && (sheet->getFixColumnCount() != 1 || sheet->getFixRowCount() != 1);
}

int HSpreadsheet::getFixedFootColumnCount(int sheetIndex) const
{
    const HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    // Returned as stored, with no - 1, since foot counts leave the header out.
    return sheet ? sheet->getFixedFootColumnCount() : 0;
}

int HSpreadsheet::getFixedFootRowCount(int sheetIndex) const
{
    const HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    return sheet ? sheet->getFixedFootRowCount() : 0;
}

int HSpreadsheet::getFixedFootBeginRow(int sheetIndex) const
{
    const HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    return sheet ? sheet->getFixedFootBeginRow() : 0;
}

bool HSpreadsheet::hasFixedFootColumn() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->getFixedFootColumnCount() != 0;
}

bool HSpreadsheet::hasFixedFootRow() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->getFixedFootRowCount() != 0;
}

// Returns a reference into the selection frame: writing through it moves the selection's corner
// directly, without passing through setSelBeginCell.
HCell &HSpreadsheet::getSelBeginCell()
{
    if (HSheet *sheet = getCurrSheet())
        return sheet->selFrame()->beginCell();
    // Without a sheet a caller still gets a cell to read or write.
    static HCell s_noCell;
    // Reset on each call, so that what one caller wrote into the stand-by cell is not read by the
    // next. The cell is shared, so a reference kept from an earlier call sees the reset too.
    s_noCell = HCell();
    return s_noCell;
}

HCell &HSpreadsheet::getSelEndCell()
{
    if (HSheet *sheet = getCurrSheet())
        return sheet->selFrame()->endCell();
    // A separate static from the one in getSelBeginCell, so that writing the begin cell and the
    // end cell without a sheet does not hit the same object.
    static HCell s_noCell;
    s_noCell = HCell();
    return s_noCell;
}

HStyle::HAlignFlags HSpreadsheet::getSelCellAlign() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellAlign() : HStyle::HAlignFlags();
}

HStyle::HAlignFlag HSpreadsheet::getSelCellAlignH() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellAlignH() : HStyle::HAlignFlag(0);
}

HStyle::HAlignFlag HSpreadsheet::getSelCellAlignV() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellAlignV() : HStyle::HAlignFlag(0);
}

QColor HSpreadsheet::getSelCellBKColor() const
{
    const HSheet *sheet = getCurrSheet();
    // Without a sheet the colour is invalid, which a caller can tell from a real one with
    // isValid().
    return sheet ? QColor(sheet->getSelCellBKColor()) : QColor();
}

void HSpreadsheet::getSelCellLineStyle(HStyle::HSideType side, HStyle::HPenStyle *pStyle,
    HStyle::HLineWidthType *pWidthType, QColor *pColor) const
{
    const HSheet *sheet = getCurrSheet();
    // Leaves all outputs as they were, so callers have to initialise them before the call.
    if (!sheet)
        return;
    double width = 0;
    sheet->getSelCellLineStyle(side, pStyle, &width, pColor);
    if (!pWidthType)
        return;
    for (const HStyle::HLineWidthType type :
        { HStyle::LineWidthType1, HStyle::LineWidthType2, HStyle::LineWidthType3 }) {
        // Exact comparison of doubles works because the class widths are computed by the same
        // function at the same resolution as when set. A width set at another resolution, or one
        // of 0 from an unknown class, may match nothing; *pWidthType then keeps its old value. If
        // two classes have equal widths, the lower one is reported.
        if (width == getLineWidth(type, logicalDpiX())) {
            *pWidthType = type;
            return;
        }
    }
}

QString HSpreadsheet::getSelCellText() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellText() : QString();
}

QString HSpreadsheet::getSelCellComment() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellComment() : QString();
}

HFont HSpreadsheet::getSelCellFont() const
{
    const HSheet *sheet = getCurrSheet();
    const HFont *font = sheet ? sheet->getSelFont() : nullptr;
    // The sheet hands out a pointer that may be null; the caller gets a copy, or a default font if
    // there is none.
    return font ? *font : HFont();
}

QColor HSpreadsheet::getSelCellFontColor() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? QColor(sheet->getSelFontColor()) : QColor();
}

bool HSpreadsheet::isSelCellHided() const
{
    const HSheet *sheet = getCurrSheet();
    // Here and in the flag queries below, false also stands for having no current sheet.
    return sheet && sheet->isSelCellHided();
}

bool HSpreadsheet::isSelCellExpression() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->isSelCellExpression();
}

bool HSpreadsheet::isSelCellShowZero() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->isSelCellShowZero();
}

QString HSpreadsheet::getSelCellNullConvertStr() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellNullConvertStr() : QString();
}

bool HSpreadsheet::isSelCellAdaptTextHeight() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->isSelCellAdaptTextHeight();
}

bool HSpreadsheet::isSelCellExtendH() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->isSelCellExtendH();
}

bool HSpreadsheet::isSelCellExtendV() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->isSelCellExtendV();
}

QString HSpreadsheet::getSelCellHyperlink() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellHyperlink() : QString();
}

Qt::AlignmentFlag HSpreadsheet::getSelCellImageAlignX() const
{
    const HSheet *sheet = getCurrSheet();
    // Without a sheet the image queries answer left and top, real alignments, whereas
    // getSelCellAlignH and getSelCellAlignV answer 0, no flag.
    return sheet ? sheet->getSelCellsImageAlignX() : Qt::AlignLeft;
}

Qt::AlignmentFlag HSpreadsheet::getSelCellImageAlignY() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellsImageAlignY() : Qt::AlignTop;
}

QString HSpreadsheet::getSelCellMemo() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellsMemo() : QString();
}

bool HSpreadsheet::isSelCellAdaptImageSize() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->isSelCellsAdaptImageSize();
}

bool HSpreadsheet::isSelCellRawImageScale() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet && sheet->isSelCellsRawImageScale();
}

HStyle::HCellType HSpreadsheet::getSelCellsType() const
{
    const HSheet *sheet = getCurrSheet();
    return sheet ? sheet->getSelCellsType() : HStyle::Unknown;
}

ushort HSpreadsheet::getSelCellsProperty() const
{
    const HSheet *sheet = getCurrSheet();
    // 0 is also a possible property, so the result alone does not tell whether there is a sheet.
    return sheet ? sheet->getSelCellsProperty() : 0;
}

ushort HSpreadsheet::getSelCellsStyle() const
{
    // Reads the same value as getSelCellsProperty, matching setSelCellsStyle, which writes it.
    return getSelCellsProperty();
}
