// The workbook's channels for moving cells: the system clipboard, cell-range
// streams, JSON template files and the undo stores of the sheets. The formats
// belong to HSheetSaver/HSheetLoader and HSheetModelJson; this file only
// drives them. Each writer, reader or model lives for one call.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPair>
#include <QStringList>
#include <QVector>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Only names containing this are read as templates.
constexpr char TemplateSuffix[] = ".cel";

// Whether text pasted at `at` fits the line limits of the loaders: the
// sheet would grow to the columns and rows the text needs. Counted before
// anything is split, so that megabytes of line breaks or tabs cost one pass
// over the text, not a record per line.
bool pastedTextFits(const QString &text, const HCell &at)
{
    qint64 rows = 0;
    qint64 width = 0;
    qint64 fields = 1;
    bool lineOpen = false; // characters since the last line break
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            ++rows;
            width = qMax(width, fields);
            fields = 1;
            lineOpen = false;
        } else {
            if (c == QLatin1Char('\t'))
                ++fields;
            lineOpen = true;
        }
    }
    // The text after the last line break counts only when not empty.
    if (lineOpen) {
        ++rows;
        width = qMax(width, fields);
    }
    return at.x() + width <= HSheetLoader::MaxColumnCount
        && at.y() + rows <= HSheetLoader::MaxRowCount;
}

// Writes clipboard text from `at` on: lines at "\n" (the text after the last
// one only when not empty), fields at "\t". Every field moves one column on,
// empty or not; empty fields leave their cell alone. Text that would grow the
// sheet beyond the loaders' line limits is refused whole, as the loaders
// refuse such a stream or template: nothing is written.
void pasteText(HSheet *sheet, const QString &text, const HCell &at)
{
    if (!pastedTextFits(text, at))
        return;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();

    QVector<QStringList> rows;
    rows.reserve(lines.size());
    int width = 0;
    for (const QString &line : qAsConst(lines)) {
        QStringList fields = line.split(QLatin1Char('\t'));
        for (QString &field : fields)
            field.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        width = qMax(width, int(fields.size()));
        rows.append(fields);
    }
    if (rows.isEmpty())
        return;

    // A record outside the column and row counts would be neither drawn nor
    // saved, so the sheet grows to hold the text, as a pasted range grows it.
    if (sheet->getColumnCount() < at.x() + width)
        sheet->setColumnCount(at.x() + width);
    if (sheet->getRowCount() < at.y() + rows.size())
        sheet->setRowCount(at.y() + rows.size());

    int row = at.y();
    for (const QStringList &fields : qAsConst(rows)) {
        int column = at.x();
        for (const QString &field : fields) {
            if (!field.isEmpty())
                sheet->setSingleCellText(column, row, field, QString(), nullptr);
            ++column;
        }
        ++row;
    }
}

// The groups of the sheet that a paste overlaps stay. A pasted record that
// took the begin cell of such a group takes its mark as well: a group whose
// begin record is unmarked is written by no stream, so neither a copy nor
// the paste's own undo step would keep it.
void markGroupsBeginningIn(HSheet &sheet, const HCell &b, const HCell &e)
{
    const QMap<HCell, HCell> &groups = sheet.getAllGroupCells();
    QVector<HCell> unmarked;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const HCell &begin = it.key();
        if (begin.x() < b.x() || begin.x() > e.x() || begin.y() < b.y() || begin.y() > e.y())
            continue;
        const HCellData *p = sheet.getCellDataPConst(begin.x(), begin.y());
        if (!p || !p->getIsCellGroup())
            unmarked.append(begin);
    }
    for (const HCell &begin : qAsConst(unmarked))
        sheet.getCellDataP(begin, true)->setIsCellGroup(true);
}

