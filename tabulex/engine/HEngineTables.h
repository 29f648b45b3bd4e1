#pragma once
// The report library's two process-wide constant tables, built when the
// library loads and never changed afterwards, so any thread may read them.
#include <QList>
#include <QStringList>

// Twenty chart colours (0xAARRGGBB), in the order charts take them.
extern const QList<unsigned int> g_colorList;
// Words, or runs of words, a look-up query must not contain: matched as
// whole words of the text in any letter case (HDBExpandEngine::checkSqlString).
extern const QStringList g_sqlInvaildStr;
