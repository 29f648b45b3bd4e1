#include "spreadsheet/widget/HTabBar.h"

#include <QMouseEvent>

#include "spreadsheet/model/HFont.h"
#include "spreadsheet/widget/HSpreadsheet.h"

// The container's parent is checked, not assumed: a tab bar placed in a
// widget of another kind must not call into a workbook that is not there.
static HSpreadsheet *containerWorkbook(QWidget *widget)
{
    return widget ? qobject_cast<HSpreadsheet *>(widget->parent()) : nullptr;
}

HTabBar::HTabBar(QWidget *widget)
    : CustomTabBar(widget)
    , m_spreadsheet(containerWorkbook(widget))
{
    setFont(HFont(QObject::tr("DefaultFontName"), 9, -1, false));
    setCursor(Qt::ArrowCursor);
    setDrawBase(false);
    setStyleSheet(QStringLiteral("QTabBar::tab{max-width: 75px; min-width:75px;}"));
    setMovable(true);
}

void HTabBar::mousePressEvent(QMouseEvent *event)
{
    QTabBar::mousePressEvent(event);
    // setCurrentSheet ignores -1 (outside every tab) and the current index.
    if (m_spreadsheet)
        m_spreadsheet->setCurrentSheet(tabAt(event->pos()));
    event->accept();
}

void HTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    QTabBar::mouseReleaseEvent(event);
    event->accept();
}
