#pragma once
// The edit box of the in-cell editor: a rich-text edit without border or
// vertical scroll bar on a white background, which can also paint its
// document into any painter without touching the widget. Presses and releases
// inside the box stay with it, so they never reach the workbook below.
//
// GUI thread only. The background brush is owned and counted in the
// live-object counter.
#include <QTextEdit>

class QBrush;
class QPainter;
class QRect;
class QRectF;

class HTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit HTextEdit(QWidget *parent = nullptr);
    ~HTextEdit() override;

    // The overloads these names would hide stay reachable.
    using QTextEdit::setFocus;
    using QTextEdit::setGeometry;

    // The plain text (markup dropped) and the content as HTML.
    virtual QString getString() const;
    virtual void setString(const QString &text);
    virtual QString getHtml() const;
    virtual void hide();
    // Keyboard focus with Qt::OtherFocusReason.
    virtual void setFocus();
    virtual void show();
    virtual void setGeometry(const QRect &rect);
    // Paints the document into rect of the painter with the fragments' own
    // colours; the widget is not painted or changed.
    virtual void drawContents(QPainter &painter, const QRectF &rect);

    // Fills the widget's own rectangle, (0, 0) to its size, with the white
    // background brush and a white pen.
    void drawBackground(QPainter &painter) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QBrush *m_bkBrush = nullptr;
};
