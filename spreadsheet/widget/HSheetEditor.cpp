/*
 * Forwards text, focus and geometry calls to the typing box, while drawContents loads the stored
 * text into the second box and paints from there. Painting a cell therefore leaves the text being
 * typed and its cursor alone. The stored text and the typing box's content are separate: setting
 * one does not update the other.
 */
#include "spreadsheet/widget/HSheetEditor.h"

#include <QTextCursor>
#include <QTextDocument>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HTextEdit.h"

HSheetEditor::HSheetEditor(QWidget *widget)
    : QObject(widget)
{
    m_textEdit = new HTextEdit(widget);
    addMallocCount();
    m_textEdit->setAcceptRichText(true);
    m_drawEdit = new HTextEdit(widget);
    addMallocCount();
    m_drawEdit->setAcceptRichText(true);
    // Boxes made before their widget is shown would appear with it.
    m_textEdit->hide();
    m_drawEdit->hide();
}

HSheetEditor::~HSheetEditor()
{
    // Deleting a box also removes it from its parent widget's child list, so the widget does not
    // delete it a second time.
    delete m_drawEdit;
    minusMallocCount();
    delete m_textEdit;
    minusMallocCount();
}

QString HSheetEditor::getString() const
{
    return m_textEdit->getString();
}

void HSheetEditor::setString(const QString &text)
{
    m_textEdit->setString(text);
}

QString HSheetEditor::getHtml() const
{
    return m_textEdit->getHtml();
}

void HSheetEditor::setHtml(const QString &html)
{
    m_textEdit->setHtml(html);
}

void HSheetEditor::hide()
{
    m_textEdit->hide();
    m_drawEdit->hide();
}

void HSheetEditor::setFocus()
{
    m_textEdit->setFocus();
}

bool HSheetEditor::hasFocus() const
{
    return m_textEdit->hasFocus();
}

void HSheetEditor::show()
{
    m_textEdit->moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
    m_textEdit->show();
}

void HSheetEditor::setGeometry(const QRect &rect)
{
    m_textEdit->setGeometry(rect);
}

void HSheetEditor::drawContents(QPainter &painter, const QRectF &rect)
{
    if (m_text.isEmpty())
        return;
    m_drawEdit->setString(m_text);
    // The painting box is never shown, so nothing else lays its document out.
    m_drawEdit->document()->setTextWidth(rect.width());
    m_drawEdit->drawContents(painter, rect);
}

bool HSheetEditor::isOpen() const
{
    // isHidden() reads the box's own hidden state; isVisible() would also turn false whenever a
    // parent is hidden.
    return !m_textEdit->isHidden();
}
