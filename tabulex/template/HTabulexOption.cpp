/*
 * Keeps the report-wide options of a template and carries them between memory, a binary record and
 * the JSON members of the template's root object. The binary pair relies on field order alone, so
 * the writer and the reader have to list the fields in the same sequence. The JSON pair goes by
 * key: the writer leaves out many members that still hold their default, and the reader leaves an
 * option as it is when its member is absent. Options that live in the workbook widget pass through
 * the owner pointer, which may be null.
 */
#include "tabulex/template/HTabulexOption.h"

#include <QDataStream>
#include <QObject>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "tabulex/report/HTabulex.h"

namespace {

namespace TabulexOptionKey {
// Both JSON directions share these texts, so changing one makes members stored under the former
// spelling go unread. The arrays need static storage: rapidjson::StringRef keeps the pointer
// without copying, and a document can outlive the call that filled it.
constexpr char CellPicInTopLayer[] = "CellPicInTopLayer";
constexpr char ExprErrorStr[] = "ExprErrorStr";
constexpr char SheetBKColor[] = "SheetBKColor";
constexpr char SheetBKImage[] = "SheetBKImage";
constexpr char SheetBKImageStretchType[] = "SheetBKImageStretchType";
constexpr char WebCellPercent[] = "WebCellPercent";
constexpr char KeepHVRatio[] = "KeepHVRatio";
constexpr char RepaintInterval[] = "RepaintInterval";
constexpr char ShowParamToolBar[] = "ShowParamToolBar";
constexpr char ShowToolBar[] = "ShowToolBar";
constexpr char ShowSheetNameTag[] = "ShowSheetNameTag";
constexpr char ModelJS[] = "ModelJS";
constexpr char AddRecordBtnShowJS[] = "AddRecordBtnShowJS";
constexpr char AddRecordBtnHyperlink[] = "AddRecordBtnHyperlink";
constexpr char AlertReport[] = "AlertReport";
constexpr char ChartTheme[] = "ChartTheme";
constexpr char IsShowCenter[] = "IsShowCenter";
constexpr char ModelRepaintRegions[] = "ModelRepaintRegions";
constexpr char ParamCountByRow[] = "ParamCountByRow";
constexpr char LeftMarginParamBar[] = "LeftMarginParamBar";
constexpr char TopMarginParamBar[] = "TopMarginParamBar";
constexpr char ParamInterval[] = "ParamInterval";
constexpr char IsSearchByDefaultParam[] = "IsSearchByDefaultParam";
constexpr char ShowInfiniteStr[] = "ShowInfiniteStr";
// PageDF and PageTF carry m_pageDateFormat and m_pageTimeFormat. The constants follow the stored
// spelling, not the field names, and so do OfflineUploadEncpt and SheetNameListOfTPC below.
constexpr char PageDF[] = "PageDF";
constexpr char PageTF[] = "PageTF";
constexpr char SpreadRpt[] = "SpreadRpt";
constexpr char NotCalcExpr[] = "NotCalcExpr";
constexpr char ShowGridLine[] = "ShowGridLine";
constexpr char AllowedEditContent[] = "AllowedEditContent";
constexpr char ShowExprTag[] = "ShowExprTag";
constexpr char SpreadRptPaging[] = "SpreadRptPaging";
constexpr char OfflineUpload[] = "OfflineUpload";
constexpr char OfflineUploadEncpt[] = "OfflineUploadEncpt";
constexpr char ShowRowIndex[] = "ShowRowIndex";
constexpr char ShowColIndex[] = "ShowColIndex";
constexpr char SheetNameListOfTPC[] = "SheetNameListOfTPC";
constexpr char AllowPluginFullScreen[] = "AllowPluginFullScreen";
constexpr char BKColorPluginFullScreen[] = "BKColorPluginFullScreen";
constexpr char AutoPaperSize[] = "AutoPaperSize";
constexpr char AutoFontSize[] = "AutoFontSize";
constexpr char UseRealDataByExcel[] = "UseRealDataByExcel";
constexpr char ExportNoSpaceCell[] = "ExportNoSpaceCell";
constexpr char CheckDataTypeFormat[] = "CheckDataTypeFormat";
constexpr char CompressModelFile[] = "CompressModelFile";
constexpr char MultiThreadOfDS[] = "MultiThreadOfDS";
constexpr char AllowAddRowInCellModel[] = "AllowAddRowInCellModel";
constexpr char AllowDelRowInCellModel[] = "AllowDelRowInCellModel";
constexpr char WatermarkText[] = "WatermarkText";
constexpr char WatermarkFontName[] = "WatermarkFontName";
constexpr char WatermarkFontSize[] = "WatermarkFontSize";
constexpr char WatermarkFontColor[] = "WatermarkFontColor";
constexpr char WatermarkAngle[] = "WatermarkAngle";
constexpr char WatermarkGapH[] = "WatermarkGapH";
constexpr char WatermarkGapV[] = "WatermarkGapV";
constexpr char ShowWatermarkInPreview[] = "ShowWatermarkInPreview";
constexpr char CellExprValueQuotationMark[] = "CellExprValueQuotationMark";
constexpr char AllowFrameSel[] = "AllowFrameSel";
constexpr char ShowDragGridAni[] = "ShowDragGridAni";
constexpr char ShowBarcodeText[] = "ShowBarcodeText";
} // namespace Key

using HJson::Allocator;

using HJson::addBool;
using HJson::addInt;

// Template colours are written as the signed reading of their 32 bits.
void addColor(rapidjson::Value &obj, const char *key, quint32 argb, Allocator &allocator)
{
    // 0xFFFFFFFF goes out as -1 and 0xFF000000 as -16777216, while a value below 0x80000000 stays
    // positive. AddMember appends without looking for the key, so saving twice into the same
    // object would leave two members of that name.
    obj.AddMember(rapidjson::StringRef(key), rapidjson::Value(qint32(argb)), allocator);
}

// Each reader calls the setter only for a member of the expected type.
template<typename Setter>
void readBool(const rapidjson::Value &obj, const char *key, Setter set)
{
    // The local value is just a landing place. An absent or mistyped member therefore leaves the
    // option at its present value and does not turn it into false.
    bool b = false;
    if (HJson::readBool(obj, key, &b))
        set(b);
}

// The starting 0 does not reach the option when the read fails, which matters for options such as
// m_paramCountByRow whose default is 4.
template<typename Setter>
void readInt(const rapidjson::Value &obj, const char *key, Setter set)
{
    int n = 0;
    if (HJson::readInt(obj, key, &n))
        set(n);
}

// The string handed to the setter is a local that dies on return, so a setter has to copy it, as
// the assignments in loadFromJsonData do.
template<typename Setter>
void readString(const rapidjson::Value &obj, const char *key, Setter set)
{
    QString s;
    if (HJson::readString(obj, key, &s))
        set(s);
}

// Counterpart of addColor, used for the sheet background and the plug-in full-screen background.
// The watermark colour is stored as an unsigned number instead and has its own reading code in
// loadFromJsonData.
template<typename Setter>
void readColor(const rapidjson::Value &obj, const char *key, Setter set)
{
    quint32 argb = 0;
    if (HJson::readWord(obj, key, &argb))
        set(argb);
}

} // namespace

