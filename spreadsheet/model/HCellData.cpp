#include "spreadsheet/model/HCellData.h"

#include <QImage>
#include <QMetaEnum>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HCellData::HCellData(HSpreadsheet *spreadsheet)
    : m_spreadsheet(spreadsheet)
{
    init();
}

HCellData::HCellData(const HCellData &other)
    : m_spreadsheet(other.m_spreadsheet)
{
    init();
    copyValues(other);
    if (other.m_customCellData && other.m_spreadsheet)
        m_customCellData = other.m_spreadsheet->cloneCustomData(other.m_customCellData);
}

HCellData &HCellData::operator=(const HCellData &other)
{
    if (this == &other)
        return *this;
    copyValues(other);
    if (other.m_customCellData) {
        void *clone = m_spreadsheet ? m_spreadsheet->cloneCustomData(other.m_customCellData)
                                    : nullptr;
        // The replaced data was attached through this workbook; hand it back
        // so that it does not leak.
        if (m_customCellData && m_customCellData != clone && m_spreadsheet)
            m_spreadsheet->destroyCustomData(m_customCellData);
        m_customCellData = clone;
    }
    return *this;
}

HCellData::~HCellData()
{
    m_spreadsheet = nullptr;
}

void HCellData::init()
{
    m_customCellData = nullptr;
    m_textIndex = 0;
    m_dataType = QVariant::String;
    m_bkColor = 0xFFFFFFFF;
    m_alignFlags = QFlags<HStyle::HAlignFlag>(HStyle::AlignFlagLeft | HStyle::AlignFlagVCenter);
    m_moveAlign = HStyle::AlignFlagDefault;
    m_cellType = HStyle::Text;
    m_fontColor = 0xFF000000;
    m_cellMargin = 0x02000200;
    m_imageAlignX = Qt::AlignLeft;
    m_imageAlignY = Qt::AlignTop;
    m_leftPenIndex = m_topPenIndex = m_rightPenIndex = m_bottomPenIndex = 0;
    m_bkPic = 0;
    m_font = 0;
    m_letterSpacing = 0;
    m_lineSpacing = 0;
    m_property = 0;
    m_paragraphSpaceCount = 0;
    m_isCellGroup = false;
    m_isHidedData = false;
    m_isForceAllowedEdit = false;
    m_isExpression = false;
    m_isShowZero = true;
    m_isAdaptTextHeight = false;
    m_isAdaptTextWidth = false;
    m_isExtendH = false;
    m_isExtendV = false;
    m_isAdaptImageSize = true;
    m_isRawImageScale = false;
    m_isShowEveryPage = true;
}

// Everything but the workbook and the custom data.
void HCellData::copyValues(const HCellData &o)
{
    m_memo = o.m_memo;
    m_comment = o.m_comment;
    m_nullConvertStr = o.m_nullConvertStr;
    m_hyperlink = o.m_hyperlink;
    m_textIndex = o.m_textIndex;
    m_dataType = o.m_dataType;
    m_bkColor = o.m_bkColor;
    m_alignFlags = o.m_alignFlags;
    m_moveAlign = o.m_moveAlign;
    m_cellType = o.m_cellType;
    m_fontColor = o.m_fontColor;
    m_cellMargin = o.m_cellMargin;
    m_imageAlignX = o.m_imageAlignX;
    m_imageAlignY = o.m_imageAlignY;
    m_leftPenIndex = o.m_leftPenIndex;
    m_topPenIndex = o.m_topPenIndex;
    m_rightPenIndex = o.m_rightPenIndex;
    m_bottomPenIndex = o.m_bottomPenIndex;
    m_bkPic = o.m_bkPic;
    m_font = o.m_font;
    m_letterSpacing = o.m_letterSpacing;
    m_lineSpacing = o.m_lineSpacing;
    m_property = o.m_property;
    m_paragraphSpaceCount = o.m_paragraphSpaceCount;
    m_isCellGroup = o.m_isCellGroup;
    m_isHidedData = o.m_isHidedData;
    m_isForceAllowedEdit = o.m_isForceAllowedEdit;
    m_isExpression = o.m_isExpression;
    m_isShowZero = o.m_isShowZero;
    m_isAdaptTextHeight = o.m_isAdaptTextHeight;
    m_isAdaptTextWidth = o.m_isAdaptTextWidth;
    m_isExtendH = o.m_isExtendH;
    m_isExtendV = o.m_isExtendV;
    m_isAdaptImageSize = o.m_isAdaptImageSize;
    m_isRawImageScale = o.m_isRawImageScale;
    m_isShowEveryPage = o.m_isShowEveryPage;
}

QString HCellData::commentText() const
{
    if (m_comment.isEmpty())
        return QString();
    const QByteArray utf8 = m_comment.toUtf8();
    rapidjson::Document doc;
    doc.Parse(utf8.constData(), size_t(utf8.size()));
    if (doc.HasParseError() || !doc.IsObject())
        return QString();
    QString text;
    HJson::readString(doc, "t", &text);
    return text;
}

