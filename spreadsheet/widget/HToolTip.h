#pragma once
// The library's tool-tip entry point. The grid library shows no tool tips:
// every operation is empty, so callers (the workbook sets its tool-tip font,
// the mouse handling hides the tip) may call them freely.
#include <QPoint>
#include <QString>

class HFont;
class QWidget;

class HToolTip
{
public:
    HToolTip();
    ~HToolTip();

    static void showText(QWidget *w, const QPoint &pos, const QString &text);
    static void hideText();
    static void setFont(const HFont &font);

    void createLabel();
};
