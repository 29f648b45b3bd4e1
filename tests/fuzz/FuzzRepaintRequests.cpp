// Repaint requests and need-export descriptions as the mission record
// carries them: the first byte picks which reader gets the rest as UTF-8
// text. The report object has parameters whose dependants name themselves,
// each other and no parameter at all, and a sheet named "s" (the name the
// seeds use). After a description is applied, the plug-in and sub-report
// cells are removed again, so the removal walks whatever cells it wrote.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

QTemporaryDir *s_scratch = nullptr;

void addParam(HTabulex &report, const char *name, const QStringList &dependents)
{
    auto *p = new HReportParam(report.getReportParams());
    p->setName(QString::fromUtf8(name));
    p->setDependentParams(dependents);
    p->setRepaintParams(dependents);
    report.getReportParams()->addReportParam(p);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    s_scratch = new QTemporaryDir;
    // Error files of refused requests land here, not in the working folder.
    g_currExportJsonPath = s_scratch->path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const QString text = QString::fromUtf8(input.rest());

    HTabulex report(nullptr, 1);
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    if (!sheet)
        std::abort();
    sheet->setSheetName(QStringLiteral("s"));

    if (mode & 1) {
        addParam(report, "a", {QStringLiteral("b"), QStringLiteral("a")});
        addParam(report, "b", {QStringLiteral("a")});
        addParam(report, "c", {QStringLiteral("b"), QStringLiteral("nobody")});
        (void)report.generateRepaintReportParamsFile(
            s_scratch->path() + QStringLiteral("/reportParams.json"), text);
        if (!report.isRepaintParamsMode())
            std::abort();
        return 0;
    }

    sheet->getDBCellDataP(HCell(1, 1), true)->setPluginInfo(QStringLiteral("{}"));
    report.setNeedExportCellsInfo(text);
    // Every listed cell lies inside the sheet it names.
    const auto &map = report.needExportCellsMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        HSheet *target = report.getSheetByName(it.key());
        if (!target)
            std::abort();
        for (const HCell &cell : it.value()) {
            if (cell.x() < 1 || cell.y() < 1 || cell.x() >= target->getColumnCount()
                || cell.y() >= target->getRowCount())
                std::abort();
        }
    }
    report.removeCellsOfRegionRepaint(QStringLiteral("s"), {});
    if (sheet->getDBCellDataP(HCell(1, 1)))
        std::abort();
    return 0;
}
