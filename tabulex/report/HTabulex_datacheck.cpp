// The report object's entry to the data check of a submitted page: checks
// the folder names it is given, runs one HDataCheck and writes its result
// file. The check's error files go to the result folder, where the caller
// waits for the outcome.
#include "tabulex/report/HTabulex.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <rapidjson/document.h>

#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HFileName.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/output/HDataCheck.h"

namespace {

constexpr char s_successFile[] = "/dataCheckSuccessed.json";
constexpr char s_failureFile[] = "/invaildCellsInfo.json";

// A positive decimal number without sign or leading zero that fits an int:
// the only result folder names whose number the caller can be given back.
int missionNumber(const QString &id)
{
    if (id.isEmpty() || id.size() > 10 || id.at(0) == QLatin1Char('0'))
        return 0;
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int n = id.toInt(&ok);
    return ok ? n : 0;
}

// One component below the export root: it may name neither a parent nor
// another folder.
bool isFolderName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."));
}

// Replaces the file whole or leaves the old one: a reader never sees half a
// result.
bool saveFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Points the report's error files at the result folder for one check.
class ErrorFolder
{
public:
    explicit ErrorFolder(const QString &folder)
        : m_saved(g_currExportJsonPath)
    {
        g_currExportJsonPath = folder;
    }
    ~ErrorFolder() { g_currExportJsonPath = m_saved; }
    ErrorFolder(const ErrorFolder &) = delete;
    ErrorFolder &operator=(const ErrorFolder &) = delete;

private:
    QString m_saved;
};

} // namespace

int HTabulex::checkReportDataVaild(const QString &exportPath, const QString &pathID,
                                   const QString &sheetName, const QString &params,
                                   const QString &updateData, const QString &missionID)
{
    const int number = missionNumber(missionID);
    if (number <= 0) {
        setErrorID(HErrorIds::DataCheckResult);
        return HErrorIds::DataCheckResult;
    }
    const QString resultDir = exportPath + QLatin1Char('/') + missionID;
    ErrorFolder errors(resultDir);

    if (!isFolderName(pathID)) {
        exportErrorInfoFile(HDataCheck::ErrorPageMissing,
                            QStringLiteral("数据校验的报表页文件不存在。"));
        setErrorID(HDataCheck::ErrorPageMissing);
        return HDataCheck::ErrorPageMissing;
    }

    HDataCheck check(this);
    check.setMissionID(missionID);
    const int loaded = check.generateCurrPageData(exportPath + QLatin1Char('/') + pathID
                                                  + QStringLiteral("/exportReport_")
                                                  + safeFileNamePart(sheetName)
                                                  + QStringLiteral("_1.json"));
    if (loaded != 0)
        return loaded;
    check.generateCellsWithoutChain();
    check.updateCurrPageData(updateData);
    check.generateParamInfos(params);
    const bool items = check.checkExpressions();
    const bool pages = check.checkSubReportData();

    QDir().mkpath(resultDir);
    const bool passed = items && pages;
    QByteArray bytes(" ");
    if (!passed) {
        rapidjson::Document array(rapidjson::kArrayType);
        check.exportInVaildCellToJson(array, array.GetAllocator());
        bytes = HJson::toCompactJson(array);
    }
    const QString written = resultDir + QLatin1String(passed ? s_successFile : s_failureFile);
    const QString other = resultDir + QLatin1String(passed ? s_failureFile : s_successFile);
    // The caller waits for either file: a stale one of an earlier check in
    // the same folder must not answer for this one.
    QFile::remove(other);
    if (!saveFile(written, bytes)) {
        setErrorID(HErrorIds::DataCheckResult);
        return HErrorIds::DataCheckResult;
    }
    return passed ? 0 : number;
}
