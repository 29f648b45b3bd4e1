#pragma once
// The effects of a conditional property ("items"): a new row height, column
// width, font, background, frame or text around the value. Each kind applies
// itself to one cell of a sheet, writes and reads its own fields, and clones
// itself. Every item an add operation, a clone or a reader creates counts as
// one live object (addMallocCount); whoever deletes it calls minusMallocCount.
#include <QColor>
#include <QString>

#include <rapidjson/fwd.h>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HStyle.h"

class HDBCellExpander;
class HSheet;
class QDataStream;

class HCondProperyItem
{
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    HCondProperyItem() = default;
    HCondProperyItem(const HCondProperyItem &) = default;
    HCondProperyItem &operator=(const HCondProperyItem &) = default;
    virtual ~HCondProperyItem() = default;

    HStyle::HCondPropertyType condPropertyType() const { return m_condPropertyType; }
    void setCondPropertyType(HStyle::HCondPropertyType type) { m_condPropertyType = type; }

    // Applies the item to the cell directly; no condition is evaluated here.
    virtual void changeCellProperty(HSheet *sheet, const HCell &cell);
    // Applies the item to one expanded cell: the engine of the expander's
    // model records the result, which the output sheet takes when written
    // (defined with the engine, tabulex/engine/HCondProperyItem_expander.cpp).
    // The base does nothing.
    virtual void changeCellProperty(HDBCellExpander *expander);
    // The type as qint16, then the kind's fields.
    virtual void saveToStream(QDataStream &stream);
    // The kind's fields only: the property reads the type to pick the kind.
    virtual void loadFromStream(QDataStream &stream);
    // Adds "CondPropertyType" and the kind's members to an object value.
    virtual void saveToJsonData(rapidjson::Value &value, Allocator &allocator);
    // False when a member the kind needs is missing or of another JSON type;
    // the item is then not usable and the property skips it.
    virtual bool loadFromJsonData(const rapidjson::Value &value);
    // A new counted item of the same kind and values; null for the base.
    virtual HCondProperyItem *clone();

    // The item of a type 1 to 6, new and counted; null for any other type.
    static HCondProperyItem *create(int type);

protected:
    explicit HCondProperyItem(HStyle::HCondPropertyType type) : m_condPropertyType(type) {}

private:
    HStyle::HCondPropertyType m_condPropertyType = HStyle::CondPropertyType_Unknown;
};

class HCondProperty_RowHeight : public HCondProperyItem
{
public:
    HCondProperty_RowHeight() : HCondProperyItem(HStyle::CondPropertyType_RowHeight) {}

    int newRowHeight() const { return m_newRowHeight; }
    void setNewRowHeight(int height);
    // A number or an expression beginning with "="; only expanded cells use
    // it, a sheet cell takes the integer.
    QString newRowHeightStr() const { return m_newRowHeightStr; }
    void setNewRowHeightStr(QString text);

    // Rows of the cell's merged group (or its row) get the height; a height
    // of 0 also empties every text of those rows.
    void changeCellProperty(HSheet *sheet, const HCell &cell) override;
    void changeCellProperty(HDBCellExpander *expander) override;
    void saveToStream(QDataStream &stream) override;
    void loadFromStream(QDataStream &stream) override;
    void saveToJsonData(rapidjson::Value &value, Allocator &allocator) override;
    // Both members optional; one of another JSON type is ignored.
    bool loadFromJsonData(const rapidjson::Value &value) override;
    HCondProperyItem *clone() override;

private:
    int m_newRowHeight = 0;
    QString m_newRowHeightStr;
};

class HCondProperty_ColWidth : public HCondProperyItem
{
public:
    HCondProperty_ColWidth() : HCondProperyItem(HStyle::CondPropertyType_ColWidth) {}

    int newColWidth() const { return m_newColWidth; }
    void setNewColWidth(int width);
    QString newColWidthStr() const { return m_newColWidthStr; }
    void setNewColWidthStr(const QString &text);

    // The twin of the row height over columns, readers included.
    void changeCellProperty(HSheet *sheet, const HCell &cell) override;
    void changeCellProperty(HDBCellExpander *expander) override;
    void saveToStream(QDataStream &stream) override;
    void loadFromStream(QDataStream &stream) override;
    void saveToJsonData(rapidjson::Value &value, Allocator &allocator) override;
    bool loadFromJsonData(const rapidjson::Value &value) override;
    HCondProperyItem *clone() override;

private:
    int m_newColWidth = 0;
    QString m_newColWidthStr;
};