// The report object is kept as a pointer to its HSpreadsheet base, which is enough for the
// settings forwarded to the widget. The font name is set here and not in the header because it is
// translated text: it follows the translator installed at the moment of construction and does not
// change with a later switch of language.
HTabulexOption::HTabulexOption(HTabulex *owner)
    : m_owner(owner)
    , m_watermarkFontName(QObject::tr("DefaultFontName"))
{
}

// ---- Workbook flags ----

bool HTabulexOption::isCellPicInTopLayer() const
{
    // Without an owner the answer is false, and saveToJsonData then writes the member as false.
    return m_owner && m_owner->isCellPicInTopLayer();
}

// No copy is kept in this object, so without an owner the value is dropped and the getter goes on
// answering false.
void HTabulexOption::setCellPicInTopLayer(bool b)
{
    if (m_owner)
        m_owner->setCellPicInTopLayer(b);
}

// False without an owner, in which case saveToJsonData leaves the ShowBarcodeText member out.
// CellPicInTopLayer differs in being written for either value.
bool HTabulexOption::isShowBarcodeText() const
{
    return m_owner && m_owner->isShowBarcodeText();
}

// loadFromJsonData calls this outside its own owner test and relies on the check made here.
void HTabulexOption::setShowBarcodeText(bool b)
{
    if (m_owner)
        m_owner->setShowBarcodeText(b);
}

// ---- Binary record ----

