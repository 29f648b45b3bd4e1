#pragma once
// Writer of the tagged binary sheet stream: a whole workbook, one sheet or a
// rectangular cell range of one sheet, as a version, a content scope and a
// sequence of tagged records (big-endian Qt data streams in their default
// settings). Every pool index a written cell holds refers to a pool record of
// the same stream, so the stream reads into any workbook (HSheetLoader).
//
// Created on the stack for one call on the workbook's thread; holds only the
// workbook, whose sheets and pools it reads and never changes. The pools
// collected for one stream are local to that call.
#include <QByteArray>
#include <QMap>
#include <QString>

#include "spreadsheet/model/HCell.h"

class HCellData;
class HSheet;
class HSpreadsheet;
class QDataStream;

// Base of writer and reader: the workbook (not owned) and the content scope.
class HSheetFile
{
public:
    // What a stream holds; written as qint16 after the version.
    enum HSaveContentScopsTag {
        SaveContentScope_Spreadsheet = 1, // the whole workbook
        SaveContentScope_Sheet = 2,       // one sheet
        SaveContentScope_Cells = 3,       // a cell range of one sheet
    };

    // Record tags; each record starts with its tag as qint16 and has no
    // length, so a reader must know every tag it meets.
    enum HRecordTag {
        Tag_Font = 3,
        Tag_Pen = 5,
        Tag_Picture = 6,
        Tag_Text = 7,
        Tag_ColumnAttr = 8,
        Tag_RowAttr = 9,
        Tag_BarCode = 10,
        Tag_CurrentSheet = 12,
        Tag_Sheet = 13,
        Tag_ColumnCount = 14,
        Tag_RowCount = 15,
        Tag_ColumnAttrUse = 16,
        Tag_RowAttrUse = 17,
        Tag_FixedColumns = 18,
        Tag_FixedRows = 19,
        Tag_TopLeftCell = 20,
        Tag_Selection = 21,
        Tag_Cell = 22,
        Tag_MergedGroup = 23,
        Tag_EndOfSheet = 24,
        Tag_PageSetup = 25,
        Tag_CustomSpreadsheetData = 26,
        Tag_CustomCellData = 27,
    };

    static constexpr qint16 StreamVersion = 1;

    explicit HSheetFile(HSpreadsheet *spreadsheet)
        : m_spreadsheet(spreadsheet)
    {
    }

protected:
    HSpreadsheet *m_spreadsheet = nullptr;
};

class HSheetSaver : public HSheetFile
{
public:
    explicit HSheetSaver(HSpreadsheet *spreadsheet);

    // Head and workbook stream into a file opened with truncation, then
    // sig_saveToFileFinished(). A file that cannot be opened: nothing
    // happens and no signal is emitted.
    void saveToFile(const QString &path);
    // Replaces `bytes` by the head and the workbook stream (sheetIndex -1)
    // or the sheet stream of the listed sheet at sheetIndex; then
    // sig_saveToStreamFinished().
    void saveToStream(QByteArray &bytes, int sheetIndex);
    // Replaces `bytes` by the headless cell-range stream of x1..x2, y1..y2
    // of the listed sheet at sheetIndex; then sig_saveCellsToStreamFinished().
    void saveCellsToStream(QByteArray &bytes, int sheetIndex, int x1, int y1, int x2, int y2);

    // ---- Steps of the writers above ----
    // The head: QString "HSpreadsheet".
    void saveType(QDataStream &stream);
    void saveVersion(QDataStream &stream);
    void saveContentScope(QDataStream &stream, HSaveContentScopsTag scope);
    // Everything after the head. Scope 1 when sheetIndex is -1, else 2 when
    // all four coordinates are -1, else 3. A sheetIndex naming no listed
    // sheet writes version and scope only.
    void saveFor2_1(QDataStream &stream, int sheetIndex, int x1, int y1, int x2, int y2);
    // Records 13, 14, 15, 18, 19, 20, then the column and row attribute
    // uses (16, 17) and the sheet-local attribute records (8, 9).
    void saveSheetInfo(QDataStream &stream, HSheet *sheet);
    // The range head of scope 3: coordinates, then widths when the range
    // spans every data row and heights when it spans every data column.
    void saveCellsInfo(QDataStream &stream, HSheet *sheet, int x1, int y1, int x2, int y2);
    // Record 22 of a record whose indices are already stream-local, then
    // record 27 with the bytes a receiver of sig_saveCustomCellData writes
    // for the record's custom data.
    void saveCellData(QDataStream &stream, const HCellData &record, int x, int y);
    // Record 23 for each begin -> end pair, in the map's order.
    void saveCellGroups(QDataStream &stream, const QMap<HCell, HCell> &groups);
    // Record 12 (current sheet) and record 26 (custom workbook data).
    void saveSpreadsheetInfo(QDataStream &stream);
};
