/*
 * Builds and tears down the workbook: process-wide resources, pools, sheets, drawing tools, the
 * update timer and the separate page header and footer sheets. The sheet list and the current
 * index are the shared state: list changes adjust them and then call updateSheetTabs, while tab
 * slots write back into them. Pools must exist before the first sheet and outlive the last one,
 * because cell records index into them. Each counted new is matched by a minusMallocCount in the
 * teardown, so the two sides have to change together. The rest is default hooks for derived
 * workbooks and the Base64 and zlib text packing.
 */
#include "spreadsheet/widget/HSpreadsheet.h"

#include <QBrush>
#include <QCoreApplication>
#include <QLibrary>
#include <QPen>
#include <QTimer>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/files/HOperationStep.h"
#include "spreadsheet/files/HSheetModelJson_p.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HToolTip.h"
#include "spreadsheet/widget/TranslatorEx.h"

namespace {
// Compressed texts come from outside (web requests, template files): a forged
// length prefix must not decide how much we allocate.
qint64 s_maxUncompressedSize = qint64(512) * 1024 * 1024;
} // namespace

// Sets up in dependency order. The font list is read for every workbook, while the translator and
// the custom painter library sit behind global pointers and are set up by the first workbook only.
// The destructor leaves these globals alone, since later workbooks go on using them.
HSpreadsheet::HSpreadsheet(QWidget *parent, int sheetCount)
    : QWidget(parent)
{
    HFont::loadFontNameListFromFile(g_platformPath + QStringLiteral("/skin/normal/realfontname.txt"));
    HToolTip::setFont(HFont(QStringLiteral("宋体"), 10, -1, false));

    // Once per process: a translator that fails to load stays uninstalled.
    if (!g_pTranslator) {
        // The global pointer is set before load is tried, so a failed load still leaves it
        // non-null and the next workbook skips this block.
        auto *translator = new TranslatorEx();
        addMallocCount();
        g_pTranslator = translator;
        if (translator->load(g_platformPath + QStringLiteral("/translations/Language.xml"),
                             QString(), QString(), QString()))
            QCoreApplication::installTranslator(translator);
    }
    // Qt needs the type registered under this name to carry it as an argument of a queued signal.
    qRegisterMetaType<QList<QStringList>>("QList<QStringList>");
    installEventFilter(this);
    createMouseInteraction();

    // The pools come before the sheets, so a sheet never sees a workbook
    // without them.
    createPools();
    // Held by pointer so that releaseSheets can set it to null; sheetCount and getSheetByIndex
    // test for that and then report no sheets.
    m_sheets = new QList<HSheet *>();
    addMallocCount();
    // During construction virtual calls stop at this class, so the newSheet inside appendSheet
    // makes plain HSheet objects here, even when a derived workbook overrides newSheet.
    for (int i = 0; i < sheetCount; ++i)
        HSpreadsheet::appendSheet();
    m_currSheetIndex = 0;

    m_whiteBrush = new QBrush(Qt::white);
    m_whitePen = new QPen(Qt::white);
    // The two page line pens share colour and width; only the pattern tells them apart, dashed
    // here and solid for the manual one.
    m_pageLinePen = new QPen(QBrush(Qt::blue), g_logicalDpi, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    m_manualPageLinePen
        = new QPen(QBrush(Qt::blue), g_logicalDpi, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    m_fixedLinePen = new QPen(QBrush(QColor(QRgb(0xFF008080))), g_logicalDpi, Qt::SolidLine,
                              Qt::SquareCap, Qt::BevelJoin);
    m_footLinePen = new QPen(QBrush(QColor(QRgb(0xFF1AAE5F))), g_logicalDpi, Qt::SolidLine,
                             Qt::SquareCap, Qt::BevelJoin);
    m_headBrush = new QBrush(QColor(QRgb(0xFFF0F0F0)));
    m_headSelBrush = new QBrush(QColor(QRgb(0xFFFDD899)));
    // Eight counts for the three brushes and five pens above. The destructor takes back nine in
    // one loop, because it includes the update timer.
    for (int i = 0; i < 8; ++i)
        addMallocCount();

    // Only configured here; it starts when sig_SheetUpdate arrives with isStart set. It is a child
    // of the workbook, yet the destructor may delete it explicitly, since a deleted QObject leaves
    // its parent's child list.
    m_updateTimer = new QTimer(this);
    addMallocCount();
    m_updateTimer->setInterval(g_updateInterval);
    connect(&m_privateSignal, &HSpreadsheetPrivateSignal::sig_SheetUpdate, this,
            &HSpreadsheet::onSheetUpdate);
    connect(m_updateTimer, &QTimer::timeout, this, &HSpreadsheet::onSheetUpdateTimeOut);

    // Not in the sheet list until shown; owned by the workbook either way.
    m_pageHeaderSheet = new HPageHeaderSheet(this);
    addMallocCount();
    m_pageFooterSheet = new HPageFooterSheet(this);
    addMallocCount();

    // Once per process: a library that does not load is not tried again.
    if (!g_pCustomPainterLib) {
        g_pCustomPainterLib = new QLibrary(g_platformPath + QStringLiteral("/CellCustomPainter.so"));
        addMallocCount();
        // If the library loads but lacks the symbol, resolve returns null and the function pointer
        // stays null, so it has to be tested before a call.
        if (g_pCustomPainterLib->load())
            g_pCellCustomPaintFun = reinterpret_cast<HCellCustomPaintFun>(
                g_pCustomPainterLib->resolve("cellCustomPaintFun"));
    }
}

// Data and form sheets belong to the list that holds them; the page header
// and footer sheets appear in it only while shown and are the workbook's own.
// Form sheets come from the same sheet factory as data sheets: keeping them
// alive after removal would leak them.
static bool isListOwned(const HSheet *sheet)
{
    // Any type other than these two counts as owned by the list. A new kind of sheet that the
    // workbook keeps by itself must be added here, or removing its tab would delete it.
    return sheet->sheetType() != HStyle::SheetType_PageHeader
        && sheet->sheetType() != HStyle::SheetType_PageFooter;
}

// Sheets go before the pools their cell records index into. By now virtual calls reach only the
// base destroyCustomData, so a derived workbook with custom data must have called releaseSheets
// already; the call here then finds null pointers and does nothing.
HSpreadsheet::~HSpreadsheet()
{
    deleteMouseInteraction();
    releaseSheets();
    delete m_updateTimer;
    delete m_headSelBrush;
    delete m_headBrush;
    delete m_fixedLinePen;
    delete m_footLinePen;
    delete m_manualPageLinePen;
    delete m_pageLinePen;
    delete m_whitePen;
    delete m_whiteBrush;
    // The update timer, three brushes and five pens deleted above.
    for (int i = 0; i < 9; ++i)
        minusMallocCount();
    delete m_barCodeLibrary;
    minusMallocCount();
    m_barCodeLibrary = nullptr;
    deletePools();
}

// Custom data is handed back first, while the records still exist, then the sheets are deleted. A
// shown header or footer sheet is skipped in the list and deleted once through its own member
// below. Each pointer is set to null afterwards, which makes a second call harmless.
void HSpreadsheet::releaseSheets()
{
    if (m_sheets) {
        for (HSheet *sheet : qAsConst(*m_sheets)) {
            if (isListOwned(sheet))
                releaseCustomData(sheet);
        }
        clearSheetsList();
        delete m_sheets;
        m_sheets = nullptr;
        minusMallocCount();
    }
    if (m_pageFooterSheet) {
        releaseCustomData(m_pageFooterSheet);
        delete m_pageFooterSheet;
        m_pageFooterSheet = nullptr;
        minusMallocCount();
    }
    if (m_pageHeaderSheet) {
        releaseCustomData(m_pageHeaderSheet);
        delete m_pageHeaderSheet;
        m_pageHeaderSheet = nullptr;
        minusMallocCount();
    }
}

// Cell records own their custom data, which only this workbook's
// destroyCustomData can free: a sheet about to be deleted hands them back
// first. Pointers are cleared, so nothing frees them twice.
void HSpreadsheet::releaseCustomData(HSheet *sheet)
{
    for (const HRowCellMap *row : sheet->cellDataMap()) {
        for (HCellData *record : *row) {
            if (void *custom = record->customCellData()) {
                // Cleared before the hook runs, so the record no longer points at the data while
                // destroyCustomData frees it.
                record->setCustomCellData(nullptr);
                destroyCustomData(custom);
            }
        }
    }
}

QString HSpreadsheet::className()
{
    return QStringLiteral("HSpreadsheet");
}

// Pools in construction order: texts, pens, pictures, fonts, column and row
// attributes, bar codes. Each is counted as a live object.
void HSpreadsheet::createPools()
{
    m_textsLibrary = new HTextsLibrary(this);
    addMallocCount();
    m_penLibrary = new HPenLibrary(this);
    addMallocCount();
    m_picLibrary = new HPicLibrary(this);
    addMallocCount();
    m_fontLibrary = new HFontLibrary(this);
    addMallocCount();
    m_columnLibrary = new HColumnLibrary(this);
    addMallocCount();
    m_rowLibrary = new HRowLibrary(this);
    addMallocCount();
    // removeAllLib calls this again while the bar-code pool is still alive; without the test a
    // second pool would replace the first and leak it.
    if (!m_barCodeLibrary) {
        m_barCodeLibrary = new HBarCodeLibrary(this);
        addMallocCount();
    }
}

// Every pool but the bar-code pool, in the workbook's destruction order.
void HSpreadsheet::deletePools()
{
    // The reverse of the order in createPools, with the texts going last.
    delete m_rowLibrary;
    delete m_columnLibrary;
    delete m_fontLibrary;
    delete m_picLibrary;
    delete m_penLibrary;
    if (m_textsLibrary)
        m_textsLibrary->clearTexts();
    delete m_textsLibrary;
    // Lowers the count by six even if the pointers are null already, so each call needs a
    // createPools before it.
    for (int i = 0; i < 6; ++i)
        minusMallocCount();
    m_rowLibrary = nullptr;
    m_columnLibrary = nullptr;
    m_fontLibrary = nullptr;
    m_picLibrary = nullptr;
    m_penLibrary = nullptr;
    m_textsLibrary = nullptr;
}

// Pool pointers fetched earlier dangle after this and must be read again from the accessors.
// Indexes handed out by the old pools no longer name their entries.
void HSpreadsheet::removeAllLib()
{
    deletePools();
    createPools();
}

// ---- Sheet list ----

QString HSpreadsheet::newSheetName() const
{
    // Gaps are filled first: with "sheet1" and "sheet3" listed the result is "sheet2". The loop
    // ends because the list is finite.
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("sheet") + QString::number(n);
        if (isSheetName(candidate) < 0)
            return candidate;
    }
}

// Returns a position, not a flag: 0 is a hit and -1 means not found. The comparison is
// case-sensitive, and the first match wins if names repeat.
int HSpreadsheet::isSheetName(const QString &name) const
{
    for (int i = 0; i < m_sheets->size(); ++i) {
        if (m_sheets->at(i)->sheetName() == name)
            return i;
    }
    return -1;
}

// The factory for sheets made by the workbook. An override has to count its object with
// addMallocCount too, as removal lowers the count for every list-owned sheet.
HSheet *HSpreadsheet::newSheet()
{
    auto *sheet = new HSheet(this);
    addMallocCount();
    return sheet;
}

int HSpreadsheet::appendSheet()
{
    // Chosen before the sheet exists; the search looks at listed sheets only, so the name must be
    // set before the next one is requested.
    const QString name = newSheetName();
    HSheet *sheet = newSheet();
    sheet->setSheetName(name);
    m_sheets->append(sheet);
    updateSheetTabs();
    return m_sheets->size() - 1;
}

int HSpreadsheet::insertSheet(int index)
{
    // -1 stands for the place right after the current sheet. With an empty list and a current
    // index of -1 this gives 0. The current index itself does not move.
    if (index == -1)
        index = m_currSheetIndex + 1;
    // A bad index would corrupt the list: keep it within 0..count.
    index = qBound(0, index, m_sheets->size());
    const QString name = newSheetName();
    HSheet *sheet = newSheet();
    sheet->setSheetName(name);
    m_sheets->insert(index, sheet);
    updateSheetTabs();
    return index;
}

// The list takes over a sheet made by the caller. Unless it is a page header or footer sheet it is
// later deleted and uncounted here, so it must be non-null, created with new and already counted,
// as newSheet does.
int HSpreadsheet::appendSheet(HSheet *pSheet)
{
    m_sheets->append(pSheet);
    updateSheetTabs();
    return m_sheets->size() - 1;
}

int HSpreadsheet::insertSheet(HSheet *pSheet)
{
    // Goes in at the current position and pushes the former current sheet one place back; as the
    // index stays, the inserted sheet becomes the current one.
    m_sheets->insert(qBound(0, m_currSheetIndex, m_sheets->size()), pSheet);
    updateSheetTabs();
    return m_currSheetIndex;
}

void HSpreadsheet::removeSheet(int index)
{
    if (m_sheets->size() <= 1)
        return;
    removeSheet_i(index);
}

int HSpreadsheet::removeSheet_i(int index)
{
    // The clamp below needs at least one sheet, and takeAt needs a valid index.
    if (m_sheets->isEmpty())
        return 0;
    index = qBound(0, index, m_sheets->size() - 1);
    // Taken out of the list before it is deleted, so updateSheetTabs never meets a dangling
    // pointer.
    HSheet *sheet = m_sheets->takeAt(index);
    if (isListOwned(sheet)) {
        releaseCustomData(sheet);
        delete sheet;
        minusMallocCount();
    }
    const int count = m_sheets->size();
    const bool indexMoved = m_currSheetIndex >= count;
    if (indexMoved) {
        // With no sheet left the index is -1: every current-sheet query then
        // finds no sheet instead of reading past the list.
        m_currSheetIndex = count - 1;
    }
    updateSheetTabs();
    // With three sheets and current index 2, removing one leaves two; 2 >= 2 moves the index to 1
    // and returns 1. With current index 0 the index stays and the result is 2. Removing the only
    // sheet returns -1.
    return indexMoved ? count - 1 : count;
}

// Frees the sheets but not their records' custom data, which releaseSheets hands back beforehand.
// The current index and the tabs stay as they are; getCurrSheet returns null until sheets are
// added again.
void HSpreadsheet::clearSheetsList()
{
    for (HSheet *sheet : qAsConst(*m_sheets)) {
        if (isListOwned(sheet)) {
            delete sheet;
            minusMallocCount();
        }
    }
    m_sheets->clear();
}

int HSpreadsheet::sheetCount() const
{
    return m_sheets ? m_sheets->size() : 0;
}

QStringList HSpreadsheet::getAllSheetName()
{
    QStringList names;
    for (const HSheet *sheet : qAsConst(*m_sheets))
        names << sheet->sheetName();
    return names;
}

void HSpreadsheet::setSheetName(int sheetIndex, const QString &name)
{
    if (HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1)))
        sheet->setSheetName(name);
    updateSheetTabs();
}