void HTabulexOption::saveToStream(QByteArray &bytes) const
{
    // Truncate discards what the array held before, so it ends up with this record alone. Neither
    // this method nor loadFromStream chooses a stream version, so both use the default of the Qt
    // library they run with.
    QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Truncate);
    // The order is the format, since nothing in the record marks where a field begins. A field
    // that is moved or changes its type needs the same change in loadFromStream, or the fields
    // behind it are read from the wrong bytes. The qint32 casts pin the integer options to four
    // bytes each.
    out << m_exprErrorStr << m_sheetBKColor << m_sheetBKImage << m_isWebCellPercent
        << qint32(m_repaintInterval) << m_isShowParamToolBar << m_isShowToolBar
        << qint32(m_sheetBKImageStretchType) << m_isShowSheetNameTag << m_isKeepHVRatio
        << m_modelJS << m_addRecordBtnShowJS << m_addRecordBtnHyperlink << m_isAlertReport
        << m_chartTheme << m_isShowCenter << m_modelRepaintRegions << qint32(m_paramCountByRow)
        << qint32(m_leftMarginParamBar) << qint32(m_topMarginParamBar)
        << qint32(m_paramInterval) << m_isSearchByDefaultParam << m_showInfiniteStr
        << qint32(m_pageDateFormat) << qint32(m_pageTimeFormat) << m_isSpreadReport
        << m_isNotCalcExpr << m_isShowGridLine << m_isAllowedEditContent << m_isShowExprTag
        << m_isSpreadReportPaging << m_isShowRowIndex << m_isShowColIndex << m_isOfflineUpload
        << m_isOfflineUploadEncryption;
    // The list is stored as a count followed by the names: two sheets give the number 2 and then
    // two strings. The cast matters because the type of size() depends on the Qt version, while
    // the reader expects exactly 32 bits.
    out << qint32(m_sheetNameListOfTPC.size());
    for (const QString &name : m_sheetNameListOfTPC)
        out << name;
    // A new field belongs behind the last one here and at the same place in loadFromStream.
    // Shorter records written before it then still line up, and just the missing tail is read as
    // zero, false or empty.
    out << m_isAllowPluginFullScreen << m_bkColorOfPluginFullScreen << m_isAutoPaperSize
        << m_isAutoFontSize << m_isUseRealDataByExcel << m_isExportNoSpaceCell
        << m_isCheckDataTypeFormat << m_isCompressModelFile << m_isMultiThreadOfDS
        << m_isAllowAddRowInCellModel << m_isAllowDelRowInCellModel << m_watermarkText
        << m_watermarkFontName << qint32(m_watermarkFontSize) << m_watermarkFontColor;
}

