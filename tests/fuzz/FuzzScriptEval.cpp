// Formulas and report scripts (outside input: templates and missions carry
// them) evaluated through the real script engine, by the three paths a
// report takes: a sheet's own formula (ranges become lists of names), a
// design formula of the report engine (references become values), and a
// report script; and calls of the report's "sheet" with generated
// arguments (plain values, texts, deeply nested arrays, values whose text
// throws), which the evaluation process sends back to this one. Layout: one
// byte of flags (which paths run), the formula, a zero byte, then the report
// script; the sheet calls are read from the formula's bytes. Evaluation runs in an evaluation
// process, as in the workers: what crashes the engine there costs that
// evaluation. Checks the promises besides not crashing, hanging or filling
// memory: a failed evaluation of a prepared text leaves the text as it was,
// and the next evaluation gives its value.
#include <QString>

#include <cstdlib>

#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HScriptEngine.h"
#include "spreadsheet/sheet/HSheetExpression.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HSpreadJSEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
HTabulex *s_report = nullptr;
HDBSheet *s_sheet = nullptr;
HDBExpandEngine *s_engine = nullptr;
HSpreadJSEngine *s_script = nullptr;

// Every operation of "sheet".
const char *const s_operations[] = {
    "addDataSource", "removeDataSource", "cellIndexToStr", "cellStrToIndex", "setCellType",
    "getCellType", "setCellText", "getCellText", "setCellRawText", "getCellRawText",
    "getColCount", "appendColumn", "insertColumn", "removeColumn", "getRowCount", "appendRow",
    "insertRow", "removeRow", "setColWidth", "getColWidth", "setRowHeight", "getRowHeight",
    "mergeCells", "remergeCells", "setBKColor", "getBKColor", "setFont", "getFont",
    "setAlignH", "getAlignH", "setAlignV", "getAlignV",
};

// A script argument made from the input: a number (small, at a sheet limit,
// or any int), a text, a nested array, an object whose text throws or that
// has none, null.
QString argument(fuzz::Input &input)
{
    const uint8_t kind = input.byte();
    const uint8_t a = input.byte();
    const uint8_t b = input.byte();
    switch (kind % 8) {
    case 0:
        return QString::number(int(a) - 8);
    case 1:
        return QString::number((a & 1) ? 16384 + (b % 3) - 1 : 1048576 + (b % 3) - 1);
    case 2:
        return QString::number(qint32(quint32(a) << 24 | quint32(b) << 8 | a));
    case 3:
        // A text of up to 2^16 characters, its character from the input.
        return QStringLiteral("'%1'.repeat(%2)").arg(QChar(QLatin1Char('a' + b % 26))).arg(int(a) << 8);
    case 4:
        return QStringLiteral("(function(){var x=[];for(var i=0;i<%1;++i)x=[x];return x;})()")
                .arg(int(a) * 20);
    case 5:
        return QStringLiteral("({toString(){throw new Error('t')}})");
    case 6:
        return QStringLiteral("Object.create(null)");
    default:
        return QStringLiteral(R"('{"fontSize":%1,"fontName":"x","r":%2}')").arg(int(a) * int(b)).arg(b);
    }
}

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
    // An output sheet for the sheet calls, and "sheet" published as a
    // report publishes it.
    auto *output = new HReportSheet(s_report);
    output->setRowCount_i(8);
    output->setColumnCount_i(8);
    s_engine->m_reportSheet = output;
    s_script = new HSpreadJSEngine(s_report);
    s_script->setCurrExpandEngine(s_engine);
    s_script->publish(g_pScriptEngine);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const QByteArray formulaBytes = input.chunk();
    const QString formula = QString::fromUtf8(formulaBytes);
    const QString script = QString::fromUtf8(input.rest());
    // A fresh engine and evaluation process, as each mission gets, every
    // so many inputs: what scripts keep in globals must not add up over the
    // run, and a process per input would leave little time for inputs.
    static int s_inputs = 0;
    if (++s_inputs % 256 == 0) {
        HTabulex::clearOtherTabulexList();
        s_script->publish(g_pScriptEngine);
    }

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
    // Sheet calls with generated arguments, read from the formula's bytes:
    // each fails or gives a value, and this process goes on.
    if (flags & 8) {
        fuzz::Input calls(reinterpret_cast<const uint8_t *>(formulaBytes.constData()),
                          size_t(formulaBytes.size()));
        QString program = QStringLiteral("=(function(){");
        for (int call = 0; call < 4; ++call) {
            const char *operation
                    = s_operations[calls.byte() % (sizeof s_operations / sizeof *s_operations)];
            QStringList args;
            const int count = calls.byte() % 7;
            for (int i = 0; i < count; ++i)
                args << argument(calls);
            program += QStringLiteral("try{sheet.%1(%2);}catch(e){}")
                               .arg(QLatin1String(operation), args.join(QLatin1Char(',')));
        }
        program += QStringLiteral("return 1;})()");
        QString result;
        (void)HPyExpr::runCalcExpr(program, QString(), result, QString());
    }
    checkEngine();
    return 0;
}
