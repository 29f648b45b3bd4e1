#include "tabulex/template/HTabulexOption.h"

#include <QDataStream>
#include <QObject>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "tabulex/report/HTabulex.h"

namespace {

namespace Key {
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
    obj.AddMember(rapidjson::StringRef(key), rapidjson::Value(qint32(argb)), allocator);
}

// Each reader calls the setter only for a member of the expected type.
template<typename Setter>
void readBool(const rapidjson::Value &obj, const char *key, Setter set)
{
    bool b = false;
    if (HJson::readBool(obj, key, &b))
        set(b);
}

template<typename Setter>
void readInt(const rapidjson::Value &obj, const char *key, Setter set)
{
    int n = 0;
    if (HJson::readInt(obj, key, &n))
        set(n);
}

template<typename Setter>
void readString(const rapidjson::Value &obj, const char *key, Setter set)
{
    QString s;
    if (HJson::readString(obj, key, &s))
        set(s);
}

template<typename Setter>
void readColor(const rapidjson::Value &obj, const char *key, Setter set)
{
    quint32 argb = 0;
    if (HJson::readWord(obj, key, &argb))
        set(argb);
}

} // namespace

HTabulexOption::HTabulexOption(HTabulex *owner)
    : m_owner(owner)
    , m_watermarkFontName(QObject::tr("DefaultFontName"))
{
}

// ---- Workbook flags ----

bool HTabulexOption::isCellPicInTopLayer() const
{
    return m_owner && m_owner->isCellPicInTopLayer();
}

void HTabulexOption::setCellPicInTopLayer(bool b)
{
    if (m_owner)
        m_owner->setCellPicInTopLayer(b);
}

bool HTabulexOption::isShowBarcodeText() const
{
    return m_owner && m_owner->isShowBarcodeText();
}

void HTabulexOption::setShowBarcodeText(bool b)
{
    if (m_owner)
        m_owner->setShowBarcodeText(b);
}

// ---- Binary record ----

void HTabulexOption::saveToStream(QByteArray &bytes) const
{
    QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Truncate);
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
    out << qint32(m_sheetNameListOfTPC.size());
    for (const QString &name : m_sheetNameListOfTPC)
        out << name;
    out << m_isAllowPluginFullScreen << m_bkColorOfPluginFullScreen << m_isAutoPaperSize
        << m_isAutoFontSize << m_isUseRealDataByExcel << m_isExportNoSpaceCell
        << m_isCheckDataTypeFormat << m_isCompressModelFile << m_isMultiThreadOfDS
        << m_isAllowAddRowInCellModel << m_isAllowDelRowInCellModel << m_watermarkText
        << m_watermarkFontName << qint32(m_watermarkFontSize) << m_watermarkFontColor;
}

void HTabulexOption::loadFromStream(QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    QDataStream in(&bytes, QIODevice::ReadOnly);
    // Past the end of a short record the stream yields zero, false and empty
    // values, which is what the remaining options become.
    auto readInt = [&in](int &field) {
        qint32 v = 0;
        in >> v;
        field = v;
    };
    in >> m_exprErrorStr >> m_sheetBKColor >> m_sheetBKImage >> m_isWebCellPercent;
    readInt(m_repaintInterval);
    in >> m_isShowParamToolBar >> m_isShowToolBar;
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
    qint32 count = 0;
    in >> count;
    m_sheetNameListOfTPC.clear();
    // Each name takes at least four bytes: a forged count ends with the data.
    for (qint32 i = 0; i < count && !in.atEnd(); ++i) {
        QString name;
        in >> name;
        if (in.status() != QDataStream::Ok)
            break;
        m_sheetNameListOfTPC.append(name);
    }
    in >> m_isAllowPluginFullScreen >> m_bkColorOfPluginFullScreen >> m_isAutoPaperSize
       >> m_isAutoFontSize >> m_isUseRealDataByExcel >> m_isExportNoSpaceCell
       >> m_isCheckDataTypeFormat >> m_isCompressModelFile >> m_isMultiThreadOfDS
       >> m_isAllowAddRowInCellModel >> m_isAllowDelRowInCellModel >> m_watermarkText
       >> m_watermarkFontName;
    readInt(m_watermarkFontSize);
    in >> m_watermarkFontColor;
}

// ---- JSON members ----