// Mirrors saveToStream field by field and overwrites the options as it goes. The array is opened
// for reading and is not changed. Nothing is returned, so the caller does not learn whether the
// record was complete.
void HTabulexOption::loadFromStream(QByteArray &bytes)
{
    // Without this test the reads below would run on no data and wipe the defaults:
    // m_paramCountByRow would drop from 4 to 0 and m_isShowToolBar from true to false.
    if (bytes.isEmpty())
        return;
    QDataStream in(&bytes, QIODevice::ReadOnly);
    // Past the end of a short record the stream yields zero, false and empty
    // values, which is what the remaining options become.
    auto readInt = [&in](int &field) {
        // Inside this method the lambda hides the JSON readInt template of the same name. Reading
        // into a qint32 first takes exactly the four bytes that the casts in saveToStream
        // produced.
        qint32 v = 0;
        in >> v;
        field = v;
    };
    in >> m_exprErrorStr >> m_sheetBKColor >> m_sheetBKImage >> m_isWebCellPercent;
    readInt(m_repaintInterval);
    in >> m_isShowParamToolBar >> m_isShowToolBar;
    // The stretch type sits between the tool bar flags and the sheet name flag, apart from the
    // picture it applies to. Grouping the two here would break the match with the writer.
    readInt(m_sheetBKImageStretchType);
    in >> m_isShowSheetNameTag >> m_isKeepHVRatio >> m_modelJS >> m_addRecordBtnShowJS
       >> m_addRecordBtnHyperlink >> m_isAlertReport >> m_chartTheme >> m_isShowCenter
       >> m_modelRepaintRegions;
    readInt(m_paramCountByRow);
    readInt(m_leftMarginParamBar);
    readInt(m_topMarginParamBar);
    readInt(m_paramInterval);
    in >> m_isSearchByDefaultParam >> m_showInfiniteStr;
    readInt(m_pageDateFormat);
    readInt(m_pageTimeFormat);
    in >> m_isSpreadReport >> m_isNotCalcExpr >> m_isShowGridLine >> m_isAllowedEditContent
       >> m_isShowExprTag >> m_isSpreadReportPaging >> m_isShowRowIndex >> m_isShowColIndex
       >> m_isOfflineUpload >> m_isOfflineUploadEncryption;
    // Starts at 0 so that the loop has a defined bound whatever the stream delivers.
    qint32 count = 0;
    in >> count;
    // The names from the record replace the present ones and are not added to them. A zero or
    // negative count skips the loop and leaves the list empty.
    m_sheetNameListOfTPC.clear();
    // Each name takes at least four bytes: a forged count ends with the data.
    for (qint32 i = 0; i < count && !in.atEnd(); ++i) {
        QString name;
        in >> name;
        // A name cut off by the end of the data sets the status to ReadPastEnd. Stopping before
        // the append keeps the unusable string out of the list. The status is not reset, and the
        // reads after the loop still run.
        if (in.status() != QDataStream::Ok)
            break;
        m_sheetNameListOfTPC.append(name);
    }
    in >> m_isAllowPluginFullScreen >> m_bkColorOfPluginFullScreen >> m_isAutoPaperSize
       >> m_isAutoFontSize >> m_isUseRealDataByExcel >> m_isExportNoSpaceCell
       >> m_isCheckDataTypeFormat >> m_isCompressModelFile >> m_isMultiThreadOfDS
       >> m_isAllowAddRowInCellModel >> m_isAllowDelRowInCellModel >> m_watermarkText
       >> m_watermarkFontName;
    // A record that ends before this point gives a size of 0, not the 24 a new object starts with.
    readInt(m_watermarkFontSize);
    in >> m_watermarkFontColor;
}

// ---- JSON members ----

