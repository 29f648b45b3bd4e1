/*
 * Declares the option set of a report template: a private field per locally held option with its
 * default beside it, inline accessors, and two ways to store the whole. The initial values are
 * part of the JSON format, because saveToJsonData omits many members that equal them and
 * loadFromJsonData leaves absent ones alone. A new option therefore needs a field with a default,
 * accessors, and matching code in both directions of each format that is to carry it. Options that
 * live in the widget have no field here and are reached through the owner.
 */
#pragma once
// The report-wide options of a template, owned by its report object for the
// report object's whole life. Four of them (cell pictures on top, bar-code
// text, selection frame, drag animation) live in the workbook widget itself
// and are read and written there. Colours are 32-bit ARGB.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <rapidjson/fwd.h>

// Names are enough here because the header handles both classes through pointers alone. The
// conversion from the report class to its HSpreadsheet base takes place in the constructor's
// source file, which includes the full definition.
class HSpreadsheet;
class HTabulex;

// The inline setters store what they are given, with no range check and no notification, so a
// caller that wants a change to become visible has to see to that itself. The allocator type has
// to match the one the HJson helpers take, since saveToJsonData hands it on to them.
class HTabulexOption
{
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // The owner may be null: the forwarded getters then answer false and their setters do nothing.
    // Otherwise it has to stay valid for as long as this object uses it.
    explicit HTabulexOption(HTabulex *owner);

    // ---- Binary record ----
    // Replaces `bytes` with the 51-field record. The watermark angle and gaps,
    // the preview and quotation-mark flags and the workbook flags are not
    // part of it.
    void saveToStream(QByteArray &bytes) const;
    // Reads all 51 fields; an empty array changes nothing. Fields past the end
    // of a short record become zero, false or empty.
    void loadFromStream(QByteArray &bytes);

    // ---- JSON members of the template's root object ----
    void saveToJsonData(rapidjson::Value &value, Allocator &allocator) const;
    // Reads the members present. A member of another JSON type than its
    // writer produces is skipped, as is a companion member ("WatermarkFontSize"
    // and the like) whose leading member is absent.
    void loadFromJsonData(const rapidjson::Value &value);

