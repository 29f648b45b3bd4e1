/*
 * Both tables are filled by initialisers that run at load time, so static initialisers in other
 * source files must not count on finding them filled.
 */
#include "tabulex/engine/HEngineTables.h"

const QList<unsigned int> g_colorList = {
    0xff0070c0, 0xffc00000, 0xff008080, 0xffe46d0a, 0xff00b050, 0xff974807, 0xff00b0f0,
    0xff808000, 0xff002060, 0xff7030a0, 0xff006600, 0xffffc000, 0xffff0066, 0xffc0504d,
    0xff333300, 0xff660066, 0xff663300, 0xff92d050, 0xff800000, 0xffffff00,
};

const QStringList g_sqlInvaildStr = {
    QStringLiteral("delete"), QStringLiteral("update"), QStringLiteral("drop"),
    QStringLiteral("insert"), QStringLiteral("select into"),
};
