#include "spreadsheet/files/HSheetSaver.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QVector>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Index 0 of every pool is the same default in the workbook and in a
// stream, so it maps to itself without a lookup.
constexpr int DefaultIndex = 0;

// The pools of one stream: the entries its cells use, renumbered from the
// initial entries of fresh pools on. Each workbook index is looked up once
// and then found in a plain array, so the per-cell cost stays constant; the
// value lookup behind it folds equal entries of different workbook indices
// into one stream entry.
class StreamPools
{
public:
    explicit StreamPools(HSpreadsheet *spreadsheet)
        : m_spreadsheet(spreadsheet)
        , m_fonts(nullptr)
        , m_pens(nullptr)
        , m_pics(nullptr)
        , m_texts(nullptr)
        , m_barCodes(nullptr)
    {
    }

    // Rewrites the pool indices of a record copy of the workbook into
    // stream indices.
    void localize(HCellData &c)
    {
        c.m_font = quint16(font(c.m_font));
        c.m_leftPenIndex = quint16(pen(c.m_leftPenIndex));
        c.m_topPenIndex = quint16(pen(c.m_topPenIndex));
        c.m_rightPenIndex = quint16(pen(c.m_rightPenIndex));
        c.m_bottomPenIndex = quint16(pen(c.m_bottomPenIndex));
        if (c.bkPicIndex() != 0)
            c.setBkPicIndex(quint16(pic(c.bkPicIndex())));
        c.m_textIndex = text(c.m_textIndex);
        if (c.m_cellType == HStyle::BarCode)
            c.m_property = quint16(barCode(c.m_property));
    }

    // Records 3, 5, 6, 7 and 10: fonts from 1, pens from 0 (so the default
    // pen is always present), pictures, texts and bar codes from 1.
    void write(QDataStream &out) const
    {
        for (int i = 1; i < m_fonts.count(); ++i)
            out << qint16(HSheetFile::Tag_Font) << qint32(i)
                << static_cast<const QFont &>(*m_fonts.at(i));
        for (int i = 0; i < m_pens.count(); ++i)
            out << qint16(HSheetFile::Tag_Pen) << qint32(i) << *m_pens.at(i);
        for (int i = 1; i < m_pics.count(); ++i)
            out << qint16(HSheetFile::Tag_Picture) << qint32(i) << m_pics.at(i);
        for (int i = 1; i < m_texts.count(); ++i)
            out << qint16(HSheetFile::Tag_Text) << qint32(i) << m_texts.at(i);
        for (int i = 1; i < m_barCodes.count(); ++i)
            out << qint16(HSheetFile::Tag_BarCode) << qint32(i) << *m_barCodes.at(i);
    }

private:
    // The stream index of workbook entry `index` of a pool of `poolCount`
    // entries: the default for index 0 or an index outside the pool, else
    // the cached result of `lookup`, which finds or appends the entry.
    template<typename Lookup>
    static int mapIndex(QVector<int> &cache, int index, int poolCount, Lookup lookup)
    {
        if (index <= DefaultIndex || index >= poolCount)
            return DefaultIndex;
        if (cache.size() != poolCount)
            cache.fill(-1, poolCount);
        int &local = cache[index];
        if (local < 0)
            local = qMax(lookup(index), DefaultIndex);
        return local;
    }

    int font(int index)
    {
        HFontLibrary *pool = m_spreadsheet->fontLibrary();
        return mapIndex(m_fontCache, index, pool->count(), [&](int i) {
            const HFont &f = *pool->at(i);
            const int found = m_fonts.find(f);
            return found >= 0 ? found : m_fonts.appendFont(new HFont(f));
        });
    }

    int pen(int index)
    {
        HPenLibrary *pool = m_spreadsheet->penLibrary();
        return mapIndex(m_penCache, index, pool->count(), [&](int i) {
            const HPen &p = *pool->at(i);
            const int found = m_pens.find(p);
            return found >= 0 ? found
                              : m_pens.appendPen(p.getPenStyle(), p.getWidth(), p.getColor());
        });
    }

