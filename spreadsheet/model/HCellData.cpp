/*
 * Holds one cell's values in a small record and moves the seldom-used ones into a separately
 * allocated extension, Rare. The single word m_link leads either to the workbook or, with bit 0
 * set, to the extension, which then carries the workbook pointer itself. Pens, fonts and pictures
 * are 16-bit indices into the workbook's pools: a setter looks for an equal entry, appends one if
 * there is none and stores the index. Copying takes values and indices but treats the workbook and
 * the custom data separately, and the stream form leaves both out.
 */
#include "spreadsheet/model/HCellData.h"

#include <QImage>
#include <QMetaEnum>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HObjectPool.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/widget/HSpreadsheet.h"

// Sheets hold millions of records: keep the record in a 48-byte pool slot,
// with room to spare for the allocator's 8-byte header where the pool is off.
static_assert(sizeof(void *) != 8 || sizeof(HCellData) <= 48,
              "HCellData has grown out of its slot");

void *HCellData::operator new(std::size_t size)
{
    return HClassPool<HCellData>::allocate(size);
}

void HCellData::operator delete(void *p, std::size_t size) noexcept
{
    HClassPool<HCellData>::deallocate(p, size);
}

// A new record's link is the plain workbook pointer, with bit 0 clear, so init() finds no
// extension to reset.
HCellData::HCellData(HSpreadsheet *spreadsheet)
    : m_link(reinterpret_cast<quintptr>(spreadsheet))
{
    static_assert(alignof(HSpreadsheet) > 1 && alignof(Rare) > 1,
                  "bit 0 of the link tells the workbook from the extension");
    init();
}

// The copy joins the source's workbook and starts without an extension; copyValues() creates one
// only if the source has one. It leaves out the custom data, which the workbook clones afterwards,
// so that two records never share one custom object through this path. Without a workbook nothing
// can clone it and the copy has none.
HCellData::HCellData(const HCellData &other)
    : m_link(reinterpret_cast<quintptr>(other.spreadsheet()))
{
    init();
    copyValues(other);
    void *custom = other.customCellData();
    if (custom && other.spreadsheet())
        setCustomCellData(other.spreadsheet()->cloneCustomData(custom));
}

// This record stays with its own workbook, and that workbook makes the clone. If the source has no
// custom data, the data already attached here is kept; copyRare() preserves it for that reason.
HCellData &HCellData::operator=(const HCellData &other)
{
    // Assigning a record to itself would otherwise clone its custom data and destroy the original
    // for nothing.
    if (this == &other)
        return *this;
    copyValues(other);
    if (void *custom = other.customCellData()) {
        HSpreadsheet *book = spreadsheet();
        void *clone = book ? book->cloneCustomData(custom) : nullptr;
        // The replaced data was attached through this workbook; hand it back
        // so that it does not leak.
        void *replaced = customCellData();
        if (replaced && replaced != clone && book)
            book->destroyCustomData(replaced);
        setCustomCellData(clone);
    }
    return *this;
}

// Deletes the extension if there is one; for a plain record this deletes null, which does nothing.
// The workbook is not owned and is left alone.
HCellData::~HCellData()
{
    delete rarePart();
    m_link = 0;
}

// Gives each inline field its default. A field added to the record needs a line here and one in
// copyValues(), and also one in both stream operators if it is to be saved.
void HCellData::init()
{
    // The strings stay; the rest of the extension goes back to its defaults.
    if (Rare *r = rarePart())
        r->resetValues();
    m_textIndex = 0;
    m_dataType = QVariant::String;
    m_bkColor = 0xFFFFFFFF;
    m_alignFlags = QFlags<HStyle::HAlignFlag>(HStyle::AlignFlagLeft | HStyle::AlignFlagVCenter);
    m_cellType = HStyle::Text;
    m_fontColor = 0xFF000000;
    m_cellMargin = 0x02000200;
    m_leftPenIndex = m_topPenIndex = m_rightPenIndex = m_bottomPenIndex = 0;
    m_font = 0;
    m_property = 0;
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
    m_isFigureText = false;
}

// ---- Extension ----