void HTabulexOption::saveToJsonData(rapidjson::Value &value, Allocator &allocator) const
{
    // The members go into an object the caller has already created, because AddMember requires
    // one. For any other JSON type the method returns with nothing written and no sign of it to
    // the caller.
    if (!value.IsObject())
        return;
    addBool(value, TabulexOptionKey::CellPicInTopLayer, isCellPicInTopLayer(), allocator);
    HJson::addString(value, TabulexOptionKey::ExprErrorStr, m_exprErrorStr, allocator);
    addColor(value, TabulexOptionKey::SheetBKColor, m_sheetBKColor, allocator);
    // JSON strings cannot hold arbitrary bytes, hence Base64, whose ASCII characters pass through
    // fromLatin1 unchanged. The stretch type goes along with a picture only: a type of 2 set
    // without a picture is not saved.
    if (!m_sheetBKImage.isEmpty()) {
        HJson::addString(value, TabulexOptionKey::SheetBKImage, QString::fromLatin1(m_sheetBKImage.toBase64()),
                         allocator);
        addInt(value, TabulexOptionKey::SheetBKImageStretchType, m_sheetBKImageStretchType, allocator);
    }
    addBool(value, TabulexOptionKey::WebCellPercent, m_isWebCellPercent, allocator);
    addBool(value, TabulexOptionKey::KeepHVRatio, m_isKeepHVRatio, allocator);
    addInt(value, TabulexOptionKey::RepaintInterval, m_repaintInterval, allocator);
    addBool(value, TabulexOptionKey::ShowParamToolBar, m_isShowParamToolBar, allocator);
    addBool(value, TabulexOptionKey::ShowToolBar, m_isShowToolBar, allocator);
    addBool(value, TabulexOptionKey::ShowSheetNameTag, m_isShowSheetNameTag, allocator);
    HJson::addString(value, TabulexOptionKey::ModelJS, m_modelJS, allocator);
    HJson::addString(value, TabulexOptionKey::AddRecordBtnShowJS, m_addRecordBtnShowJS, allocator);
    HJson::addString(value, TabulexOptionKey::AddRecordBtnHyperlink, m_addRecordBtnHyperlink, allocator);
    addBool(value, TabulexOptionKey::AlertReport, m_isAlertReport, allocator);
    HJson::addString(value, TabulexOptionKey::ChartTheme, m_chartTheme, allocator);
    addBool(value, TabulexOptionKey::IsShowCenter, m_isShowCenter, allocator);
    if (!m_modelRepaintRegions.isEmpty())
        HJson::addString(value, TabulexOptionKey::ModelRepaintRegions, m_modelRepaintRegions, allocator);
    // The 4 has to equal the initial value of m_paramCountByRow in the header, because an absent
    // member stands for that default. If the header alone changed to 5, a report set to 4 would be
    // saved without the member and come back as 5. The other conditional members follow the same
    // rule.
    if (m_paramCountByRow != 4)
        addInt(value, TabulexOptionKey::ParamCountByRow, m_paramCountByRow, allocator);
    if (m_leftMarginParamBar != 0)
        addInt(value, TabulexOptionKey::LeftMarginParamBar, m_leftMarginParamBar, allocator);
    if (m_topMarginParamBar != 0)
        addInt(value, TabulexOptionKey::TopMarginParamBar, m_topMarginParamBar, allocator);
    if (m_paramInterval != 4)
        addInt(value, TabulexOptionKey::ParamInterval, m_paramInterval, allocator);
    // For a flag that starts as true, absence means true and just false is written. Flags that
    // start as false, such as m_isAutoPaperSize, are handled the other way round.
    if (!m_isSearchByDefaultParam)
        addBool(value, TabulexOptionKey::IsSearchByDefaultParam, false, allocator);
    if (!m_showInfiniteStr.isEmpty())
        HJson::addString(value, TabulexOptionKey::ShowInfiniteStr, m_showInfiniteStr, allocator);
    if (m_pageDateFormat != 0)
        addInt(value, TabulexOptionKey::PageDF, m_pageDateFormat, allocator);
    if (m_pageTimeFormat != 0)
        addInt(value, TabulexOptionKey::PageTF, m_pageTimeFormat, allocator);
    // The settings of a spread report are saved as a group under this flag. With the flag off, a
    // grid line setting changed to false is not stored, and a new object loading the result shows
    // true again.
    if (m_isSpreadReport) {
        addBool(value, TabulexOptionKey::SpreadRpt, true, allocator);
        addBool(value, TabulexOptionKey::NotCalcExpr, m_isNotCalcExpr, allocator);
        addBool(value, TabulexOptionKey::ShowGridLine, m_isShowGridLine, allocator);
        addBool(value, TabulexOptionKey::AllowedEditContent, m_isAllowedEditContent, allocator);
        addBool(value, TabulexOptionKey::ShowExprTag, m_isShowExprTag, allocator);
        addBool(value, TabulexOptionKey::SpreadRptPaging, m_isSpreadReportPaging, allocator);
        // Encryption is nested inside the upload flag, so encryption switched on while upload is
        // off leaves no trace in the JSON.
        if (m_isOfflineUpload) {
            addBool(value, TabulexOptionKey::OfflineUpload, true, allocator);
            if (m_isOfflineUploadEncryption)
                addBool(value, TabulexOptionKey::OfflineUploadEncpt, true, allocator);
        }
        if (!m_isShowRowIndex)
            addBool(value, TabulexOptionKey::ShowRowIndex, false, allocator);
        if (!m_isShowColIndex)
            addBool(value, TabulexOptionKey::ShowColIndex, false, allocator);
    }
    if (!m_sheetNameListOfTPC.isEmpty()) {
        // The array and its strings have to be built with the allocator of the document that
        // receives them, since the document takes over their memory.
        rapidjson::Value names(rapidjson::kArrayType);
        for (const QString &name : m_sheetNameListOfTPC)
            names.PushBack(HJson::stringValue(name, allocator), allocator);
        // AddMember moves the array into the object and leaves the local value null, so the names
        // must be complete before this call.
        value.AddMember(rapidjson::StringRef(TabulexOptionKey::SheetNameListOfTPC), names, allocator);
    }
    // The colour is stored beside the flag and just when the flag is on. An untouched colour,
    // 0xFFFFFFFF, appears as -1.
    if (m_isAllowPluginFullScreen) {
        addBool(value, TabulexOptionKey::AllowPluginFullScreen, true, allocator);
        addColor(value, TabulexOptionKey::BKColorPluginFullScreen, m_bkColorOfPluginFullScreen, allocator);
    }
    if (m_isAutoPaperSize)
        addBool(value, TabulexOptionKey::AutoPaperSize, true, allocator);
    if (!m_isAutoFontSize)
        addBool(value, TabulexOptionKey::AutoFontSize, false, allocator);
    if (m_isUseRealDataByExcel)
        addBool(value, TabulexOptionKey::UseRealDataByExcel, true, allocator);
    if (!m_isExportNoSpaceCell)
        addBool(value, TabulexOptionKey::ExportNoSpaceCell, false, allocator);
    if (m_isCheckDataTypeFormat)
        addBool(value, TabulexOptionKey::CheckDataTypeFormat, true, allocator);
    if (m_isCompressModelFile)
        addBool(value, TabulexOptionKey::CompressModelFile, true, allocator);
    if (m_isMultiThreadOfDS)
        addBool(value, TabulexOptionKey::MultiThreadOfDS, true, allocator);
    if (!m_isAllowAddRowInCellModel)
        addBool(value, TabulexOptionKey::AllowAddRowInCellModel, false, allocator);
    if (!m_isAllowDelRowInCellModel)
        addBool(value, TabulexOptionKey::AllowDelRowInCellModel, false, allocator);
    // The text leads the watermark group. While it is empty, changes to the font, colour, angle,
    // gaps and preview flag are not saved, and a new object falls back to its defaults for them.
    if (!m_watermarkText.isEmpty()) {
        HJson::addString(value, TabulexOptionKey::WatermarkText, m_watermarkText, allocator);
        HJson::addString(value, TabulexOptionKey::WatermarkFontName, m_watermarkFontName, allocator);
        addInt(value, TabulexOptionKey::WatermarkFontSize, m_watermarkFontSize, allocator);
        // Unlike the colours sent through addColor, this one is written unsigned: 0xFF000000
        // becomes 4278190080 and not -16777216. The two forms cannot be swapped, because
        // loadFromJsonData accepts this member just when IsUint holds, which a negative number
        // fails.
        value.AddMember(rapidjson::StringRef(TabulexOptionKey::WatermarkFontColor),
                        rapidjson::Value(unsigned(m_watermarkFontColor)), allocator);
        addInt(value, TabulexOptionKey::WatermarkAngle, m_watermarkAngle, allocator);
        addInt(value, TabulexOptionKey::WatermarkGapH, m_watermarkGapH, allocator);
        addInt(value, TabulexOptionKey::WatermarkGapV, m_watermarkGapV, allocator);
        if (m_isShowWatermarkInPreview)
            addBool(value, TabulexOptionKey::ShowWatermarkInPreview, true, allocator);
    }
    if (!m_isCellExprValueQuotationMark)
        addBool(value, TabulexOptionKey::CellExprValueQuotationMark, false, allocator);
    // The widget holds these two settings, so without an owner neither member is written.
    // AllowFrameSel appears just when it is off, ShowDragGridAni just when it is on.
    if (m_owner && !m_owner->isAllowFrameSel())
        addBool(value, TabulexOptionKey::AllowFrameSel, false, allocator);
    if (m_owner && m_owner->isShowDragGridAni())
        addBool(value, TabulexOptionKey::ShowDragGridAni, true, allocator);
    if (isShowBarcodeText())
        addBool(value, TabulexOptionKey::ShowBarcodeText, true, allocator);
}

