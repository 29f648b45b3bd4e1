#include "tabulex/engine/HDBExpandEngine.h"

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/template/HDBSheet.h"

namespace {

template <typename T>
void deleteCounted(T *&p)
{
    if (!p)
        return;
    delete p;
    p = nullptr;
    minusMallocCount();
}

// Deletes and counts every entry; entries the parallel clean-up already
// deleted are null and are neither deleted nor counted again.
template <typename Container>
void deleteAllCounted(Container &c)
{
    for (auto &p : c)
        deleteCounted(p);
    c.clear();
}

} // namespace

HDBExpandEngine::HDBExpandEngine(HDBSheet *sheet)
    : QObject(nullptr), m_designSheet(sheet), m_tabulex(sheet ? sheet->getTabulex() : nullptr),
      m_rootFieldModels(new QList<HDBCellModel *>),
      m_rootNonFieldModels(new QList<HDBCellModel *>)
{
    addMallocCount();
    addMallocCount();
    // The counts the run registers title-row and title-column expanders
    // by: the driver makes the engine once the design sheet holds the
    // settings of this run.
    if (sheet) {
        m_fixedRowCount = sheet->getFixRowCount();
        m_fixedColumnCount = sheet->getFixColumnCount();
    }
}

HDBExpandEngine::~HDBExpandEngine()
{
    deleteAllCounted(m_allExpanderList);
    deleteAllCounted(m_groupedExpanders);

    deleteAllCounted(m_columns);
    deleteAllCounted(m_rows);

    deleteCounted(m_rootNonFieldModels);
    deleteCounted(m_rootFieldModels);

    if (m_cellModelMap) {
        deleteAllCounted(*m_cellModelMap);
        deleteCounted(m_cellModelMap);
    }

    deleteCounted(m_reportSheet);
}

bool HDBExpandEngine::hasUploadInfo() const
{
    return m_designSheet && !m_designSheet->uploadInfoListPtr()->isEmpty();
}

bool HDBExpandEngine::hasDataCheckInfo() const
{
    return m_designSheet && !m_designSheet->dataCheckInfoListPtr()->isEmpty();
}

bool HDBExpandEngine::needExpand(const HDBCellExpander *e) const
{
    if (!e || !e->m_leftParent || !e->m_topParent)
        return true;
    const HDBCellModel *l = e->m_leftParent->m_model;
    if (!l || !l->m_isExpanded)
        return false;
    const HDBCellModel *t = e->m_topParent->m_model;
    return t && t->m_isExpanded;
}
