/*
 * Carries out six kinds of change to a sheet: row height, column width, font, background, frame
 * and added text. A saved item begins with its type number; the owning list reads it, has create()
 * make the matching kind and then lets that item read its own fields. Stream fields have no names,
 * so each loader must read them in the order its saver writes them, while JSON members are looked
 * up by key. Applying an item writes straight to the sheet, so an item later in the list works on
 * what the earlier ones left.
 */
#include "tabulex/template/HCondProperyItem.h"

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/template/HCondPropertyIo_p.h"

using namespace HCondIo;

namespace {

// A new counted copy of an item of kind T.
template <typename T> HCondProperyItem *countedCopy(const T &item)
{
    auto *copy = new T(item);
    addMallocCount();
    return copy;
}

// The first and last line of the cell's merged group along one axis, or the
// cell's own line.
void groupLines(const HSheet *sheet, const HCell &cell, bool rows, int *first, int *last)
{
    HCell b;
    HCell e;
    if (sheet->isCellGroup(cell, &b, &e)) {
        *first = rows ? b.y() : b.x();
        *last = rows ? e.y() : e.x();
    } else {
        *first = *last = rows ? cell.y() : cell.x();
    }
}

} // namespace

// ---- Base ----

void HCondProperyItem::changeCellProperty(HSheet *, const HCell &) {}

void HCondProperyItem::changeCellProperty(HDBCellExpander *) {}

// Writes the type that stands in front of the fields. The overrides call this first, because the
// list needs the number before it can choose a class.
void HCondProperyItem::saveToStream(QDataStream &stream)
{
    stream << qint16(m_condPropertyType);
}

// Reads nothing: the list has already taken the type from the stream in order to call create(). A
// read here would eat into the fields of the item.
void HCondProperyItem::loadFromStream(QDataStream &) {}

void HCondProperyItem::saveToJsonData(rapidjson::Value &value, Allocator &allocator)
{
    if (value.IsObject())
        HJson::addInt(value, Key::CondPropertyType, m_condPropertyType, allocator);
}

// The overrides below do not call this one. Their type was settled when create() chose the class,
// so they read only their own members.
bool HCondProperyItem::loadFromJsonData(const rapidjson::Value &value)
{
    int type = 0;
    if (!HJson::readInt(value, Key::CondPropertyType, &type))
        return false;
    m_condPropertyType = HStyle::HCondPropertyType(type);
    return true;
}

// Null tells HCondProperty::clone() to leave the item out; a kind that should survive copying has
// to override this.
HCondProperyItem *HCondProperyItem::clone()
{
    return nullptr;
}

// Both loaders of HCondProperty make their items here, so a new kind needs a case or its saved
// items will not load. The caller owns the result and must pair a delete with minusMallocCount.
HCondProperyItem *HCondProperyItem::create(int type)
{
    HCondProperyItem *item = nullptr;
    switch (type) {
    case HStyle::CondPropertyType_RowHeight:
        item = new HCondProperty_RowHeight;
        break;
    case HStyle::CondPropertyType_ColWidth:
        item = new HCondProperty_ColWidth;
        break;
    case HStyle::CondPropertyType_Font:
        item = new HCondProperty_Font;
        break;
    case HStyle::CondPropertyType_BKColor:
        item = new HCondProperty_BKColor;
        break;
    case HStyle::CondPropertyType_Frame:
        item = new HCondProperty_Frame;
        break;
    case HStyle::CondPropertyType_AddStr:
        item = new HCondProperty_AddStr;
        break;
    default:
        // Returns before the count is raised, so an unknown type leaves nothing to give back.
        return nullptr;
    }
    addMallocCount();
    return item;
}

// ---- Row height ----

void HCondProperty_RowHeight::setNewRowHeight(int height)
{
    if (height != m_newRowHeight)
        m_newRowHeight = height;
}

void HCondProperty_RowHeight::setNewRowHeightStr(QString text)
{
    if (text != m_newRowHeightStr)
        m_newRowHeightStr = std::move(text);
}