void HCellData::Rare::resetValues()
{
    // The setters further down compare with these same defaults to decide whether a plain record
    // needs an extension, so a default has to be changed in both places. The custom data pointer
    // is only cleared; destroying the data goes through the workbook.
    customCellData = nullptr;
    moveAlign = HStyle::AlignFlagDefault;
    letterSpacing = 0;
    lineSpacing = 0;
    paragraphSpaceCount = 0;
    bkPic = 0;
    imageAlignX = Qt::AlignLeft;
    imageAlignY = Qt::AlignTop;
}

// The member pointer selects which of the extension's strings to read. The returned reference
// points into the extension, so it must not be kept across a call that may drop it, such as an
// assignment to this record.
const QString &HCellData::rareText(QString Rare::*member) const
{
    // Null, not merely empty: the stream form tells the two apart.
    static const QString none;
    const Rare *r = rarePart();
    return r ? r->*member : none;
}

// Setting a null text on a record that already has an extension clears the string but keeps the
// extension allocated.
void HCellData::setRareText(QString Rare::*member, const QString &text)
{
    // A null text is what a record without the extension reads; an empty
    // but non-null one is kept, so the stream form gives it back as it was.
    if (!rarePart() && text.isNull())
        return;
    rare().*member = text;
}

// Returns the extension, creating it on first need. Creation is reached only while the link is
// still the plain workbook pointer, and that pointer must be saved in the extension before the
// link is overwritten, or the record would lose its workbook.
HCellData::Rare &HCellData::rare()
{
    if (Rare *r = rarePart())
        return *r;
    auto *r = new Rare;
    r->spreadsheet = reinterpret_cast<HSpreadsheet *>(m_link);
    // Bit 0 marks the link as an extension: an address of 0x5000 is stored as 0x5001.
    m_link = reinterpret_cast<quintptr>(r) | 1;
    return *r;
}

// The workbook pointer goes back into the link before the extension holding it is deleted. Custom
// data is not destroyed here, so copyRare() calls this only when there is none.
void HCellData::dropRare()
{
    if (Rare *r = rarePart()) {
        m_link = reinterpret_cast<quintptr>(r->spreadsheet);
        delete r;
    }
}

// Makes this extension match the other record's, except for the workbook and the custom data. If
// the source has none, this one is dropped, unless it carries custom data; then it stays, with
// everything else back at its defaults.
void HCellData::copyRare(const HCellData &o)
{
    const Rare *from = o.rarePart();
    Rare *to = rarePart();
    if (!from) {
        if (to && !to->customCellData) {
            dropRare();
        } else if (to) {
            void *custom = to->customCellData;
            HSpreadsheet *book = to->spreadsheet;
            *to = Rare();
            to->customCellData = custom;
            to->spreadsheet = book;
        }
        return;
    }
    Rare &r = rare();
    // The assignment below overwrites the whole extension, so both pointers are saved first and
    // put back afterwards. Otherwise this record would answer with the source's workbook and point
    // at the source's custom data.
    void *custom = r.customCellData;
    HSpreadsheet *book = r.spreadsheet;
    r = *from;
    r.customCellData = custom;
    r.spreadsheet = book;
}

// Like the setters that follow, it does nothing when a plain record is given the default, so
// spacing 0 allocates no extension. Once there is an extension, the default is stored as any other
// value. The spacing is cut to 16 bits: 65536 would be stored as 0.
void HCellData::setLetterSpacing(int spacing)
{
    if (rarePart() || spacing != 0)
        rare().letterSpacing = quint16(spacing);
}

void HCellData::setLineSpacing(int spacing)
{
    if (rarePart() || spacing != 0)
        rare().lineSpacing = quint16(spacing);
}

void HCellData::setParagraphSpaceCount(unsigned char n)
{
    if (rarePart() || n != 0)
        rare().paragraphSpaceCount = n;
}

void HCellData::setMoveAlign(HStyle::HAlignFlag align)
{
    if (rarePart() || align != HStyle::AlignFlagDefault)
        rare().moveAlign = align;
}

// Stores the pointer without destroying the one it replaces; operator= does that before calling.
void HCellData::setCustomCellData(void *p)
{
    if (rarePart() || p)
        rare().customCellData = p;
}

