#pragma once
// The database binding of one design cell: data source and field, expansion,
// parents, filter, statistics, order, data dictionary, paging, multi-column
// layout, sub-report, image field, retraction, repaint regions, scrolling,
// input control and chart plug-in. A plain value; a design sheet keeps one on
// the heap as the custom data of each bound grid cell, owns it and counts it
// as a live object (the record itself counts nothing).
//
// Enumerated fields hold whatever number they are given; nothing checks the
// range. The DB cell type follows the plug-in text and the sub-report sheet
// list (see their setters), and a type of 1 never survives a copy, an
// assignment or the JSON reader.
#include <QDataStream>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <rapidjson/fwd.h>

#include "spreadsheet/model/HCell.h"
#include "tabulex/engine/HDBStyle.h"

class HDBCellData
{
public:
    HDBCellData();
    HDBCellData(const HDBCellData &other);
    HDBCellData &operator=(const HDBCellData &other);
    virtual ~HDBCellData();

    // Every scalar and cell field back to the value of a new record; the
    // strings and the sheet name list keep their contents.
    void initialize();

    // Every field equal (the DB cell type included, as stored).
    bool operator==(const HDBCellData &other) const;
    bool operator!=(const HDBCellData &other) const { return !(*this == other); }

    // A cell bound to a field: both the data source and the field are named.
    bool isFieldCell() const { return !m_dataSourceName.isEmpty() && !m_fieldName.isEmpty(); }
    bool isControlCell() const { return !m_controlInfo.isEmpty(); }

    // Setters assign only a value that differs from the current one.

    // Kept as given, 1 included; see setPluginInfo and setSubReportSheetNameList.
    void setDBCellType(HDBStyle::HDBCellType type);
    HDBStyle::HDBCellType dbCellType() const { return m_dbCellType; }
    void setDataSourceName(const QString &name);
    const QString &dataSourceName() const { return m_dataSourceName; }
    void setFieldName(const QString &name);
    const QString &fieldName() const { return m_fieldName; }
    void setDataAttribution(HDBStyle::HDataAttribution attribution);
    HDBStyle::HDataAttribution dataAttribution() const { return m_dataAttribution; }
    void setExpandOri(HDBStyle::HExpandOri ori);
    HDBStyle::HExpandOri expandOri() const { return m_expandOri; }
    void setStatisticType(HDBStyle::HStatisticsType type);
    HDBStyle::HStatisticsType statisticType() const { return m_statisticType; }
    void setMinRecordCount(int count);
    int minRecordCount() const { return m_minRecordCount; }
    void setDataListToGroup(bool b);
    bool isDataListToGroup() const { return m_isDataListToGroup; }

    // The parent cells count only while their type is DataParentType_Custom.
    void setLeftParentType(HDBStyle::HDataParentType type);
    HDBStyle::HDataParentType leftParentType() const { return m_leftParentType; }
    void setLeftParentCell(const HCell &cell);
    const HCell &leftParentCell() const { return m_leftParentCell; }
    void setTopParentType(HDBStyle::HDataParentType type);
    HDBStyle::HDataParentType topParentType() const { return m_topParentType; }
    void setTopParentCell(const HCell &cell);
    const HCell &topParentCell() const { return m_topParentCell; }

    void setOrderType(HDBStyle::HOrderType type);
    HDBStyle::HOrderType orderType() const { return m_orderType; }
    void setFilterExpr(QString expr);
    const QString &filterExpr() const { return m_filterExpr; }
    void setDependentParent(bool b);
    bool isDependentParent() const { return m_isDependentParent; }

    // Data dictionary: the stored value is looked up in actualFieldName of
    // the source and showFieldName is shown instead.
    void setDataDictDsName(const QString &name);
    const QString &dataDictDsName() const { return m_dataDictDsName; }
    void setActualFieldName(const QString &name);
    const QString &actualFieldName() const { return m_actualFieldName; }
    void setShowFieldName(const QString &name);
    const QString &showFieldName() const { return m_showFieldName; }