void HCondProperty_RowHeight::changeCellProperty(HSheet *sheet, const HCell &cell)
{
    if (!sheet)
        return;
    int first = 0;
    int last = 0;
    // The new height goes to every row of the merged group, not just the row of the given cell: a
    // group over rows 3 to 5 has all three set.
    groupLines(sheet, cell, true, &first, &last);
    for (int row = first; row <= last; ++row)
        sheet->setRowHeight_i(row, m_newRowHeight);
    // A collapsed row shows nothing: its texts go too.
    if (m_newRowHeight == 0) {
        // Row and column 0 are left alone, and the last column is columnCount() - 1. With rows 3
        // to 5 and a columnCount() of 8, the texts from (1, 3) to (7, 5) are emptied.
        const HCellRanges ranges { HCellRange(HCell(1, first), HCell(sheet->columnCount() - 1, last)) };
        sheet->setCellText(ranges, QString(), QString());
    }
}

void HCondProperty_RowHeight::saveToStream(QDataStream &stream)
{
    HCondProperyItem::saveToStream(stream);
    stream << qint32(m_newRowHeight) << m_newRowHeightStr;
}

void HCondProperty_RowHeight::loadFromStream(QDataStream &stream)
{
    // On a cut record these reads give 0 and an empty text. The caller sees the stream's status
    // and drops the item, so the zero height is not applied.
    setNewRowHeight(readInt32(stream));
    setNewRowHeightStr(readText(stream));
}

void HCondProperty_RowHeight::saveToJsonData(rapidjson::Value &value, Allocator &allocator)
{
    if (!value.IsObject())
        return;
    HCondProperyItem::saveToJsonData(value, allocator);
    HJson::addInt(value, Key::NewRowHeight, m_newRowHeight, allocator);
    HJson::addString(value, Key::NewRowHeightStr, m_newRowHeightStr, allocator);
}

bool HCondProperty_RowHeight::loadFromJsonData(const rapidjson::Value &value)
{
    // Both members are optional: one that is absent or unreadable keeps the value the item has,
    // and any object is accepted.
    if (!value.IsObject())
        return false;
    int height = 0;
    if (HJson::readInt(value, Key::NewRowHeight, &height))
        setNewRowHeight(height);
    QString text;
    if (HJson::readString(value, Key::NewRowHeightStr, &text))
        setNewRowHeightStr(text);
    return true;
}

HCondProperyItem *HCondProperty_RowHeight::clone()
{
    return countedCopy(*this);
}

// ---- Column width ----

void HCondProperty_ColWidth::setNewColWidth(int width)
{
    if (width != m_newColWidth)
        m_newColWidth = width;
}

void HCondProperty_ColWidth::setNewColWidthStr(const QString &text)
{
    if (text != m_newColWidthStr)
        m_newColWidthStr = text;
}

void HCondProperty_ColWidth::changeCellProperty(HSheet *sheet, const HCell &cell)
{
    if (!sheet)
        return;
    int first = 0;
    int last = 0;
    // Works like the row height with the axes swapped: false asks for the columns of the merged
    // group.
    groupLines(sheet, cell, false, &first, &last);
    for (int column = first; column <= last; ++column)
        sheet->setColumnWidth_i(column, m_newColWidth);
    // A column of width 0 loses its texts as a collapsed row does. For columns 2 to 4 and a
    // rowCount() of 10, that is (2, 1) to (4, 9).
    if (m_newColWidth == 0) {
        const HCellRanges ranges { HCellRange(HCell(first, 1), HCell(last, sheet->rowCount() - 1)) };
        sheet->setCellText(ranges, QString(), QString());
    }
}

void HCondProperty_ColWidth::saveToStream(QDataStream &stream)
{
    HCondProperyItem::saveToStream(stream);
    stream << qint32(m_newColWidth) << m_newColWidthStr;
}

void HCondProperty_ColWidth::loadFromStream(QDataStream &stream)
{
    setNewColWidth(readInt32(stream));
    setNewColWidthStr(readText(stream));
}

void HCondProperty_ColWidth::saveToJsonData(rapidjson::Value &value, Allocator &allocator)
{
    if (!value.IsObject())
        return;
    HCondProperyItem::saveToJsonData(value, allocator);
    HJson::addInt(value, Key::NewColWidth, m_newColWidth, allocator);
    HJson::addString(value, Key::NewColWidthStr, m_newColWidthStr, allocator);
}

