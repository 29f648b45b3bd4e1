/*
 * Passes the parent to QObject; the enumerations need no other code.
 */
#include "spreadsheet/model/HStyle.h"

HStyle::HStyle(QObject *parent)
    : QObject(parent)
{
}