    // The getters for strings, bytes and lists return references to the fields. Such a reference
    // shows later changes and must not be kept beyond the life of this object; a copy is cheap,
    // because Qt shares the data until one side changes.
    const QString &exprErrorStr() const { return m_exprErrorStr; }
    void setExprErrorStr(const QString &s) { m_exprErrorStr = s; }
    // 0xFFFFFFFF: no background colour.
    quint32 sheetBKColor() const { return m_sheetBKColor; }
    void setSheetBKColor(quint32 argb) { m_sheetBKColor = argb; }
    const QByteArray &sheetBKImage() const { return m_sheetBKImage; }
    // Takes the raw picture bytes. The binary record stores them as they are, while the JSON
    // writer converts them to Base64.
    void setSheetBKImage(const QByteArray &image) { m_sheetBKImage = image; }
    int sheetBKImageStretchType() const { return m_sheetBKImageStretchType; }
    // The JSON keeps this number only together with a picture, whereas the binary record stores it
    // in either case.
    void setSheetBKImageStretchType(int type) { m_sheetBKImageStretchType = type; }
    bool isWebCellPercent() const { return m_isWebCellPercent; }
    void setWebCellPercent(bool b) { m_isWebCellPercent = b; }
    bool isKeepHVRatio() const { return m_isKeepHVRatio; }
    void setKeepHVRation(bool b) { m_isKeepHVRatio = b; }
    int repaintInterval() const { return m_repaintInterval; }
    void setRepaintInterval(int interval) { m_repaintInterval = interval; }
    bool isShowParamToolBar() const { return m_isShowParamToolBar; }
    void setShowParamToolBar(bool b) { m_isShowParamToolBar = b; }
    bool isShowToolBar() const { return m_isShowToolBar; }
    void setShowToolBar(bool b) { m_isShowToolBar = b; }
    bool isShowSheetNameTag() const { return m_isShowSheetNameTag; }
    void setShowSheetNameTag(bool b) { m_isShowSheetNameTag = b; }
    const QString &modelJS() const { return m_modelJS; }
    void setModelJS(const QString &s) { m_modelJS = s; }
    const QString &addRecordBtnShowJS() const { return m_addRecordBtnShowJS; }
    void setAddRecordBtnShowJS(const QString &s) { m_addRecordBtnShowJS = s; }
    const QString &addRecordBtnHyperlink() const { return m_addRecordBtnHyperlink; }
    void setAddRecordBtnHyperlink(const QString &s) { m_addRecordBtnHyperlink = s; }
    bool isAlertReport() const { return m_isAlertReport; }
    void setAlertReport(bool b) { m_isAlertReport = b; }
    const QString &chartTheme() const { return m_chartTheme; }
    void setChartTheme(const QString &s) { m_chartTheme = s; }
    bool isShowCenter() const { return m_isShowCenter; }
    void setShowCenter(bool b) { m_isShowCenter = b; }
    const QString &modelRepaintRegions() const { return m_modelRepaintRegions; }
    void setModelRepaintRegions(const QString &s) { m_modelRepaintRegions = s; }
    int paramCountByRow() const { return m_paramCountByRow; }
    // A value of 4 is the default and leads to no JSON member; 0 or a negative number is stored as
    // given.
    void setParamCountByRow(int n) { m_paramCountByRow = n; }
    int leftMarginParamBar() const { return m_leftMarginParamBar; }
    void setLeftMarginParamBar(int n) { m_leftMarginParamBar = n; }
    int topMarginParamBar() const { return m_topMarginParamBar; }
    void setTopMarginParamBar(int n) { m_topMarginParamBar = n; }
    int paramInterval() const { return m_paramInterval; }
    void setParamInterval(int n) { m_paramInterval = n; }
    bool isSearchByDefaultParam() const { return m_isSearchByDefaultParam; }
    void setSearchByDefaultParam(bool b) { m_isSearchByDefaultParam = b; }
    const QString &showInfiniteStr() const { return m_showInfiniteStr; }
    void setShowInfiniteStr(const QString &s) { m_showInfiniteStr = s; }
    int pageDateFormat() const { return m_pageDateFormat; }
    void setPageDateFormat(int n) { m_pageDateFormat = n; }
    int pageTimeFormat() const { return m_pageTimeFormat; }
    void setPageTimeFormat(int n) { m_pageTimeFormat = n; }
    bool isSpreadReport() const { return m_isSpreadReport; }
    // Besides being an option itself, this decides whether the settings from m_isNotCalcExpr to
    // m_isShowColIndex reach the JSON at all. The binary record holds them whatever this flag
    // says.
    void setSpreadReport(bool b) { m_isSpreadReport = b; }
    bool isNotCalcExpr() const { return m_isNotCalcExpr; }
    void setNotCalcExpr(bool b) { m_isNotCalcExpr = b; }
    bool isShowGridLine() const { return m_isShowGridLine; }
    void setShowGridLine(bool b) { m_isShowGridLine = b; }
    void setAllowedEditContent(bool b) { m_isAllowedEditContent = b; }
    bool isShowExprTag() const { return m_isShowExprTag; }
    void setShowExprTag(bool b) { m_isShowExprTag = b; }
    bool isSpreadReportPaging() const { return m_isSpreadReportPaging; }
    void setSpreadReportPaging(bool b) { m_isSpreadReportPaging = b; }
    bool isOfflineUpload() const { return m_isOfflineUpload; }
    void setOfflineUpload(bool b) { m_isOfflineUpload = b; }
    bool isOfflineUploadEncryption() const { return m_isOfflineUploadEncryption; }
    // Reaches the JSON only when the spread report and offline upload flags are on as well.
    void setOfflineUploadEncryption(bool b) { m_isOfflineUploadEncryption = b; }
    bool isShowRowIndex() const { return m_isShowRowIndex; }
    void setShowRowIndex(bool b) { m_isShowRowIndex = b; }
    bool isShowColIndex() const { return m_isShowColIndex; }
    void setShowColIndex(bool b) { m_isShowColIndex = b; }
    bool isAllowPluginFullScreen() const { return m_isAllowPluginFullScreen; }
    void setAllowPluginFullScreen(bool b) { m_isAllowPluginFullScreen = b; }
    quint32 bkColorOfPluginFullScreen() const { return m_bkColorOfPluginFullScreen; }
    // Saved to JSON only while full screen is allowed, so a colour set with that flag off is gone
    // after a JSON reload.
    void setBKColorOfPluginFullScreen(quint32 argb) { m_bkColorOfPluginFullScreen = argb; }
    // Sheets whose pages the total page count skips (names case-sensitive).
    const QStringList &sheetNameListOfTotalPageCount() const { return m_sheetNameListOfTPC; }
    // Replaces the whole list; names are neither checked against existing sheets nor freed of
    // duplicates.
    void setSheetNameListOfTotalPageCount(const QStringList &names)
    {
        m_sheetNameListOfTPC = names;
    }
    bool isAutoPaperSize() const { return m_isAutoPaperSize; }
    void setAutoPaperSize(bool b) { m_isAutoPaperSize = b; }
    bool isAutoFontSize() const { return m_isAutoFontSize; }
    void setAutoFontSize(bool b) { m_isAutoFontSize = b; }
    bool isUseRealDataByExcel() const { return m_isUseRealDataByExcel; }
    void setUseRealDataByExcel(bool b) { m_isUseRealDataByExcel = b; }
    bool isExportNoSpaceCell() const { return m_isExportNoSpaceCell; }
    void setExportNoSpaceCell(bool b) { m_isExportNoSpaceCell = b; }
    bool isCheckDataTypeFormat() const { return m_isCheckDataTypeFormat; }
    void setCheckDataTypeFormat(bool b) { m_isCheckDataTypeFormat = b; }
    bool isCompressModelFile() const { return m_isCompressModelFile; }
    void setCompressModelFile(bool b) { m_isCompressModelFile = b; }
    bool isMultiThreadOfDS() const { return m_isMultiThreadOfDS; }
    void setMultiThreadOfDS(bool b) { m_isMultiThreadOfDS = b; }
    bool isAllowAddRowInCellModel() const { return m_isAllowAddRowInCellModel; }
    void setAllowAddRowInCellModel(bool b) { m_isAllowAddRowInCellModel = b; }
    bool isAllowDelRowInCellModel() const { return m_isAllowDelRowInCellModel; }
    void setAllowDelRowInCellModel(bool b) { m_isAllowDelRowInCellModel = b; }
    // Empty: no watermark.
    const QString &watermarkText() const { return m_watermarkText; }
    // Clearing the text also keeps the other watermark settings out of the JSON, so they return to
    // their defaults when the template is loaded into a new object.
    void setWatermarkText(const QString &s) { m_watermarkText = s; }
    const QString &watermarkFontName() const { return m_watermarkFontName; }
    void setWatermarkFontName(const QString &s) { m_watermarkFontName = s; }
    int watermarkFontSize() const { return m_watermarkFontSize; }
    void setWatermarkFontSize(int n) { m_watermarkFontSize = n; }
    quint32 watermarkFontColor() const { return m_watermarkFontColor; }
    void setWatermarkFontColor(quint32 argb) { m_watermarkFontColor = argb; }
    int watermarkAngle() const { return m_watermarkAngle; }
    void setWatermarkAngle(int degrees) { m_watermarkAngle = degrees; }
    int watermarkGapH() const { return m_watermarkGapH; }
    void setWatermarkGapH(int n) { m_watermarkGapH = n; }
    int watermarkGapV() const { return m_watermarkGapV; }
    void setWatermarkGapV(int n) { m_watermarkGapV = n; }
    bool isShowWatermarkInPreview() const { return m_isShowWatermarkInPreview; }
    void setShowWatermarkInPreview(bool b) { m_isShowWatermarkInPreview = b; }
    bool isCellExprValueQuotationMark() const { return m_isCellExprValueQuotationMark; }
    void setCellExprValueQuotationMark(bool b) { m_isCellExprValueQuotationMark = b; }
    // Forwarded to the workbook widget.
    bool isCellPicInTopLayer() const;
    // Takes effect in the widget at once and is lost when there is no owner, since no field here
    // could hold it.
    void setCellPicInTopLayer(bool b);
    bool isShowBarcodeText() const;
    void setShowBarcodeText(bool b);

private:
    // Not deleted by this class. Typed as the base class because the forwarded settings are all it
    // is used for.
    HSpreadsheet *m_owner;
    QString m_exprErrorStr;
    // The same bits read as a signed number give -1, which is what the JSON shows for an untouched
    // colour.
    quint32 m_sheetBKColor = 0xFFFFFFFF;
    QByteArray m_sheetBKImage;
    int m_sheetBKImageStretchType = 0;
    bool m_isWebCellPercent = false;
    bool m_isKeepHVRatio = false;
    int m_repaintInterval = 0;
    bool m_isShowParamToolBar = true;
    bool m_isShowToolBar = true;
    bool m_isShowSheetNameTag = true;
    QString m_modelJS;
    QString m_addRecordBtnShowJS;
    QString m_addRecordBtnHyperlink;
    bool m_isAlertReport = false;
    QString m_chartTheme;
    bool m_isShowCenter = false;
    QString m_modelRepaintRegions;
    // saveToJsonData compares with this number and omits the member on a match. Changing it here
    // means changing it there, and stored templates without the member would then take on the new
    // value.
    int m_paramCountByRow = 4;
    int m_leftMarginParamBar = 0;
    int m_topMarginParamBar = 0;
    int m_paramInterval = 4;
    // True by default, so its JSON member appears just for false. A short binary record, by
    // contrast, turns it into false.
    bool m_isSearchByDefaultParam = true;
    QString m_showInfiniteStr;
    int m_pageDateFormat = 0;
    int m_pageTimeFormat = 0;
    bool m_isSpreadReport = false;
    bool m_isNotCalcExpr = true;
    bool m_isShowGridLine = true;
    bool m_isAllowedEditContent = false;
    bool m_isShowExprTag = true;
    bool m_isSpreadReportPaging = false;
    bool m_isOfflineUpload = false;
    bool m_isOfflineUploadEncryption = false;
    bool m_isShowRowIndex = true;
    bool m_isShowColIndex = true;
    bool m_isAllowPluginFullScreen = false;
    quint32 m_bkColorOfPluginFullScreen = 0xFFFFFFFF;
    // An empty list is not written to JSON, so loading such a template leaves names already held
    // here in place.
    QStringList m_sheetNameListOfTPC;
    bool m_isAutoPaperSize = false;
    bool m_isAutoFontSize = true;
    bool m_isUseRealDataByExcel = false;
    bool m_isExportNoSpaceCell = true;
    bool m_isCheckDataTypeFormat = false;
    bool m_isCompressModelFile = false;
    bool m_isMultiThreadOfDS = false;
    bool m_isAllowAddRowInCellModel = true;
    bool m_isAllowDelRowInCellModel = true;
    QString m_watermarkText;
    // Filled by the constructor with a translated default name, hence no initial value here.
    QString m_watermarkFontName;
    int m_watermarkFontSize = 24;
    // As ARGB this is alpha 100, red 255, green 150 and blue 150: a light red at about 39 percent
    // opacity, since 100 / 255 is roughly 0.39.
    quint32 m_watermarkFontColor = 0x64FF9696;
    // loadFromStream does not touch the angle, the gaps or the two flags that follow, so after a
    // binary load they keep the values they had before.
    int m_watermarkAngle = 15;
    int m_watermarkGapH = 80;
    int m_watermarkGapV = 80;
    bool m_isShowWatermarkInPreview = false;
    bool m_isCellExprValueQuotationMark = true;
};
