// The workbook's page header and footer sheets: showing them as tabs, taking
// the tabs away again, and their replacement by a binary workbook stream.
// The sheets belong to the workbook whether shown or not; the sheet list
// only points at them while they are shown.
#include "spreadsheet/widget/HSpreadsheet.h"

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"

namespace {

// Index of the first listed sheet of the type; -1 when none is listed.
int firstSheetOfType(const HSpreadsheet &spreadsheet, HStyle::HSheetType type)
{
    for (int i = 0; i < spreadsheet.sheetCount(); ++i) {
        if (spreadsheet.getSheetByIndex(i)->sheetType() == type)
            return i;
    }
    return -1;
}

} // namespace

void HSpreadsheet::showPageHeaderSheet()
{
    const int shown = firstSheetOfType(*this, HStyle::SheetType_PageHeader);
    if (shown >= 0) {
        setCurrentSheet(shown);
        return;
    }
    // The tab names the data sheet whose header the sheet holds: the one it
    // was loaded from, or else the data sheet the user is on.
    HSheet *owner = m_pageHeaderSheet->currSheet();
    if (!owner && getCurrSheet() && getCurrSheet()->sheetType() == HStyle::SheetType_Data)
        owner = getCurrSheet();
    m_pageHeaderSheet->setSheetName(tr("Pageheader") + QLatin1Char('(')
        + (owner ? owner->sheetName() : QString()) + QLatin1Char(')'));
    setCurrentSheet(appendSheet(m_pageHeaderSheet));
}

void HSpreadsheet::showPageFooterSheet()
{
    const int shown = firstSheetOfType(*this, HStyle::SheetType_PageFooter);
    setCurrentSheet(shown >= 0 ? shown : appendSheet(m_pageFooterSheet));
}

void HSpreadsheet::removePageHeaderSheet()
{
    const int shown = firstSheetOfType(*this, HStyle::SheetType_PageHeader);
    if (shown < 0)
        return;
    removeSheet(shown);
    if (m_currSheetIndex >= sheetCount()) {
        m_currSheetIndex = sheetCount() - 1;
        resetCurrSheet();
    }
}

void HSpreadsheet::removePageFooterSheet()
{
    const int shown = firstSheetOfType(*this, HStyle::SheetType_PageFooter);
    if (shown < 0)
        return;
    removeSheet(shown);
    if (m_currSheetIndex >= sheetCount()) {
        m_currSheetIndex = sheetCount() - 1;
        resetCurrSheet();
    }
}

HSheet *HSpreadsheet::replacePageSheet(HStyle::HSheetType type, const QString &name)
{
    HPageHeaderSheet *old = nullptr;
    HPageHeaderSheet *created = nullptr;
    if (type == HStyle::SheetType_PageHeader) {
        created = new HPageHeaderSheet(this);
        old = m_pageHeaderSheet;
        m_pageHeaderSheet = created;
    } else if (type == HStyle::SheetType_PageFooter) {
        auto *footer = new HPageFooterSheet(this);
        created = footer;
        old = m_pageFooterSheet;
        m_pageFooterSheet = footer;
    } else {
        return nullptr;
    }
    addMallocCount();
    created->setSheetName(name);
    // A shown tab must not keep pointing at the deleted sheet.
    const int shown = m_sheets->indexOf(old);
    if (shown >= 0)
        (*m_sheets)[shown] = created;
    if (old) {
        delete old;
        minusMallocCount();
    }
    return created;
}
