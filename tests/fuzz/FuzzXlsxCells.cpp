// Writing generated cells whose values and shown texts come from outside
// (database fields) to XLSX: any text under any value kind, number format
// and zero setting, with comments and merges. Every write must end and
// succeed.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

#include "spreadsheet/model/HCellData.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HSheetXlsx.h"
#include "tabulex/report/HTabulex.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

QTemporaryDir *g_dir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    g_dir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QVariant::Type dataTypes[] = { QVariant::String, QVariant::Int,
        QVariant::LongLong, QVariant::Double, QVariant::Date, QVariant::DateTime };
    static const HStyle::HCellType cellTypes[] = { HStyle::Text, HStyle::Number, HStyle::Percent,
        HStyle::CurrencyType, HStyle::RichText };
    fuzz::Input in(data, size);
    HTabulex report(nullptr, 0);
    const uint8_t flags = in.byte();
    report.option().setNotCalcExpr(flags & 1);
    report.option().setUseRealDataByExcel(flags & 2);
    HReportSheet sheet(&report);
    sheet.setSheetName(QString::fromUtf8(in.chunk()));
    const int columns = in.intInRange(1, 3);
    const int rows = in.intInRange(1, 3);
    sheet.setColumnCount(columns + 1);
    sheet.setRowCount(rows + 1);
    if (flags & 4)
        sheet.mergeCells(HCell(1, 1), HCell(columns, rows));
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= columns; ++x) {
            sheet.setSingleCellText(x, y, QString::fromUtf8(in.chunk()), "");
            HCellData *cell = sheet.getCellDataP(x, y, true);
            cell->m_cellType = cellTypes[in.byte() % (sizeof cellTypes / sizeof *cellTypes)];
            cell->m_dataType = dataTypes[in.byte() % (sizeof dataTypes / sizeof *dataTypes)];
            cell->m_property = quint16(in.intInRange(0, 16));
            cell->setShowZero(in.byte() & 1);
            sheet.actualValues.insert(HCell(x, y), QString::fromUtf8(in.chunk()));
            if (flags & 16)
                sheet.dataTextCells.insert(HCell(x, y)); // values from the data
            if (flags & 8)
                sheet.setSingleCellComment(x, y, QString::fromUtf8(in.chunk()));
        }
    }
    QList<HSheet *> sheets { &sheet };
    HSheetXlsx writer(&report);
    if (writer.saveToXlsxFile(sheets, g_dir->filePath(QStringLiteral("fuzz.xlsx"))) != 0)
        std::abort(); // a workbook of well-formed cells must be written
    return 0;
}
