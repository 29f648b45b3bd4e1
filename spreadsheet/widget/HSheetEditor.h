#pragma once
// The in-cell editor: two edit boxes over a widget, one the user types into
// and one that only paints a text into a cell rectangle. Showing, placing and
// focusing concern the typing box; hide() hides both.
//
// The boxes are child widgets of the widget given at construction and are
// owned and deleted by the editor (counted in the live-object counter); the
// editor is that widget's QObject child, created after it, so it goes first
// when the widget deletes its children. GUI thread only.
#include <QObject>
#include <QString>

class HTextEdit;
class QPainter;
class QRect;
class QRectF;
class QWidget;

class HSheetEditor : public QObject
{
    Q_OBJECT

public:
    explicit HSheetEditor(QWidget *widget);
    ~HSheetEditor() override;

    virtual QString getString() const;
    virtual void setString(const QString &text);
    virtual QString getHtml() const;
    virtual void setHtml(const QString &html);
    virtual void hide();
    virtual void setFocus();
    virtual bool hasFocus() const;
    // Moves the typing box's cursor after the last character, then shows it.
    virtual void show();
    virtual void setGeometry(const QRect &rect);
    // Paints the text set by setText into rect; nothing while it is empty.
    virtual void drawContents(QPainter &painter, const QRectF &rect);

    // The text drawContents paints; empty until a host sets it.
    void setText(const QString &text) { m_text = text; }
    const QString &text() const { return m_text; }
    // The box the user types into, for a host that watches its keys.
    HTextEdit *textEdit() const { return m_textEdit; }
    // Whether the typing box is shown; true also while its widget is hidden.
    bool isOpen() const;

private:
    HTextEdit *m_textEdit = nullptr;
    HTextEdit *m_drawEdit = nullptr;
    QString m_text;
};