// Lays the members found over the present state and resets nothing first. Since the writer omits
// defaults, a faithful reload needs a newly built object: if m_paramInterval is 9 beforehand and
// the JSON has no ParamInterval because the saved value was 4, it stays 9.
void HTabulexOption::loadFromJsonData(const rapidjson::Value &value)
{
    if (!value.IsObject())
        return;
    const rapidjson::Value &v = value;
    readBool(v, TabulexOptionKey::CellPicInTopLayer, [this](bool b) { setCellPicInTopLayer(b); });
    readString(v, TabulexOptionKey::ExprErrorStr, [this](const QString &s) { m_exprErrorStr = s; });
    readColor(v, TabulexOptionKey::SheetBKColor, [this](quint32 c) { m_sheetBKColor = c; });
    readString(v, TabulexOptionKey::SheetBKImage, [this](const QString &s) {
        // Older writers stored the picture as lower-case hexadecimal; a
        // capital letter early on tells Base64 from it.
        QByteArray text = s.toUtf8();
        // The bytes 89 50 4E 47 arrive as iVBORw== from saveToJsonData and as 89504e47 in the
        // older form. Both branches give back the same raw bytes.
        m_sheetBKImage = isBase64(text) ? QByteArray::fromBase64(text) : QByteArray::fromHex(text);
    });
    // Read whether or not a picture member came with it.
    readInt(v, TabulexOptionKey::SheetBKImageStretchType, [this](int n) { m_sheetBKImageStretchType = n; });
    readBool(v, TabulexOptionKey::WebCellPercent, [this](bool b) { m_isWebCellPercent = b; });
    readBool(v, TabulexOptionKey::KeepHVRatio, [this](bool b) { m_isKeepHVRatio = b; });
    readInt(v, TabulexOptionKey::RepaintInterval, [this](int n) { m_repaintInterval = n; });
    readBool(v, TabulexOptionKey::ShowParamToolBar, [this](bool b) { m_isShowParamToolBar = b; });
    readBool(v, TabulexOptionKey::ShowToolBar, [this](bool b) { m_isShowToolBar = b; });
    readBool(v, TabulexOptionKey::ShowSheetNameTag, [this](bool b) { m_isShowSheetNameTag = b; });
    readString(v, TabulexOptionKey::ModelJS, [this](const QString &s) { m_modelJS = s; });
    readString(v, TabulexOptionKey::AddRecordBtnShowJS, [this](const QString &s) { m_addRecordBtnShowJS = s; });
    readString(v, TabulexOptionKey::AddRecordBtnHyperlink,
               [this](const QString &s) { m_addRecordBtnHyperlink = s; });
    readBool(v, TabulexOptionKey::AlertReport, [this](bool b) { m_isAlertReport = b; });
    readString(v, TabulexOptionKey::ChartTheme, [this](const QString &s) { m_chartTheme = s; });
    readBool(v, TabulexOptionKey::IsShowCenter, [this](bool b) { m_isShowCenter = b; });
    readString(v, TabulexOptionKey::ModelRepaintRegions,
               [this](const QString &s) { m_modelRepaintRegions = s; });
    readInt(v, TabulexOptionKey::ParamCountByRow, [this](int n) { m_paramCountByRow = n; });
    readInt(v, TabulexOptionKey::LeftMarginParamBar, [this](int n) { m_leftMarginParamBar = n; });
    readInt(v, TabulexOptionKey::TopMarginParamBar, [this](int n) { m_topMarginParamBar = n; });
    readInt(v, TabulexOptionKey::ParamInterval, [this](int n) { m_paramInterval = n; });
    readBool(v, TabulexOptionKey::IsSearchByDefaultParam, [this](bool b) { m_isSearchByDefaultParam = b; });
    readString(v, TabulexOptionKey::ShowInfiniteStr, [this](const QString &s) { m_showInfiniteStr = s; });
    readInt(v, TabulexOptionKey::PageDF, [this](int n) { m_pageDateFormat = n; });
    readInt(v, TabulexOptionKey::PageTF, [this](int n) { m_pageTimeFormat = n; });
    // This member and the spread report members after it are read independently of one another, so
    // a NotCalcExpr without a SpreadRpt still takes effect.
    readBool(v, TabulexOptionKey::SpreadRpt, [this](bool b) { m_isSpreadReport = b; });
    readBool(v, TabulexOptionKey::NotCalcExpr, [this](bool b) { m_isNotCalcExpr = b; });
    readBool(v, TabulexOptionKey::ShowGridLine, [this](bool b) { m_isShowGridLine = b; });
    readBool(v, TabulexOptionKey::AllowedEditContent, [this](bool b) { m_isAllowedEditContent = b; });
    readBool(v, TabulexOptionKey::ShowExprTag, [this](bool b) { m_isShowExprTag = b; });
    readBool(v, TabulexOptionKey::SpreadRptPaging, [this](bool b) { m_isSpreadReportPaging = b; });
    readBool(v, TabulexOptionKey::OfflineUpload, [this](bool b) { m_isOfflineUpload = b; });
    readBool(v, TabulexOptionKey::OfflineUploadEncpt, [this](bool b) { m_isOfflineUploadEncryption = b; });
    readBool(v, TabulexOptionKey::ShowRowIndex, [this](bool b) { m_isShowRowIndex = b; });
    readBool(v, TabulexOptionKey::ShowColIndex, [this](bool b) { m_isShowColIndex = b; });
    if (const rapidjson::Value *names = HJson::member(v, TabulexOptionKey::SheetNameListOfTPC)) {
        // An array replaces the whole list, and an empty array clears it. A member of another type
        // leaves the present names in place.
        if (names->IsArray()) {
            m_sheetNameListOfTPC.clear();
            for (const rapidjson::Value &name : names->GetArray()) {
                // Elements of other types are passed over without ending the loop: an array of
                // "A", 5 and "B" yields A and B.
                if (name.IsString())
                    m_sheetNameListOfTPC.append(HJson::toQString(name));
            }
        }
    }
    // Companion members are read only under their leading member.
    bool allowFullScreen = false;
    // The presence of the flag opens the group, not its value. With AllowPluginFullScreen stored
    // as false, the colour is still read.
    if (HJson::readBool(v, TabulexOptionKey::AllowPluginFullScreen, &allowFullScreen)) {
        m_isAllowPluginFullScreen = allowFullScreen;
        readColor(v, TabulexOptionKey::BKColorPluginFullScreen,
                  [this](quint32 c) { m_bkColorOfPluginFullScreen = c; });
    }
    readBool(v, TabulexOptionKey::AutoPaperSize, [this](bool b) { m_isAutoPaperSize = b; });
    readBool(v, TabulexOptionKey::AutoFontSize, [this](bool b) { m_isAutoFontSize = b; });
    readBool(v, TabulexOptionKey::UseRealDataByExcel, [this](bool b) { m_isUseRealDataByExcel = b; });
    readBool(v, TabulexOptionKey::ExportNoSpaceCell, [this](bool b) { m_isExportNoSpaceCell = b; });
    readBool(v, TabulexOptionKey::CheckDataTypeFormat, [this](bool b) { m_isCheckDataTypeFormat = b; });
    readBool(v, TabulexOptionKey::CompressModelFile, [this](bool b) { m_isCompressModelFile = b; });
    readBool(v, TabulexOptionKey::MultiThreadOfDS, [this](bool b) { m_isMultiThreadOfDS = b; });
    readBool(v, TabulexOptionKey::AllowAddRowInCellModel, [this](bool b) { m_isAllowAddRowInCellModel = b; });
    readBool(v, TabulexOptionKey::AllowDelRowInCellModel, [this](bool b) { m_isAllowDelRowInCellModel = b; });
    // Reads straight into the field and uses the result to decide whether the rest of the
    // watermark group is looked at.
    if (HJson::readString(v, TabulexOptionKey::WatermarkText, &m_watermarkText)) {
        readString(v, TabulexOptionKey::WatermarkFontName,
                   [this](const QString &s) { m_watermarkFontName = s; });
        readInt(v, TabulexOptionKey::WatermarkFontSize, [this](int n) { m_watermarkFontSize = n; });
        if (const rapidjson::Value *color = HJson::member(v, TabulexOptionKey::WatermarkFontColor)) {
            // IsUint holds for whole numbers from 0 to 4294967295, the full range of a 32-bit
            // colour. The test has to come before GetUint, which may be called on such a value
            // only.
            if (color->IsUint())
                m_watermarkFontColor = color->GetUint();
        }
        readInt(v, TabulexOptionKey::WatermarkAngle, [this](int n) { m_watermarkAngle = n; });
        readInt(v, TabulexOptionKey::WatermarkGapH, [this](int n) { m_watermarkGapH = n; });
        readInt(v, TabulexOptionKey::WatermarkGapV, [this](int n) { m_watermarkGapV = n; });
        readBool(v, TabulexOptionKey::ShowWatermarkInPreview,
                 [this](bool b) { m_isShowWatermarkInPreview = b; });
    }
    readBool(v, TabulexOptionKey::CellExprValueQuotationMark,
             [this](bool b) { m_isCellExprValueQuotationMark = b; });
    // The lambdas inside call the owner directly and so need this test. The picture and bar-code
    // settings are read outside it because their setters do their own check.
    if (m_owner) {
        readBool(v, TabulexOptionKey::AllowFrameSel, [this](bool b) { m_owner->setAllowFrameSel(b); });
        readBool(v, TabulexOptionKey::ShowDragGridAni, [this](bool b) { m_owner->setShowDragGridAni(b); });
    }
    readBool(v, TabulexOptionKey::ShowBarcodeText, [this](bool b) { setShowBarcodeText(b); });
}