// ---- Pens ----

HPen *HCellData::penAt(quint16 index) const
{
    return m_spreadsheet->penLibrary()->at(index);
}

int HCellData::internPen(quint16 &side, HStyle::HPenStyle style, double width,
                         const QColor &colour)
{
    HPenLibrary *pool = m_spreadsheet->penLibrary();
    int index = pool->find(style, width, colour);
    if (index < 0)
        index = pool->appendPen(style, width, colour);
    if (index < 0)
        return -1; // pool full: keep the side's pen
    side = quint16(index);
    return index;
}

int HCellData::setLeftPen(HStyle::HPenStyle style, double width, const QColor &colour)
{
    return internPen(m_leftPenIndex, style, width, colour);
}
int HCellData::setTopPen(HStyle::HPenStyle style, double width, const QColor &colour)
{
    return internPen(m_topPenIndex, style, width, colour);
}
int HCellData::setRightPen(HStyle::HPenStyle style, double width, const QColor &colour)
{
    return internPen(m_rightPenIndex, style, width, colour);
}
int HCellData::setBottomPen(HStyle::HPenStyle style, double width, const QColor &colour)
{
    return internPen(m_bottomPenIndex, style, width, colour);
}

// The single-property setters keep the other two properties of the side's pen.
#define HCELLDATA_SIDE_SETTERS(Side, member)                                                       \
    int HCellData::set##Side##Pen(HStyle::HPenStyle style)                                         \
    {                                                                                              \
        const HPen *pen = penAt(member);                                                           \
        return internPen(member, style, pen->getWidth(), pen->getColor());                        \
    }                                                                                              \
    int HCellData::set##Side##Pen(double width)                                                    \
    {                                                                                              \
        const HPen *pen = penAt(member);                                                           \
        return internPen(member, pen->getPenStyle(), width, pen->getColor());                     \
    }                                                                                              \
    int HCellData::set##Side##Pen(const QColor &colour)                                            \
    {                                                                                              \
        const HPen *pen = penAt(member);                                                           \
        return internPen(member, pen->getPenStyle(), pen->getWidth(), colour);                    \
    }                                                                                              \
    HPen *HCellData::get##Side##Pen() const { return penAt(member); }

HCELLDATA_SIDE_SETTERS(Left, m_leftPenIndex)
HCELLDATA_SIDE_SETTERS(Top, m_topPenIndex)
HCELLDATA_SIDE_SETTERS(Right, m_rightPenIndex)
HCELLDATA_SIDE_SETTERS(Bottom, m_bottomPenIndex)
#undef HCELLDATA_SIDE_SETTERS

bool HCellData::isLineFrame() const
{
    return m_leftPenIndex == m_topPenIndex && m_topPenIndex == m_rightPenIndex
        && m_rightPenIndex == m_bottomPenIndex;
}

// ---- Picture and font ----

void HCellData::setBkPic(const QByteArray &bytes)
{
    HPicLibrary *pool = m_spreadsheet->picLibrary();
    int index = pool->find(bytes);
    if (index < 0)
        index = pool->appendPic(bytes);
    if (index >= 0)
        m_bkPic = quint16(index);
}

void HCellData::saveAsBkPic(const QString &path) const
{
    if (m_bkPic == 0)
        return;
    m_spreadsheet->picLibrary()->at(m_bkPic).save(path);
}

void HCellData::setFont(const HFont &font)
{
    HFontLibrary *pool = m_spreadsheet->fontLibrary();
    int index = pool->find(font);
    if (index < 0) {
        auto *copy = new HFont();
        // A plain copy: the family stays the installed name it already is.
        static_cast<QFont &>(*copy) = static_cast<const QFont &>(font);
        index = pool->appendFont(copy);
        if (index < 0) {
            delete copy;
            return;
        }
    }
    m_font = quint16(index);
}

HFont *HCellData::getFont() const
{
    return m_spreadsheet->fontLibrary()->at(m_font);
}

// ---- Stream form ----

QDataStream &operator<<(QDataStream &out, const HCellData &c)
{
    out << qint16(int(c.m_alignFlags)) << qint32(c.m_bkColor) << qint16(c.m_bkPic)
        << c.m_isAdaptImageSize << c.m_isRawImageScale << qint16(c.m_font)
        << qint32(c.m_fontColor) << qint16(c.m_letterSpacing) << qint16(c.m_lineSpacing)
        << qint8(c.m_paragraphSpaceCount) << qint32(c.m_cellMargin) << c.m_isCellGroup
        << c.m_isHidedData << c.m_isForceAllowedEdit << qint32(c.m_textIndex)
        << qint16(c.m_leftPenIndex) << qint16(c.m_topPenIndex) << qint16(c.m_rightPenIndex)
        << qint16(c.m_bottomPenIndex) << qint16(c.m_cellType) << qint16(c.m_property)
        << quint32(c.m_dataType) << c.m_isExpression << c.m_isShowZero << c.m_nullConvertStr
        << c.m_isAdaptTextHeight << c.m_isAdaptTextWidth << c.m_isExtendH << c.m_isExtendV
        << c.m_hyperlink << qint16(c.m_imageAlignX) << qint16(c.m_imageAlignY)
        << c.m_isShowEveryPage << c.m_memo << c.m_comment << qint16(c.m_moveAlign);
    return out;
}

