#pragma once
// The record behind every non-empty cell. It holds no texts, fonts, pens or
// pictures itself, only indices into the pools of the workbook it belongs to
// (entry 0 of each pool is the default), plus type, alignment, colours, flags
// and four strings. A record belongs to one workbook for its whole life.
//
// The custom-data pointer is the host's (the report library's binding record):
// copies get a clone made by the workbook's cloneCustomData, and an assignment
// that replaces it hands the replaced one to destroyCustomData.
//
// A plain record: the sheet's cell operations read and write the members
// directly, the accessors below serve everybody else.
#include <QColor>
#include <QDataStream>
#include <QDebug>
#include <QString>
#include <QVariant>

#include "spreadsheet/model/HStyle.h"

class HFont;
class HPen;
class HSpreadsheet;

class HCellData
{
public:
    explicit HCellData(HSpreadsheet *spreadsheet);
    HCellData(const HCellData &other);
    HCellData &operator=(const HCellData &other);
    virtual ~HCellData();

    // Every member but the workbook and the four strings back to its default.
    void init();

    HSpreadsheet *spreadsheet() const { return m_spreadsheet; }

    void setTextIndex(int index) { m_textIndex = index; }
    int getTextIndex() const { return m_textIndex; }
    void setDataType(QVariant::Type type) { m_dataType = type; }
    QVariant::Type getDataType() const { return m_dataType; }
    void setAlignFlags(QFlags<HStyle::HAlignFlag> flags) { m_alignFlags = flags; }
    QFlags<HStyle::HAlignFlag> alignFlags() const { return m_alignFlags; }
    void setIsCellGroup(bool b) { m_isCellGroup = b; }
    bool getIsCellGroup() const { return m_isCellGroup; }
    void setFontColor(unsigned int argb) { m_fontColor = argb; }
    unsigned int getFontColor() const { return m_fontColor; }
    void setLetterSpacing(int spacing) { m_letterSpacing = quint16(spacing); }
    int letterSpacing() const { return m_letterSpacing; }
    void setLineSpacing(int spacing) { m_lineSpacing = quint16(spacing); }
    int lineSpacing() const { return m_lineSpacing; }
    void setParagraphSpaceCount(unsigned char n) { m_paragraphSpaceCount = n; }
    unsigned char paragraphSpaceCount() const { return m_paragraphSpaceCount; }

    // Margins packed as left (bits 24-31), top, right, bottom (bits 0-7).
    void setCellMargin(unsigned int margin) { m_cellMargin = margin; }
    unsigned int cellMargin() const { return m_cellMargin; }
    void setLeftCellMargin(unsigned char m) { setMarginByte(24, m); }
    void setTopCellMargin(unsigned char m) { setMarginByte(16, m); }
    void setRightCellMargin(unsigned char m) { setMarginByte(8, m); }
    void setBottomCellMargin(unsigned char m) { setMarginByte(0, m); }
    unsigned char leftCellMargin() const { return (m_cellMargin >> 24) & 0xFF; }
    unsigned char topCellMargin() const { return (m_cellMargin >> 16) & 0xFF; }
    unsigned char rightCellMargin() const { return (m_cellMargin >> 8) & 0xFF; }
    unsigned char bottomCellMargin() const { return m_cellMargin & 0xFF; }

    void setHidedData(bool b) { m_isHidedData = b; }
    bool isHidedData() const { return m_isHidedData; }
    void setForceAllowedEdit(bool b) { m_isForceAllowedEdit = b; }
    bool isForceAllowedEdit() const { return m_isForceAllowedEdit; }
    void setShowZero(bool b) { m_isShowZero = b; }
    bool isShowZero() const { return m_isShowZero; }
    void setNullConvertStr(const QString &s) { m_nullConvertStr = s; }
    const QString &nullConvertStr() const { return m_nullConvertStr; }
    void setAdaptTextHeight(bool b) { m_isAdaptTextHeight = b; }
    bool isAdaptTextHeight() const { return m_isAdaptTextHeight; }
    void setAdaptTextWidth(bool b) { m_isAdaptTextWidth = b; }
    bool isAdaptTextWidth() const { return m_isAdaptTextWidth; }
    void setExtendH(bool b) { m_isExtendH = b; }
    bool isExtendH() const { return m_isExtendH; }
    void setExtendV(bool b) { m_isExtendV = b; }
    bool isExtendV() const { return m_isExtendV; }
    void setHyperlink(const QString &s) { m_hyperlink = s; }
    const QString &hyperlink() const { return m_hyperlink; }
    void setShowEveryPage(bool b) { m_isShowEveryPage = b; }
    bool isShowEveryPage() const { return m_isShowEveryPage; }
    void setMemo(const QString &s) { m_memo = s; }
    const QString &memo() const { return m_memo; }
    // The comment is stored as a JSON object text whose member "t" is the text.
    void setComment(const QString &s) { m_comment = s; }
    const QString &comment() const { return m_comment; }
    // Member "t" of the comment object; empty for anything that is not one.
    QString commentText() const;
    void setAdaptImageSize(bool b) { m_isAdaptImageSize = b; }
    bool isAdaptImageSize() const { return m_isAdaptImageSize; }
    void setRawImageScale(bool b) { m_isRawImageScale = b; }
    bool isRawImageScale() const { return m_isRawImageScale; }
    void setMoveAlign(HStyle::HAlignFlag align) { m_moveAlign = align; }
    HStyle::HAlignFlag moveAlign() const { return m_moveAlign; }
    void setCustomCellData(void *p) { m_customCellData = p; }
    void *customCellData() const { return m_customCellData; }

