#pragma once
// Steps of a generation run that the tests and the fuzz target call in the
// same order. Header only, so the fuzz target takes it without linking the
// test support library.
#include "tabulex/engine/HDBExpandEngine.h"

namespace EngineSteps {

// The model steps of a generation run: from the sheet's stored cells to
// linked models with their same-row areas, up to the parent check
// (checkCellModelList), which is the caller's like every later step.
inline void buildModels(HDBExpandEngine &engine)
{
    engine.generateUploadPrimaryKeyRawCellList();
    engine.generateCellModelList();
    engine.generateAllUploadCellArray();
    engine.generateNoFieldUploadCellRelationList();
    engine.generateUploadTextCellRelationList();
    engine.generateRawRowCol();
    engine.generateCellModelsRelation();
    engine.checkAllCellModelRowAreaWithSon();
}

} // namespace EngineSteps
