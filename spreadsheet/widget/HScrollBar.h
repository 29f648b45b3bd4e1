#pragma once
// A scroll bar of the workbook: created as the workbook's child, with the
// arrow cursor and no context menu. The workbook sets its range and value
// and reads its value changes; the bar itself knows no sheet.
#include <QScrollBar>

class HSpreadsheet;

class HScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit HScrollBar(HSpreadsheet *spreadsheet);
    ~HScrollBar() override;

    void adjustScrollBar() {}
    HSpreadsheet *spreadsheet() const { return m_spreadsheet; }

protected:
    void sliderChange(QAbstractSlider::SliderChange change) override;

private:
    HSpreadsheet *m_spreadsheet = nullptr;   // not owned
};
