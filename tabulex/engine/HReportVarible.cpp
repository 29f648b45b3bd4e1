#include "tabulex/engine/HReportVarible.h"

// Every look-up waits for the report variables: empty, and isReady() false.

QString HReportVarible::getDataset(QString &ref, HDBCellExpander *, bool)
{
    ref.remove(QLatin1Char('$'));
    return QString();
}

QString HReportVarible::getDatasetByLocation2(HDBCellExpander *, QString &ref, HCell *, bool)
{
    ref.remove(QLatin1Char('$'));
    return QString();
}

QString HReportVarible::getDatasetByLocation1(HDBCellExpander *, const QString &)
{
    return QString();
}

QString HReportVarible::getDatasetByLocation(HDBCellExpander *, const QString &)
{
    return QString();
}

QString HReportVarible::getCurrNo(HDBCellExpander *, const QString &)
{
    return QString();
}
