#pragma once
// A tab bar with a skin loader; the base of the workbook's sheet tab bar. A
// QWidget child of the widget it is created with.
#include <QTabBar>

#include "spreadsheet/widget/CSkinSet.h"

class CustomTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit CustomTabBar(QWidget *parent = nullptr);
    ~CustomTabBar() override;

    CSkinSet &skinSet() { return m_skinSet; }

protected:
    CSkinSet m_skinSet;
};