void HTabulexOption::saveToJsonData(rapidjson::Value &value, Allocator &allocator) const
{
    if (!value.IsObject())
        return;
    addBool(value, Key::CellPicInTopLayer, isCellPicInTopLayer(), allocator);
    HJson::addString(value, Key::ExprErrorStr, m_exprErrorStr, allocator);
    addColor(value, Key::SheetBKColor, m_sheetBKColor, allocator);
    if (!m_sheetBKImage.isEmpty()) {
        HJson::addString(value, Key::SheetBKImage, QString::fromLatin1(m_sheetBKImage.toBase64()),
                         allocator);
        addInt(value, Key::SheetBKImageStretchType, m_sheetBKImageStretchType, allocator);
    }
    addBool(value, Key::WebCellPercent, m_isWebCellPercent, allocator);
    addBool(value, Key::KeepHVRatio, m_isKeepHVRatio, allocator);
    addInt(value, Key::RepaintInterval, m_repaintInterval, allocator);
    addBool(value, Key::ShowParamToolBar, m_isShowParamToolBar, allocator);
    addBool(value, Key::ShowToolBar, m_isShowToolBar, allocator);
    addBool(value, Key::ShowSheetNameTag, m_isShowSheetNameTag, allocator);
    HJson::addString(value, Key::ModelJS, m_modelJS, allocator);
    HJson::addString(value, Key::AddRecordBtnShowJS, m_addRecordBtnShowJS, allocator);
    HJson::addString(value, Key::AddRecordBtnHyperlink, m_addRecordBtnHyperlink, allocator);
    addBool(value, Key::AlertReport, m_isAlertReport, allocator);
    HJson::addString(value, Key::ChartTheme, m_chartTheme, allocator);
    addBool(value, Key::IsShowCenter, m_isShowCenter, allocator);
    if (!m_modelRepaintRegions.isEmpty())
        HJson::addString(value, Key::ModelRepaintRegions, m_modelRepaintRegions, allocator);
    if (m_paramCountByRow != 4)
        addInt(value, Key::ParamCountByRow, m_paramCountByRow, allocator);
    if (m_leftMarginParamBar != 0)
        addInt(value, Key::LeftMarginParamBar, m_leftMarginParamBar, allocator);
    if (m_topMarginParamBar != 0)
        addInt(value, Key::TopMarginParamBar, m_topMarginParamBar, allocator);
    if (m_paramInterval != 4)
        addInt(value, Key::ParamInterval, m_paramInterval, allocator);
    if (!m_isSearchByDefaultParam)
        addBool(value, Key::IsSearchByDefaultParam, false, allocator);
    if (!m_showInfiniteStr.isEmpty())
        HJson::addString(value, Key::ShowInfiniteStr, m_showInfiniteStr, allocator);
    if (m_pageDateFormat != 0)
        addInt(value, Key::PageDF, m_pageDateFormat, allocator);
    if (m_pageTimeFormat != 0)
        addInt(value, Key::PageTF, m_pageTimeFormat, allocator);
    if (m_isSpreadReport) {
        addBool(value, Key::SpreadRpt, true, allocator);
        addBool(value, Key::NotCalcExpr, m_isNotCalcExpr, allocator);
        addBool(value, Key::ShowGridLine, m_isShowGridLine, allocator);
        addBool(value, Key::AllowedEditContent, m_isAllowedEditContent, allocator);
        addBool(value, Key::ShowExprTag, m_isShowExprTag, allocator);
        addBool(value, Key::SpreadRptPaging, m_isSpreadReportPaging, allocator);
        if (m_isOfflineUpload) {
            addBool(value, Key::OfflineUpload, true, allocator);
            if (m_isOfflineUploadEncryption)
                addBool(value, Key::OfflineUploadEncpt, true, allocator);
        }
        if (!m_isShowRowIndex)
            addBool(value, Key::ShowRowIndex, false, allocator);
        if (!m_isShowColIndex)
            addBool(value, Key::ShowColIndex, false, allocator);
    }
    if (!m_sheetNameListOfTPC.isEmpty()) {
        rapidjson::Value names(rapidjson::kArrayType);
        for (const QString &name : m_sheetNameListOfTPC)
            names.PushBack(HJson::stringValue(name, allocator), allocator);
        value.AddMember(rapidjson::StringRef(Key::SheetNameListOfTPC), names, allocator);
    }
    if (m_isAllowPluginFullScreen) {
        addBool(value, Key::AllowPluginFullScreen, true, allocator);
        addColor(value, Key::BKColorPluginFullScreen, m_bkColorOfPluginFullScreen, allocator);
    }
    if (m_isAutoPaperSize)
        addBool(value, Key::AutoPaperSize, true, allocator);
    if (!m_isAutoFontSize)
        addBool(value, Key::AutoFontSize, false, allocator);
    if (m_isUseRealDataByExcel)
        addBool(value, Key::UseRealDataByExcel, true, allocator);
    if (!m_isExportNoSpaceCell)
        addBool(value, Key::ExportNoSpaceCell, false, allocator);
    if (m_isCheckDataTypeFormat)
        addBool(value, Key::CheckDataTypeFormat, true, allocator);
    if (m_isCompressModelFile)
        addBool(value, Key::CompressModelFile, true, allocator);
    if (m_isMultiThreadOfDS)
        addBool(value, Key::MultiThreadOfDS, true, allocator);
    if (!m_isAllowAddRowInCellModel)
        addBool(value, Key::AllowAddRowInCellModel, false, allocator);
    if (!m_isAllowDelRowInCellModel)
        addBool(value, Key::AllowDelRowInCellModel, false, allocator);
    if (!m_watermarkText.isEmpty()) {
        HJson::addString(value, Key::WatermarkText, m_watermarkText, allocator);
        HJson::addString(value, Key::WatermarkFontName, m_watermarkFontName, allocator);
        addInt(value, Key::WatermarkFontSize, m_watermarkFontSize, allocator);
        value.AddMember(rapidjson::StringRef(Key::WatermarkFontColor),
                        rapidjson::Value(unsigned(m_watermarkFontColor)), allocator);
        addInt(value, Key::WatermarkAngle, m_watermarkAngle, allocator);
        addInt(value, Key::WatermarkGapH, m_watermarkGapH, allocator);
        addInt(value, Key::WatermarkGapV, m_watermarkGapV, allocator);
        if (m_isShowWatermarkInPreview)
            addBool(value, Key::ShowWatermarkInPreview, true, allocator);
    }
    if (!m_isCellExprValueQuotationMark)
        addBool(value, Key::CellExprValueQuotationMark, false, allocator);
    if (m_owner && !m_owner->isAllowFrameSel())
        addBool(value, Key::AllowFrameSel, false, allocator);
    if (m_owner && m_owner->isShowDragGridAni())
        addBool(value, Key::ShowDragGridAni, true, allocator);
    if (isShowBarcodeText())
        addBool(value, Key::ShowBarcodeText, true, allocator);
}