QDataStream &operator>>(QDataStream &in, HCellData &c)
{
    qint16 alignFlags = 0, bkPic = 0, font = 0, letterSpacing = 0, lineSpacing = 0;
    qint16 left = 0, top = 0, right = 0, bottom = 0, cellType = 0, property = 0;
    qint16 imageAlignX = 0, imageAlignY = 0, moveAlign = 0;
    qint32 bkColor = 0, fontColor = 0, cellMargin = 0, textIndex = 0;
    qint8 paragraphSpaceCount = 0;
    quint32 dataType = 0;

    in >> alignFlags >> bkColor >> bkPic >> c.m_isAdaptImageSize >> c.m_isRawImageScale >> font
        >> fontColor >> letterSpacing >> lineSpacing >> paragraphSpaceCount >> cellMargin
        >> c.m_isCellGroup >> c.m_isHidedData >> c.m_isForceAllowedEdit >> textIndex >> left
        >> top >> right >> bottom >> cellType >> property >> dataType >> c.m_isExpression
        >> c.m_isShowZero >> c.m_nullConvertStr >> c.m_isAdaptTextHeight >> c.m_isAdaptTextWidth
        >> c.m_isExtendH >> c.m_isExtendV >> c.m_hyperlink >> imageAlignX >> imageAlignY
        >> c.m_isShowEveryPage >> c.m_memo >> c.m_comment >> moveAlign;

    // 16-bit fields are zero-extended into their wider members.
    c.m_alignFlags = QFlags<HStyle::HAlignFlag>(int(quint16(alignFlags)));
    c.m_bkColor = quint32(bkColor);
    c.m_bkPic = quint16(bkPic);
    c.m_font = quint16(font);
    c.m_fontColor = quint32(fontColor);
    c.m_letterSpacing = quint16(letterSpacing);
    c.m_lineSpacing = quint16(lineSpacing);
    c.m_paragraphSpaceCount = quint8(paragraphSpaceCount);
    c.m_cellMargin = quint32(cellMargin);
    c.m_textIndex = textIndex;
    c.m_leftPenIndex = quint16(left);
    c.m_topPenIndex = quint16(top);
    c.m_rightPenIndex = quint16(right);
    c.m_bottomPenIndex = quint16(bottom);
    c.m_cellType = HStyle::HCellType(quint16(cellType));
    c.m_property = quint16(property);
    c.m_dataType = QVariant::Type(dataType);
    c.m_imageAlignX = quint16(imageAlignX);
    c.m_imageAlignY = quint16(imageAlignY);
    c.m_moveAlign = HStyle::HAlignFlag(quint16(moveAlign));
    return in;
}

QDebug operator<<(QDebug debug, const HCellData &c)
{
    QDebugStateSaver saver(debug);
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    const QMetaEnum alignEnum = QMetaEnum::fromType<HStyle::HAlignFlag>();
    const QMetaEnum typeEnum = QMetaEnum::fromType<HStyle::HCellType>();
    debug.noquote().nospace()
        << "Cell: m_alignFlags = " << alignEnum.valueToKeys(int(c.m_alignFlags))
        << " m_bkColor = " << c.m_bkColor << " m_bkPic = " << c.m_bkPic
        << " m_font = " << c.m_font << " m_fontColor = " << c.m_fontColor
        << " m_letterSpacing = " << c.m_letterSpacing << " m_lineSpacing = " << c.m_lineSpacing
        << " m_isCellGroup = " << flag(c.m_isCellGroup)
        << " m_isHidedData = " << flag(c.m_isHidedData) << " m_textIndex = " << c.m_textIndex
        << " m_leftPenIndex = " << c.m_leftPenIndex << " m_topPenIndex = " << c.m_topPenIndex
        << " m_rightPenIndex = " << c.m_rightPenIndex
        << " m_bottomPenIndex = " << c.m_bottomPenIndex
        << " m_cellType = " << typeEnum.valueToKey(int(c.m_cellType))
        << " m_property = " << c.m_property << " m_isExpression = " << flag(c.m_isExpression)
        << " m_isShowZero = " << flag(c.m_isShowZero) << " \"" << c.m_nullConvertStr << '"';
    return debug;
}
