/*
 * Draws a rectangular shape with text and a picture, and carries it through JSON for templates and
 * page export. The picture has two forms: drawing uses m_pixmap, while saving and exporting fetch
 * bytes from the workbook's picture pool by m_bkPic, where 0 stands for none. The pool is reached
 * through scene, sheet and workbook, so an item must be in its scene before a picture is set or
 * loaded. exportToJsonObj() first runs saveToJsonObj() and then replaces keys with their page
 * form, and loadFromJsonObj() also accepts older forms of some keys.
 */
#include "spreadsheet/widget/HGraphicsRectItem.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QPainter>
#include <QPen>
#include <QTextOption>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFileName.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HSpreadsheet.h"

using HJson::addString;
using HJson::member;
using HJson::readBool;
using HJson::readInt;
using HJson::readString;
using rapidjson::Document;
using rapidjson::StringRef;
using rapidjson::Value;

namespace {

// Repaint regions name the shapes to repaint. Older writers listed their
// names as bare strings; they become {"Name": name} objects. Elements that
// are not strings stay as they are. A text that is no JSON object comes back
// unchanged.
QString normalizeRepaintRegions(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    Document doc;
    if (!HJson::parse(doc, utf8) || !doc.IsObject())
        return text;
    Value *shapes = member(doc, HShapeKey::Shapes);
    // The first element decides for the whole array: {"Shapes":["a","b"]} becomes
    // {"Shapes":[{"Name":"a"},{"Name":"b"}]}, while a list that starts with an object is left
    // alone.
    if (shapes && shapes->IsArray() && !shapes->Empty() && (*shapes)[0].IsString()) {
        Value converted(rapidjson::kArrayType);
        for (Value &e : shapes->GetArray()) {
            if (e.IsString()) {
                Value named(rapidjson::kObjectType);
                // rapidjson moves values on AddMember() and PushBack(): e is null afterwards and
                // its string belongs to named, so no text is copied.
                named.AddMember(StringRef(HShapeKey::Name), e, doc.GetAllocator());
                converted.PushBack(named, doc.GetAllocator());
            } else {
                converted.PushBack(e, doc.GetAllocator());
            }
        }
        *shapes = converted;
    }
    return QString::fromUtf8(HJson::toCompactJson(doc));
}

// Splits the flags into a horizontal part in the low four bits and a vertical part in the next
// four. A part that matches neither of its two named sides falls back to centre.
Qt::Alignment textAlignment(HStyle::HAlignFlags aligns)
{
    Qt::Alignment result;
    switch (int(aligns) & 0x0F) {
    case HStyle::AlignFlagLeft:
        result = Qt::AlignLeft;
        break;
    case HStyle::AlignFlagRight:
        result = Qt::AlignRight;
        break;
    default:
        result = Qt::AlignHCenter;
        break;
    }
    switch (int(aligns) & 0xF0) {
    case HStyle::AlignFlagTop:
        result |= Qt::AlignTop;
        break;
    case HStyle::AlignFlagBottom:
        result |= Qt::AlignBottom;
        break;
    default:
        result |= Qt::AlignVCenter;
        break;
    }
    return result;
}

} // namespace

HGraphicsRectItem::HGraphicsRectItem(double x, double y, double width, double height,
                                     QGraphicsItem *parent)
    : HGraphicsShape(x, y, width, height, parent)
{
    m_shapeType = ShapeType;
}

HGraphicsRectItem::~HGraphicsRectItem() = default;

// Null while the item is in no scene or in one of another class; callers test for it before they
// reach for the workbook.
HSheet *HGraphicsRectItem::getParentSheet() const
{
    const auto *scene = qobject_cast<const HGraphicsScene *>(this->scene());
    return scene ? scene->sheet() : nullptr;
}

// Returns the pool index of the bytes and adds them only if find() does not know them, so shapes
// with equal pictures share one entry. A missing pool or a negative result from appendPic() gives
// 0, which saving and exporting take as no picture.
int HGraphicsRectItem::internPicture(const QByteArray &bytes) const
{
    const HSheet *sheet = getParentSheet();
    if (!sheet || !sheet->spreadsheet() || !sheet->spreadsheet()->picLibrary())
        return 0;
    HPicLibrary *pool = sheet->spreadsheet()->picLibrary();
    int index = pool->find(bytes);
    if (index < 0)
        index = pool->appendPic(bytes);
    return qMax(0, index);
}