void HCellData::setBkPicIndex(quint16 index)
{
    if (rarePart() || index != 0)
        rare().bkPic = index;
}

// The default is Qt::AlignLeft, which is 1 and not 0, so a flag of 0 does create an extension.
void HCellData::setImageAlignX(int flag)
{
    if (rarePart() || flag != Qt::AlignLeft)
        rare().imageAlignX = quint16(flag);
}

void HCellData::setImageAlignY(int flag)
{
    if (rarePart() || flag != Qt::AlignTop)
        rare().imageAlignY = quint16(flag);
}

// Everything but the workbook and the custom data.
void HCellData::copyValues(const HCellData &o)
{
    // Values in the extension are copied separately from the inline fields listed below.
    copyRare(o);
    m_textIndex = o.m_textIndex;
    m_dataType = o.m_dataType;
    m_bkColor = o.m_bkColor;
    m_alignFlags = o.m_alignFlags;
    m_cellType = o.m_cellType;
    m_fontColor = o.m_fontColor;
    m_cellMargin = o.m_cellMargin;
    m_leftPenIndex = o.m_leftPenIndex;
    m_topPenIndex = o.m_topPenIndex;
    m_rightPenIndex = o.m_rightPenIndex;
    m_bottomPenIndex = o.m_bottomPenIndex;
    m_font = o.m_font;
    m_property = o.m_property;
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
    m_isFigureText = o.m_isFigureText;
}

// The comment is kept as a JSON object whose member "t" holds the text. An empty comment, text
// that does not parse and JSON that is no object all give a null string.
QString HCellData::commentText() const
{
    // The local name already hides the method in its own initialiser, hence this->.
    const QString &comment = this->comment();
    if (comment.isEmpty())
        return QString();
    const QByteArray utf8 = comment.toUtf8();
    rapidjson::Document doc;
    if (!HJson::parse(doc, utf8) || !doc.IsObject())
        return QString();
    QString text;
    HJson::readString(doc, "t", &text);
    return text;
}

// ---- Pens ----

HPen *HCellData::penAt(quint16 index) const
{
    // The workbook is used without a null check, so the pen, font and picture methods need a
    // record that was made with one.
    return spreadsheet()->penLibrary()->at(index);
}

