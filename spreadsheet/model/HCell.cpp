/*
 * Clamps, orders, streams and prints cell addresses.
 */
#include "spreadsheet/model/HCell.h"

void HCell::checkCellLimit(HCell &cell, const HCell &minCell, const HCell &maxCell)
{
    // With x 5, minimum 8 and maximum 6, x is raised to 8 and then lowered to 6.
    if (cell.m_x < minCell.m_x)
        cell.m_x = minCell.m_x;
    if (cell.m_x > maxCell.m_x)
        cell.m_x = maxCell.m_x;
    if (cell.m_y < minCell.m_y)
        cell.m_y = minCell.m_y;
    if (cell.m_y > maxCell.m_y)
        cell.m_y = maxCell.m_y;
}

bool operator<(const QPoint &a, const QPoint &b)
{
    // (9, 1) sorts before (2, 2): the row decides before the column.
    return a.y() < b.y() || (a.y() == b.y() && a.x() < b.x());
}

QDataStream &operator<<(QDataStream &out, const HCell &cell)
{
    // Column first, then row, as operator>> reads them.
    out << qint32(cell.x()) << qint32(cell.y());
    return out;
}

QDataStream &operator>>(QDataStream &in, HCell &cell)
{
    qint32 x = 0;
    qint32 y = 0;
    in >> x >> y;
    cell.setX(x);
    cell.setY(y);
    return in;
}

QDebug operator<<(QDebug debug, const HCell &cell)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << '(' << cell.x() << ", " << cell.y() << ')';
    return debug;
}
