/*
 * Turns a prepared operation into a mouse cursor in two steps: CursorPositions maps the state to a
 * list position, and at() copies the cursor found there. The list starts empty and loadCursors()
 * fills it; until then the answer is the arrow. The list and each cursor in it are counted in the
 * live-object counter, and counted off when they are deleted.
 */
#include "spreadsheet/widget/HCursorsLibrary.h"

#include <QPixmap>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// List position per prepared state 0..9.
constexpr int CursorPositions[] = {8, 0, 3, 4, 2, 1, 0, 6, 5, 7};

QCursor *pictureCursor(const char *file, int hotX, int hotY)
{
    const QPixmap picture(QStringLiteral(":/cursors/resource/") + QLatin1String(file));
    // A missing picture must not leave an invisible pointer behind.
    if (picture.isNull())
        return new QCursor(Qt::ArrowCursor);
    return new QCursor(picture, hotX, hotY);
}

} // namespace

HCursorsLibrary::HCursorsLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_spreadsheet(spreadsheet)
{
    m_cursors = new QList<QCursor *>();
    addMallocCount();
}

HCursorsLibrary::~HCursorsLibrary()
{
    // The cursors go first: clearCursors() walks the list that the next line deletes.
    clearCursors();
    delete m_cursors;
    minusMallocCount();
    m_cursors = nullptr;
    m_spreadsheet = nullptr;
}

void HCursorsLibrary::loadCursors()
{
    // append() adds at the end, so old cursors left in place would keep positions 0..8 and hide
    // the new ones.
    clearCursors();
    // Hot spots: the centre of the cross and of the double arrows, the tip
    // of the row and column arrows.
    const QList<QCursor *> cursors = {
        pictureCursor("select.png", 15, 15),
        pictureCursor("right.png", 28, 15),
        pictureCursor("down.png", 15, 28),
        pictureCursor("h.png", 15, 15),
        pictureCursor("v.png", 15, 15),
        new QCursor(Qt::CrossCursor),
        pictureCursor("drag.png", 15, 15),
        new QCursor(Qt::PointingHandCursor),
        new QCursor(Qt::ArrowCursor),
    };
    for (QCursor *cursor : cursors) {
        m_cursors->append(cursor);
        addMallocCount();
    }
}

void HCursorsLibrary::clearCursors()
{
    for (QCursor *cursor : qAsConst(*m_cursors)) {
        delete cursor;
        minusMallocCount();
    }
    m_cursors->clear();
}

QCursor HCursorsLibrary::cursor(HPrepareOperateState state) const
{
    if (state < 0)
        return QCursor(Qt::ArrowCursor);
    // State 2 gives position 3, the column resize cursor; the test for states above 9 keeps the
    // lookup inside the ten entries.
    return at(state > 9 ? 0 : CursorPositions[state]);
}

QCursor HCursorsLibrary::at(int index) const
{
    if (index < 0 || index >= m_cursors->size())
        return QCursor(Qt::ArrowCursor);
    return *m_cursors->at(index);
}