bool HCondProperty_ColWidth::loadFromJsonData(const rapidjson::Value &value)
{
    // As with the row height, a missing member is no failure and leaves the present value.
    if (!value.IsObject())
        return false;
    int width = 0;
    if (HJson::readInt(value, Key::NewColWidth, &width))
        setNewColWidth(width);
    QString text;
    if (HJson::readString(value, Key::NewColWidthStr, &text))
        setNewColWidthStr(text);
    return true;
}

HCondProperyItem *HCondProperty_ColWidth::clone()
{
    return countedCopy(*this);
}

// ---- Font ----

void HCondProperty_Font::setNewFont(const HFont &font)
{
    if (font != m_newFont)
        m_newFont = font;
}

void HCondProperty_Font::setNewFontColor(const QColor &color)
{
    if (color != m_newFontColor)
        m_newFontColor = color;
}

void HCondProperty_Font::changeCellProperty(HSheet *sheet, const HCell &cell)
{
    if (!sheet)
        return;
    sheet->setSingleCellFont(cell.x(), cell.y(), m_newFont);
    // Text is drawn opaque whatever alpha the colour holds: 0x80FF0000 becomes 0xFFFF0000. A
    // colour never set comes out as black. Only the given cell is changed, with no look at its
    // merged group.
    sheet->setSingleCellFontColor(cell.x(), cell.y(), argbOf(m_newFontColor) | 0xFF000000u);
}

void HCondProperty_Font::saveToStream(QDataStream &stream)
{
    HCondProperyItem::saveToStream(stream);
    // The cast picks Qt's own operator for QFont, which matches the plain QFont that
    // loadFromStream reads.
    stream << static_cast<const QFont &>(m_newFont) << m_newFontColor;
}

void HCondProperty_Font::loadFromStream(QDataStream &stream)
{
    QFont font;
    stream >> font;
    // A font that was not read in full is not taken over; the item keeps the one it had until the
    // caller drops it.
    if (stream.status() == QDataStream::Ok)
        setNewFont(HFont(font));
    setNewFontColor(readColor(stream));
}

void HCondProperty_Font::saveToJsonData(rapidjson::Value &value, Allocator &allocator)
{
    if (!value.IsObject())
        return;
    HCondProperyItem::saveToJsonData(value, allocator);
    rapidjson::Value font(rapidjson::kObjectType);
    HJson::addString(font, Key::FontName, m_newFont.family(), allocator);
    HJson::addInt(font, Key::FontSize, m_newFont.pointSize(), allocator);
    // JSON keeps only bold or not, where the stream keeps the font as Qt writes it. A weight of 63
    // is saved as 1 and comes back as 75; one of 57 is saved as 0 and comes back as 50.
    HJson::addInt(font, Key::FontBold, m_newFont.weight() > 57 ? 1 : 0, allocator);
    // Oblique counts as italic too, so it comes back as italic.
    HJson::addInt(font, Key::FontItalic, m_newFont.style() != QFont::StyleNormal ? 1 : 0, allocator);
    HJson::addInt(font, Key::FontUnderline, m_newFont.underline() ? 1 : 0, allocator);
    // Written as a signed number with full alpha: opaque red, 0xFFFF0000, becomes -65536.
    addColor(font, Key::FontColor, argbOf(m_newFontColor) | 0xFF000000u, allocator);
    value.AddMember(rapidjson::StringRef(Key::NewFont), font, allocator);
}

bool HCondProperty_Font::loadFromJsonData(const rapidjson::Value &value)
{
    const rapidjson::Value *font = HJson::member(value, Key::NewFont);
    if (!font || !font->IsObject())
        return false;
    QString family;
    int size = 0;
    int bold = 0;
    int italic = 0;
    int underline = 0;
    QColor color;
    // All six members are required, and they go into locals, so a font with one missing leaves the
    // item unchanged.
    if (!HJson::readString(*font, Key::FontName, &family)
        || !HJson::readInt(*font, Key::FontSize, &size)
        || !HJson::readInt(*font, Key::FontBold, &bold)
        || !HJson::readInt(*font, Key::FontItalic, &italic)
        || !HJson::readInt(*font, Key::FontUnderline, &underline)
        || !readColor(*font, Key::FontColor, &color))
        return false;
    HFont f;
    f.setFamily(family);
    // A size the font cannot take keeps the default one.
    if (size > 0)
        f.setPointSize(size);
    f.setWeight(bold != 0 ? 75 : 50);
    f.setItalic(italic != 0);
    f.setUnderline(underline != 0);
    setNewFont(f);
    // Drops any alpha the file gives, in line with the saver and with changeCellProperty, which
    // both force it to 255.
    color.setAlpha(255);
    setNewFontColor(color);
    return true;
}