// The reference points into the sheet itself, so writing through it renames the sheet without
// refreshing the tabs, and it must not be kept beyond the sheet's life. Without a sheet it refers
// to one static string shared by all workbooks.
QString &HSpreadsheet::getSheetName(int sheetIndex)
{
    if (HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1)))
        return const_cast<QString &>(sheet->sheetName());
    static QString s_noName;
    s_noName.clear(); // a caller may have written into it
    return s_noName;
}

int HSpreadsheet::getSheetIndexByName(const QString &sheetName)
{
    return isSheetName(sheetName);
}

int HSpreadsheet::getSheetColumnCount(int sheetIndex) const
{
    const HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    return sheet ? sheet->getColumnCount() : 0;
}

int HSpreadsheet::getSheetRowCount(int sheetIndex) const
{
    const HSheet *sheet = getSheetByIndex(qBound(0, sheetIndex, sheetCount() - 1));
    return sheet ? sheet->getRowCount() : 0;
}

// The range test here is what lets callers use a current index of -1 or a list already released
// and simply get null.
HSheet *HSpreadsheet::getSheetByIndex(int index) const
{
    if (!m_sheets || index < 0 || index >= m_sheets->size())
        return nullptr;
    return m_sheets->at(index);
}

HSheet *HSpreadsheet::getSheetByName(const QString &name) const
{
    const int index = isSheetName(name);
    return index < 0 ? nullptr : m_sheets->at(index);
}