void HGraphicsRectItem::setBKPic(QByteArray bytes)
{
    // Outside a scene the current index stays; without this test internPicture() would return 0
    // and drop the picture.
    if (!getParentSheet())
        return;
    m_bkPic = internPicture(bytes);
}

void HGraphicsRectItem::setKeepHVRatio(bool b)
{
    if (b != m_isKeepHVRatio)
        m_isKeepHVRatio = b;
}

void HGraphicsRectItem::setShowScrollBar(bool b)
{
    if (b != m_isShowScrollBar)
        m_isShowScrollBar = b;
}

void HGraphicsRectItem::setIntervalScrollH(int interval)
{
    if (interval != m_intervalScrollH)
        m_intervalScrollH = interval;
}

void HGraphicsRectItem::setIntervalScrollV(int interval)
{
    if (interval != m_intervalScrollV)
        m_intervalScrollV = interval;
}

void HGraphicsRectItem::setStepScrollV(int step)
{
    if (step != m_stepScrollV)
        m_stepScrollV = step;
}

void HGraphicsRectItem::setHyperlink(const QString &hyperlink)
{
    if (hyperlink != m_hyperlink)
        m_hyperlink = hyperlink;
}

void HGraphicsRectItem::setRepaintRegions(const QString &regions)
{
    if (regions != m_repaintRegions)
        m_repaintRegions = regions;
}

void HGraphicsRectItem::setAniType(const QString &type)
{
    if (type != m_aniType)
        m_aniType = type;
}

// ---- Drawing ----

void HGraphicsRectItem::drawText(QPainter *painter, const QRectF &rect) const
{
    QTextOption option(textAlignment(m_aligns));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter->setFont(m_font);
    painter->setPen(QColor::fromRgba(m_fontColor));
    painter->drawText(rect, m_text, option);
}

// Stretches the picture over the whole rectangle, then draws frame and text on top; selection
// turns the frame red and adds the control points. save() and restore() bracket it because
// drawText() leaves its own font and pen on the painter.
void HGraphicsRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF rect = boundingRect();
    painter->save();
    if (!m_pixmap.isNull())
        painter->drawPixmap(rect, m_pixmap, QRectF(m_pixmap.rect()));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(isSelected() ? Qt::red : Qt::black));
    painter->drawRect(rect);
    // Two pixels in on each side keep the text off the frame: a 100 x 40 rectangle leaves 96 x 36
    // for it.
    drawText(painter, rect.adjusted(2, 2, -2, -2));
    if (isSelected())
        drawControlPoints(*painter);
    painter->restore();
}

// Same picture and text without frame or selection marks, so the text gets the full rectangle.
void HGraphicsRectItem::render(QPainter *painter)
{
    const QRectF rect = boundingRect();
    painter->save();
    if (!m_pixmap.isNull())
        painter->drawPixmap(rect, m_pixmap, QRectF(m_pixmap.rect()));
    drawText(painter, rect);
    painter->restore();
}

// ---- JSON ----

void HGraphicsRectItem::addSheetNameKeys(Value &obj, Allocator &allocator) const
{
    Value names(rapidjson::kArrayType);
    for (const QString &name : qAsConst(m_sheetNameList)) {
        const QByteArray utf8 = name.toUtf8();
        // Passing the allocator makes the value copy the characters; a mere reference would dangle
        // once utf8 is destroyed.
        names.PushBack(Value(utf8.constData(), rapidjson::SizeType(utf8.size()), allocator),
                       allocator);
    }
    obj.AddMember(StringRef(HShapeKey::SheetNames), names, allocator);
    addBool(obj, HShapeKey::KeepHVRatio, m_isKeepHVRatio, allocator);
    addBool(obj, HShapeKey::ShowScrollBar, m_isShowScrollBar, allocator);
    if (m_intervalScrollH > 0)
        addInt(obj, HShapeKey::IntervalScrollH, m_intervalScrollH, allocator);
    // The step is written only beside a positive vertical interval: with interval 0 and step 5
    // neither key appears, and a reload leaves the item's own step.
    if (m_intervalScrollV > 0) {
        addInt(obj, HShapeKey::IntervalScrollV, m_intervalScrollV, allocator);
        addInt(obj, HShapeKey::StepScrollV, m_stepScrollV, allocator);
    }
}

