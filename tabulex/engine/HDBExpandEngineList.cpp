/*
 * Looks up engines by design sheet name and destroys them; the destructor goes through the same
 * clear() that callers use, so each engine is deleted and counted once.
 */
#include "tabulex/engine/HDBExpandEngineList.h"

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/template/HDBSheet.h"

HDBExpandEngineList::HDBExpandEngineList(HTabulex *owner) : m_owner(owner) {}

HDBExpandEngineList::~HDBExpandEngineList()
{
    clear();
}

HDBExpandEngine *HDBExpandEngineList::find(const QString &name) const
{
    for (HDBExpandEngine *engine : *this) {
        if (engine && engine->m_designSheet && engine->m_designSheet->sheetName() == name)
            return engine;
    }
    return nullptr;
}

void HDBExpandEngineList::clear()
{
    for (HDBExpandEngine *engine : qAsConst(*this)) {
        if (!engine)
            continue;
        delete engine;
        minusMallocCount();
    }
    // Qualified because the class's own clear() hides the base one; a plain call would recurse.
    QList<HDBExpandEngine *>::clear();
    sheetNameListOfShapes.clear();
}
