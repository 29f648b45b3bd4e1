/*
 * Implements the tool-tip calls as stateless no-ops, with Q_UNUSED keeping the ignored arguments
 * free of compiler warnings.
 */
#include "spreadsheet/widget/HToolTip.h"

HToolTip::HToolTip() = default;

HToolTip::~HToolTip() = default;

void HToolTip::showText(QWidget *w, const QPoint &pos, const QString &text)
{
    Q_UNUSED(w)
    Q_UNUSED(pos)
    Q_UNUSED(text)
}

void HToolTip::hideText() {}

void HToolTip::setFont(const HFont &font)
{
    Q_UNUSED(font)
}

void HToolTip::createLabel() {}