void HGraphicsRectItem::saveToJsonObj(Value &obj, Allocator &allocator)
{
    HGraphicsShape::saveToJsonObj(obj, allocator);
    if (!m_pluginInfo.isEmpty()) {
        addString(obj, HShapeKey::PluginInfo, m_pluginInfo, allocator);
        addString(obj, HShapeKey::PluginType, m_pluginType, allocator);
    }
    const HSheet *sheet = getParentSheet();
    // The bytes themselves go into the text, since a pool index has meaning only within its
    // workbook.
    if (sheet && sheet->spreadsheet() && m_bkPic > 0) {
        const QByteArray bytes = sheet->spreadsheet()->picLibrary()->getByIndex(m_bkPic);
        addString(obj, HShapeKey::BKPic, QString::fromLatin1(bytes.toBase64()), allocator);
        if (m_isAdaptImageSize)
            addBool(obj, HShapeKey::AdaptImageSize, true, allocator);
        if (m_isRawImageScale)
            addBool(obj, HShapeKey::RawImageScale, true, allocator);
    }
    if (!m_sheetNameList.isEmpty())
        addSheetNameKeys(obj, allocator);
    if (!m_hyperlink.isEmpty())
        addString(obj, HShapeKey::Hyperlink, m_hyperlink, allocator);
    if (!m_repaintRegions.isEmpty())
        addString(obj, HShapeKey::RepaintRegions, m_repaintRegions, allocator);
    if (!m_aniType.isEmpty())
        addString(obj, HShapeKey::AniType, m_aniType, allocator);
}

void HGraphicsRectItem::loadFromJsonObj(Value &obj)
{
    HGraphicsShape::loadFromJsonObj(obj);
    readString(obj, HShapeKey::PluginInfo, &m_pluginInfo);
    readString(obj, HShapeKey::PluginType, &m_pluginType);

    QString picText;
    // Without a parent sheet there is no pool to take the bytes, so the picture and its two flags
    // are skipped together.
    if (getParentSheet() && readString(obj, HShapeKey::BKPic, &picText)) {
        // Base64 from this writer; lower-case hexadecimal from older ones.
        QByteArray text = picText.toLatin1();
        const QByteArray bytes = isBase64(text) ? QByteArray::fromBase64(text)
                                                : QByteArray::fromHex(text);
        m_bkPic = internPicture(bytes);
        readBool(obj, HShapeKey::AdaptImageSize, &m_isAdaptImageSize);
        readBool(obj, HShapeKey::RawImageScale, &m_isRawImageScale);
    }

    // One "SN" is the older form of a one-name list and wins over "SNS".
    QList<QString> names;
    QString name;
    const Value *list = member(obj, HShapeKey::SheetNames);
    // The current list stays when neither key is usable; an empty SNS array clears it, and
    // elements that are not strings are dropped.
    if (readString(obj, HShapeKey::SheetName, &name)) {
        names.append(name);
        m_sheetNameList = names;
    } else if (list && list->IsArray()) {
        for (const Value &e : list->GetArray()) {
            if (e.IsString())
                names.append(HJson::toQString(e));
        }
        m_sheetNameList = names;
    }
    // names is filled only when this object brought at least one name; otherwise the ratio and
    // scroll settings are left alone, matching saveToJsonObj(), which writes them only beside a
    // list with names.
    if (!names.isEmpty()) {
        readBool(obj, HShapeKey::KeepHVRatio, &m_isKeepHVRatio);
        readBool(obj, HShapeKey::ShowScrollBar, &m_isShowScrollBar);
        readInt(obj, HShapeKey::IntervalScrollH, &m_intervalScrollH);
        readInt(obj, HShapeKey::IntervalScrollV, &m_intervalScrollV);
        readInt(obj, HShapeKey::StepScrollV, &m_stepScrollV);
    }

    readString(obj, HShapeKey::Hyperlink, &m_hyperlink);
    QString regions;
    if (readString(obj, HShapeKey::RepaintRegions, &regions))
        m_repaintRegions = normalizeRepaintRegions(regions);
    readString(obj, HShapeKey::AniType, &m_aniType);
}

