#pragma once
// Number cells the workbook library does not write as their value's text:
// it prints a number with sixteen significant digits ("%.16G"), so a double
// that needs seventeen (0.30000000000000004) would read back as another, and
// 77146116.99 is written 77146116.98999999. The writer notes such cells
// while it writes them; once the library has closed the file, apply() gives
// each its value's own text in the worksheet's XML (a text that reads back
// as the very double the cell holds). Not thread-safe; one per writer.
#include <QMap>
#include <QString>
#include <QVector>

class HXlsxNumbers
{
public:
    // The cell at the 0-based row and column of the worksheet with the
    // 0-based index `sheet`, written with the library's digits of `number`,
    // to be given `text` (which reads back as `number`).
    void add(int sheet, quint32 row, quint16 column, double number, const QByteArray &text);
    bool isEmpty() const { return m_sheets.isEmpty(); }
    void clear() { m_sheets.clear(); }

    // Rewrites the noted cells in the workbook at `path` and forgets them.
    // False when the file is not the archive the library writes (a member
    // missing, a noted cell absent, ZIP64): the file is then left as it was.
    [[nodiscard]] bool apply(const QString &path);

    // "B7" of the 0-based row 6 and column 1.
    static QByteArray cellName(quint32 row, quint16 column);

private:
    struct Cell {
        quint32 row;
        quint16 column;
        double number;
        QByteArray text;
    };
    QMap<int, QVector<Cell>> m_sheets; // by worksheet index, in the order written
};
