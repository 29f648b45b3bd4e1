#pragma once

#include <QByteArray>

class QMimeData;

// The drag of database fields the report widget takes as a drop: pairs of
// (data source, field) texts in a data stream of the default version, with
// no count and no terminator, under "HTabulex/ds". Always the same three
// fields of "ds19".
QByteArray fieldDragPayload();
// A new MIME object carrying only that format; the caller (or the drag it is
// handed to) owns it.
QMimeData *createFieldDragMimeData();
