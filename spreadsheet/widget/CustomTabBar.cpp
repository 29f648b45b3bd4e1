/*
 * Builds a tab bar that carries its own skin loader by value.
 */
#include "spreadsheet/widget/CustomTabBar.h"

CustomTabBar::CustomTabBar(QWidget *parent)
    : QTabBar(parent)
    , m_skinSet(QString())
{
}

CustomTabBar::~CustomTabBar() = default;
