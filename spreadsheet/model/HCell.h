#pragma once
// Cell addresses and rectangles of cells.
//
// HCell is (column x, row y), both counted from 1; 0 is the header column or
// row and (0, 0) the null cell. Cells order row-major (y first, then x), so
// every map keyed by HCell walks a sheet row by row, left to right.
#include <QDataStream>
#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>

class HCell
{
public:
    HCell() { initialize(); }
    HCell(int x, int y) : m_x(x), m_y(y) { initialize(); }
    HCell(const HCell &other) = default;
    explicit HCell(const QPoint &point) : m_x(point.x()), m_y(point.y()) { initialize(); }

    HCell &operator=(const HCell &other) = default;

    void setX(int x) { m_x = x; }
    int x() const { return m_x; }
    void setY(int y) { m_y = y; }
    int y() const { return m_y; }

    bool operator==(const HCell &other) const { return m_x == other.m_x && m_y == other.m_y; }
    bool operator!=(const HCell &other) const { return !(*this == other); }
    bool operator<(const HCell &other) const
    {
        return m_y < other.m_y || (m_y == other.m_y && m_x < other.m_x);
    }

    bool isNull() const { return m_x == 0 && m_y == 0; }
    bool isEmpty() const { return isNull(); }
    // A data cell: neither a header nor the null cell.
    bool isVaild() const { return m_x != 0 && m_y != 0; }

    // Clamps x into [minCell.x, maxCell.x], then y likewise; when a minimum
    // exceeds its maximum the maximum wins.
    static void checkCellLimit(HCell &cell, const HCell &minCell, const HCell &maxCell);

private:
    // Hook run by every constructor; intentionally empty.
    void initialize() {}

    int m_x = 0;
    int m_y = 0;
};

inline uint qHash(const HCell &cell, uint seed = 0)
{
    return ::qHash((quint64(quint32(cell.y())) << 32) | quint32(cell.x()), seed);
}

// Points order like cells: by y, then by x.
bool operator<(const QPoint &a, const QPoint &b);

QDataStream &operator<<(QDataStream &out, const HCell &cell);
QDataStream &operator>>(QDataStream &in, HCell &cell);
QDebug operator<<(QDebug debug, const HCell &cell);

Q_DECLARE_METATYPE(HCell)

// A rectangle between two corner cells (inclusive). The corners are not
// ordered; callers normalise where they need to. A QObject for historical
// reasons, but copied by value: copies take the corners and nothing else.
class HCellRange : public QObject
{
public:
    HCellRange() = default;
    HCellRange(const HCell &begin, const HCell &end) : m_beginCell(begin), m_endCell(end) {}
    HCellRange(const HCellRange &other)
        : QObject(), m_beginCell(other.m_beginCell), m_endCell(other.m_endCell)
    {
    }
    ~HCellRange() override = default;

    HCellRange &operator=(const HCellRange &other)
    {
        m_beginCell = other.m_beginCell;
        m_endCell = other.m_endCell;
        return *this;
    }
    bool operator==(const HCellRange &other) const
    {
        return m_beginCell == other.m_beginCell && m_endCell == other.m_endCell;
    }
    bool operator!=(const HCellRange &other) const { return !(*this == other); }

    void setBeginCell(const HCell &cell)
    {
        if (cell != m_beginCell)
            m_beginCell = cell;
    }
    void setEndCell(const HCell &cell)
    {
        if (cell != m_endCell)
            m_endCell = cell;
    }
    const HCell &beginCell() const { return m_beginCell; }
    const HCell &endCell() const { return m_endCell; }

private:
    HCell m_beginCell;
    HCell m_endCell;
};

// A selection of several rectangles; range operations apply their value to
// every cell of every range in list order.
class HCellRanges : public QList<HCellRange>
{
public:
    using QList<HCellRange>::QList;
};
