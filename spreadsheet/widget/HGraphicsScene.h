#pragma once
// The scene of a sheet's shapes and plug-in items, one per sheet, created by
// the sheet without a QObject parent and deleted by it. Items are placed in
// widget coordinates over the grid.
#include <QGraphicsScene>
#include <QPointF>

#include "spreadsheet/model/HStyle.h"

class HAbstractGraphicsShapeItem;
class HSheet;

class HGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit HGraphicsScene(HSheet *sheet);
    ~HGraphicsScene() override;

    HSheet *sheet() const { return m_sheet; }
    HStyle::HShapeOperateState currOperateState() const { return m_operateState; }
    HAbstractGraphicsShapeItem *currShapeItem() const { return m_currItem; }
    int currControlPoint() const { return m_currControlPoint; }

protected:
    HSheet *m_sheet = nullptr;
    HStyle::HShapeOperateState m_operateState = HStyle::shapeOSNone;
    HAbstractGraphicsShapeItem *m_currItem = nullptr;
    int m_currControlPoint = -1;
    QPointF m_lastPos;
};
