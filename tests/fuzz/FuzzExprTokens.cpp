// The expression tokenizer over cell expressions of templates. The input is
// the expression (UTF-8). Runs every combination of the two scan flags and
// the priority-group search, and checks the promises besides not crashing
// or hanging: one kind per item, only the kinds a combination may take, and
// an expression left as it was when nothing is to be recognised.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdlib>

#include "tabulex/engine/HDBExpandEngine.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool kindAllowed(int kind, bool cellRefsOnly, bool takeRefs)
{
    const bool call = kind == HDBExpandEngine::ExprDsGetData
        || kind == HDBExpandEngine::ExprDsGetDataArray
        || kind == HDBExpandEngine::ExprDsGetAllData || kind == HDBExpandEngine::ExprSqlGetData;
    const bool plainRef = kind == HDBExpandEngine::ExprCellRef
        || kind == HDBExpandEngine::ExprSheetCell;
    if (cellRefsOnly)
        return takeRefs && plainRef;
    if (!takeRefs)
        return call;
    return (kind >= 1 && kind <= 8) || kind == 10 || (kind >= 12 && kind <= 15);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString expr = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    for (const bool cellRefsOnly : {false, true}) {
        for (const bool takeRefs : {false, true}) {
            QString text = expr;
            QStringList items;
            QList<int> kinds;
            HDBExpandEngine::distillExprStr(text, items, kinds, cellRefsOnly, takeRefs);
            if (items.size() != kinds.size())
                abort();
            for (const int kind : kinds) {
                if (!kindAllowed(kind, cellRefsOnly, takeRefs))
                    abort();
            }
            if (cellRefsOnly && !takeRefs && (text != expr || !items.isEmpty()))
                abort();
        }
    }

    QStringList parts;
    const bool found = HDBExpandEngine::distillPriorityExprStr(expr, parts);
    if (found != (parts.size() == 1) || (found && !expr.contains(parts.first())))
        abort();
    return 0;
}