HCondProperyItem *HCondProperty_Font::clone()
{
    return countedCopy(*this);
}

// ---- Background ----

void HCondProperty_BKColor::setNewBKColor(const QColor &color)
{
    if (color != m_newBKColor)
        m_newBKColor = color;
}

void HCondProperty_BKColor::setBKColorType(HStyle::HCondPropertyBKColorType type)
{
    if (type != m_bkColorType)
        m_bkColorType = type;
}

void HCondProperty_BKColor::changeCellProperty(HSheet *sheet, const HCell &cell)
{
    if (!sheet)
        return;
    // Unlike the font colour, the background keeps its alpha. A colour never set still paints
    // opaque black, not nothing.
    const QRgb argb = argbOf(m_newBKColor);
    // Column and row paint the whole line through the cell, and a merged group is not looked up. A
    // loaded type that matches no case paints nothing.
    switch (m_bkColorType) {
    case HStyle::CondPropertyBKColorType_Cell:
        sheet->setSingleCellBKColor(cell.x(), cell.y(), argb);
        break;
    case HStyle::CondPropertyBKColorType_Column:
        sheet->setColumnBKColor(cell.x(), argb);
        break;
    case HStyle::CondPropertyBKColorType_Row:
        sheet->setRowBKColor(cell.y(), argb);
        break;
    }
}

void HCondProperty_BKColor::saveToStream(QDataStream &stream)
{
    HCondProperyItem::saveToStream(stream);
    stream << qint16(m_bkColorType) << m_newBKColor;
}

void HCondProperty_BKColor::loadFromStream(QDataStream &stream)
{
    // The type comes before the colour here, while the frame item stores its colour first.
    setBKColorType(HStyle::HCondPropertyBKColorType(readInt16(stream)));
    setNewBKColor(readColor(stream));
}

void HCondProperty_BKColor::saveToJsonData(rapidjson::Value &value, Allocator &allocator)
{
    if (!value.IsObject())
        return;
    HCondProperyItem::saveToJsonData(value, allocator);
    HJson::addInt(value, Key::BKColorType, m_bkColorType, allocator);
    addColor(value, Key::BKColor, argbOf(m_newBKColor), allocator);
}

bool HCondProperty_BKColor::loadFromJsonData(const rapidjson::Value &value)
{
    int type = 0;
    QColor color;
    // Both members are read before either is set, so a refused element changes nothing.
    if (!HJson::readInt(value, Key::BKColorType, &type) || !readColor(value, Key::BKColor, &color))
        return false;
    setBKColorType(HStyle::HCondPropertyBKColorType(type));
    setNewBKColor(color);
    return true;
}

HCondProperyItem *HCondProperty_BKColor::clone()
{
    return countedCopy(*this);
}

// ---- Frame ----

void HCondProperty_Frame::setNewFrameColor(const QColor &color)
{
    if (color != m_newFrameColor)
        m_newFrameColor = color;
}

void HCondProperty_Frame::setNewFrameWidth(HStyle::HLineWidthType width)
{
    if (width != m_newFrameWidth)
        m_newFrameWidth = width;
}

void HCondProperty_Frame::changeCellProperty(HSheet *sheet, const HCell &cell)
{
    if (!sheet)
        return;
    const QColor color = QColor::fromRgba(argbOf(m_newFrameColor));
    for (HStyle::HSideType side :
         { HStyle::LeftSide, HStyle::TopSide, HStyle::RightSide, HStyle::BottomSide }) {
        // Reset for each side, so a side for which the call sets no style gets NoPen and not the
        // style of the side before. The style found is written back, so only the width and colour
        // of the line change.
        HStyle::HPenStyle style = HStyle::NoPen;
        sheet->getSingleCellLineStyle(cell, side, &style, nullptr, nullptr);
        // The class number itself is the width in pixels here.
        sheet->setSingleCellLineStyle(cell.x(), cell.y(), side, style, double(m_newFrameWidth),
                                      color);
    }
}