    // Pictures are compared by their stored bytes; record 6 writes them
    // decoded. Undecodable or empty bytes end up as no picture.
    int pic(int index)
    {
        HPicLibrary *pool = m_spreadsheet->picLibrary();
        return mapIndex(m_picCache, index, pool->count(), [&](int i) {
            const QByteArray bytes = pool->getByIndex(i);
            const int found = m_pics.find(bytes);
            return found >= 0 ? found : m_pics.appendPic(bytes);
        });
    }

    int text(int index)
    {
        HTextsLibrary *pool = m_spreadsheet->textsLibrary();
        return mapIndex(m_textCache, index, pool->count(),
                        [&](int i) { return m_texts.findText(pool->at(i), true); });
    }

    int barCode(int index)
    {
        HBarCodeLibrary *pool = m_spreadsheet->barCodeLibrary();
        return mapIndex(m_barCodeCache, index, pool->count(),
                        [&](int i) { return m_barCodes.find(*pool->at(i), true); });
    }

    HSpreadsheet *m_spreadsheet;
    HFontLibrary m_fonts;
    HPenLibrary m_pens;
    HPicLibrary m_pics;
    HTextsLibrary m_texts;
    HBarCodeLibrary m_barCodes;
    QVector<int> m_fontCache, m_penCache, m_picCache, m_textCache, m_barCodeCache;
};

// The sheets a workbook stream holds: the listed sheets but page header and
// footer sheets, in list order, then the workbook's page header and page
// footer sheet, shown or not.
QList<HSheet *> workbookSheets(HSpreadsheet *spreadsheet)
{
    QList<HSheet *> sheets;
    for (int i = 0; i < spreadsheet->sheetCount(); ++i) {
        HSheet *sheet = spreadsheet->getSheetByIndex(i);
        if (sheet && sheet->sheetType() != HStyle::SheetType_PageHeader
            && sheet->sheetType() != HStyle::SheetType_PageFooter)
            sheets << sheet;
    }
    if (HSheet *header = spreadsheet->pageHeaderSheet())
        sheets << header;
    if (HSheet *footer = spreadsheet->pageFooterSheet())
        sheets << footer;
    return sheets;
}

// Records 16 and 8 (columns) or 17 and 9 (rows) of one sheet: every line
// whose attribute is not one of the three initial pool entries names an
// entry of a sheet-local pool, and the local entries from 3 on follow.
template<typename Lines, typename LocalPool, typename Attr, typename WorkbookPool>
void writeLineAttributes(QDataStream &out, const Lines &lines, const WorkbookPool *pool,
                         LocalPool &local, int (LocalPool::*append)(const Attr &), qint16 useTag,
                         qint16 attrTag)
{
    constexpr int InitialEntries = 3;
    QHash<int, int> localOf; // workbook index -> local index
    QVector<QPair<int, int>> uses;
    for (int i = 0; i < lines.size(); ++i) {
        const int index = *lines.at1(i);
        if (index < InitialEntries)
            continue;
        auto it = localOf.constFind(index);
        if (it == localOf.constEnd()) {
            const Attr &attr = *pool->at(index);
            int l = local.find(attr);
            if (l < 0)
                l = (local.*append)(attr);
            it = localOf.insert(index, l);
        }
        uses.append(qMakePair(i, it.value()));
    }
    for (const auto &use : qAsConst(uses)) {
        if (use.second > 1)
            out << useTag << qint32(use.first) << qint32(use.second);
    }
    for (int i = InitialEntries; i < local.count(); ++i)
        out << attrTag << qint32(i) << *local.at(i);
}

} // namespace

HSheetSaver::HSheetSaver(HSpreadsheet *spreadsheet)
    : HSheetFile(spreadsheet)
{
}

// ---- Whole streams ----

void HSheetSaver::saveToFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QDataStream out(&file);
    saveType(out);
    saveFor2_1(out, -1, -1, -1, -1, -1);
    emit m_spreadsheet->sig_saveToFileFinished();
    file.close();
}