void HTabulexOption::loadFromJsonData(const rapidjson::Value &value)
{
    if (!value.IsObject())
        return;
    const rapidjson::Value &v = value;
    readBool(v, Key::CellPicInTopLayer, [this](bool b) { setCellPicInTopLayer(b); });
    readString(v, Key::ExprErrorStr, [this](const QString &s) { m_exprErrorStr = s; });
    readColor(v, Key::SheetBKColor, [this](quint32 c) { m_sheetBKColor = c; });
    readString(v, Key::SheetBKImage, [this](const QString &s) {
        // Older writers stored the picture as lower-case hexadecimal; a
        // capital letter early on tells Base64 from it.
        QByteArray text = s.toUtf8();
        m_sheetBKImage = isBase64(text) ? QByteArray::fromBase64(text) : QByteArray::fromHex(text);
    });
    readInt(v, Key::SheetBKImageStretchType, [this](int n) { m_sheetBKImageStretchType = n; });
    readBool(v, Key::WebCellPercent, [this](bool b) { m_isWebCellPercent = b; });
    readBool(v, Key::KeepHVRatio, [this](bool b) { m_isKeepHVRatio = b; });
    readInt(v, Key::RepaintInterval, [this](int n) { m_repaintInterval = n; });
    readBool(v, Key::ShowParamToolBar, [this](bool b) { m_isShowParamToolBar = b; });
    readBool(v, Key::ShowToolBar, [this](bool b) { m_isShowToolBar = b; });
    readBool(v, Key::ShowSheetNameTag, [this](bool b) { m_isShowSheetNameTag = b; });
    readString(v, Key::ModelJS, [this](const QString &s) { m_modelJS = s; });
    readString(v, Key::AddRecordBtnShowJS, [this](const QString &s) { m_addRecordBtnShowJS = s; });
    readString(v, Key::AddRecordBtnHyperlink,
               [this](const QString &s) { m_addRecordBtnHyperlink = s; });
    readBool(v, Key::AlertReport, [this](bool b) { m_isAlertReport = b; });
    readString(v, Key::ChartTheme, [this](const QString &s) { m_chartTheme = s; });
    readBool(v, Key::IsShowCenter, [this](bool b) { m_isShowCenter = b; });
    readString(v, Key::ModelRepaintRegions,
               [this](const QString &s) { m_modelRepaintRegions = s; });
    readInt(v, Key::ParamCountByRow, [this](int n) { m_paramCountByRow = n; });
    readInt(v, Key::LeftMarginParamBar, [this](int n) { m_leftMarginParamBar = n; });
    readInt(v, Key::TopMarginParamBar, [this](int n) { m_topMarginParamBar = n; });
    readInt(v, Key::ParamInterval, [this](int n) { m_paramInterval = n; });
    readBool(v, Key::IsSearchByDefaultParam, [this](bool b) { m_isSearchByDefaultParam = b; });
    readString(v, Key::ShowInfiniteStr, [this](const QString &s) { m_showInfiniteStr = s; });
    readInt(v, Key::PageDF, [this](int n) { m_pageDateFormat = n; });
    readInt(v, Key::PageTF, [this](int n) { m_pageTimeFormat = n; });
    readBool(v, Key::SpreadRpt, [this](bool b) { m_isSpreadReport = b; });
    readBool(v, Key::NotCalcExpr, [this](bool b) { m_isNotCalcExpr = b; });
    readBool(v, Key::ShowGridLine, [this](bool b) { m_isShowGridLine = b; });
    readBool(v, Key::AllowedEditContent, [this](bool b) { m_isAllowedEditContent = b; });
    readBool(v, Key::ShowExprTag, [this](bool b) { m_isShowExprTag = b; });
    readBool(v, Key::SpreadRptPaging, [this](bool b) { m_isSpreadReportPaging = b; });
    readBool(v, Key::OfflineUpload, [this](bool b) { m_isOfflineUpload = b; });
    readBool(v, Key::OfflineUploadEncpt, [this](bool b) { m_isOfflineUploadEncryption = b; });
    readBool(v, Key::ShowRowIndex, [this](bool b) { m_isShowRowIndex = b; });
    readBool(v, Key::ShowColIndex, [this](bool b) { m_isShowColIndex = b; });
    if (const rapidjson::Value *names = HJson::member(v, Key::SheetNameListOfTPC)) {
        if (names->IsArray()) {
            m_sheetNameListOfTPC.clear();
            for (const rapidjson::Value &name : names->GetArray()) {
                if (name.IsString())
                    m_sheetNameListOfTPC.append(HJson::toQString(name));
            }
        }
    }
    // Companion members are read only under their leading member.
    bool allowFullScreen = false;
    if (HJson::readBool(v, Key::AllowPluginFullScreen, &allowFullScreen)) {
        m_isAllowPluginFullScreen = allowFullScreen;
        readColor(v, Key::BKColorPluginFullScreen,
                  [this](quint32 c) { m_bkColorOfPluginFullScreen = c; });
    }
    readBool(v, Key::AutoPaperSize, [this](bool b) { m_isAutoPaperSize = b; });
    readBool(v, Key::AutoFontSize, [this](bool b) { m_isAutoFontSize = b; });
    readBool(v, Key::UseRealDataByExcel, [this](bool b) { m_isUseRealDataByExcel = b; });
    readBool(v, Key::ExportNoSpaceCell, [this](bool b) { m_isExportNoSpaceCell = b; });
    readBool(v, Key::CheckDataTypeFormat, [this](bool b) { m_isCheckDataTypeFormat = b; });
    readBool(v, Key::CompressModelFile, [this](bool b) { m_isCompressModelFile = b; });
    readBool(v, Key::MultiThreadOfDS, [this](bool b) { m_isMultiThreadOfDS = b; });
    readBool(v, Key::AllowAddRowInCellModel, [this](bool b) { m_isAllowAddRowInCellModel = b; });
    readBool(v, Key::AllowDelRowInCellModel, [this](bool b) { m_isAllowDelRowInCellModel = b; });
    if (HJson::readString(v, Key::WatermarkText, &m_watermarkText)) {
        readString(v, Key::WatermarkFontName,
                   [this](const QString &s) { m_watermarkFontName = s; });
        readInt(v, Key::WatermarkFontSize, [this](int n) { m_watermarkFontSize = n; });
        if (const rapidjson::Value *color = HJson::member(v, Key::WatermarkFontColor)) {
            if (color->IsUint())
                m_watermarkFontColor = color->GetUint();
        }
        readInt(v, Key::WatermarkAngle, [this](int n) { m_watermarkAngle = n; });
        readInt(v, Key::WatermarkGapH, [this](int n) { m_watermarkGapH = n; });
        readInt(v, Key::WatermarkGapV, [this](int n) { m_watermarkGapV = n; });
        readBool(v, Key::ShowWatermarkInPreview,
                 [this](bool b) { m_isShowWatermarkInPreview = b; });
    }
    readBool(v, Key::CellExprValueQuotationMark,
             [this](bool b) { m_isCellExprValueQuotationMark = b; });
    if (m_owner) {
        readBool(v, Key::AllowFrameSel, [this](bool b) { m_owner->setAllowFrameSel(b); });
        readBool(v, Key::ShowDragGridAni, [this](bool b) { m_owner->setShowDragGridAni(b); });
    }
    readBool(v, Key::ShowBarcodeText, [this](bool b) { setShowBarcodeText(b); });
}
