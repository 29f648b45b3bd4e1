#pragma once
// The page header sheet of a workbook: a small sheet whose row 1 holds the
// left, middle and right cell of the band printed above the top margin.
// Every data sheet keeps its own header as JSON text; binding the sheet to a
// data sheet (setCurrSheet) loads that text, and calcPageheader replaces the
// page, date, time and cell tags of a cell text while a page is drawn.
//
// The workbook creates and owns it. The bound data sheet is not owned: it is
// watched, so a data sheet deleted while bound leaves no dangling pointer
// and binding a new sheet (even one at the old address) loads its text.
// A new header has data columns 1..3 (200 pixels) and data rows 1..2; only
// a loaded sheet object changes its size, so the band keeps its height.
#include <QPointer>
#include <QString>

#include "spreadsheet/sheet/HSheet.h"

class QPainter;
class QRectF;

class HPageHeaderSheet : public HSheet
{
    Q_OBJECT

public:
    explicit HPageHeaderSheet(HSpreadsheet *spreadsheet);
    ~HPageHeaderSheet() override;

    // The data sheet bound last; null before the first binding and after
    // that sheet was deleted.
    HSheet *currSheet() const { return m_currSheet; }

public slots:
    // Header and footer borders are drawn whatever the page set-up says, and
    // the bands have no page lines.
    void drawPageLines(QPainter &painter) override;
    bool isDrawCellLine() const override;
    // The text with "[tag]" page number, page count, date and time tags
    // replaced (tag names go through the translator), then every cell
    // reference (A1, ABC123) by the bound sheet's shown text of that cell
    // when a sheet is bound; a result beginning with "=" is evaluated, and
    // stays without the "=" when the evaluation fails.
    virtual QString calcPageheader(const QString &text);
    // Binds a data sheet and loads its page header text (loadPageText). The
    // sheet bound already, even with texts changed since, reloads nothing; a
    // null sheet clears row 1 and loads nothing.
    virtual void setCurrSheet(HSheet *sheet);

protected slots:
    // Connected to this sheet's own sig_drawCellText; the text stays as it is.
    void onDrawCellText(QPainter &painter, const QRectF &rect, const QString &cellStr,
                        QString &showStr);

protected:
    // Makes `sheet` the bound sheet; false when it is bound already.
    bool bind(HSheet *sheet);
    // Clears row 1, columns 1..3 (records, formats and merged groups) and,
    // when `text` is a JSON sheet object, loads it into this sheet, whose
    // cells it then replaces. Any other text (empty included) loads nothing
    // and leaves the column and row counts as they are.
    void loadPageText(const QString &text);

private:
    QPointer<HSheet> m_currSheet;
};
