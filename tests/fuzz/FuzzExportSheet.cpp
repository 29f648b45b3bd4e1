// Writing an output sheet whose texts come from outside: picture values
// under an image folder, cell comments and rewritten hyperlinks of any
// shape, on a list of any length with hidden lines. Every write must end,
// and a picture file it accepts must lie inside the image folder.
#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdlib>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    // "http" values go to the network: no service, and a short wait for the
    // grid's own fetch, so such inputs stay quick.
    g_NvHttpToLocalService.clear();
    g_urlPicTimeoutMs = 50;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const QString folder = QStringLiteral("/srv/img/");
    const QString value = QString::fromUtf8(in.chunk());
    const QString file = HDBExpandEngine::pictureFilePath(folder, value);
    // The folder itself ("." names it) is no way out; anything else must lie
    // below it.
    const QString clean = QDir::cleanPath(file);
    if (!file.isEmpty() && clean != QDir::cleanPath(folder) && !clean.startsWith(folder))
        std::abort(); // a value climbed out of the image folder

    HTabulex report(nullptr, 1);
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    HDBCellData *b = sheet->getDBCellDataP(HCell(1, 2), true);
    b->setDataSourceName(QStringLiteral("ds"));
    b->setFieldName(QStringLiteral("f"));
    b->setDataAttribution(HDBStyle::DataAttribution_List);
    b->setLeftParentType(HDBStyle::DataParentType_None);
    b->setTopParentType(HDBStyle::DataParentType_None);
    b->setImageField(in.byte() & 1);
    b->setImagePathStr(folder);
    b->setDemergeAndCopyCell(in.byte() & 1);
    const uint8_t flags = in.byte();
    sheet->setSingleCellText(1, 1, QStringLiteral("head"), QString());
    sheet->setSingleCellComment(1, 1, QString::fromUtf8(in.chunk()));
    sheet->setSingleCellHyperlink(1, 1, QStringLiteral("link"));
    if (flags & 1)
        sheet->mergeCells(HCell(1, 2), HCell(2, 3));
    if (flags & 2)
        sheet->setRowVisible(2, false);
    if (flags & 4)
        sheet->setColumnVisible(1, false);
    report.option().setExportNoSpaceCell(flags & 8);
    report.option().setAutoPaperSize(flags & 16);
    const QString link = QString::fromUtf8(in.chunk());
    QList<QVariant> values;
    const int rows = in.intInRange(0, 5);
    for (int i = 0; i < rows; ++i)
        values.append(QString::fromUtf8(in.chunk()));
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
    report.dsDataMap()[QStringLiteral("ds")] = { { QStringLiteral("f"), values } };

    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    if (engine->generateReport(true, false, false, false) == 0) {
        engine->updateColumnRowsIndexList();
        for (HDBCellExpander *e : qAsConst(engine->m_allExpanderList)) {
            engine->m_expanderHyperlinks.insert(e, link);
            engine->m_commentExprs.insert(e, link);
        }
        auto *out = new HReportSheet(&report);
        addMallocCount();
        engine->m_reportSheet = out;
        engine->exportToSheet(out, flags & 32, false);
    }
    delete engine;
    minusMallocCount();
    return 0;
}
