// Data-set functions of cell expressions: DSGETDATA, DSGETDATAARRAY,
// DSGETALLDATA and IFERROR over the report object's fetched tables.
#include "tabulex/engine/HDBExpandEngine.h"

int HDBExpandEngine::dsGetData(HDBCellExpander *, const QString &, int &code, int,
                               QStringList &values, QString &defaultText)
{
    code = DsNone;
    values.clear();
    defaultText.clear();
    return 0;
}

QStringList HDBExpandEngine::dsGetAllData(HDBCellExpander *, const QString &)
{
    return {};
}

int HDBExpandEngine::ifError(const QString &, HDBCellExpander *, int, QString &result)
{
    result.clear();
    return 0;
}
