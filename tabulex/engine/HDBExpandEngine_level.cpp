// Level-by-level expansion: band copies next to the band, instances along
// rows, columns and in several columns, repeated head blocks.
#include "tabulex/engine/HDBExpandEngine.h"

#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"

qint64 HDBExpandEngine::s_expandInterval = 0;
qint64 HDBExpandEngine::s_dataMapInterval = 0;
qint64 HDBExpandEngine::s_expandVInterval = 0;

void HDBExpandEngine::expandDBCellWithoutFixedRow(HDBCellExpander *) { }

void HDBExpandEngine::generateExpandDataH(HDBCellExpander *, QList<HColumnAttribute *> &,
                                          QList<QString> &, QList<int> &, int, int)
{
}

void HDBExpandEngine::generateExpandDataV(HDBCellExpander *, QList<HRowAttribute *> &,
                                          QList<QString> &, QList<int> &, int, int)
{
}

void HDBExpandEngine::generateExpandDataByMutliCol(HDBCellExpander *, int,
                                                   QList<HColumnAttribute *> &,
                                                   QList<HRowAttribute *> &, QList<QString> &,
                                                   QList<int> &, int, int, int)
{
}

void HDBExpandEngine::generateExpandDataVInFixedRow(QHash<HDBCellExpander *, QList<QString>> &,
                                                    QHash<HDBCellExpander *, QList<int>> &, int,
                                                    int)
{
}

void HDBExpandEngine::generateExpanderValueList(HDBCellExpander *, QList<QString> &values,
                                                QList<int> &ids)
{
    values.clear();
    ids.clear();
}
