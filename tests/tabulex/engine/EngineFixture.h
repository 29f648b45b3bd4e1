#pragma once
// A report object with design sheets and an engine on its first sheet, for
// tests that make models and expanders the way the generation steps make
// them: counted by the creator on the live-object counter, owned by the
// engine. The engine's model map is made with it, as generateAllCellModel
// would make it.
#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/engine/EngineSteps.h"

class EngineFixture : public ::testing::Test
{
protected:
    explicit EngineFixture(int sheetCount) : m_sheetCount(sheetCount) { }

    // Makes the report object and takes its first sheet; no engine yet.
    void SetUp() override
    {
        report = std::make_unique<HTabulex>(nullptr, m_sheetCount);
        sheet = qobject_cast<HDBSheet *>(report->getSheetByIndex(0));
        ASSERT_NE(sheet, nullptr);
    }
    void TearDown() override
    {
        deleteEngine();
        report.reset();
    }

    // An engine with an empty model map in place of the one there was.
    void newEngine()
    {
        deleteEngine();
        engine = EngineSteps::newEngine(sheet);
    }
    void deleteEngine() { EngineSteps::deleteEngine(engine); }

    std::unique_ptr<HTabulex> report;
    HDBSheet *sheet = nullptr;
    HDBExpandEngine *engine = nullptr;

private:
    int m_sheetCount;
};