void HSheetSaver::saveToStream(QByteArray &bytes, int sheetIndex)
{
    bytes.clear();
    QDataStream out(&bytes, QIODevice::WriteOnly);
    saveType(out);
    saveFor2_1(out, sheetIndex, -1, -1, -1, -1);
    emit m_spreadsheet->sig_saveToStreamFinished();
}

void HSheetSaver::saveCellsToStream(QByteArray &bytes, int sheetIndex, int x1, int y1, int x2,
                                    int y2)
{
    bytes.clear();
    QDataStream out(&bytes, QIODevice::WriteOnly);
    saveFor2_1(out, sheetIndex, x1, y1, x2, y2);
    emit m_spreadsheet->sig_saveCellsToStreamFinished();
}

// ---- Steps ----

void HSheetSaver::saveType(QDataStream &stream)
{
    stream << HSpreadsheet::className();
}

void HSheetSaver::saveVersion(QDataStream &stream)
{
    stream << qint16(StreamVersion);
}

void HSheetSaver::saveContentScope(QDataStream &stream, HSaveContentScopsTag scope)
{
    stream << qint16(scope);
}

void HSheetSaver::saveFor2_1(QDataStream &stream, int sheetIndex, int x1, int y1, int x2, int y2)
{
    HSaveContentScopsTag scope = SaveContentScope_Cells;
    if (sheetIndex == -1)
        scope = SaveContentScope_Spreadsheet;
    else if (x1 == -1 && y1 == -1 && x2 == -1 && y2 == -1)
        scope = SaveContentScope_Sheet;
    saveVersion(stream);
    saveContentScope(stream, scope);

    QList<HSheet *> sheets;
    if (scope == SaveContentScope_Spreadsheet)
        sheets = workbookSheets(m_spreadsheet);
    else if (HSheet *sheet = m_spreadsheet->getSheetByIndex(sheetIndex))
        sheets << sheet;
    if (sheets.isEmpty() && scope != SaveContentScope_Spreadsheet)
        return;

    StreamPools pools(m_spreadsheet);
    // A copy per record, made without the workbook: its assignment then
    // clones no custom data, which the host would have to free.
    HCellData local(nullptr);
    for (HSheet *sheet : qAsConst(sheets)) {
        int bCol = 0, bRow = 0, eCol = -1, eRow = -1; // whole sheet: open ends
        if (scope == SaveContentScope_Cells) {
            saveCellsInfo(stream, sheet, x1, y1, x2, y2);
            bCol = x1, bRow = y1, eCol = x2, eRow = y2;
        } else {
            saveSheetInfo(stream, sheet);
        }

        const QMap<HCell, HCell> &allGroups = sheet->getCellGroups()->groups();
        QMap<HCell, HCell> groups;
        const HCellDataMap &map = sheet->cellDataMap();
        for (auto row = map.lowerBound(bRow); row != map.constEnd(); ++row) {
            if (eRow >= 0 && row.key() > eRow)
                break;
            const HRowCellMap &cells = *row.value();
            for (auto it = cells.lowerBound(bCol); it != cells.constEnd(); ++it) {
                if (eCol >= 0 && it.key() > eCol)
                    break;
                const HCellData *record = it.value();
                local = *record;
                local.setCustomCellData(record->customCellData());
                pools.localize(local);
                const HCell cell(it.key(), row.key());
                if (record->getIsCellGroup()) {
                    const auto group = allGroups.constFind(cell);
                    if (group != allGroups.constEnd())
                        groups.insert(cell, group.value());
                }
                saveCellData(stream, local, cell.x(), cell.y());
            }
        }
        local.setCustomCellData(nullptr);
        saveCellGroups(stream, groups);
        stream << qint16(Tag_EndOfSheet);
    }

    pools.write(stream);
    if (scope == SaveContentScope_Spreadsheet)
        saveSpreadsheetInfo(stream);
}

