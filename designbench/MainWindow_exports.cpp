// The main window's buttons for report parameters, generation, exports, the
// data check and the expander benchmark.
#include "designbench/MainWindow.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "designbench/HExpanderBench.h"
#include "designbench/HParmsDialog.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"

namespace {
// <working directory>/export, made when missing: the report object writes
// into it but does not create it, and a fresh platform folder has none.
QString exportFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/export");
    QDir().mkpath(folder);
    return folder;
}
} // namespace

QString MainWindow::dataCheckUpdateText()
{
    struct Update {
        int x, y;
        const char *r, *v;
        int pkValueFlag;
    };
    static const Update updates[] = {
        {5, 20, "5,15", "44", 0},   {8, 20, "8,15", "", 1}, {9, 20, "9,15", "2", 0},
        {5, 19, "5,15", "124", 0},  {8, 19, "8,15", "", 1}, {9, 19, "9,15", "2", 0},
        {5, 18, "5,15", "1234", 0}, {8, 18, "8,15", "", 1}, {9, 18, "9,15", "2", 0},
    };
    QJsonArray updateData;
    for (const Update &u : updates) {
        updateData.append(QJsonObject{{QStringLiteral("x"), u.x},
                                      {QStringLiteral("y"), u.y},
                                      {QStringLiteral("r"), QString::fromLatin1(u.r)},
                                      {QStringLiteral("v"), QString::fromLatin1(u.v)},
                                      {QStringLiteral("pkValueFlag"), u.pkValueFlag}});
    }
    // QJsonObject keeps its keys sorted, which is the order the text needs.
    const QJsonObject sheet{{QStringLiteral("addRowCellRelation"), QJsonArray()},
                            {QStringLiteral("deleteData"), QJsonArray()},
                            {QStringLiteral("sheetName"), QStringLiteral("sheet1")},
                            {QStringLiteral("updateData"), updateData}};
    return QString::fromUtf8(QJsonDocument(QJsonArray{sheet}).toJson(QJsonDocument::Compact));
}

QString MainWindow::hyperlinkText()
{
    const QJsonObject link{
        {QStringLiteral("Templet"), QStringLiteral("二维码")},
        {QStringLiteral("Params"),
         QStringLiteral("P1=CATEGORY;P2=SERIES;P3=VALUE;P4=@{param1};P5=B3;P6='A1';")},
        {QStringLiteral("OpterationType"), 1},
        {QStringLiteral("WindowStyle"), 1}};
    return QString::fromUtf8(QJsonDocument(QJsonArray{link}).toJson(QJsonDocument::Indented));
}

// ---- Report parameters ----

void MainWindow::on_pushButton_52_clicked()
{
    HTabulex *t = report("报表参数");
    if (!t)
        return;
    HParmsDialog dialog(this, t->getReportParams());
    dialog.exec();
}

void MainWindow::on_pushButton_65_clicked()
{
    if (HTabulex *t = report("清除参数"))
        t->clearReportParams();
}

void MainWindow::on_pushButton_53_clicked()
{
    shownReport();
    m_tabulex->saveReportParamsToFile(exportFolder() + QStringLiteral("/reportParams.json"));
}

void MainWindow::on_pushButton_91_clicked()
{
    if (HTabulex *t = report("参数联动"))
        t->generateRepaintReportParamsFile(
            exportFolder() + QStringLiteral("/re.json"),
            QStringLiteral("{\"Initiator\":\"param4\",\"Params\":\"param4=2;param5=\"}"));
}

// ---- Generation and exports ----

void MainWindow::on_pushButton_29_clicked()
{
    if (HTabulex *t = report("生成报表"))
        qDebug() << t->previewReport_i();
}

void MainWindow::exportReport(bool paging, bool pageJson, bool pdf, bool xlsx)
{
    shownReport();
    m_tabulex->outputReport_i(exportFolder(), paging, pageJson, pdf, xlsx, false, false);
}

void MainWindow::on_pushButton_54_clicked()
{
    exportReport(true, false, true, false);
}

void MainWindow::on_pushButton_88_clicked()
{
    exportReport(true, true, false, false);
}

void MainWindow::on_pushButton_89_clicked()
{
    // The sample parameters hold for this model only: the widget stays, and
    // its later exports read its own parameters again.
    const QString params = shownReport()->paramsStr();
    m_tabulex->setParamsStr(QStringLiteral("param2=1,2;param1=1,2;"));
    exportReport(false, false, false, false);
    m_tabulex->saveReportModelJson(exportFolder() + QStringLiteral("/reportModel.rpt"));
    m_tabulex->setParamsStr(params);
}

void MainWindow::on_pushButton_90_clicked()
{
    if (!report("PushButton (export)"))
        return;
    exportReport(true, false, false, true);
}

void MainWindow::on_pushButton_92_clicked()
{
    exportReport(true, false, false, true);
    // A plain workbook made and dropped at once: a workbook's life beside a
    // report object that has exported.
    auto *workbook = new HSpreadsheet(nullptr, 1);
    delete workbook;
}

void MainWindow::on_pushButton_93_clicked()
{
    exportReport(false, false, false, true);
}

// ---- Data check ----

void MainWindow::on_pushButton_86_clicked()
{
    shownReport();
    m_tabulex->checkReportDataVaild(g_platformPath + QStringLiteral("/export"),
                                    QStringLiteral("10294"), QStringLiteral("sheet1"), QString(),
                                    dataCheckUpdateText(), QStringLiteral("10295"));
}

// ---- Benchmark ----

void MainWindow::on_pushButton_40_clicked()
{
    // Runs only when the memory holds both lists; otherwise one debug line
    // says what it would need.
    runExpanderBench(15000000);
}
