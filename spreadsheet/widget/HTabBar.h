#pragma once
// The sheet tab bar: 75-pixel tabs that can be dragged. It lives in a
// container widget whose parent is the workbook; a press on a tab makes that
// sheet current through the workbook. Placed in anything else it is a plain
// tab bar.
#include "spreadsheet/widget/CustomTabBar.h"

class HSpreadsheet;

class HTabBar : public CustomTabBar
{
    Q_OBJECT

public:
    explicit HTabBar(QWidget *widget);

    // The container's parent, null when that is no workbook.
    HSpreadsheet *spreadsheet() const { return m_spreadsheet; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HSpreadsheet *m_spreadsheet = nullptr;   // not owned
};
