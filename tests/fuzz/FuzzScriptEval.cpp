// Formulas and report scripts (outside input: templates and missions carry
// them) evaluated through the real script engine, by the three paths a
// report takes: a sheet's own formula (ranges become lists of names), a
// design formula of the report engine (references become values), and a
// report script. Layout: one byte of flags (which paths run), the formula, a
// zero byte, then the report script. Evaluation runs in an evaluation
// process, as in the workers: what crashes the engine there costs that
// evaluation. Checks the promises besides not crashing, hanging or filling
// memory: a failed evaluation of a prepared text leaves the text as it was,
// and the next evaluation gives its value.
#include <QString>

#include <cstdlib>

#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HSheetExpression.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
HTabulex *s_report = nullptr;
HDBSheet *s_sheet = nullptr;
HDBExpandEngine *s_engine = nullptr;

// The engine still works: a failed or interrupted evaluation left no state
// behind.
void checkEngine()
{
    QString result;
    if (!HPyExpr::runCalcExpr(QStringLiteral("=6*7"), QString(), result, QString())
        || result != QLatin1String("42"))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    // A script that loops or grows ends long before the fuzzer's own time-out
    // and memory limit.
    g_scriptTimeoutMs = 1000;
    g_scriptMemoryMB = 256;
    HPyExpr::setContained(true);
    s_report = new HTabulex(nullptr, 2);
    s_sheet = qobject_cast<HDBSheet *>(s_report->getSheetByIndex(0));
    s_sheet->setSheetName(QStringLiteral("Sheet1"));
    s_sheet->setColumnCount(8);
    s_sheet->setRowCount(8);
    qobject_cast<HDBSheet *>(s_report->getSheetByIndex(1))->setSheetName(QStringLiteral("Sheet2"));
    // Values for the references of the report engine's path.
    for (int x = 1; x < 4; ++x) {
        for (int y = 1; y < 4; ++y)
            s_sheet->setSingleCellText(x, y, QString::number(x * 10 + y), QString(), nullptr);
    }
    s_engine = new HDBExpandEngine(s_sheet);
    s_engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const QString formula = QString::fromUtf8(input.chunk());
    const QString script = QString::fromUtf8(input.rest());
    // A fresh engine and evaluation process, as each mission gets, every
    // so many inputs: what scripts keep in globals must not add up over the
    // run, and a process per input would leave little time for inputs.
    static int s_inputs = 0;
    if (++s_inputs % 256 == 0)
        HTabulex::clearOtherTabulexList();

    // A sheet's own formula, in a cell of its own.
    if (flags & 1) {
        s_sheet->setSingleCellText(5, 5, formula, QString(), nullptr);
        s_sheet->setSingleCellExpression(5, 5, true);
        QString result;
        (void)s_sheet->sheetExpression().calcExpression(5, 5, true, result);
        s_sheet->setSingleCellText(5, 5, QString(), QString(), nullptr);
        s_sheet->setSingleCellExpression(5, 5, false);
    }

    // A design formula of the report engine, then evaluated.
    if (flags & 2) {
        QString text = formula;
        if (s_engine->parseExpression(nullptr, text, 0, true, false, true) == 0) {
            QString result;
            if (!HPyExpr::runCalcExpr(text, QString(), result, QString()) && result != text)
                abort();
        }
        if (s_engine->m_exprDepth != 0)
            abort();
    }

    // A report script, as the report runs it.
    if (flags & 4) {
        QString text = script;
        (void)s_engine->parseExpression(nullptr, text, 0, true, false, true);
        QString result;
        if (!HPyExpr::runCalcExpr(text, QString(), result, QString()) && result != text)
            abort();
    }
    checkEngine();
    return 0;
}
