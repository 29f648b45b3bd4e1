// The engine steps of one design sheet as a run calls them, from stored
// cells to the first level's bands and one copied instance, over data that
// is already in the report object's tables (so no database is asked).
#include "tabulex/engine/HDBExpandEngine.h"

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

TEST(EngineRun, StoredCellsBecomeLinkedPrimalsAndAFirstLevelThatCopiesItsShape)
{
    {
        HTabulex warmup(nullptr, 1);
    }
    const qint64 baseline = mallocCount();
    {
        auto report = std::make_unique<HTabulex>(nullptr, 1);
        HDBSheet *sheet = qobject_cast<HDBSheet *>(report->getSheetByIndex(0));
        ASSERT_NE(sheet, nullptr);

        // A1 a heading, A2 a vertical list of names shown through a
        // dictionary, B2 the amounts beside them (default left parent).
        sheet->setSingleCellText(1, 1, QStringLiteral("Name"), QString());
        HDBCellData *name = sheet->getDBCellDataP(HCell(1, 2), true);
        name->setDataSourceName(QStringLiteral("ds"));
        name->setFieldName(QStringLiteral("name"));
        name->setExpandOri(HDBStyle::ExpandOri_Vertical);
        name->setLeftParentType(HDBStyle::DataParentType_None);
        name->setTopParentType(HDBStyle::DataParentType_None);
        name->setDataDictDsName(QStringLiteral("dict"));
        name->setActualFieldName(QStringLiteral("code"));
        name->setShowFieldName(QStringLiteral("label"));
        HDBCellData *amount = sheet->getDBCellDataP(HCell(2, 2), true);
        amount->setDataSourceName(QStringLiteral("ds"));
        amount->setFieldName(QStringLiteral("amount"));
        amount->setExpandOri(HDBStyle::ExpandOri_Vertical);
        amount->setLeftParentType(HDBStyle::DataParentType_Default);
        amount->setTopParentType(HDBStyle::DataParentType_None);

        report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"),
                              QStringLiteral("select name, amount from t"));
        report->addDataSource(QStringLiteral("dict"), QStringLiteral("demo"),
                              QStringLiteral("select code, label from d"));
        report->dsDataMap()[QStringLiteral("ds")] = {
            { QStringLiteral("name"), { QStringLiteral("k1"), QStringLiteral("k2") } },
            { QStringLiteral("amount"), { 10, 20 } },
        };
        report->dsDictDataMap()[QStringLiteral("dict")][QStringLiteral("k1")]
                               [QStringLiteral("label")] = QStringLiteral("Key one");
        const auto dataBefore = report->dsDataMap();

        auto *engine = new HDBExpandEngine(sheet);
        addMallocCount();

        EngineSteps::buildModels(*engine);
        // Output indexes of the raw rows and columns; the model links do not
        // read them.
        engine->updateColumnRowsIndexList();
        engine->mergeDataSources(report.get());
        EXPECT_EQ(engine->generateLocalDB(false), 0);
        EXPECT_EQ(report->dsDataMap(), dataBefore) << "fetched sources are not loaded again";
        ASSERT_TRUE(engine->checkCellModelList().isEmpty());

        HDBCellModel *a1 = engine->m_cellModelMap->value(HCell(1, 1));
        HDBCellModel *a2 = engine->m_cellModelMap->value(HCell(1, 2));
        HDBCellModel *b2 = engine->m_cellModelMap->value(HCell(2, 2));
        ASSERT_TRUE(a1 && a2 && b2);
        EXPECT_EQ(*engine->m_rootFieldModels, QList<HDBCellModel *> { a2 });
        EXPECT_EQ(*engine->m_rootNonFieldModels, QList<HDBCellModel *> { a1 });
        EXPECT_EQ(b2->m_leftParent, a2);
        EXPECT_TRUE(a2->m_subModels.contains(b2));

        engine->generateAllPrimalExpander();
        engine->generateExpanderRelationList();
        HDBCellExpander *pA1 = a1->m_primalExpander;
        HDBCellExpander *pA2 = a2->m_primalExpander;
        HDBCellExpander *pB2 = b2->m_primalExpander;
        ASSERT_TRUE(pA1 && pA2 && pB2);
        EXPECT_EQ(pA1->m_value, QStringLiteral("Name"));
        EXPECT_EQ(pB2->m_leftParent, pA2);
        EXPECT_EQ(pA2->m_subExpanders, QList<HDBCellExpander *> { pB2 });
        EXPECT_EQ(engine->m_allExpanderList.size(), 3);

        // One band on design row 2, owned by the list cell alone.
        engine->generateFirstLevelExpandListWithoutFixedRow();
        ASSERT_EQ(engine->m_expanderList, QList<HDBCellExpander *> { pA2 });
        engine->clearExpanderTag();
        engine->generateExpandersTag();
        engine->checkExpanderListOverlap();
        engine->setExpandersOffset();
        HRowAttribute *row2 = engine->m_rowByIndex.value(2);
        EXPECT_EQ(engine->m_rowTags.expanders(row2).size(), 1);
        EXPECT_TRUE(engine->m_rowTags.expanders(row2).contains(pA2));
        EXPECT_EQ(pA2->bandsRead().m_tagBeginRow, row2);
        EXPECT_EQ(pA2->bandsRead().m_tagRowSpan, 1);
        EXPECT_EQ(pA2->bandsRead().m_rowOffset, 0);
        EXPECT_EQ(engine->m_expanderList, QList<HDBCellExpander *> { pA2 });

        // A second instance of the list cell in a new row below, valued
        // through the dictionary; its amount cell is copied from the primal
        // shape and waits for the next level.
        const int rowsBefore = engine->outputRowCount();
        HRowAttribute *row3 = engine->insertRow(std::next(engine->moveRow1(row2, 0)), *row2);
        HDBCellExpander *second = engine->generateExpanderByOwner(pA2, true);
        second->m_firstColumn = second->m_lastColumn = pA2->m_firstColumn;
        second->m_firstRow = second->m_lastRow = row3;
        engine->setExpanderValue(second, QStringLiteral("k1"));
        EXPECT_EQ(second->m_showText, QStringLiteral("Key one"));
        engine->generateSubExpanders(pA2, second, true);
        ASSERT_EQ(second->m_subExpanders.size(), 1);
        HDBCellExpander *copy = second->m_subExpanders.first();
        EXPECT_EQ(copy->m_model, b2);
        EXPECT_EQ(copy->m_leftParent, second);
        EXPECT_EQ(engine->m_nextLevelList, QList<HDBCellExpander *> { copy });
        EXPECT_EQ(a2->m_ownerTable.value(pA2).toList(), (QList<HDBCellExpander *> { pA2, second }));

        engine->updateColumnRowsIndexList();
        EXPECT_EQ(engine->outputRowCount(), rowsBefore + 1);
        EXPECT_EQ(copy->getXYIndex(false, false), QStringLiteral("B3"));
        EXPECT_EQ(pB2->getXYIndex(false, false), QStringLiteral("B2"));

        delete engine;
        minusMallocCount();
    }
    EXPECT_EQ(mallocCount(), baseline);
}

} // namespace
