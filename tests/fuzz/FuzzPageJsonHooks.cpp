// The report's page JSON members over template texts: a control description
// and a sheet name (which names plug-in files), a model script with a
// parameter value spliced in, and a plug-in description whose formulas name
// data sources. Layout: the control text, a zero byte, the sheet name, a zero
// byte, the model script, a zero byte, the parameter value, a zero byte, then
// the plug-in description. Checks besides not crashing or hanging: every
// page text is still one JSON document, whatever the texts held.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <rapidjson/document.h>

#include <cstdlib>

#include "spreadsheet/files/HSheetJson.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
HTabulex *s_report = nullptr;
HReportSheet *s_sheet = nullptr;
HReportParam *s_param = nullptr;
QTemporaryDir *s_dir = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    g_scriptTimeoutMs = 1000;
    s_dir = new QTemporaryDir;
    s_report = new HTabulex(nullptr, 1);
    auto *design = qobject_cast<HDBSheet *>(s_report->getSheetByIndex(0));
    design->setSheetName(QStringLiteral("Sheet1"));
    s_param = new HReportParam(s_report->getReportParams());
    s_param->setName(QStringLiteral("p"));
    s_report->getReportParams()->addReportParam(s_param);
    s_sheet = new HReportSheet(s_report);
    s_sheet->designSheet = design;
    s_sheet->setColumnCount(3);
    s_sheet->setRowCount(3);
    s_sheet->setSingleCellText(1, 1, QStringLiteral("a"), QString());
    s_sheet->setSingleCellText(2, 2, QStringLiteral("b"), QString());
    s_sheet->calcPageInfo(nullptr, nullptr);
    s_sheet->pluginCells.insert(HCell(1, 1), {QStringLiteral("bar"), QStringLiteral("{}")});
    s_sheet->allowEditCells.insert(HCell(2, 2), true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString control = QString::fromUtf8(input.chunk());
    const QString name = QString::fromUtf8(input.chunk());
    const QString script = QString::fromUtf8(input.chunk());
    const QString value = QString::fromUtf8(input.chunk());
    const QByteArray description = input.rest();

    const QString exportDir = s_dir->path() + QStringLiteral("/export");
    QDir().mkpath(exportDir);
    s_sheet->setSheetName(name);
    s_sheet->controlInfos.clear();
    s_sheet->controlInfos.insert(HCell(1, 1), control);
    s_param->setValue(value);
    s_report->setModelJS(script);
    s_report->setAddRecordBtnShowJS(script);

    QList<HSheet *> sheets {s_sheet};
    QList<QByteArray> texts;
    QList<QString> names;
    HSheetJson().saveToJsonStream(sheets, exportDir, texts, names, true);
    for (const QByteArray &text : qAsConst(texts)) {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseIterativeFlag>(text.constData(), size_t(text.size()));
        if (doc.HasParseError() || !doc.IsObject())
            abort();
    }

    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(description.constData(), size_t(description.size()));
    if (!doc.HasParseError()) {
        QSet<QString> sources;
        s_report->getPluginInfoAllDsNameList(doc, sources);
    }
    return 0;
}