    // Pen setters intern the pen in the workbook's pen pool and store its
    // index for the side. They return the index, or -1 when the pool is full,
    // in which case the side keeps its pen.
    int setLeftPen(HStyle::HPenStyle style, double width, const QColor &colour);
    int setTopPen(HStyle::HPenStyle style, double width, const QColor &colour);
    int setRightPen(HStyle::HPenStyle style, double width, const QColor &colour);
    int setBottomPen(HStyle::HPenStyle style, double width, const QColor &colour);
    // Change one property of a side's current pen.
    int setLeftPen(HStyle::HPenStyle style);
    int setLeftPen(double width);
    int setLeftPen(const QColor &colour);
    int setTopPen(HStyle::HPenStyle style);
    int setTopPen(double width);
    int setTopPen(const QColor &colour);
    int setRightPen(HStyle::HPenStyle style);
    int setRightPen(double width);
    int setRightPen(const QColor &colour);
    int setBottomPen(HStyle::HPenStyle style);
    int setBottomPen(double width);
    int setBottomPen(const QColor &colour);
    HPen *getLeftPen() const;
    HPen *getTopPen() const;
    HPen *getRightPen() const;
    HPen *getBottomPen() const;
    // All four sides use the same pen.
    bool isLineFrame() const;

    // Interns the encoded picture; empty bytes or a full pool leave the cell
    // without a new picture (the index stays valid).
    void setBkPic(const QByteArray &bytes);
    void removeBkPic() { m_bkPic = 0; }
    // Saves the picture to a file whose suffix picks the format; nothing
    // happens without a picture.
    void saveAsBkPic(const QString &path) const;

    void setFont(const HFont &font);
    HFont *getFont() const;

    // ---- Members, read and written directly by the sheet ----
    HSpreadsheet *m_spreadsheet = nullptr;
    void *m_customCellData = nullptr;
    QString m_memo;
    QString m_comment;
    QString m_nullConvertStr;
    QString m_hyperlink;
    qint32 m_textIndex = 0;
    QVariant::Type m_dataType = QVariant::String;
    quint32 m_bkColor = 0xFFFFFFFF;
    QFlags<HStyle::HAlignFlag> m_alignFlags;
    HStyle::HAlignFlag m_moveAlign = HStyle::AlignFlagDefault;
    HStyle::HCellType m_cellType = HStyle::Text;
    quint32 m_fontColor = 0xFF000000;
    quint32 m_cellMargin = 0x02000200;
    int m_imageAlignX = Qt::AlignLeft;
    int m_imageAlignY = Qt::AlignTop;
    quint16 m_leftPenIndex = 0;
    quint16 m_topPenIndex = 0;
    quint16 m_rightPenIndex = 0;
    quint16 m_bottomPenIndex = 0;
    quint16 m_bkPic = 0;
    quint16 m_font = 0;
    quint16 m_letterSpacing = 0;
    quint16 m_lineSpacing = 0;
    // Meaning depends on the cell type: display format, or the bar-code pool
    // index of a bar-code cell. Reset when the type changes.
    quint16 m_property = 0;
    quint8 m_paragraphSpaceCount = 0;
    bool m_isCellGroup = false;
    bool m_isHidedData = false;
    bool m_isForceAllowedEdit = false;
    bool m_isExpression = false;
    bool m_isShowZero = true;
    bool m_isAdaptTextHeight = false;
    bool m_isAdaptTextWidth = false;
    bool m_isExtendH = false;
    bool m_isExtendV = false;
    bool m_isAdaptImageSize = true;
    bool m_isRawImageScale = false;
    bool m_isShowEveryPage = true;

private:
    void setMarginByte(int shift, unsigned char value)
    {
        m_cellMargin = (m_cellMargin & ~(0xFFu << shift)) | (quint32(value) << shift);
    }
    void copyValues(const HCellData &other);
    int internPen(quint16 &side, HStyle::HPenStyle style, double width, const QColor &colour);
    HPen *penAt(quint16 index) const;
};

// The record's 36-field stream form; pool indices as they are, workbook and
// custom data excluded.
QDataStream &operator<<(QDataStream &out, const HCellData &cell);
QDataStream &operator>>(QDataStream &in, HCellData &cell);
QDebug operator<<(QDebug debug, const HCellData &cell);
