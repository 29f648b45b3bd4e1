// Paste from the clipboard. The first byte picks what the clipboard holds (a
// cell-range stream under the workbook's type, or plain text) and whether
// columns and rows are inserted; the rest is the clipboard's content. Pasted
// formulas are evaluated, so the script time-out of FuzzSupport matters here.
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray content = input.rest();

    auto *mime = new QMimeData; // owned by the clipboard
    if (mode & 1)
        mime->setText(QString::fromUtf8(content));
    else
        mime->setData(HSpreadsheet::className(), content);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);

    HSpreadsheet spreadsheet(nullptr, 1);
    HSheet *sheet = spreadsheet.getCurrSheet();
    if (sheet) {
        sheet->setSingleCellText(1, 1, QStringLiteral("kept"), QString());
        sheet->setSelBeginEndCell(HCell(1 + (mode >> 3 & 3), 1 + (mode >> 5)),
            HCell(2 + (mode >> 3 & 3), 2 + (mode >> 5)));
    }
    spreadsheet.paste(mode & 2, mode & 4);
    spreadsheet.undo();
    spreadsheet.comeback();
    return 0;
}