void HCondProperty_Frame::saveToStream(QDataStream &stream)
{
    HCondProperyItem::saveToStream(stream);
    stream << m_newFrameColor << qint16(m_newFrameWidth);
}

void HCondProperty_Frame::loadFromStream(QDataStream &stream)
{
    // The colour has to be read first, since it takes 11 bytes and the width follows directly
    // after it.
    setNewFrameColor(readColor(stream));
    setNewFrameWidth(HStyle::HLineWidthType(readInt16(stream)));
}

void HCondProperty_Frame::saveToJsonData(rapidjson::Value &value, Allocator &allocator)
{
    if (!value.IsObject())
        return;
    HCondProperyItem::saveToJsonData(value, allocator);
    addColor(value, Key::FrameColor, argbOf(m_newFrameColor), allocator);
    HJson::addInt(value, Key::FrameWidth, m_newFrameWidth, allocator);
}

bool HCondProperty_Frame::loadFromJsonData(const rapidjson::Value &value)
{
    QColor color;
    int width = 0;
    // Needs both members; the width is taken as the plain number that the saver wrote.
    if (!readColor(value, Key::FrameColor, &color) || !HJson::readInt(value, Key::FrameWidth, &width))
        return false;
    setNewFrameColor(color);
    setNewFrameWidth(HStyle::HLineWidthType(width));
    return true;
}

HCondProperyItem *HCondProperty_Frame::clone()
{
    return countedCopy(*this);
}

// ---- Added text ----

void HCondProperty_AddStr::setFirstStr(const QString &text)
{
    if (text != m_firstStr)
        m_firstStr = text;
}

void HCondProperty_AddStr::setSecondStr(const QString &text)
{
    if (text != m_secondStr)
        m_secondStr = text;
}

void HCondProperty_AddStr::setCellStr(const QString &text)
{
    if (text != m_cellStr)
        m_cellStr = text;
}

// Wraps the text the cell has at this moment, so order and repetition count. With "<" and ">" a
// cell holding 12 becomes <12>, and a second run gives <<12>>. After an item that collapsed the
// row to height 0, the text is already empty and the cell ends up as <>.
void HCondProperty_AddStr::changeCellProperty(HSheet *sheet, const HCell &cell)
{
    if (!sheet)
        return;
    sheet->setSingleCellText(cell.x(), cell.y(),
                             m_firstStr + sheet->getCellText(cell.x(), cell.y()) + m_secondStr,
                             QString());
}

void HCondProperty_AddStr::saveToStream(QDataStream &stream)
{
    HCondProperyItem::saveToStream(stream);
    stream << m_firstStr << m_secondStr << m_cellStr;
}

void HCondProperty_AddStr::loadFromStream(QDataStream &stream)
{
    // Three texts in a row with nothing to tell them apart: swapping two reads would still succeed
    // and mix up the parts.
    setFirstStr(readText(stream));
    setSecondStr(readText(stream));
    setCellStr(readText(stream));
}

void HCondProperty_AddStr::saveToJsonData(rapidjson::Value &value, Allocator &allocator)
{
    if (!value.IsObject())
        return;
    HCondProperyItem::saveToJsonData(value, allocator);
    HJson::addString(value, Key::FirstStr, m_firstStr, allocator);
    HJson::addString(value, Key::SecondStr, m_secondStr, allocator);
    HJson::addString(value, Key::CellStr, m_cellStr, allocator);
}

bool HCondProperty_AddStr::loadFromJsonData(const rapidjson::Value &value)
{
    QString first;
    QString second;
    QString cell;
    // All three texts must be there, also when empty, which suits the saver as it adds them
    // without a condition.
    if (!HJson::readString(value, Key::FirstStr, &first)
        || !HJson::readString(value, Key::SecondStr, &second)
        || !HJson::readString(value, Key::CellStr, &cell))
        return false;
    setFirstStr(first);
    setSecondStr(second);
    setCellStr(cell);
    return true;
}

HCondProperyItem *HCondProperty_AddStr::clone()
{
    return countedCopy(*this);
}