    void setFieldPaging(bool b);
    bool isFieldPaging() const { return m_isFieldPaging; }
    void setPagingAfterRow(bool b);
    bool isPagingAfterRow() const { return m_isPagingAfterRow; }
    void setPagingFieldRowCount(quint8 count);
    quint8 pagingFieldRowCount() const { return m_pagingFieldRowCount; }

    void setMutliColumn(bool b);
    bool isMutliColumn() const { return m_isMutliColumn; }
    void setMutliColCount(int count);
    int mutliColCount() const { return m_mutliColCount; }
    void setColumnFirst(bool b);
    bool isColumnFirst() const { return m_isColumnFirst; }

    // ---- Sub-report ----
    // The single name leaves the DB cell type alone; the design sheet sets
    // the type itself where it sets the name.
    void setSubReportSheetName(const QString &name);
    const QString &subReportSheetName() const { return m_subReportSheetName; }
    void setSubReportBeginCell(const HCell &cell);
    const HCell &subReportBeginCell() const { return m_subReportBeginCell; }
    void setSubReportEndCell(const HCell &cell);
    const HCell &subReportEndCell() const { return m_subReportEndCell; }
    // A list that differs makes the cell a sub-report cell (type 3) when it
    // is non-empty and an ordinary one (type 0) when it is empty.
    void setSubReportSheetNameList(const QStringList &names);
    const QStringList &subReportSheetNameList() const { return m_subReportSheetNameList; }
    void setShowSubReportScrollBar(bool b);
    bool isShowSubReportScrollBar() const { return m_isShowSubReportScrollBar; }
    void setShowCenterSubReport(bool b);
    bool isShowCenterSubReport() const { return m_isShowCenterSubReport; }
    void setSubReportCellPercent(bool b);
    bool isSubReportCellPercent() const { return m_isSubReportCellPercent; }
    void setSubReportKeepHVRatio(bool b);
    bool isSubReportKeepHVRatio() const { return m_isSubReportKeepHVRatio; }

    // ---- Image field, retraction, repaint regions, pages, scrolling ----
    void setImageField(bool b);
    bool isImageField() const { return m_isImageField; }
    void setDBImageSource(HDBStyle::HDBImageSource source);
    HDBStyle::HDBImageSource dbImageSource() const { return m_dbImageSource; }
    void setImagePathStr(const QString &path);
    const QString &imagePathStr() const { return m_imagePathStr; }

    void setRetractSubCell(bool b);
    bool isRetractSubCell() const { return m_isRetractSubCell; }
    void setShowLastSubCell(bool b);
    bool isShowLastSubCell() const { return m_isShowLastSubCell; }
    void setRetractAtInit(bool b);
    bool isRetractAtInit() const { return m_isRetractAtInit; }

    // A JSON object text describing the regions repainted on a click.
    void setRepaintRegions(const QString &regions);
    const QString &repaintRegions() const { return m_repaintRegions; }

    void setCompleteRowForLastPage(bool b);
    bool isCompleteRowForLastPage() const { return m_isCompleteRowForLastPage; }
    void setCompleteRowForEveryPage(bool b);
    bool isCompleteRowForEveryPage() const { return m_isCompleteRowForEveryPage; }

    void setIntervalScrollH(int interval);
    int intervalScrollH() const { return m_intervalScrollH; }
    void setIntervalScrollV(int interval);
    int intervalScrollV() const { return m_intervalScrollV; }
    void setStepScrollV(int step);
    int stepScrollV() const { return m_stepScrollV; }

    // ---- Control and plug-in ----
    // A JSON object text describing the cell's input control.
    void setControlInfo(const QString &info);
    const QString &controlInfo() const { return m_controlInfo; }
    // A text that differs makes the cell a plug-in cell (type 4) when it is
    // non-empty and an ordinary one (type 0) when it is empty.
    void setPluginInfo(const QString &info);
    const QString &pluginInfo() const { return m_pluginInfo; }
    void setPluginType(const QString &type);
    const QString &pluginType() const { return m_pluginType; }

