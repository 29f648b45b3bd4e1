/*
 * The constructor only hands parent on to QObject, whose parent deletes its children.
 */
#include "tabulex/engine/HDBStyle.h"

HDBStyle::HDBStyle(QObject *parent)
    : QObject(parent)
{
}