class HCondProperty_Font : public HCondProperyItem
{
public:
    HCondProperty_Font() : HCondProperyItem(HStyle::CondPropertyType_Font) {}

    HFont newFont() const { return m_newFont; }
    void setNewFont(const HFont &font);
    // Invalid until set; applied and written as opaque black then.
    QColor newFontColor() const { return m_newFontColor; }
    void setNewFontColor(const QColor &color);

    void changeCellProperty(HSheet *sheet, const HCell &cell) override;
    void changeCellProperty(HDBCellExpander *expander) override;
    void saveToStream(QDataStream &stream) override;
    void loadFromStream(QDataStream &stream) override;
    void saveToJsonData(rapidjson::Value &value, Allocator &allocator) override;
    // "NewFont" with all six members required; the colour comes back opaque.
    bool loadFromJsonData(const rapidjson::Value &value) override;
    HCondProperyItem *clone() override;

private:
    HFont m_newFont;
    QColor m_newFontColor;
};

class HCondProperty_BKColor : public HCondProperyItem
{
public:
    HCondProperty_BKColor() : HCondProperyItem(HStyle::CondPropertyType_BKColor) {}

    QColor newBKColor() const { return m_newBKColor; }
    void setNewBKColor(const QColor &color);
    HStyle::HCondPropertyBKColorType bkColorType() const { return m_bkColorType; }
    void setBKColorType(HStyle::HCondPropertyBKColorType type);

    // The cell, its whole column or its whole row; another type does nothing.
    void changeCellProperty(HSheet *sheet, const HCell &cell) override;
    void changeCellProperty(HDBCellExpander *expander) override;
    void saveToStream(QDataStream &stream) override;
    void loadFromStream(QDataStream &stream) override;
    void saveToJsonData(rapidjson::Value &value, Allocator &allocator) override;
    bool loadFromJsonData(const rapidjson::Value &value) override;
    HCondProperyItem *clone() override;

private:
    QColor m_newBKColor = QColor::fromRgba(0xFFFFFFFF);
    HStyle::HCondPropertyBKColorType m_bkColorType = HStyle::CondPropertyBKColorType_Cell;
};

class HCondProperty_Frame : public HCondProperyItem
{
public:
    HCondProperty_Frame() : HCondProperyItem(HStyle::CondPropertyType_Frame) {}

    QColor newFrameColor() const { return m_newFrameColor; }
    void setNewFrameColor(const QColor &color);
    HStyle::HLineWidthType newFrameWidth() const { return m_newFrameWidth; }
    void setNewFrameWidth(HStyle::HLineWidthType width);

    // Each side keeps its pen style (a side without a line stays without)
    // and takes the class number as its width in pixels and the colour.
    void changeCellProperty(HSheet *sheet, const HCell &cell) override;
    void changeCellProperty(HDBCellExpander *expander) override;
    void saveToStream(QDataStream &stream) override;
    void loadFromStream(QDataStream &stream) override;
    void saveToJsonData(rapidjson::Value &value, Allocator &allocator) override;
    bool loadFromJsonData(const rapidjson::Value &value) override;
    HCondProperyItem *clone() override;

private:
    QColor m_newFrameColor;
    HStyle::HLineWidthType m_newFrameWidth = HStyle::LineWidthType1;
};

class HCondProperty_AddStr : public HCondProperyItem
{
public:
    HCondProperty_AddStr() : HCondProperyItem(HStyle::CondPropertyType_AddStr) {}

    QString firstStr() const { return m_firstStr; }
    void setFirstStr(const QString &text);
    QString secondStr() const { return m_secondStr; }
    void setSecondStr(const QString &text);
    // The middle part on expanded cells; a sheet cell keeps its own text there.
    QString cellStr() const { return m_cellStr; }
    void setCellStr(const QString &text);

    void changeCellProperty(HSheet *sheet, const HCell &cell) override;
    void changeCellProperty(HDBCellExpander *expander) override;
    void saveToStream(QDataStream &stream) override;
    void loadFromStream(QDataStream &stream) override;
    void saveToJsonData(rapidjson::Value &value, Allocator &allocator) override;
    bool loadFromJsonData(const rapidjson::Value &value) override;
    HCondProperyItem *clone() override;

private:
    QString m_firstStr;
    QString m_secondStr;
    QString m_cellStr;
};
