// The workbook's keyboard, double-click, wheel and input-method handling.
// Printable keys, a double-click and input-method text open the in-cell
// editor (HSpreadsheet_editor.cpp); with the editor open, Return keeps the
// typed text and moves down, Escape drops it.
#include "spreadsheet/widget/HSpreadsheet.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSheetEditor.h"
#include "spreadsheet/widget/HTextEdit.h"

namespace {

bool isReturnKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

void HSpreadsheet::startEditCell(const QString &text)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet || !sheet->isAllowEditCell(sheet->selFrame()->beginCell()))
        return;
    QRectF rect = sheet->getSelCellRect();
    rect.setWidth(rect.width() + 1);
    rect.setHeight(rect.height() + 1);
    resizeEditor(rect.toRect(), sheet->getSelCellDataP(), text);
    setOperateState(OperateEditCell);
}

// ---- Event filter ----

bool HSpreadsheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Polish:
            // Keys and input-method text reach only a widget that can hold
            // the focus and asks for input-method events.
            if (focusPolicy() == Qt::NoFocus)
                setFocusPolicy(Qt::ClickFocus);
            setAttribute(Qt::WA_InputMethodEnabled);
            break;
        case QEvent::InputMethod: {
            auto *inputEvent = static_cast<QInputMethodEvent *>(event);
            if (!hasFocus() || !getCurrSheet()) {
                inputEvent->setCommitString(QString(), 0, 0);
                return true;
            }
            if (m_operateState == OperateIdle) {
                startEditCell(inputEvent->commitString());
                // Text still being composed goes on in the editor.
                if (m_operateState == OperateEditCell && m_sheetEditor
                    && !inputEvent->preeditString().isEmpty()) {
                    QInputMethodEvent preedit(inputEvent->preeditString(),
                                              inputEvent->attributes());
                    QCoreApplication::sendEvent(m_sheetEditor->textEdit(), &preedit);
                }
            } else if (m_operateState == OperateEditCell && m_sheetEditor
                       && m_sheetEditor->isOpen()) {
                QCoreApplication::sendEvent(m_sheetEditor->textEdit(), inputEvent);
            }
            return true;
        }
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

    // Return and Escape end an edit in the typing box; a modified Return
    // stays with the box (a line break).
    if (m_sheetEditor && watched == m_sheetEditor->textEdit() && event->type() == QEvent::KeyPress
        && m_operateState == OperateEditCell) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = keyEvent->modifiers() & ~Qt::KeypadModifier;
        if (isReturnKey(keyEvent->key()) && modifiers == Qt::NoModifier) {
            commitEditCell();
            moveSelFrame(0, 1);
            return true;
        }
        if (keyEvent->key() == Qt::Key_Escape) {
            cancelEditCell();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Double-click, keys and wheel ----

void HSpreadsheet::mouseDoubleClickEvent(QMouseEvent *event)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    const QPoint point(qRound(event->localPos().x()), qRound(event->localPos().y()));
    const HCell cell = sheet->getCellByPoint(point, false);
    bool isEditCell = sheet->isAllowEditCell(cell);
    emit sig_doubleClicked(event, getCurrentSheet(), cell, isEditCell);
    event->accept();
    // Header cells hold no data to edit.
    if (event->button() != Qt::LeftButton || m_operateState != OperateIdle || !isEditCell
        || cell.x() == 0 || cell.y() == 0)
        return;
    // The press before a double-click normally selected the cell already; a
    // press that did not (Ctrl held, a host's own handling) must not send
    // the text into another cell.
    sheet->setSelBeginEndCell(cell, cell);
    startEditCell(sheet->getCellText(cell.x(), cell.y()));
}

void HSpreadsheet::keyPressEvent(QKeyEvent *event)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    const int key = event->key();

    // Keys that reach the workbook itself while the editor is open.
    if (m_operateState == OperateEditCell) {
        if (key == Qt::Key_Return) {
            commitEditCell();
            moveSelFrame(0, 1);
        } else if (key == Qt::Key_Escape) {
            cancelEditCell();
        } else if (m_forwardingKey) {
            // The typing box ignored the key we handed it, and Qt handed it
            // back up to its parents. Sending it again would loop until the
            // stack ran out; the call that handed it over passes it on to
            // the host, once.
            m_forwardedKeyIgnored = true;
            event->accept();
            return;
        } else if (m_sheetEditor && m_sheetEditor->isOpen()) {
            m_forwardingKey = true;
            m_forwardedKeyIgnored = false;
            QCoreApplication::sendEvent(m_sheetEditor->textEdit(), event);
            m_forwardingKey = false;
            if (m_forwardedKeyIgnored)
                event->ignore();
            return;
        }
        event->accept();
        return;
    }

    // The keypad flag only tells where a key sits.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (ctrl) {
        switch (key) {
        case Qt::Key_C:
            copy();
            event->accept();
            return;
        case Qt::Key_V:
            paste(false, false);
            event->accept();
            return;
        case Qt::Key_X:
            cut();
            event->accept();
            return;
        case Qt::Key_A:
            sheet->setSelBeginEndCell(HCell(1, 1),
                                      HCell(sheet->getColumnCount() - 1, sheet->getRowCount() - 1));
            event->accept();
            return;
        case Qt::Key_Z:
            undo();
            event->accept();
            break;
        case Qt::Key_Y:
            comeback();
            event->accept();
            break;
        default:
            break;
        }
    }

    // Only plain and shifted keys move the selection or start an edit: with
    // Ctrl or Alt held a letter is a command, never text.
    if ((modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
        if (key >= 32 && key <= 126) {
            if (m_operateState == OperateIdle) {
                startEditCell(event->text());
                event->accept();
            }
        } else {
            switch (key) {
            case Qt::Key_Left:
                moveSelFrame(-1, 0);
                break;
            case Qt::Key_Up:
                moveSelFrame(0, -1);
                break;
            case Qt::Key_Right:
                moveSelFrame(1, 0);
                break;
            case Qt::Key_Down:
            case Qt::Key_Return:
                moveSelFrame(0, 1);
                break;
            case Qt::Key_PageDown:
                moveToNextPage();
                break;
            case Qt::Key_PageUp:
                moveToPreviousPage();
                break;
            default:
                break;
            }
        }
    }

    if (key == Qt::Key_Delete) {
        removeSelCellData(ctrl, ctrl);
        calcCurrSheetExpression();
    }
}

void HSpreadsheet::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