void HSheetSaver::saveSheetInfo(QDataStream &stream, HSheet *sheet)
{
    const HCell &topLeft = sheet->getBeginCell();
    stream << qint16(Tag_Sheet) << sheet->sheetName() << qint16(sheet->sheetType());
    stream << qint16(Tag_ColumnCount) << qint32(sheet->getColumnCount());
    stream << qint16(Tag_RowCount) << qint32(sheet->getRowCount());
    stream << qint16(Tag_FixedColumns) << qint32(sheet->getFixColumnCount());
    stream << qint16(Tag_FixedRows) << qint32(sheet->getFixRowCount());
    stream << qint16(Tag_TopLeftCell) << qint32(topLeft.x()) << qint32(topLeft.y());

    HColumnLibrary columns(nullptr);
    writeLineAttributes<HSheetColumns, HColumnLibrary, HColumnAttribute>(
        stream, *sheet->columns(), m_spreadsheet->columnLibrary(), columns,
        &HColumnLibrary::appendColumn, qint16(Tag_ColumnAttrUse), qint16(Tag_ColumnAttr));
    HRowLibrary rows(nullptr);
    writeLineAttributes<HSheetRows, HRowLibrary, HRowAttribute>(
        stream, *sheet->rows(), m_spreadsheet->rowLibrary(), rows, &HRowLibrary::appendRow,
        qint16(Tag_RowAttrUse), qint16(Tag_RowAttr));
}

void HSheetSaver::saveCellsInfo(QDataStream &stream, HSheet *sheet, int x1, int y1, int x2,
                                int y2)
{
    stream << qint32(x1) << qint32(y1) << qint32(x2) << qint32(y2);

    const bool hasWidths = y1 == 1 && y2 == sheet->getRowCount() - 1;
    stream << hasWidths;
    if (hasWidths) {
        QByteArray block;
        QDataStream widths(&block, QIODevice::WriteOnly);
        for (int c = x1; c <= x2; ++c)
            widths << qint32(sheet->getColumnWidth(c));
        stream << block;
    }
    const bool hasHeights = x1 == 1 && x2 == sheet->getColumnCount() - 1;
    stream << hasHeights;
    if (hasHeights) {
        QByteArray block;
        QDataStream heights(&block, QIODevice::WriteOnly);
        for (int r = y1; r <= y2; ++r)
            heights << qint32(sheet->getRowHeight(r));
        stream << block;
    }
}

void HSheetSaver::saveCellData(QDataStream &stream, const HCellData &record, int x, int y)
{
    stream << qint16(Tag_Cell) << qint32(x) << qint32(y);
    // The record is nested in a byte array. In memory it is written in place
    // and its length patched in front of it afterwards, which saves a second
    // stream per cell; elsewhere (a file, where seeking flushes) it goes
    // through a byte array of its own.
    if (auto *buffer = qobject_cast<QBuffer *>(stream.device())) {
        const qint64 lengthAt = buffer->pos();
        stream << quint32(0) << record;
        const qint64 end = buffer->pos();
        buffer->seek(lengthAt);
        stream << quint32(end - lengthAt - 4);
        buffer->seek(end);
    } else {
        QByteArray nested;
        QDataStream fields(&nested, QIODevice::WriteOnly);
        fields << record;
        stream << nested;
    }

    QByteArray custom;
    const qint handle = qint(reinterpret_cast<quintptr>(record.customCellData()));
    emit m_spreadsheet->sig_saveCustomCellData(handle, custom);
    stream << qint16(Tag_CustomCellData) << custom;
}

void HSheetSaver::saveCellGroups(QDataStream &stream, const QMap<HCell, HCell> &groups)
{
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        stream << qint16(Tag_MergedGroup) << qint32(it.key().x()) << qint32(it.key().y())
               << qint32(it.value().x()) << qint32(it.value().y());
}

void HSheetSaver::saveSpreadsheetInfo(QDataStream &stream)
{
    stream << qint16(Tag_CurrentSheet) << qint32(m_spreadsheet->getCurrentSheet());
    QByteArray custom;
    emit m_spreadsheet->sig_saveCustomSpreadsheetData(custom);
    stream << qint16(Tag_CustomSpreadsheetData) << custom;
}
