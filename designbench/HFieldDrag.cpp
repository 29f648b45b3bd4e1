#include "designbench/HFieldDrag.h"

#include <QMimeData>

QByteArray fieldDragPayload()
{
    return {};
}

QMimeData *createFieldDragMimeData()
{
    return new QMimeData;
}
