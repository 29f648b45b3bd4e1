// Expander data: the rows an expander's parents leave to it, its filter,
// its per-parent derived source and the statistics over its rows.
#include "tabulex/engine/HDBExpandEngine.h"

bool HDBExpandEngine::generateExpanderDataMap(HDBCellExpander *)
{
    return false;
}

bool HDBExpandEngine::judgeFilterData(HDBCellExpander *, QMap<QString, QList<QVariant>> &,
                                      QMap<QString, bool> &, const QString &, int)
{
    return false;
}

QVariant HDBExpandEngine::calcStatistic(QHash<int, QVariant> &, HDBStyle::HStatisticsType)
{
    return QVariant();
}
