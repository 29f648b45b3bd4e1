// The workbook's channels for moving cells: the system clipboard, cell-range
// streams, JSON template files and the undo stores of the sheets. The formats
// belong to HSheetSaver/HSheetLoader and HSheetModelJson; this file only
// drives them. Each writer, reader or model lives for one call.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HSheetSelFrame.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Only names containing this are read as templates.
constexpr char TemplateSuffix[] = ".cel";

// Writes clipboard text from `at` on: lines at "\n" (the text after the last
// one only when not empty), fields at "\t". Every field moves one column on,
// empty or not; empty fields leave their cell alone.
void pasteText(HSheet *sheet, const QString &text, const HCell &at)
{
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
    const HCellRange range = sheet->selFrame()->getMaxSelCellRange();
    sheet->addStep(HOperationStep::StepBefore, OperateCut, range.beginCell(), range.endCell());
    copy();
    sheet->removeSelCellData(true, true);
    sheet->addStep(HOperationStep::StepAfter, OperateCut, range.beginCell(), range.endCell());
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
        // Also sets the stream's widths and heights from the selection on.
        HCell b, e;
        HSheetLoader::getStreamBeginEndCell(bytes, sheet, &b, &e);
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
            loadFromStreamToCell(bytes, b, HCell(-1, -1), true);
            const HCellRange after = sheet->selFrame()->getMaxSelCellRange();
            sheet->addStep(HOperationStep::StepAfter, OperatePaste, after.beginCell(),
                           after.endCell(), b, e);
        }
    } else if (data && data->hasText()) {
        pasteText(sheet, data->text(), sheet->getSelBeginCell());
    }

    fillCurrSheetExpressSubCellList();
    sheet->calcShowCellsExpression();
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
}

void HSpreadsheet::comeback()
{
    HSheet *sheet = getCurrSheet();
    if (!sheet)
        return;
    sheet->comeback();
    calcCurrSheetExpression();
}

// ---- Template and workbook files ----

int HSpreadsheet::saveToFile(const QString &fileName)
{
    HSheetModelJson model(this);
    return model.saveToFile(fileName);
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
    return m_picLibrary->at(record ? record->m_bkPic : 0);
}
