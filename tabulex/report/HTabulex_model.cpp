// The report object's side of the JSON report model: saving the model of
// the last run and reading a model file back.
#include "tabulex/report/HTabulex.h"

#include "spreadsheet/files/HSheetModelJson.h"
#include "tabulex/output/HReportModelJson.h"

void HTabulex::saveReportModelJson(const QString &fileName)
{
    (void)writeReportModel(fileName);
}

int HTabulex::writeReportModel(const QString &fileName)
{
    HReportModelJson model(this);
    const int result = model.saveToFile(fileName);
    // A model that was not written must not pass for one that was.
    if (result != HSheetModelJson::NoError)
        reportExportError(result, QStringLiteral("写报表模型文件失败。"));
    return result;
}

int HTabulex::loadReportModelFile(const QString &path)
{
    // The model reader reports its own failures (error file and id).
    HReportModelJson model(this);
    const int loaded = model.loadFromFile(path);
    if (loaded != HSheetModelJson::NoError)
        return loaded;

    // What survives is what a template carries: the generated sheets become
    // the workbook's sheets through the template model.
    QByteArray text;
    HSheetModelJson writer(this);
    (void)writer.saveToStream(text);
    HSheetModelJson reader(this);
    const int result = reader.loadFromStream(text);
    resetCurrSheet();
    fillAllSheetExpressSubCellList();
    calcCurrSheetExpression();
    return result;
}