    void setDemergeAndCopyCell(bool b);
    bool isDemergeAndCopyCell() const { return m_isDemergeAndCopyCell; }
    void setMergeExpandCellStr(bool b);
    bool isMergeExpandCellStr() const { return m_isMergeExpandCellStr; }

    // ---- JSON: the "CD" object of a template cell ----

    // Adds the record's members to an object value, in a fixed order, leaving
    // out most of those that hold their default; a value that is not an
    // object is left alone.
    void saveToJsonStream(rapidjson::Value &object,
                          rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator) const;
    // Applies the members of a "CD" object through the setters. A member that
    // is absent or of another JSON type leaves its field as it is (the two
    // parent types then become 1 and the order type 0), and a pair of members
    // read together is applied only when both are usable. "FieldName" passes
    // through fieldReference, a JSON object text mapping field names to the
    // names to store. A value that is not an object changes nothing. Input of
    // any shape is safe.
    void loadFromJsonStream(const rapidjson::Value &object,
                            const QString &fieldReference = QString());

private:
    // Every field, as a tuple of references: one list serves copying and
    // comparing, so a new field cannot be left out of one of them.
    template<typename Self>
    static auto fields(Self &self);

    HDBStyle::HDBCellType m_dbCellType = HDBStyle::DBCellType_Data;
    QString m_dataSourceName;
    QString m_fieldName;
    HDBStyle::HDataAttribution m_dataAttribution = HDBStyle::DataAttribution_Group;
    HDBStyle::HExpandOri m_expandOri = HDBStyle::ExpandOri_Vertical;
    HDBStyle::HStatisticsType m_statisticType = HDBStyle::StatisticsType_Sum;
    int m_minRecordCount = 0;
    bool m_isDataListToGroup = false;
    HDBStyle::HDataParentType m_leftParentType = HDBStyle::DataParentType_Default;
    HCell m_leftParentCell;
    HDBStyle::HDataParentType m_topParentType = HDBStyle::DataParentType_Default;
    HCell m_topParentCell;
    HDBStyle::HOrderType m_orderType = HDBStyle::OrderType_None;
    QString m_filterExpr;
    bool m_isDependentParent = true;
    QString m_dataDictDsName;
    QString m_actualFieldName;
    QString m_showFieldName;
    bool m_isFieldPaging = false;
    bool m_isPagingAfterRow = true;
    quint8 m_pagingFieldRowCount = 0;
    bool m_isMutliColumn = false;
    int m_mutliColCount = 0;
    bool m_isColumnFirst = false;
    QString m_subReportSheetName;
    HCell m_subReportBeginCell{1, 1};
    HCell m_subReportEndCell;
    QStringList m_subReportSheetNameList;
    bool m_isShowSubReportScrollBar = true;
    bool m_isShowCenterSubReport = true;
    bool m_isSubReportCellPercent = false;
    bool m_isSubReportKeepHVRatio = false;
    bool m_isImageField = false;
    HDBStyle::HDBImageSource m_dbImageSource = HDBStyle::DBImageSource_Default;
    QString m_imagePathStr;
    bool m_isRetractSubCell = false;
    bool m_isShowLastSubCell = false;
    bool m_isRetractAtInit = true;
    QString m_repaintRegions;
    bool m_isCompleteRowForLastPage = false;
    bool m_isCompleteRowForEveryPage = false;
    int m_intervalScrollH = 0;
    int m_intervalScrollV = 0;
    int m_stepScrollV = 0;
    QString m_controlInfo;
    QString m_pluginInfo;
    QString m_pluginType;
    bool m_isDemergeAndCopyCell = false;
    bool m_isMergeExpandCellStr = false;
};

// The 40-field stream form of the custom-data block. It does not carry the
// dependent-parent flag, the sheet name list, or the cell-percent and
// keep-ratio flags. The reader goes through the setters (a plug-in text read
// back makes type 4), keeps a type of 1, and past the end of the data takes
// zero, false and empty values, so a cut block is safe.
QDataStream &operator<<(QDataStream &out, const HDBCellData &data);
QDataStream &operator>>(QDataStream &in, HDBCellData &data);
