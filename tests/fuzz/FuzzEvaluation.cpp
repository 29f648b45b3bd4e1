// The expression evaluator over cell expressions and report parameter values
// (both outside input), on an engine without data: Sheet2 exists with no
// cells, and SQLGETDATA finds no database. Layout: one byte of flags
// (evaluate, cellRefsOnly, takeRefs), the parameter value, a zero byte, then
// the expression. Checks the promises besides not crashing or hanging: the
// status is 0, 1 or 2, a non-zero status leaves the text as it was, and a
// parameter value comes back as exactly its script literal whatever it
// holds.
#include <QString>

#include <cstdlib>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
HTabulex *s_report = nullptr;
HDBExpandEngine *s_engine = nullptr;
HReportParam *s_param = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    // A group that never ends must not outlast the fuzzer's own time-out.
    g_scriptTimeoutMs = 1000;
    s_report = new HTabulex(nullptr, 2);
    auto *first = qobject_cast<HDBSheet *>(s_report->getSheetByIndex(0));
    auto *second = qobject_cast<HDBSheet *>(s_report->getSheetByIndex(1));
    first->setSheetName(QStringLiteral("Sheet1"));
    second->setSheetName(QStringLiteral("Sheet2"));
    s_engine = new HDBExpandEngine(first);
    s_engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    auto *other = new HDBExpandEngine(second);
    other->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    s_report->expandEngineList().append(other);
    s_param = new HReportParam(s_report->getReportParams());
    s_param->setName(QStringLiteral("p"));
    s_report->getReportParams()->addReportParam(s_param);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const QString value = QString::fromUtf8(input.chunk());
    const QString expr = QString::fromUtf8(input.rest());
    s_param->setDataType(1 + (flags >> 3) % 5);
    s_param->setDefaultValue(value);

    QString text = expr;
    const int status = s_engine->parseExpression(nullptr, text, 0, flags & 1, flags & 2, flags & 4);
    if (status < 0 || status > 2 || (status != 0 && text != expr) || s_engine->m_exprDepth != 0)
        abort();

    text = QStringLiteral("=@{p}");
    if (s_engine->parseExpression(nullptr, text, 0, true, false, true) != 0
        || text != s_param->scriptLiteral())
        abort();
    return 0;
}