int HSpreadsheet::getIndexBySheet(HSheet *pSheet) const
{
    return m_sheets->indexOf(pSheet);
}

// ---- Current sheet ----

HSheet *HSpreadsheet::getCurrSheet() const
{
    return getSheetByIndex(m_currSheetIndex);
}

int HSpreadsheet::getCurrentSheet() const
{
    return m_currSheetIndex;
}

void HSpreadsheet::setCurrentSheet(int sheetIndex)
{
    // Selecting the current sheet again is ignored, so currentSheetChanged runs only for a real
    // change.
    if (sheetIndex == m_currSheetIndex || sheetIndex < 0 || sheetIndex >= sheetCount())
        return;
    m_currSheetIndex = sheetIndex;
    currentSheetChanged();
}

void HSpreadsheet::currentSheetChanged()
{
    resetCurrSheet();
}

void HSpreadsheet::onTabBarChanged(int index)
{
    // A negative index from the bar is stored as 0, while the signal passes on the index as it
    // came. The signal goes out last, so its slots already find the new current sheet.
    m_currSheetIndex = qMax(index, 0);
    currentSheetChanged();
    emit sig_sheetChanged(index);
}

void HSpreadsheet::onTabMoved(int from, int to)
{
    if (from < 0 || to < 0 || from >= sheetCount() || to >= sheetCount())
        return;
    // Swapping equals moving only between neighbours. With A, B, C and a move from 0 to 2, the bar
    // shows B, C, A but the list becomes C, B, A, and updateSheetTabs then makes the bar follow
    // the list.
    m_sheets->swapItemsAt(from, to);
    setCurrentSheet(to);
    // A tab dragged by the user has moved already; a move that is not
    // between neighbours leaves the bar's order unlike the swapped list.
    updateSheetTabs();
}

