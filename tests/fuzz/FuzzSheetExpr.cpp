// The placeholder form of formulas of generated sheets and the literals their
// references become (cell texts are outside input). Layout: the formula, a
// zero byte, then the text of cell B1 (UTF-8). Checks the promises besides
// not crashing or hanging: the references put back in place of their
// placeholders give the formula again, and a text cell's content enters the
// expression as exactly its script literal whatever it holds.
#include <QRegularExpression>
#include <QString>

#include <cstdlib>

#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HParamValue.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
HTabulex *s_report = nullptr;
HReportSheet *s_sheet = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    s_report = new HTabulex(nullptr, 1);
    s_sheet = new HReportSheet(s_report);
    s_sheet->setSheetName(QStringLiteral("Sales"));
    s_sheet->setColumnCount(5);
    s_sheet->setRowCount(5);
    s_report->reportSheetList().append(s_sheet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString formula = QString::fromUtf8(input.chunk());
    const QString text = QString::fromUtf8(input.rest());

    QString distilled = formula;
    QStringList items;
    QList<int> kinds;
    HReportSheet::distillExprStr(distilled, items, kinds);
    if (items.size() != kinds.size())
        abort();
    for (const int kind : kinds) {
        if (kind != 4 && kind != 5 && kind != 12 && kind != 13)
            abort();
    }
    // Without text that looks like a placeholder already, every placeholder
    // stands for its item and nothing else changed.
    if (!formula.contains(QLatin1String("!@")) && !formula.contains(QLatin1String("^%"))) {
        static const QRegularExpression placeholder(QStringLiteral("!@([0-9]+)@!"));
        QString back;
        int pos = 0;
        QRegularExpressionMatchIterator it = placeholder.globalMatch(distilled);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int n = m.captured(1).toInt();
            if (n < 1 || n > items.size())
                abort();
            back += distilled.midRef(pos, m.capturedStart() - pos) + items.at(n - 1);
            pos = m.capturedEnd();
        }
        back += distilled.midRef(pos);
        if (back != formula)
            abort();
    }

    // A text cell read by a formula that holds nothing else.
    s_sheet->setSingleCellText(2, 1, text, QString());
    s_sheet->setSingleCellDataType(2, 1, QVariant::String);
    QString expr;
    if (!s_sheet->parseCellExpr(1, 1, QStringLiteral("=B1"), expr))
        abort();
    if (expr != HParamValue::scriptString(text))
        abort();
    // Ranges grow into cell lists of up to a million cells each; their
    // expansion has a target of its own (fuzz_expression).
    if (!formula.contains(QLatin1Char(':')))
        (void)s_sheet->parseCellExpr(1, 1, formula, expr);
    return 0;
}
