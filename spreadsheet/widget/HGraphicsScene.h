#pragma once
// The scene of a sheet's shapes and plug-in items, one per sheet, created by
// the sheet without a QObject parent and deleted by it; it owns its items.
// Items are placed in widget coordinates over the grid. The scene reads and
// writes the "Shapes" array of a sheet's JSON object and moves and resizes
// items from the mouse events a graphics view delivers.
#include <QGraphicsScene>
#include <QPointF>

#include <rapidjson/fwd.h>

#include "spreadsheet/model/HStyle.h"

class HAbstractGraphicsShapeItem;
class HGraphicsRectItem;
class HSheet;

class HGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    explicit HGraphicsScene(HSheet *sheet);
    ~HGraphicsScene() override;

    HSheet *sheet() const { return m_sheet; }
    HStyle::HShapeOperateState currOperateState() const { return m_operateState; }
    HAbstractGraphicsShapeItem *currShapeItem() const { return m_currItem; }
    int currControlPoint() const { return m_currControlPoint; }

    // Adds "Shapes" to a sheet object: the shape items from the top of the
    // stacking order down. Nothing is added when the scene holds none.
    void saveToJsonStream(rapidjson::Value &sheetObj, Allocator &allocator);
    // Keeps the object's "Shapes" array in the sheet's m_rawShapes (compact
    // JSON) and adds a plug-in item for each element of "Type" 1. Elements of
    // other types, or that are no objects, live on only in m_rawShapes.
    // Items already on the scene stay.
    void loadFromJsonStream(rapidjson::Value &sheetObj);

    // The plug-in (rectangle) items of a sheet's scene in the given stacking
    // order; none when the sheet or its scene is missing.
    static QList<HGraphicsRectItem *> rectItems(const HSheet *sheet, Qt::SortOrder order);

protected:
    // A press on a control point of the current item starts resizing it;
    // elsewhere it selects the item under the mouse for moving.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    // With the left button held, resizes or moves the current item by the
    // distance from the last position; without it, looks for a control
    // point of a selected item under the mouse.
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

    HSheet *m_sheet = nullptr;
    HStyle::HShapeOperateState m_operateState = HStyle::shapeOSNone;
    HAbstractGraphicsShapeItem *m_currItem = nullptr;
    int m_currControlPoint = -1;
    QPointF m_lastPos;
};
