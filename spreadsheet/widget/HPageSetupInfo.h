#pragma once
// The page set-up of one sheet: paper, margins, orientation, centring and
// print options. Sheets hold one by value; dialogs and report copies use
// operator=. Paper sizes are millimetres in portrait sense whatever the
// orientation; margins are whole millimetres.
//
// Also translates between positions of the page set-up dialog's paper list
// and Qt page sizes (position 30 is the custom paper).
#include <QObject>
#include <QPagedPaintDevice>
#include <QString>

class QDataStream;
class QPrinter;

class HPageSetupInfo : public QObject
{
    Q_OBJECT

public:
    explicit HPageSetupInfo(QObject *parent = nullptr);

    // Copies the fourteen settings; parent and object name stay.
    HPageSetupInfo &operator=(const HPageSetupInfo &other);
    // Sizes are compared exactly.
    bool operator==(const HPageSetupInfo &other) const;
    bool operator!=(const HPageSetupInfo &other) const { return !(*this == other); }

    // Configures paper, orientation and margins. The document name is set
    // only while the printer is not active, so a drawer already painting can
    // re-apply the layout for its next page.
    void initPrinter(QPrinter *printer, const QString &docName) const;

    // Page size of a paper-list position; positions outside 1..30 give A0,
    // which is also position 0's paper.
    static QPagedPaintDevice::PageSize getPaperSizeByIndex(int index);
    // Paper-list position of a page size; sizes outside 0..30 give 0.
    static int getIndexByPaperSize(QPagedPaintDevice::PageSize size);
    // Portrait millimetre size of a listed paper. Custom and unlisted sizes
    // leave both outputs untouched, so callers preload them with the
    // record's own size.
    static void getPaperSizeByType(QPagedPaintDevice::PageSize size, double *width,
                                   double *height);

    bool m_isPrintHidedData = false;  // print the data of cells marked hidden
    bool m_isPrintCellLine = true;    // print the cells' grid lines
    int m_paperType = QPagedPaintDevice::A4;  // 30 (Custom): m_paperWidth x m_paperHeight
    double m_paperWidth = 210;
    double m_paperHeight = 297;
    int m_leftMargin = 20;
    int m_rightMargin = 15;
    int m_topMargin = 20;
    int m_bottomMargin = 15;
    int m_orientation = 0;  // QPageLayout::Orientation: 0 portrait, 1 landscape
    bool m_isCenterH = false;
    bool m_isCenterV = false;
    bool m_isPrintFixedCols = false;  // repeat the sheet's fixed columns on every page
    bool m_isPrintFixedRows = false;  // repeat the sheet's fixed rows on every page
};

// The binary record: 41 bytes with the default double precision, no head or
// version. Margins travel left, right, top, bottom. A paper number outside
// the paper table reads as Custom.
QDataStream &operator<<(QDataStream &out, const HPageSetupInfo &info);
QDataStream &operator>>(QDataStream &in, HPageSetupInfo &info);