void HSpreadsheet::onAddSheetBtnClick(bool)
{
    // Goes through the virtual insertSheet, so a derived workbook's override also serves the
    // button.
    insertSheet(-1);
}

void HSpreadsheet::onSheetUpdate(bool isStart, int interval)
{
    if (isStart) {
        // The interval stays in force after a stop. Starting a timer that is already running
        // restarts its wait from zero.
        m_updateTimer->setInterval(interval);
        m_updateTimer->start();
    } else {
        m_updateTimer->stop();
    }
}

void HSpreadsheet::setSaveOperationStep(bool b)
{
    if (b == m_isSaveOperationStep)
        return;
    m_isSaveOperationStep = b;
    // Changes made while recording is off leave no steps, so older ones would no longer fit the
    // cells; they are dropped for every listed sheet.
    if (!b) {
        for (HSheet *sheet : qAsConst(*m_sheets))
            sheet->operationStep()->clear();
    }
}

bool HSpreadsheet::isSaveOperationStep() const
{
    return m_isSaveOperationStep;
}

// ---- Hooks ----

void *HSpreadsheet::cloneCustomData(void *)
{
    // The base has no knowledge of the data's type and cannot copy it. A workbook that attaches
    // custom data overrides this together with destroyCustomData.
    return nullptr;
}

