#pragma once
// What the three data-check targets share: a report object with a design
// sheet "sheet1", a scratch folder for page and error files, and one check
// run from page, update and parameter text to the result JSON.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <rapidjson/document.h>

#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/output/HDataCheck.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"

namespace fuzz {

// Two records of a text and a number column, a cell outside the chain, a
// sub-report page and rules over all of them with parameters.
inline const QByteArray &dataCheckPage()
{
    static const QByteArray s_page = R"({"Pages":[{"SheetName":"sheet1","Cells":[)"
        R"({"N":[1,5],"R":"1,3","V":"a","FirstCellRelation":"2,5;"},)"
        R"({"N":[2,5],"R":"2,3","V":"5","CellRelation":"1,5"},)"
        R"({"N":[1,6],"R":"1,3","V":"b","FirstCellRelation":"2,6;"},)"
        R"({"N":[2,6],"R":"2,3","V":"50","CellRelation":"1,6"},)"
        R"({"N":[7,1],"R":"7,1","V":"7"},{"N":[9,9],"SubReportSheetNames":["sub"]}],)"
        R"("RawCellChains":[[{"RawCell":[1,3],"DataType":10},{"RawCell":[2,3],"DataType":2}]]}],)"
        R"("SheetDataCheckInfos":[{"SheetName":"sheet1","DataCheckInfos":[{"DataCheckItems":[)"
        R"({"DataCheckExpr":"B3<10 && A3!=@{s}","ErrorMessage":"B3+\"x\"+@{s}","ErrorType":1},)"
        R"({"DataCheckExpr":"\"B3\"==A3 || B3+G1>@{n} || @{b}","ErrorMessage":"A3 B3 G1","ErrorType":2},)"
        R"({"DataCheckExpr":"G1>@{d}","ErrorMessage":"G1","ErrorType":3}]}]}]})";
    return s_page;
}

class DataCheckRun
{
public:
    DataCheckRun()
    {
        g_currExportJsonPath = m_dir.path() + QStringLiteral("/errors");
        m_report.getDBSheetByIndex(0)->setSheetName(QStringLiteral("sheet1"));
        writePage(QStringLiteral("sub.json"), dataCheckPage());
    }

    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    void writePage(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    void run(const QString &pageFile, const QString &update, const QString &params)
    {
        HDataCheck check(&m_report);
        if (check.generateCurrPageData(pageFile) != 0)
            return;
        check.generateCellsWithoutChain();
        check.updateCurrPageData(update);
        check.generateParamInfos(params);
        check.checkExpressions();
        check.checkSubReportData();
        rapidjson::Document array(rapidjson::kArrayType);
        check.exportInVaildCellToJson(array, array.GetAllocator());
    }

private:
    QTemporaryDir m_dir;
    HTabulex m_report{nullptr, 1};
};

} // namespace fuzz