// Points a side at a pool pen with these three properties, reusing an equal one before appending.
// The side is passed by reference and changes only on success. Pool pens are not altered, so other
// cells holding the side's old index keep their look.
int HCellData::internPen(quint16 &side, HStyle::HPenStyle style, double width,
                         const QColor &colour)
{
    HPenLibrary *pool = spreadsheet()->penLibrary();
    int index = pool->find(style, width, colour);
    if (index < 0)
        index = pool->appendPen(style, width, colour);
    if (index < 0)
        return -1; // pool full: keep the side's pen
    // The cast keeps the index intact only while pool indices stay within 65535.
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

// Each line defines three setters and a getter for one side. With a solid black left pen of width
// 1, setLeftPen(2.0) looks for a solid black pen of width 2 and moves only this cell's index to
// it.
HCELLDATA_SIDE_SETTERS(Left, m_leftPenIndex)
HCELLDATA_SIDE_SETTERS(Top, m_topPenIndex)
HCELLDATA_SIDE_SETTERS(Right, m_rightPenIndex)
HCELLDATA_SIDE_SETTERS(Bottom, m_bottomPenIndex)
#undef HCELLDATA_SIDE_SETTERS

bool HCellData::isLineFrame() const
{
    // Comparing indices is enough because internPen() gives equal pens the same index. A fresh
    // record, with all four sides at 0, also counts as a frame.
    return m_leftPenIndex == m_topPenIndex && m_topPenIndex == m_rightPenIndex
        && m_rightPenIndex == m_bottomPenIndex;
}

// ---- Picture and font ----

void HCellData::setBkPic(const QByteArray &bytes)
{
    // Equal picture bytes share one pool entry. If the pool refuses the picture, the cell keeps
    // the one it had.
    HPicLibrary *pool = spreadsheet()->picLibrary();
    int index = pool->find(bytes);
    if (index < 0)
        index = pool->appendPic(bytes);
    if (index >= 0)
        setBkPicIndex(quint16(index));
}

void HCellData::saveAsBkPic(const QString &path) const
{
    // Index 0 means that the cell has no picture, so no file is written.
    const quint16 picture = bkPicIndex();
    if (picture == 0)
        return;
    spreadsheet()->picLibrary()->at(picture).save(path);
}

// The pool keeps the appended copy, so it is deleted here only when the pool refuses it; the cell
// then keeps its former font.
void HCellData::setFont(const HFont &font)
{
    HFontLibrary *pool = spreadsheet()->fontLibrary();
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
    return spreadsheet()->fontLibrary()->at(m_font);
}

// ---- Stream form ----

QDataStream &operator<<(QDataStream &out, const HCellData &c)
{
    // The casts fix the width of each value in the stream whatever the member's type, and the
    // order must match operator>> exactly. Unsigned 16-bit values go out as signed ones with the
    // same bits: pen index 40000 is written as -25536.
    out << qint16(int(c.m_alignFlags)) << qint32(c.m_bkColor) << qint16(c.bkPicIndex())
        << bool(c.m_isAdaptImageSize) << bool(c.m_isRawImageScale) << qint16(c.m_font)
        << qint32(c.m_fontColor) << qint16(c.letterSpacing()) << qint16(c.lineSpacing())
        << qint8(c.paragraphSpaceCount()) << qint32(c.m_cellMargin) << bool(c.m_isCellGroup)
        << bool(c.m_isHidedData) << bool(c.m_isForceAllowedEdit) << qint32(c.m_textIndex)
        << qint16(c.m_leftPenIndex) << qint16(c.m_topPenIndex) << qint16(c.m_rightPenIndex)
        << qint16(c.m_bottomPenIndex) << qint16(c.m_cellType) << qint16(c.m_property)
        << quint32(c.m_dataType) << bool(c.m_isExpression) << bool(c.m_isShowZero)
        << c.nullConvertStr() << bool(c.m_isAdaptTextHeight) << bool(c.m_isAdaptTextWidth)
        << bool(c.m_isExtendH) << bool(c.m_isExtendV) << c.hyperlink()
        << qint16(c.imageAlignX()) << qint16(c.imageAlignY()) << bool(c.m_isShowEveryPage)
        << c.memo() << c.comment() << qint16(c.moveAlign());
    return out;
}

QDataStream &operator>>(QDataStream &in, HCellData &c)
{
    // Everything is read into locals of the written widths first, because bit-fields cannot be
    // bound to the stream's reference parameters and the extension's values go through setters.
    // The fields are assigned whether or not the read succeeded, so a caller learns of a short
    // stream from in.status().
    qint16 alignFlags = 0, bkPic = 0, font = 0, letterSpacing = 0, lineSpacing = 0;
    qint16 left = 0, top = 0, right = 0, bottom = 0, cellType = 0, property = 0;
    qint16 imageAlignX = 0, imageAlignY = 0, moveAlign = 0;
    qint32 bkColor = 0, fontColor = 0, cellMargin = 0, textIndex = 0;
    qint8 paragraphSpaceCount = 0;
    quint32 dataType = 0;
    bool adaptImageSize = false, rawImageScale = false, cellGroup = false, hidedData = false;
    bool forceAllowedEdit = false, expression = false, showZero = false;
    bool adaptTextHeight = false, adaptTextWidth = false, extendH = false, extendV = false;
    bool showEveryPage = false;
    QString nullConvertStr, hyperlink, memo, comment;

    in >> alignFlags >> bkColor >> bkPic >> adaptImageSize >> rawImageScale >> font
        >> fontColor >> letterSpacing >> lineSpacing >> paragraphSpaceCount >> cellMargin
        >> cellGroup >> hidedData >> forceAllowedEdit >> textIndex >> left >> top >> right
        >> bottom >> cellType >> property >> dataType >> expression >> showZero
        >> nullConvertStr >> adaptTextHeight >> adaptTextWidth >> extendH >> extendV
        >> hyperlink >> imageAlignX >> imageAlignY >> showEveryPage >> memo >> comment
        >> moveAlign;

    // 16-bit fields are zero-extended into their wider members.
    c.m_alignFlags = QFlags<HStyle::HAlignFlag>(int(quint16(alignFlags)));
    c.m_bkColor = quint32(bkColor);
    // Going through the setter keeps a record with only default values free of an extension; the
    // same holds for the spacings, alignments and texts below.
    c.setBkPicIndex(quint16(bkPic));
    c.m_isAdaptImageSize = adaptImageSize;
    c.m_isRawImageScale = rawImageScale;
    // The cast to unsigned restores large indices: -25536 becomes 40000 again.
    c.m_font = quint16(font);
    c.m_fontColor = quint32(fontColor);
    c.setLetterSpacing(quint16(letterSpacing));
    c.setLineSpacing(quint16(lineSpacing));
    // Eight bits work the same way: a count of 200 is stored as -56 and comes back as 200.
    c.setParagraphSpaceCount(quint8(paragraphSpaceCount));
    c.m_cellMargin = quint32(cellMargin);
    c.m_isCellGroup = cellGroup;
    c.m_isHidedData = hidedData;
    c.m_isForceAllowedEdit = forceAllowedEdit;
    c.m_textIndex = textIndex;
    c.m_leftPenIndex = quint16(left);
    c.m_topPenIndex = quint16(top);
    c.m_rightPenIndex = quint16(right);
    c.m_bottomPenIndex = quint16(bottom);
    c.m_cellType = HStyle::HCellType(quint16(cellType));
    c.m_property = quint16(property);
    c.m_dataType = QVariant::Type(dataType);
    c.m_isExpression = expression;
    c.m_isShowZero = showZero;
    // QDataStream keeps null and empty strings apart, so a null text arrives as null and creates
    // no extension.
    c.setNullConvertStr(nullConvertStr);
    c.m_isAdaptTextHeight = adaptTextHeight;
    c.m_isAdaptTextWidth = adaptTextWidth;
    c.m_isExtendH = extendH;
    c.m_isExtendV = extendV;
    c.setHyperlink(hyperlink);
    c.setImageAlignX(quint16(imageAlignX));
    c.setImageAlignY(quint16(imageAlignY));
    c.m_isShowEveryPage = showEveryPage;
    c.setMemo(memo);
    c.setComment(comment);
    c.setMoveAlign(HStyle::HAlignFlag(quint16(moveAlign)));
    return in;
}

// Prints a selection of the fields for debugging; the hyperlink, memo and comment, among others,
// are left out.
QDebug operator<<(QDebug debug, const HCellData &c)
{
    // Restores the caller's quoting and spacing settings on return.
    QDebugStateSaver saver(debug);
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    const QMetaEnum alignEnum = QMetaEnum::fromType<HStyle::HAlignFlag>();
    const QMetaEnum typeEnum = QMetaEnum::fromType<HStyle::HCellType>();
    // Alignment can combine several flags, so valueToKeys() lists them all, while the cell type is
    // a single value and uses valueToKey().
    debug.noquote().nospace()
        << "Cell: m_alignFlags = " << alignEnum.valueToKeys(int(c.m_alignFlags))
        << " m_bkColor = " << c.m_bkColor << " m_bkPic = " << c.bkPicIndex()
        << " m_font = " << c.m_font << " m_fontColor = " << c.m_fontColor
        << " m_letterSpacing = " << quint16(c.letterSpacing())
        << " m_lineSpacing = " << quint16(c.lineSpacing())
        << " m_isCellGroup = " << flag(c.m_isCellGroup)
        << " m_isHidedData = " << flag(c.m_isHidedData) << " m_textIndex = " << c.m_textIndex
        << " m_leftPenIndex = " << c.m_leftPenIndex << " m_topPenIndex = " << c.m_topPenIndex
        << " m_rightPenIndex = " << c.m_rightPenIndex
        << " m_bottomPenIndex = " << c.m_bottomPenIndex
        << " m_cellType = " << typeEnum.valueToKey(int(c.m_cellType))
        << " m_property = " << c.m_property << " m_isExpression = " << flag(c.m_isExpression)
        << " m_isShowZero = " << flag(c.m_isShowZero) << " \"" << c.nullConvertStr() << '"';
    return debug;
}
