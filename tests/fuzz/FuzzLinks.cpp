// The link passes after expansion over link and repaint-region texts from
// the input, on the cells and a shape of a small two-sheet report whose data
// values come from the input too: any JSON, references to any cell, regions
// naming any sheet and cell. Every run must end and leave no live object
// behind.
#include <QByteArray>
#include <QGraphicsRectItem>
#include <QString>

#include <cstdlib>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    HTabulex warmup(nullptr, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const qint64 before = mallocCount();
    {
        HTabulex report(nullptr, 2);
        HDBSheet *sheet = report.getDBSheetByIndex(0);
        sheet->setSheetName(QStringLiteral("A"));
        report.getDBSheetByIndex(1)->setSheetName(QStringLiteral("B"));
        report.getDBSheetByIndex(1)->setSingleCellText(1, 1, QStringLiteral("b"), QString());
        // A group in A1 with a list under it in B1, a text in C2.
        HDBCellData *group = sheet->getDBCellDataP(HCell(1, 1), true);
        group->setDataSourceName(QStringLiteral("ds"));
        group->setFieldName(QStringLiteral("f"));
        group->setDataAttribution(HDBStyle::DataAttribution_Group);
        HDBCellData *list = sheet->getDBCellDataP(HCell(2, 1), true);
        list->setDataSourceName(QStringLiteral("ds"));
        list->setFieldName(QStringLiteral("g"));
        list->setDataAttribution(HDBStyle::DataAttribution_List);
        list->setLeftParentType(HDBStyle::DataParentType_Custom);
        list->setLeftParentCell(HCell(1, 1));
        sheet->setSingleCellText(3, 2, QStringLiteral("t"), QString());

        const int rows = in.intInRange(0, 4);
        QList<QVariant> f;
        QList<QVariant> g;
        for (int i = 0; i < rows; ++i) {
            f.append(in.intInRange(0, 2));
            g.append(QString::fromUtf8(in.chunk()));
        }
        report.addDataSource(
            QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("select 1"));
        report.dsDataMap()[QStringLiteral("ds")]
            = { { QStringLiteral("f"), f }, { QStringLiteral("g"), g } };

        const HCell linked(in.intInRange(1, 3), in.intInRange(1, 2));
        sheet->getCellDataP(linked, true)->setHyperlink(QString::fromUtf8(in.chunk()));
        sheet->getDBCellDataP(linked, true)->setRepaintRegions(QString::fromUtf8(in.chunk()));
        auto *shape = new HGraphicsRectItem(0, 0, 5, 5);
        shape->setHyperlink(QString::fromUtf8(in.chunk()));
        shape->setRepaintRegions(QString::fromUtf8(in.rest()));
        sheet->getGraphicsSceneP()->addItem(shape);

        HTabulex::s_errorID = 0;
        (void)report.generateReportSheets(true, false, false, false, false);
        report.sheetRefMap().clear();
    }
    HTabulex::s_errorID = 0;
    if (mallocCount() != before)
        std::abort();
    return 0;
}