void HGraphicsRectItem::exportToJsonObj(Value &obj, Allocator &allocator, double dx, double dy,
                                        const QString &dir)
{
    // This writes the full template form. rapidjson's AddMember() does not replace a key, so keys
    // already there are removed before they are added again, or the object would hold them twice.
    saveToJsonObj(obj, allocator);

    // Page coordinates and the stacking order.
    removeMember(obj, HShapeKey::X);
    removeMember(obj, HShapeKey::Y);
    // With dx 100 and m_posX 20 the page X is 120; the item's own position does not change.
    addDouble(obj, HShapeKey::X, dx + m_posX, allocator);
    addDouble(obj, HShapeKey::Y, dy + m_posY, allocator);
    addDouble(obj, HShapeKey::Z, zValue(), allocator);

    // The font, with its colour as a colour text.
    removeMember(obj, HShapeKey::Font);
    Value font(rapidjson::kObjectType);
    addFontKeys(font, allocator);
    addString(font, HShapeKey::FontColor, colorToString(m_fontColor), allocator);
    obj.AddMember(StringRef(HShapeKey::Font), font, allocator);

    if (!m_pluginInfo.isEmpty()) {
        removeMember(obj, HShapeKey::PluginInfo);
        removeMember(obj, HShapeKey::PluginType);
        addString(obj, HShapeKey::PluginInfo, m_pluginInfo, allocator);
        addString(obj, HShapeKey::PluginType, m_pluginType, allocator);
    }

    // The saved Align value gives way to separate AH and AV keys, left out when centred:
    // left-aligned text centred vertically gets AH and no AV. With no text the keys stay as saved.
    if (!m_text.isEmpty()) {
        removeMember(obj, HShapeKey::Text);
        removeMember(obj, HShapeKey::Align);
        addString(obj, HShapeKey::Text, m_text, allocator);
        if (alignH() != HStyle::AlignFlagHCenter)
            addInt(obj, HShapeKey::AlignH, int(alignH()), allocator);
        if (alignV() != HStyle::AlignFlagVCenter)
            addInt(obj, HShapeKey::AlignV, int(alignV()), allocator);
    }

    if (m_borderWidth > 0) {
        removeMember(obj, HShapeKey::BorderWidth);
        removeMember(obj, HShapeKey::BorderColor);
        addInt(obj, HShapeKey::BorderWidth, m_borderWidth, allocator);
        if (m_borderColor != 0)
            addString(obj, HShapeKey::BorderColor, colorToString(m_borderColor), allocator);
    }

    // 0xFFF0F0F0 is an opaque light grey; a shape of that colour keeps whatever saveToJsonObj()
    // left for this key.
    if (m_bkColor != 0xFFF0F0F0) {
        removeMember(obj, HShapeKey::BKColor);
        addString(obj, HShapeKey::BKColor, colorToString(m_bkColor), allocator);
    }

    const HSheet *sheet = getParentSheet();
    if (sheet && sheet->spreadsheet() && m_bkPic != 0) {
        // Sheet names come from templates: the name part must not lead the
        // picture out of the export directory.
        const QString fileName = dir + QLatin1Char('/')
            + safeFileNamePart(sheet->sheetName() + QStringLiteral("_shape_")
                               + QString::number(m_bkPic));
        // Shapes that share a pool index on one sheet use the same file name and write the same
        // bytes, so truncating loses nothing.
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(sheet->spreadsheet()->picLibrary()->getByIndex(m_bkPic));
        // The Base64 text makes way for the file path, and both flags now appear even when false.
        removeMember(obj, HShapeKey::BKPic);
        removeMember(obj, HShapeKey::AdaptImageSize);
        removeMember(obj, HShapeKey::RawImageScale);
        addString(obj, HShapeKey::BKPic, fileName, allocator);
        addBool(obj, HShapeKey::AdaptImageSize, m_isAdaptImageSize, allocator);
        addBool(obj, HShapeKey::RawImageScale, m_isRawImageScale, allocator);
    }

    if (!m_sheetNameList.isEmpty()) {
        // saveToJsonObj() has already added the sheet name keys, so they all go before the second
        // call; removing one that is absent does nothing.
        for (const char *key : {HShapeKey::SheetName, HShapeKey::SheetNames,
                                HShapeKey::KeepHVRatio, HShapeKey::ShowScrollBar,
                                HShapeKey::IntervalScrollH, HShapeKey::IntervalScrollV,
                                HShapeKey::StepScrollV})
            removeMember(obj, key);
        addSheetNameKeys(obj, allocator);
    }

    // value refers to the member itself, so building the table copies no strings; an empty text
    // stays out of the object, as it did on saving.
    const struct {
        const char *key;
        const QString &value;
    } texts[] = {{HShapeKey::Hyperlink, m_hyperlink},
                 {HShapeKey::RepaintRegions, m_repaintRegions},
                 {HShapeKey::AniType, m_aniType}};
    for (const auto &t : texts) {
        if (t.value.isEmpty())
            continue;
        removeMember(obj, t.key);
        addString(obj, t.key, t.value, allocator);
    }
}