// A pasted group takes the place of the sheet's groups it overlaps: they are
// unmerged (their cells stay), or two groups would cover the same cells. The
// unmerge is a step of its own after the paste's, over a range holding every
// group involved whole. `before` is the sheet's group list before the paste.
void unmergeGroupsUnderPasted(HSheet &sheet, const QMap<HCell, HCell> &before)
{
    const QMap<HCell, HCell> now = sheet.getAllGroupCells();
    QVector<QPair<HCell, HCell>> pasted;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.cend() || old.value() != it.value())
            pasted.append(qMakePair(it.key(), it.value()));
    }
    QVector<QPair<HCell, HCell>> winners;
    HCell b, e;
    for (const auto &group : qAsConst(pasted)) {
        // Another group overlapping this one either widens it or begins in
        // its rows.
        HCell wideB = group.first;
        HCell wideE = group.second;
        sheet.getCellGroups()->widenToCrossingGroups(wideB, wideE);
        bool overlaps = wideB != group.first || wideE != group.second;
        for (auto it = now.lowerBound(HCell(0, group.first.y()));
             !overlaps && it != now.cend() && it.key().y() <= group.second.y(); ++it) {
            overlaps = it.key() != group.first
                && HCellGroups::isCrossGroupWithRange(it.key(), it.value(), group.first,
                                                      group.second);
        }
        if (!overlaps)
            continue;
        if (winners.isEmpty()) {
            b = wideB;
            e = wideE;
        } else {
            HCellGroups::mergeGroupCell(b, e, wideB, wideE, b, e);
        }
        winners.append(group);
    }
    if (winners.isEmpty())
        return;
    sheet.addStep(HOperationStep::StepBefore, OperateUnmerge, b, e);
    for (const auto &group : qAsConst(winners)) {
        // Takes every group overlapping the pasted one, the pasted one too,
        // which then comes back alone.
        sheet.unmergeCells(group.first, group.second);
        sheet.mergeCells(group.first, group.second, false);
    }
    sheet.addStep(HOperationStep::StepAfter, OperateUnmerge, b, e);
}

} // namespace

// ---- Clipboard ----

void HSpreadsheet::copy()
{
    QByteArray bytes;
    saveSelCellsToStream(bytes);
    auto *data = new QMimeData;
    addMallocCount();
    // The clipboard deletes the data when it is replaced or cleared.
    connect(data, &QObject::destroyed, [] { minusMallocCount(); });
    data->setData(className(), bytes);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void HSpreadsheet::cut()
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    // The steps cover the groups the cut removes, also those only
    // overlapping the selection: undo brings back the groups lying wholly in
    // the steps' range.
    const HCellRange range = sheet->selFrame()->getMaxSelCellRange();
    HCell b = range.beginCell();
    HCell e = range.endCell();
    sheet->getCellGroups()->widenToCrossingGroups(b, e);
    sheet->addStep(HOperationStep::StepBefore, OperateCut, b, e);
    copy();
    sheet->removeSelCellData(true, true);
    sheet->addStep(HOperationStep::StepAfter, OperateCut, b, e);
    fillCurrSheetExpressSubCellList();
    calcCurrSheetExpression();
}

void HSpreadsheet::paste(bool isInsertColumn, bool isInsertRow)
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QByteArray bytes = data ? data->data(className()) : QByteArray();

    if (!bytes.isEmpty()) {
        // Measured on a scratch sheet: measuring also sets the widths and
        // heights the stream carries, which on this sheet must change only
        // inside the paste's steps. The load below sets them.
        HCell b, e;
        {
            HSheet probe(this);
            HSheetLoader::getStreamBeginEndCell(bytes, &probe, &b, &e);
        }
        // A stream that does not read pastes nothing: the target must not be
        // cleared for cells that never come.
        if (b.x() >= 0) {
            const int dx = e.x() - b.x();
            const int dy = e.y() - b.y();
            b = sheet->getSelBeginCell();
            e = HCell(b.x() + dx, b.y() + dy);
            if (isInsertColumn) {
                sheet->addStep(HOperationStep::StepBefore, OperateInsertColumns, b, e, b, e);
                sheet->insertColumn(b.x(), dx + 1);
                sheet->addStep(HOperationStep::StepAfter, OperateInsertColumns, b, e, b, e);
            }
            if (isInsertRow) {
                sheet->addStep(HOperationStep::StepBefore, OperateInsertRows, b, e, b, e);
                sheet->insertRow(b.y(), dy + 1);
                sheet->addStep(HOperationStep::StepAfter, OperateInsertRows, b, e, b, e);
            }
            const HCellRange before = sheet->selFrame()->getMaxSelCellRange();
            sheet->addStep(HOperationStep::StepBefore, OperatePaste, before.beginCell(),
                           before.endCell(), b, e);
            sheet->removeCellData(b.x(), b.y(), e.x(), e.y(), true, false);
            const QMap<HCell, HCell> groupsBefore = sheet->getAllGroupCells();
            loadFromStreamToCell(bytes, b, HCell(-1, -1), true);
            markGroupsBeginningIn(*sheet, b, e);
            const HCellRange after = sheet->selFrame()->getMaxSelCellRange();
            sheet->addStep(HOperationStep::StepAfter, OperatePaste, after.beginCell(),
                           after.endCell(), b, e);
            unmergeGroupsUnderPasted(*sheet, groupsBefore);
        }
    } else if (data && data->hasText()) {
        pasteText(sheet, data->text(), sheet->getSelBeginCell());
    }

    fillCurrSheetExpressSubCellList();
    sheet->calcShowCellsExpression();
    updateCanvas();
}

