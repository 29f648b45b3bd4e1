// The tagged binary sheet stream: the first byte picks a range load at a cell
// (as paste and drag-and-drop do) or a whole-workbook load (as a binary file
// after its head); the rest is the stream. A workbook that loaded is written
// out again.
#include <QByteArray>
#include <QDataStream>

#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/files/HSheetSaver.h"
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
    QByteArray bytes = input.rest();

    HSpreadsheet spreadsheet(nullptr, 1);
    HSheetLoader loader(&spreadsheet);
    bool loaded = false;
    if (mode & 1) {
        QDataStream in(bytes);
        loaded = loader.load(in, 0, 0, -1, -1, true);
    } else {
        // Target begin cell from the mode byte; bit 1 limits the target range.
        const int bx = 1 + (mode >> 2 & 7);
        const int by = 1 + (mode >> 5);
        const bool limited = mode & 2;
        loaded = loader.loadFromStream(
            bytes, bx, by, limited ? bx + 3 : -1, limited ? by + 3 : -1, true);
    }
    if (loaded) {
        QByteArray saved;
        HSheetSaver(&spreadsheet).saveToStream(saved, 0);
    }
    return 0;
}
