#pragma once
// Reader of the tagged binary sheet stream that HSheetSaver writes.
//
// Streams arrive from outside (clipboard, binary files), so a load runs in
// two phases: the whole stream is first read and checked into temporaries
// (counts capped, every pool index checked against the stream's own pool
// records, every QDataStream status tested), and the workbook changes only
// once that succeeded. A truncated, corrupt or unknown stream loads nothing
// and leaves the workbook as it was. Custom data reach the workbook's hook
// signals only while applying, so receivers never see a refused stream.
//
// Created on the stack for one call on the workbook's thread; holds only
// the workbook. Records it creates belong to the sheets they are stored in;
// records it discards are deleted with their custom data (through the
// workbook's destroyCustomData). Pictures are kept as the PNG bytes the
// stream holds, checked but not decoded.
#include <QByteArray>
#include <QString>

#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/model/HCell.h"

class HSheet;
class HSpreadsheet;
class QDataStream;

class HSheetLoader : public HSheetFile
{
public:
    // Caps on what a stream may ask for; a stream beyond them is refused.
    static constexpr int MaxColumnCount = 16384 + 1;   // header column included
    static constexpr int MaxRowCount = 1048576 + 1;    // header row included
    // Columns and rows of all sheets of one load together, the template
    // file's budget: one sheet at both caps fits, a second one does not.
    static constexpr qint64 MaxTotalLines = qint64(1) << 21;
    static constexpr int MaxSheets = 1024;
    static constexpr int MaxLineSize = 1 << 16;        // width or height in pixels
    static constexpr qint64 MaxGroupBlocks = 1 << 20;  // merged-group blocks of one load
    // A picture over g_maxPicturePixels (HGlobal.h) is refused as well.
    static constexpr int MaxImageSide = 1 << 14;       // pixels
    static constexpr qint64 MaxLoadPicturePixels = qint64(1) << 28; // all pictures of one load
    static constexpr int MaxAttrIndex = 1 << 20;       // stream-local attribute index
    static constexpr double MaxFontSize = 4096;        // points or pixels
    static constexpr int MaxFontFamilies = 64;         // fallback families of one font

    explicit HSheetLoader(HSpreadsheet *spreadsheet);

    // Reads the QString head; only "HSpreadsheet" is followed by a workbook
    // load. Emits sig_loadFromFileFinished() whenever the file opened; a file
    // that does not open: nothing happens. True when the workbook changed.
    bool loadFromFile(const QString &path);
    // Loads a headless stream: a range or sheet stream at target begin cell
    // (bx, by); (ex, ey) an optional target end (ex == -1: none), cells and
    // groups outside it are dropped; `select` selects the loaded range.
    // Emits sig_loadFromStreamFinished() in every case. True when the
    // stream was read whole and applied; callers may ignore the result.
    bool loadFromStream(QByteArray &bytes, int bx, int by, int ex, int ey, bool select);
    // Version (only 1 is read further), then loadFor2_1.
    bool load(QDataStream &stream, int bx, int by, int ex, int ey, bool select);
    // Scope and records to the end of the stream; nothing changes unless the
    // whole rest of the stream reads cleanly.
    bool loadFor2_1(QDataStream &stream, int bx, int by, int ex, int ey, bool select);

    // The extent of a cell-range stream, for paste: begin and end become
    // the stream's first and last cell and its column widths and row heights
    // (when it carries them) are set on `sheet` from the sheet's selection
    // begin cell on; nothing is appended. Both cells are (-1, -1) and the
    // sheet is untouched for any other scope or a stream that does not read
    // cleanly.
    static void getStreamBeginEndCell(QByteArray &bytes, HSheet *sheet, HCell *begin, HCell *end);

    // The sheet a range stream loads into; null (the default) is the
    // workbook's current sheet. An undo store loads into its own sheet,
    // which need not be the current one. The sheet must belong to the
    // workbook and outlive the loads.
    void setRangeTarget(HSheet *sheet) { m_rangeTarget = sheet; }
    // A load lays the target sheet's pages out again; a caller loading many
    // ranges in a row (a fill) turns that off and lays them out once.
    void setPagesLaidOut(bool b) { m_layPages = b; }

private:
    HSheet *m_rangeTarget = nullptr;
    bool m_layPages = true;
};
