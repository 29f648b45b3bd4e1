/*
 * Wraps QTextEdit for in-cell editing and lends its document to outside painters. The show, hide,
 * focus and geometry methods are virtual here but not in QWidget, so a call through a QWidget
 * pointer goes straight to Qt. One heap brush, made in the constructor and freed in the
 * destructor, serves drawBackground.
 */
#include "spreadsheet/widget/HTextEdit.h"

#include <QBrush>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRectF>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HRichText.h"

HTextEdit::HTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setAutoFillBackground(true);
    m_bkBrush = new QBrush(Qt::white);
    addMallocCount();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QTextEdit {border-width: 0px; border-style: solid; "
                                 "border-color: white; background-color: white;}"));
}

HTextEdit::~HTextEdit()
{
    delete m_bkBrush;
    minusMallocCount();
}

QString HTextEdit::getString() const
{
    return toPlainText();
}

void HTextEdit::setString(const QString &text)
{
    setPlainText(text);
}

QString HTextEdit::getHtml() const
{
    return toHtml();
}

void HTextEdit::hide()
{
    QTextEdit::hide();
}

void HTextEdit::setFocus()
{
    QTextEdit::setFocus(Qt::OtherFocusReason);
}

void HTextEdit::show()
{
    QTextEdit::show();
}

void HTextEdit::setGeometry(const QRect &rect)
{
    // The class name is needed: an unqualified call would pick this method again and recurse
    // without end.
    QTextEdit::setGeometry(rect);
}

void HTextEdit::drawContents(QPainter &painter, const QRectF &rect)
{
    drawDocument(&painter, document(), rect, QBrush(Qt::NoBrush));
}

void HTextEdit::drawBackground(QPainter &painter) const
{
    painter.setPen(QPen(QColor(QRgb(0xFFFFFFFF))));
    painter.setBrush(*m_bkBrush);
    painter.drawRect(QRect(0, 0, width(), height()));
}

void HTextEdit::mousePressEvent(QMouseEvent *event)
{
    QTextEdit::mousePressEvent(event);
    // Accepting comes after the base call, which may ignore the press and so let it pass to the
    // parent widget.
    event->accept();
}

void HTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    event->accept();
}
