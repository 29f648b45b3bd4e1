/*
 * Gathers a sheet's shape items into the "Shapes" JSON, rebuilds plug-in items from it, and turns
 * mouse events into moves and resizes. The two mouse handlers share m_currItem,
 * m_currControlPoint, m_operateState and m_lastPos. A move without the left button looks for a
 * control point, the next press chooses between resizing and moving from what was found, and the
 * drag applies the choice. Resizing therefore depends on the view delivering moves while no button
 * is held.
 */
#include "spreadsheet/widget/HGraphicsScene.h"

#include <QGraphicsSceneMouseEvent>
#include <QRectF>

#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HAbstractGraphicsShapeItem.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"

using rapidjson::StringRef;
using rapidjson::Value;

HGraphicsScene::HGraphicsScene(HSheet *sheet)
    : QGraphicsScene(nullptr)
    , m_sheet(sheet)
{
}

HGraphicsScene::~HGraphicsScene() = default;

QList<HGraphicsRectItem *> HGraphicsScene::rectItems(const HSheet *sheet, Qt::SortOrder order)
{
    QList<HGraphicsRectItem *> shapes;
    const HGraphicsScene *scene = sheet ? sheet->getGraphicsSceneP() : nullptr;
    if (!scene)
        return shapes;
    for (QGraphicsItem *item : scene->items(order)) {
        if (auto *shape = dynamic_cast<HGraphicsRectItem *>(item))
            shapes.append(shape);
    }
    return shapes;
}

// ---- JSON ----

void HGraphicsScene::saveToJsonStream(Value &sheetObj, Allocator &allocator)
{
    Value shapes(rapidjson::kArrayType);
    for (QGraphicsItem *item : items(Qt::DescendingOrder)) {
        auto *shape = dynamic_cast<HAbstractGraphicsShapeItem *>(item);
        if (!shape)
            continue;
        Value obj(rapidjson::kObjectType);
        shape->saveToJsonObj(obj, allocator);
        shapes.PushBack(obj, allocator);
    }
    // StringRef keeps only the pointer, so the key constant has to outlive the document. AddMember
    // moves the array out of shapes.
    if (!shapes.Empty())
        sheetObj.AddMember(StringRef(HShapeKey::Shapes), shapes, allocator);
}

void HGraphicsScene::loadFromJsonStream(Value &sheetObj)
{
    Value *shapes = HJson::member(sheetObj, HShapeKey::Shapes);
    if (!shapes || !shapes->IsArray())
        return;

    // Reached only when the array is present, so a sheet object without one leaves the former
    // m_rawShapes in place.
    if (m_sheet)
        m_sheet->m_rawShapes = QString::fromUtf8(HJson::toCompactJson(*shapes));

    for (Value &element : shapes->GetArray()) {
        int type = 0;
        if (!HJson::readInt(element, HShapeKey::Type, &type)
            || type != HGraphicsRectItem::ShapeType)
            continue;
        // Added before it is loaded: the background picture needs the sheet.
        auto *item = new HGraphicsRectItem(0, 0, 0, 0);
        addItem(item);
        item->loadFromJsonObj(element);
    }
}

// ---- Mouse ----

void HGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_lastPos = event->scenePos();
    // The last hover found a control point, so the selection and the current item are kept for the
    // resize.
    if (m_currItem && m_currControlPoint != -1) {
        m_operateState = HStyle::shapeOSControlPoint;
        return;
    }
    clearSelection();
    m_currItem = nullptr;
    const QList<QGraphicsItem *> all = items(Qt::DescendingOrder);
    if (!all.isEmpty()) {
        QGraphicsItem *hit = itemAt(event->scenePos(), all.first()->transform());
        if (hit)
            hit->setSelected(true);
        // An item of another class gives null here, so a drag after this press moves nothing.
        m_currItem = dynamic_cast<HAbstractGraphicsShapeItem *>(hit);
    }
    m_operateState = HStyle::shapeOSControlMove;
}

void HGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF pos = event->scenePos();
    if (event->buttons() & Qt::LeftButton) {
        const double dx = pos.x() - m_lastPos.x();
        const double dy = pos.y() - m_lastPos.y();
        if (m_currItem) {
            if (m_operateState == HStyle::shapeOSControlPoint) {
                m_currItem->moveControlPoint(m_currControlPoint, dx, dy);
            } else if (m_operateState == HStyle::shapeOSControlMove) {
                m_currItem->setPosX(m_currItem->posX() + dx);
                m_currItem->setPosY(m_currItem->posY() + dy);
            }
            m_currItem->update();
        }
        // Each event continues from the one before: a press at x 100 and moves to 103 and 107 give
        // dx 3, then 4.
        m_lastPos = pos;
        return;
    }

    m_currItem = nullptr;
    m_currControlPoint = -1;
    m_operateState = HStyle::shapeOSNone;
    // With g_logicalDpi 1 the box reaches 4 from the mouse, while the drawn squares reach 3 from
    // their centre.
    const double side = 8 * g_logicalDpi;
    const QRectF hitRect(pos.x() - side / 2, pos.y() - side / 2, side, side);
    for (QGraphicsItem *item : selectedItems()) {
        auto *shape = dynamic_cast<HAbstractGraphicsShapeItem *>(item);
        if (!shape)
            continue;
        const QList<QPointF> points = shape->controlPointList();
        for (int i = 0; i < points.size(); ++i) {
            if (hitRect.contains(points.at(i))) {
                m_currItem = shape;
                m_currControlPoint = i;
                // Leaves the inner loop only: the lowest index wins within a shape, but a match in
                // a later selected shape replaces it.
                break;
            }
        }
    }
}