void HSpreadsheet::destroyCustomData(void *) {}

QString HSpreadsheet::showInfiniteStr() const
{
    return QString();
}

int HSpreadsheet::pageDateFormat() const { return 0; }
int HSpreadsheet::pageTimeFormat() const { return 0; }
bool HSpreadsheet::isSpreadReport() const { return false; }
bool HSpreadsheet::isNotCalcExpr() const { return false; }
void HSpreadsheet::setSavePluginInfoByExportRpt(bool b) { m_isSavePluginInfoByExportRpt = b; }
bool HSpreadsheet::isSavePluginInfoByExportRpt() const { return m_isSavePluginInfoByExportRpt; }
void HSpreadsheet::exportErrorInfoFile(int, const QString &) {}
void HSpreadsheet::setErrorID(int) {}
void HSpreadsheet::addPageIndex(HSheet *) { ++m_pageIndex; }
void HSpreadsheet::setAutoPagerSize(bool) {}
bool HSpreadsheet::isAutoPaperSize() const { return false; }
bool HSpreadsheet::isDrawWatermark() { return false; }
bool HSpreadsheet::isShowWatermarkInPreview() { return false; }
void HSpreadsheet::drawWatermark(QPainter &, const QRect &) {}
void HSpreadsheet::setSheetBKColor(QRgb) {}
// Opaque white, in the alpha, red, green, blue order of QRgb.
QRgb HSpreadsheet::sheetBKColor() const { return 0xFFFFFFFF; }
void HSpreadsheet::cancelSheetBKColor() {}
void HSpreadsheet::setSheetBKImage(const QByteArray &) {}
QByteArray HSpreadsheet::sheetBKImage() const { return QByteArray(); }
void HSpreadsheet::cancelSheetBKImage() {}
bool HSpreadsheet::hasSheetBKImage() const { return false; }
QString HSpreadsheet::getSelExportSheets() { return QString(); }
void HSpreadsheet::drawBackground(QPainter &) const {}
int HSpreadsheet::importXlsxFile(const QString &) { return 0; }
int HSpreadsheet::importXlsxStream(QByteArray &) { return 0; }

