#pragma once
// Print preview window over a list of sheets: Qt's preview dialog with its
// toolbar texts translated, printing replaced by an information box and the
// orientation and page set-up actions bound to the dialog's own page set-up.
// The pages are drawn by a page drawer with each sheet's own page set-up; the
// dialog's record only repaginates the sheets. Sheets and workbook are not
// owned.
#include <QList>
#include <QPrintPreviewDialog>

#include "spreadsheet/widget/HPageSetupInfo.h"

class HSheet;
class HSpreadsheet;
class QAction;
class QPrintPreviewWidget;
class QPrinter;

class HPrintPreviewDialog : public QPrintPreviewDialog
{
    Q_OBJECT

public:
    HPrintPreviewDialog(HSpreadsheet *spreadsheet, QList<HSheet *> &sheets,
                        QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

private slots:
    // Draws the sheet at the workbook's current index, else the first one.
    void slt_paintPrview(QPrinter *printer);
    void slt_printTriggered();
    // Edits the dialog's own page set-up; when accepted, the orientation
    // actions follow it and the sheets are repaginated.
    void onPageSetupTriggered();
    void slt_portraitTriggered();
    void slt_landscapeTriggered();

private:
    void setOrientation(int orientation);
    // Repaginates every listed sheet and redraws the preview.
    void repaginate();

    HSpreadsheet *m_spreadsheet = nullptr;
    HPageSetupInfo m_pageSetupInfo;
    QList<HSheet *> m_previewSheets;
    QPrintPreviewWidget *m_previewWidget = nullptr;
    QAction *m_portraitAction = nullptr;
    QAction *m_landscapeAction = nullptr;
};
