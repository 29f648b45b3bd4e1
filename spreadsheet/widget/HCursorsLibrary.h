#pragma once
// The workbook's mouse cursors, one per prepared operation. Nine cursors at
// list positions 0..8: 0 select cells, 1 select whole rows, 2 select whole
// columns, 3 resize a column, 4 resize a row, 5 fill handle, 6 move the
// selection, 7 pointing hand, 8 arrow. The pictures come from the library's
// ":/cursors/resource" folder. Owns its cursors; the workbook (QObject
// parent) is not owned. GUI thread only.
#include <QCursor>
#include <QList>
#include <QObject>

#include "spreadsheet/model/HStyle.h"

class HSpreadsheet;

class HCursorsLibrary : public QObject
{
    Q_OBJECT

public:
    explicit HCursorsLibrary(HSpreadsheet *spreadsheet);
    ~HCursorsLibrary() override;

    // The cursor of a prepared state: positions {8, 0, 3, 4, 2, 1, 0, 6, 5, 7}
    // for states 0..9, position 0 above 9. The arrow where that position is
    // not filled (an empty library, a negative state).
    QCursor cursor(HPrepareOperateState state) const;
    // The arrow for a position outside the list.
    QCursor at(int index) const;
    int count() const { return m_cursors->size(); }
    // Fills the nine positions anew.
    void loadCursors();
    void clearCursors();

private:
    HSpreadsheet *m_spreadsheet = nullptr;
    QList<QCursor *> *m_cursors = nullptr;
};