// ---- Version and connection file ----

QString HSpreadsheet::verNo()
{
    return QString(QLatin1Char('8')) + QLatin1Char('.') + QLatin1Char('2');
}

QString HSpreadsheet::verType()
{
    return QStringLiteral("net");
}

QString HSpreadsheet::getConnFilePath()
{
    if (!g_connFilePath.isEmpty())
        return g_connFilePath;
    return g_platformPath + QStringLiteral("/conn/conn.json");
}

// ---- Compressed text form: Base64 of a 4-byte big-endian length and a zlib stream ----

int HSpreadsheet::compressStr(const QByteArray &in, QByteArray &out, bool)
{
    // Level -1 picks zlib's default compression. Empty input still gives text: qCompress returns
    // four zero bytes, which become "AAAAAA==", and uncompressStr turns that back into empty data.
    out = qCompress(in, -1).toBase64();
    return 0;
}

int HSpreadsheet::uncompressStr(const QByteArray &in, QByteArray &out, bool)
{
    // Emptied before `in` is decoded, so the two arguments must not be the same object.
    out.clear();
    // fromBase64 skips characters outside its alphabet, so a non-blank text such as "!!" also
    // decodes to nothing. The test below tells the cases apart: blank input is a success with
    // empty output, anything else an error.
    const QByteArray packed = QByteArray::fromBase64(in);
    if (packed.isEmpty())
        return in.trimmed().isEmpty() ? 0 : 1;
    // qCompress writes the length prefix alone for no data.
    if (packed == QByteArray(4, '\0'))
        return 0;
    return HModelText::inflateWrapped(packed, s_maxUncompressedSize, out) ? 0 : 1;
}

// One limit for the whole process, not per workbook. It starts at 512 * 1024 * 1024 = 536870912
// bytes, and a negative value is stored as 0.
void HSpreadsheet::setMaxUncompressedSize(qint64 bytes)
{
    s_maxUncompressedSize = qMax<qint64>(0, bytes);
}

qint64 HSpreadsheet::maxUncompressedSize()
{
    return s_maxUncompressedSize;
}
