// The in-grid formula text: range expansion, reference parsing and reference
// shifting, both the copy form (clamped into the sheet) and the structural
// form (insert and remove rows and columns). Layout: eight bytes of
// threshold and offsets, then the formula. Evaluation by the script engine
// is left out: it is the engine's own parser, and slow per input.
#include <QByteArray>
#include <QMap>
#include <QString>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/sheet/HSheetExpression.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
HSpreadsheet *s_spreadsheet = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    // Sheet names take part in the structural form: runs naming a sheet are
    // not references.
    s_spreadsheet = new HSpreadsheet(nullptr, 2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int c0 = input.intInRange(-1, 20000);
    const int r0 = input.intInRange(-1, 1100000);
    const int dx = input.byte() & 0x80 ? input.rawInt() : input.intInRange(-300, 300);
    const int dy = input.byte() & 0x80 ? input.rawInt() : input.intInRange(-300, 300);
    const QString formula = QString::fromUtf8(input.rest());

    QString text = formula;
    HSheetExpression::parseGroupCell(text);
    text = formula;
    HSheetExpression::parseSheetGroupCell(text);
    QMap<HCell, uchar> cells;
    HSheetExpression::parseCellStr(formula, cells);
    QMap<QString, uchar> names;
    HSheetExpression::parseCellStr(formula, names);

    text = formula;
    s_spreadsheet->getCurrSheet()->offsetExprStr(text, dx, dy, HCell(1, 1), HCell(16384, 1048576));

    text = formula;
    s_spreadsheet->getCurrSheet()->adjustExprStr(text, c0, r0, dx, dy, nullptr);

    (void)HPyExpr::existDivZero(formula);
    return 0;
}
