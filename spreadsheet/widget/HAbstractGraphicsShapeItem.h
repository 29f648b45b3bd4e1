#pragma once
// Base of the shapes a sheet's scene holds. A shape is placed by its own
// position (posX, posY) in scene (widget) coordinates, not by the graphics
// item's position, which stays at the origin. Each live item is counted in
// the library's live-object counter. Items are no QObjects; their scene owns
// them.
//
// JSON: each item level adds its keys to one shape object of a sheet's
// "Shapes" array (HShapeKey below) and reads them back; absent keys or keys
// of another type leave the values the item has.
#include <QAbstractGraphicsShapeItem>
#include <QList>
#include <QPointF>
#include <QString>

#include <rapidjson/fwd.h>

class QPainter;

// Keys of a sheet's shape objects, shared by the item levels and the scene.
namespace HShapeKey {
constexpr char Shapes[] = "Shapes";
constexpr char Name[] = "Name";
constexpr char ID[] = "ID";
constexpr char Type[] = "Type";
constexpr char X[] = "X";
constexpr char Y[] = "Y";
constexpr char Z[] = "Z";
constexpr char Visible[] = "Visible";
constexpr char VisExprStr[] = "VisExprStr";
constexpr char Text[] = "Text";
constexpr char Align[] = "Align";
constexpr char AlignH[] = "AH";
constexpr char AlignV[] = "AV";
constexpr char Font[] = "Font";
constexpr char FontName[] = "Name";
constexpr char FontSize[] = "Size";
constexpr char FontBold[] = "Bold";
constexpr char FontItalic[] = "Italic";
constexpr char FontUnderline[] = "Underline";
constexpr char FontColor[] = "FC";
constexpr char Width[] = "Width";
constexpr char Height[] = "Height";
constexpr char BorderWidth[] = "BW";
constexpr char BorderColor[] = "BC";
constexpr char BKColor[] = "BKC";
constexpr char PluginInfo[] = "PluginInfo";
constexpr char PluginType[] = "PluginType";
constexpr char BKPic[] = "BKPic";
constexpr char AdaptImageSize[] = "AIS";
constexpr char RawImageScale[] = "RIS";
constexpr char SheetName[] = "SN";
constexpr char SheetNames[] = "SNS";
constexpr char KeepHVRatio[] = "HVR";
constexpr char ShowScrollBar[] = "SS";
constexpr char IntervalScrollH[] = "ISH";
constexpr char IntervalScrollV[] = "ISV";
constexpr char StepScrollV[] = "SV";
constexpr char Hyperlink[] = "Hyperlink";
constexpr char RepaintRegions[] = "RepaintRegions";
constexpr char AniType[] = "AniType";
} // namespace HShapeKey

class HAbstractGraphicsShapeItem : public QAbstractGraphicsShapeItem
{
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Positions and sizes read from a template are bound to this many pixels
    // either way, so that a damaged file cannot send drawing or hit-testing
    // into overflowing coordinates.
    static constexpr double MaxCoordinate = 1.0e8;

    explicit HAbstractGraphicsShapeItem(QGraphicsItem *parent = nullptr);
    ~HAbstractGraphicsShapeItem() override;

    void setPosX(double x);
    double posX() const { return m_posX; }
    void setPosY(double y);
    double posY() const { return m_posY; }
    int shapeType() const { return m_shapeType; }
    void setName(const QString &name) { m_name = name; }
    const QString &name() const { return m_name; }
    void setID(const QString &id) { m_id = id; }
    const QString &id() const { return m_id; }
    // The shape's own flag, which the report library evaluates and honours
    // when it draws; it does not hide the graphics item. Hides QGraphicsItem's.
    void setVisible(bool b) { m_isVisible = b; }
    bool isVisible() const { return m_isVisible; }
    void setVisExprStr(const QString &expr) { m_visExprStr = expr; }
    const QString &visExprStr() const { return m_visExprStr; }
    // No shape picks a control point by position: always -1.
    int selControlPointIndex(double x, double y) const;

    // ---- Virtual operations, in table order ----
    // Scene coordinates of the points that resize the shape; none here.
    virtual QList<QPointF> controlPointList() const;
    virtual void drawControlPoints(QPainter &painter) = 0;
    virtual void moveControlPoint(int index, double dx, double dy) = 0;
    // Adds the keys of this level to a shape object.
    virtual void saveToJsonObj(rapidjson::Value &obj, Allocator &allocator);
    // Takes the keys of this level that are present with their JSON type.
    virtual void loadFromJsonObj(rapidjson::Value &obj);
    // The page-export form: positions shifted by (dx, dy), pictures written
    // as files into dir.
    virtual void exportToJsonObj(rapidjson::Value &obj, Allocator &allocator, double dx,
                                 double dy, const QString &dir) = 0;
    virtual void render(QPainter *painter) = 0;

protected:
    // The item levels read their keys with the check-before-get readers of
    // spreadsheet/model/HJson_p.h, and add strings with its addString().
    static double boundCoordinate(double v);

    // Writers: the key is a literal of static storage (HShapeKey).
    static void addInt(rapidjson::Value &obj, const char *key, int value, Allocator &allocator);
    static void addBool(rapidjson::Value &obj, const char *key, bool value, Allocator &allocator);
    static void addDouble(rapidjson::Value &obj, const char *key, double value,
                          Allocator &allocator);
    // Removes every member of that name, keeping the order of the others.
    static void removeMember(rapidjson::Value &obj, const char *key);

    double m_posX = -1.0;
    double m_posY = -1.0;
    int m_shapeType = 0;
    QString m_name;
    QString m_id;
    bool m_isVisible = true;
    QString m_visExprStr;
};
