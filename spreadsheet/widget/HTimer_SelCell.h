#pragma once
// The selection auto-scroll timer of a workbook: while a drag holds the
// pointer beyond a border of the widget, each tick scrolls the current sheet
// one line towards that border and, for a selection drag, extends the
// selection from the workbook's hover cell to the cell under the pointer.
// A QObject child of the workbook; the workbook is not owned. GUI thread.
#include <QPoint>
#include <QTimer>

#include "spreadsheet/model/HStyle.h"

class HSpreadsheet;

class HTimer_SelCell : public QTimer
{
    Q_OBJECT

public:
    explicit HTimer_SelCell(HSpreadsheet *spreadsheet);
    ~HTimer_SelCell() override;

    Qt::Edges edges() const { return m_edges; }
    QPoint point() const { return m_point; }
    HOperateState timerState() const { return m_timerState; }

signals:
    void sig_startSelCell(Qt::Edges edges, int interval, QPoint point, HOperateState state);
    void sig_stopSelCell();

public slots:
    // Stores what the next ticks act on; starts the timer when it is idle.
    void onStartSelCell(Qt::Edges edges, int interval, QPoint point, HOperateState state);
    void onStopSelCell();
    // One step: scroll towards m_edges, then extend the selection of a
    // whole-column (4), whole-row (5) or cell (6) drag. Nothing without a
    // workbook or a current sheet.
    void onTimeout();

private:
    HSpreadsheet *m_spreadsheet = nullptr;
    Qt::Edges m_edges;
    QPoint m_point;
    HOperateState m_timerState = OperateIdle;
};
