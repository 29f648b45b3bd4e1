// The workbook's in-cell editor: one HSheetEditor over the workbook, made on
// first use. The typed text reaches the cell when the edit ends by Return, by
// a press on the grid or through exitEditState; Escape drops it.
#include "spreadsheet/widget/HSpreadsheet.h"

#include <QRect>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSheetEditor.h"
#include "spreadsheet/widget/HTextEdit.h"

void HSpreadsheet::resizeEditor(const QRect &rect, HCellData *, const QString &text)
{
    if (!m_sheetEditor) {
        m_sheetEditor = new HSheetEditor(this);
        // Return and Escape in the box end the edit (eventFilter).
        m_sheetEditor->textEdit()->installEventFilter(this);
    }
    m_sheetEditor->setGeometry(rect);
    m_sheetEditor->setString(text);
    m_sheetEditor->show();
    m_sheetEditor->setFocus();
}

void HSpreadsheet::hideControl()
{
    if (!m_sheetEditor || !m_sheetEditor->isOpen())
        return;
    if (HSheet *sheet = getCurrSheet()) {
        const HCell cell = sheet->selFrame()->beginCell();
        sheet->setCellText(HCellRanges { HCellRange(cell, cell) }, m_sheetEditor->getString(),
                           QString());
    }
    const bool hadFocus = m_sheetEditor->hasFocus();
    m_sheetEditor->hide();
    // Keys go on reaching the grid after the edit.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

void HSpreadsheet::exitEditState()
{
    hideControl();
    setOperateState(OperateIdle);
}

void HSpreadsheet::commitEditCell()
{
    HSheet *sheet = getCurrSheet();
    if (!sheet || m_operateState != OperateEditCell)
        return;
    const HCellRange range = sheet->selFrame()->getMaxSelCellRange();
    sheet->addStep(HOperationStep::StepBefore, OperateText, range.beginCell(), range.endCell());
    hideControl();
    sheet->addStep(HOperationStep::StepAfter, OperateText, range.beginCell(), range.endCell());
    setOperateState(OperateIdle);
    sheet->calcShowCellsExpression();
}

void HSpreadsheet::cancelEditCell()
{
    if (m_sheetEditor && m_sheetEditor->isOpen()) {
        const bool hadFocus = m_sheetEditor->hasFocus();
        m_sheetEditor->hide();
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
    }
    setOperateState(OperateIdle);
}
