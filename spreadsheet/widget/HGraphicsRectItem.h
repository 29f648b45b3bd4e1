#pragma once
// The plug-in item: a rectangle over the grid that stands for a chart or
// picture rendered elsewhere. Besides its text it carries the plug-in's type
// and options (a JSON text), a background picture from the workbook's
// picture pool, the sheets it shows, a hyperlink and repaint regions (JSON
// texts), scroll and animation settings. The report library reads and
// rewrites these while it generates a report.
#include <QList>
#include <QPixmap>
#include <QString>

#include "spreadsheet/widget/HGraphicsShape.h"

class HSheet;

class HGraphicsRectItem : public HGraphicsShape
{
public:
    // Shape type of the plug-in item in the "Type" key.
    static constexpr int ShapeType = 1;

    HGraphicsRectItem(double x, double y, double width, double height,
                      QGraphicsItem *parent = nullptr);
    ~HGraphicsRectItem() override;

    // The sheet of the item's scene; null outside a sheet's scene.
    HSheet *getParentSheet() const;

    void setPixmap(const QPixmap &pixmap) { m_pixmap = pixmap; }
    const QPixmap &pixmap() const { return m_pixmap; }
    void setPluginInfo(const QString &info) { m_pluginInfo = info; }
    const QString &pluginInfo() const { return m_pluginInfo; }
    void setPluginType(const QString &type) { m_pluginType = type; }
    const QString &pluginType() const { return m_pluginType; }
    // Interns the bytes in the workbook's picture pool (an equal entry is
    // reused) and keeps the index; 0 when the pool cannot take them. Without
    // a parent sheet nothing changes.
    void setBKPic(QByteArray bytes);
    void removeBKPic() { m_bkPic = 0; }
    // Index into the workbook's picture pool; 0 for none.
    int bkPic() const { return m_bkPic; }
    void setAdaptImageSize(bool b) { m_isAdaptImageSize = b; }
    bool isAdaptImageSize() const { return m_isAdaptImageSize; }
    void setRawImageScale(bool b) { m_isRawImageScale = b; }
    bool isRawImageScale() const { return m_isRawImageScale; }
    void setKeepHVRatio(bool b);
    bool isKeepHVRatio() const { return m_isKeepHVRatio; }
    void setShowScrollBar(bool b);
    bool isShowScrollBar() const { return m_isShowScrollBar; }
    void setIntervalScrollH(int interval);
    int intervalScrollH() const { return m_intervalScrollH; }
    void setIntervalScrollV(int interval);
    int intervalScrollV() const { return m_intervalScrollV; }
    void setStepScrollV(int step);
    int stepScrollV() const { return m_stepScrollV; }
    void setHyperlink(const QString &hyperlink);
    const QString &hyperlink() const { return m_hyperlink; }
    void setRepaintRegions(const QString &regions);
    const QString &repaintRegions() const { return m_repaintRegions; }
    void setAniType(const QString &type);
    const QString &aniType() const { return m_aniType; }
    void setSheetNameList(const QList<QString> &names) { m_sheetNameList = names; }
    QList<QString> sheetNameList() const { return m_sheetNameList; }

    // The pixmap, the outline (red when selected, else black) and the text
    // inset by 2 pixels; the control points when selected. Border and
    // background colours are left to the plug-in's renderer.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

    // ---- Virtual operations ----
    void saveToJsonObj(rapidjson::Value &obj, Allocator &allocator) override;
    void loadFromJsonObj(rapidjson::Value &obj) override;
    // Writes the background picture's bytes raw into
    // dir/<sheet name>_shape_<index> (no extension, made safe as a single
    // file name); a file that cannot be opened is skipped and still named.
    void exportToJsonObj(rapidjson::Value &obj, Allocator &allocator, double dx, double dy,
                         const QString &dir) override;
    // The pixmap scaled into the rectangle, then the text.
    void render(QPainter *painter) override;

protected:
    QPixmap m_pixmap;
    QString m_pluginInfo;
    QString m_pluginType;
    int m_bkPic = 0;
    bool m_isAdaptImageSize = false;
    bool m_isRawImageScale = false;
    QList<QString> m_sheetNameList;
    int m_intervalScrollH = 0;
    bool m_isKeepHVRatio = false;
    bool m_isShowScrollBar = false;
    int m_intervalScrollV = 0;
    int m_stepScrollV = 0;
    QString m_hyperlink;
    QString m_repaintRegions;
    QString m_aniType;

private:
    // Pool index of the bytes, appended when new; 0 when they cannot be
    // stored or the item is in no sheet's scene.
    int internPicture(const QByteArray &bytes) const;
    void drawText(QPainter *painter, const QRectF &rect) const;
    // "SNS" and the scroll keys that go with it.
    void addSheetNameKeys(rapidjson::Value &obj, Allocator &allocator) const;
};
