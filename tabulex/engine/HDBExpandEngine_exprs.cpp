// Run-time expression passes: expressions, conditions, comments and control
// show conditions over the expanded grid.
#include "tabulex/engine/HDBExpandEngine.h"

#include "tabulex/engine/HDBCellExpander.h"

void HDBExpandEngine::generateAllExprExpanderListByOrder()
{
    m_exprExpandersByCell.clear();
}

int HDBExpandEngine::parseAllExpressions(int &remaining, bool, bool, bool, bool)
{
    for (HDBCellExpander *e : qAsConst(m_exprExpanders)) {
        if (!m_calculatedExpanders.contains(e)) {
            m_calculatedExpanders.insert(e);
            --remaining;
        }
    }
    return 0;
}

QSet<HDBCellExpander *> HDBExpandEngine::getAllNotCalcExpander() const
{
    QSet<HDBCellExpander *> set;
    for (HDBCellExpander *e : m_exprExpanders) {
        if (!m_calculatedExpanders.contains(e))
            set.insert(e);
    }
    return set;
}

void HDBExpandEngine::calcAllCondExpr() {}

void HDBExpandEngine::calcAllCommentExpr() {}

void HDBExpandEngine::calcAllControlShowExpr() {}
