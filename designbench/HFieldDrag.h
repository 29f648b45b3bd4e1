#pragma once

#include <QByteArray>

class QMimeData;

// The drag of database fields the report widget takes as a drop: pairs of
// (data source, field) texts in a data stream, under "HTabulex/ds".
QByteArray fieldDragPayload();
QMimeData *createFieldDragMimeData();