// ---- Cell-range streams ----

void HSpreadsheet::saveSelCellsToStream(QByteArray &byteArray)
{
    const HSheet *sheet = getCurrSheet();
    if (!sheet) {
        byteArray.clear();
        return;
    }
    const HCell b = sheet->getSelBeginCell();
    const HCell e = sheet->getSelEndCell();
    saveCellsToStream(b.x(), b.y(), e.x(), e.y(), byteArray);
}

void HSpreadsheet::saveCellsToStream(int bCol, int bRow, int eCol, int eRow,
                                     QByteArray &byteArray)
{
    HSheetSaver saver(this);
    saver.saveCellsToStream(byteArray, m_currSheetIndex, bCol, bRow, eCol, eRow);
}

void HSpreadsheet::loadFromStreamToCell(QByteArray &stream, const HCell &bCell,
                                        const HCell &eCell, bool isSelect)
{
    HSheetLoader loader(this);
    loader.loadFromStream(stream, bCell.x(), bCell.y(), eCell.x(), eCell.y(), isSelect);
    fillCurrSheetExpressSubCellList();
}

void HSpreadsheet::loadFromStream(QByteArray &byteArray)
{
    const HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    loadFromStreamToCell(byteArray, sheet->getSelBeginCell(), HCell(-1, -1), true);
}

// ---- Undo and redo ----

void HSpreadsheet::undo()
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    sheet->undo();
    calcCurrSheetExpression();
    updateCanvas();
}

void HSpreadsheet::comeback()
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    sheet->comeback();
    calcCurrSheetExpression();
    updateCanvas();
}

// ---- Template and workbook files ----

int HSpreadsheet::saveToFile(const QString &fileName)
{
    HSheetModelJson model(this);
    const int result = model.saveToFile(fileName);
    m_saveErrorString = model.writeErrorString();
    return result;
}

int HSpreadsheet::loadFromFile(const QString &fileName)
{
    int result = HSheetModelJson::NoError;
    if (fileName.contains(QLatin1String(TemplateSuffix))) {
        HSheetModelJson model(this);
        result = model.loadFromFile(fileName);
    }
    resetCurrSheet();
    fillAllSheetExpressSubCellList();
    calcCurrSheetExpression();
    calcAllPageInfo();
    return result;
}

void HSpreadsheet::test1(const QString &fileName)
{
    HSheetLoader loader(this);
    loader.loadFromFile(fileName);
    resetCurrSheet();
    if (HSheet *sheet = getCurrSheet())
        sheet->calcPageInfo(nullptr, nullptr);
    fillAllSheetExpressSubCellList();
    calcCurrSheetExpression();
}

// ---- Background pictures ----

void HSpreadsheet::setSelCellBkPic(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    setSelCellBkPic(file.readAll());
}

QImage HSpreadsheet::getSelCellBkPic()
{
    const HSheet *sheet = getCurrSheet();
    if (!sheet)
        return QImage();
    // Read in place: a copy of the record would clone its custom data.
    const HCell cell = sheet->getSelBeginCell();
    const HCellData *record = sheet->getCellDataPConst(cell.x(), cell.y());
    return m_picLibrary->at(record ? record->bkPicIndex() : 0);
}
