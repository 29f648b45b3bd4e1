// Checkrunner: the data check of report data a user submitted, started
// detached by the engine library. Arguments: the export root, the folder of
// the page export (a number), the sheet name, the parameter text, the update
// text, the connection file for SQL look-ups in rules (empty: the
// installation's) and the result folder (a mission id). The four texts come
// in the caller's form (HUrlForm); the root is a plain file name. The engine
// library passes the sheet name, the parameter text and the update text as
// "-" each and the three texts on standard input, as a mission record of
// three items (HMission): submitted data never show in the process list,
// and their size is not bounded by the system's argument size. The result
// file goes into <export root>/<result folder>, where the library waits for
// it. Ends with 0 when a result file was written, 1 when not (an error file
// then says why), 2 for a wrong argument list (nothing written). The
// platform folder is the folder of the program file.
#include <QApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "services/common/HServicePlatform.h"
#include "services/common/HServiceSocket.h"
#include "services/common/HUrlForm.h"
#include "spreadsheet/model/HErrorFile.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"

namespace {

enum Argument { Root = 1, PageFolder, Sheet, Params, Update, ConnFile, ResultFolder, Count };

// The sheet name, the parameter text and the update text.
struct Texts {
    QString sheet;
    QString params;
    QString update;
};

// The texts of the command line, or of standard input when all three
// arguments are "-"; false when standard input holds no record of three.
bool readTexts(char *argv[], Texts &texts)
{
    const char *onInput = HMission::StdinMissionArgument;
    if (qstrcmp(argv[Sheet], onInput) != 0 || qstrcmp(argv[Params], onInput) != 0
        || qstrcmp(argv[Update], onInput) != 0) {
        texts = { HUrlForm::argumentText(argv[Sheet]), HUrlForm::argumentText(argv[Params]),
            HUrlForm::argumentText(argv[Update]) };
        return true;
    }
    QStringList items;
    if (!HMission::decode(HMission::readStandardInput(HServiceSocket::WorkerLineLimit), items)
        || items.size() != 3)
        return false;
    texts = { items.at(0), items.at(1), items.at(2) };
    return true;
}

// The id of a mission's time-out, which the library also writes.
constexpr int s_timeoutErrorId = 118;

// A decimal integer as the library writes it.
bool isNumber(const char *text)
{
    bool ok = false;
    QByteArray(text).toInt(&ok);
    return ok;
}

// The check's bound, as the engine library gives a mission's worker its own
// (NORVALE_STATEMENT_TIMEOUT_MS): each statement a rule starts on a database
// server ends there by then, and the check itself ends by then with the
// time-out's error in its result folder. No bound given: none.
void watchCheckTime(const QString &resultDir)
{
    bool ok = false;
    const qint64 boundMs = qEnvironmentVariable("NORVALE_STATEMENT_TIMEOUT_MS").toLongLong(&ok);
    if (!ok || boundMs <= 0)
        return;
    std::thread([boundMs, resultDir] {
        std::this_thread::sleep_for(std::chrono::milliseconds(boundMs));
        std::fputs("Checkrunner: the check's time-out passed\n", stderr);
        generateErrorInfoFile(resultDir, s_timeoutErrorId, QStringLiteral(" 生成报表超时。"));
        std::fflush(nullptr);
        // Not exit(): the Java machine's threads are still running.
        std::_Exit(1);
    }).detach();
}

} // namespace

int main(int argc, char *argv[])
{
    HServicePlatform::keepFilesPrivate();
    Texts texts;
    if (argc != Count || !isNumber(argv[PageFolder]) || !isNumber(argv[ResultFolder])
        || !readTexts(argv, texts))
        return 2;
    setPlatformPath(HServicePlatform::programFolder(argv[0]));
    // Formulas and scripts run in an evaluation process of their own: no
    // formula can end this one.
    HPyExpr::setContained(true);
    const QString root = QFile::decodeName(argv[Root]);
    watchCheckTime(root + QLatin1Char('/') + QString::fromLatin1(argv[ResultFolder]));
    const QString connFile = HUrlForm::argumentText(argv[ConnFile]);
    if (!connFile.isEmpty())
        setConnFilePath(connFile);

    HServicePlatform::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    int result = 0;
    {
        // The check's formulas and rules share one budget
        // ("ScriptReportSeconds", "ScriptReportMemoryMB"), as a mission's
        // do, and one evaluation process that ends with the check.
        HPyExpr::startReport();
        struct EvaluationsEnd {
            ~EvaluationsEnd() { HPyExpr::endReport(); }
        } const evaluationsEnd;
        HTabulex report(nullptr, 1);
        result = report.checkReportDataVaild(root, QString::fromLatin1(argv[PageFolder]),
            texts.sheet, texts.params, texts.update, QString::fromLatin1(argv[ResultFolder]));
    }
    // 0 (passed) or the result folder's number (failed cells) mean a
    // result file; anything else is an error id.
    return result == 0 || QByteArray::number(result) == argv[ResultFolder] ? 0 : 1;
}
