#pragma once
// The report library's two process-wide constant tables, built when the
// library loads and never changed afterwards, so any thread may read them.
#include <QList>
#include <QStringList>

// Twenty chart colours (0xAARRGGBB), in the order charts take them.
extern const QList<unsigned int> g_colorList;
// Texts a query of a data source must not contain (lower case, as matched).
extern const QStringList g_sqlInvaildStr;
