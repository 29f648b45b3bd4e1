#include "tabulex/engine/HSpreadJSEngine.h"

#include <QJSValue>
#include <QQmlEngine>

#include <algorithm>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/sheet/HScriptProcess.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"

namespace {

const QString s_publishedName = QStringLiteral("sheet");

// The last data column and row a sheet may reach: what the file loaders
// accept. Script counts and positions are held to them, so a script cannot
// make a sheet that no file can carry or that takes the process's memory.
constexpr qint64 s_lastColumn = 16384;
constexpr qint64 s_lastRow = 1048576;

// What a call is charged for what it makes the report keep, beyond texts
// (two bytes a character): generous upper bounds of a cell record, of a
// row's or column's entries, of a merged group's block entries and of an
// entry of the groups' per-column and per-row counts. A merged group is
// charged by its area too: the spreadsheet output writes every cell it
// covers, so a report cannot hold a group of the whole sheet. A row or
// column is charged what the paged outputs spend on one once it lies in a
// page already laid out (measured about 1.6 KB for a line of a PDF or page
// export), not only its entries.
constexpr qint64 s_cellBytes = 256;
constexpr qint64 s_lineBytes = 2048;
constexpr qint64 s_groupBytes = 128 * HCellGroups::MaxBlocksPerGroup;
constexpr qint64 s_countEntryBytes = 64;
constexpr qint64 s_mergedCellBytes = 64;
// Largest font a cell may be given, in points (what the spreadsheet files
// carry), and longest font name.
constexpr int s_maxFontSize = 409;
constexpr int s_maxFontNameChars = 255;

// Bytes a cell keeps when its text `before` becomes `after`: a record for a
// cell that had no text, and what the text grows by.
qint64 textBytes(const QString &before, const QString &after)
{
    if (after.isEmpty())
        return 0;
    return (before.isEmpty() ? s_cellBytes : 0)
        + std::max<qint64>(0, qint64(after.size()) - before.size()) * 2;
}

// A cell a setter may write: not negative and within the loaders' limits. A
// cell beyond the current grid but within them is the sheet's to handle.
bool isWritableCell(int x, int y)
{
    return x >= 0 && y >= 0 && x <= s_lastColumn && y <= s_lastRow;
}

// Lines (data lines plus the header) that count more lines appended to
// `current` make, checked against the limit before anything is done.
bool fitsAfterAdding(int current, int count, qint64 lastLine)
{
    return count >= 0 && qint64(current) + qint64(count) <= lastLine + 1;
}

// ---- JSON ----

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void writeKey(Writer &w, const char *key)
{
    w.Key(key);
}

void writeText(Writer &w, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

QString finish(const rapidjson::StringBuffer &buffer)
{
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

// The object of a JSON text, or false when the text is not one.
bool parseObject(const QString &text, rapidjson::Document &doc)
{
    const QByteArray utf8 = text.toUtf8();
    return HJson::parse(doc, utf8) && doc.IsObject();
}

// Member readers: a member of another type than expected counts as absent.
const rapidjson::Value *member(const rapidjson::Value &obj, const char *key)
{
    const auto it = obj.FindMember(key);
    return it != obj.MemberEnd() ? &it->value : nullptr;
}

bool readText(const rapidjson::Value &obj, const char *key, QString &out)
{
    const rapidjson::Value *v = member(obj, key);
    if (!v || !v->IsString())
        return false;
    out = QString::fromUtf8(v->GetString(), int(v->GetStringLength()));
    return true;
}

bool readInt(const rapidjson::Value &obj, const char *key, int &out)
{
    const rapidjson::Value *v = member(obj, key);
    if (!v || !v->IsInt())
        return false;
    out = v->GetInt();
    return true;
}

bool readBool(const rapidjson::Value &obj, const char *key, bool &out)
{
    const rapidjson::Value *v = member(obj, key);
    if (!v || !v->IsBool())
        return false;
    out = v->GetBool();
    return true;
}

// ---- Alignment codes ----

// Script codes 1, 2, 3 against the stored flags; index 0 is unused.
constexpr HStyle::HAlignFlag s_horizontal[] = { HStyle::AlignFlagDefault, HStyle::AlignFlagLeft,
    HStyle::AlignFlagHCenter, HStyle::AlignFlagRight };
constexpr HStyle::HAlignFlag s_vertical[] = { HStyle::AlignFlagDefault, HStyle::AlignFlagTop,
    HStyle::AlignFlagVCenter, HStyle::AlignFlagBottom };

int codeOf(const HStyle::HAlignFlag (&flags)[4], HStyle::HAlignFlag stored)
{
    for (int code = 1; code <= 3; ++code) {
        if (flags[code] == stored)
            return code;
    }
    return 0;
}

} // namespace

HSpreadJSEngine::HSpreadJSEngine(HTabulex *report)
    : m_report(report)
{
}

HSpreadJSEngine::~HSpreadJSEngine()
{
    unpublish();
}

void HSpreadJSEngine::setCurrExpandEngine(HDBExpandEngine *engine)
{
    m_engine = engine;
    m_reportSheet = engine->m_reportSheet;
    m_dbSheet = engine->m_designSheet;
}

void HSpreadJSEngine::setCurrReportSheet(HReportSheet *sheet)
{
    m_reportSheet = sheet;
}

// ---- Publishing ----

void HSpreadJSEngine::publish(QJSEngine *engine)
{
    unpublish();
    if (!engine)
        return;
    // Without this a parentless object would belong to the script engine,
    // which could delete it while its report still holds it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    engine->globalObject().setProperty(s_publishedName, engine->newQObject(this));
    m_publishedOn = engine;
    // Where scripts run in an evaluation process, they reach it through a
    // stand-in there, whose calls are made on it here.
    HScriptProcess::instance().publish(s_publishedName, this);
}

void HSpreadJSEngine::unpublish()
{
    QJSEngine *engine = m_publishedOn.data();
    m_publishedOn.clear();
    HScriptProcess::instance().unpublish(s_publishedName, this);
    if (!engine)
        return;
    QJSValue global = engine->globalObject();
    if (global.property(s_publishedName).toQObject() == this) {
        // Cleared first: the engine's heap may keep a deleted member's
        // value, and with it its wrapper's reference to this object.
        global.setProperty(s_publishedName, QJSValue());
        global.deleteProperty(s_publishedName);
    }
}

// ---- Bounds of what scripts make the report keep ----

bool HSpreadJSEngine::keep(qint64 bytes, const char *operation)
{
    if (!m_report || bytes <= 0 || m_report->chargeScriptBytes(bytes))
        return true;
    m_report->exportErrorInfoFile(HErrorIds::ReportResultsTooLarge,
                                  QStringLiteral("报表公式的结果超出大小上限。"));
    m_report->setErrorID(HErrorIds::ReportResultsTooLarge);
    refuse(operation, QStringLiteral("the report's script memory (\"ScriptReportMemoryMB\") is spent"));
    return false;
}

bool HSpreadJSEngine::keepCell(int x, int y, const char *operation)
{
    return m_reportSheet->getCellDataPConst(x, y) || keep(s_cellBytes, operation);
}

void HSpreadJSEngine::refuse(const char *operation, const QString &why)
{
    if (QJSEngine *engine = m_publishedOn.data())
        engine->throwError(QJSValue::RangeError,
                           s_publishedName + QLatin1Char('.') + QLatin1String(operation)
                                   + QStringLiteral(": ") + why);
}

// ---- Data sources ----

bool HSpreadJSEngine::addDataSource(const QString &dsInfo)
{
    HTabulex *report = m_engine ? m_engine->m_tabulex : nullptr;
    HDataSourceList *list = report ? report->dataSourceList() : nullptr;
    if (!list)
        return false;
    rapidjson::Document doc;
    if (!parseObject(dsInfo, doc))
        return false;
    QString connName;
    QString dsName;
    QString sqlStr;
    (void)readText(doc, "connName", connName);
    (void)readText(doc, "dsName", dsName);
    (void)readText(doc, "sqlStr", sqlStr);
    if (connName.isEmpty() || dsName.isEmpty() || sqlStr.isEmpty())
        return false;
    // The source keeps its three texts for the rest of the run.
    if (!keep(s_cellBytes + (connName.size() + dsName.size() + sqlStr.size()) * qint64(sizeof(QChar)),
              "addDataSource"))
        return false;
    // Counts itself as a live object; the list owns it from here.
    list->addDataSource(new HDataSource(dsName, connName, sqlStr));
    return list->contain(dsName);
}

bool HSpreadJSEngine::removeDataSource(const QString &dsName)
{
    HTabulex *report = m_engine ? m_engine->m_tabulex : nullptr;
    HDataSourceList *list = report ? report->dataSourceList() : nullptr;
    if (!list || !list->contain(dsName))
        return false;
    list->removeDataSource(dsName);
    return true;
}

// ---- Cell names ----

QString HSpreadJSEngine::cellIndexToStr(int x, int y)
{
    return HSheet::HCellToCellIndex(HCell(x, y));
}

QString HSpreadJSEngine::cellStrToIndex(const QString &cellStr)
{
    const HCell cell = HSheet::cellIndexToHCell(cellStr);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    writeKey(w, "x");
    w.Int(cell.x());
    writeKey(w, "y");
    w.Int(cell.y());
    w.EndObject();
    return finish(buffer);
}

// ---- Cells ----

void HSpreadJSEngine::setCellType(int x, int y, int type)
{
    if (m_reportSheet && isWritableCell(x, y) && keepCell(x, y, "setCellType"))
        m_reportSheet->setSingleCellType(x, y, HStyle::HCellType(type), nullptr);
}

int HSpreadJSEngine::getCellType(int x, int y)
{
    return m_reportSheet ? int(m_reportSheet->getSingleCellType(x, y)) : 0;
}

void HSpreadJSEngine::setCellText(const QString &cellStr, const QString &text)
{
    const HCell cell = HSheet::cellIndexToHCell(cellStr);
    setCellText(cell.x(), cell.y(), text);
}

void HSpreadJSEngine::setCellText(int x, int y, const QString &text)
{
    if (m_reportSheet && isWritableCell(x, y)
        && keep(textBytes(m_reportSheet->getCellText(x, y), text), "setCellText"))
        m_reportSheet->setCellText(x, y, text, QString(), nullptr);
}

QString HSpreadJSEngine::getCellText(const QString &cellStr)
{
    const HCell cell = HSheet::cellIndexToHCell(cellStr);
    return getCellText(cell.x(), cell.y());
}

QString HSpreadJSEngine::getCellText(int x, int y)
{
    return m_reportSheet ? m_reportSheet->getCellText(x, y) : QString();
}

void HSpreadJSEngine::setCellRawText(int x, int y, const QString &text)
{
    // The design sheet is known only with an engine; the output sheet is
    // tested as well, as every cell operation tests it.
    if (!m_engine || !m_dbSheet || !m_reportSheet || !isWritableCell(x, y)
        || !keep(textBytes(m_dbSheet->getCellText(x, y), text), "setCellRawText"))
        return;
    m_dbSheet->setSingleCellText(x, y, text, QString(), nullptr);
    m_dbSheet->setSingleCellExpression(x, y, text.startsWith(QLatin1Char('=')), nullptr);
}

QString HSpreadJSEngine::getCellRawText(int x, int y)
{
    if (!m_engine || !m_dbSheet || !m_reportSheet)
        return QString();
    return m_dbSheet->getCellText(x, y);
}

void HSpreadJSEngine::setCellRawText(const QString &cellStr, const QString &text)
{
    const HCell cell = HSheet::cellIndexToHCell(cellStr);
    setCellRawText(cell.x(), cell.y(), text);
}

QString HSpreadJSEngine::getCellRawText(const QString &cellStr)
{
    const HCell cell = HSheet::cellIndexToHCell(cellStr);
    return getCellRawText(cell.x(), cell.y());
}

// ---- Columns and rows ----

int HSpreadJSEngine::getColCount()
{
    return m_reportSheet ? m_reportSheet->getColumnCount() : 0;
}

void HSpreadJSEngine::appendColumn(int count)
{
    if (!m_reportSheet || count < 0)
        return;
    if (!fitsAfterAdding(m_reportSheet->getColumnCount(), count, s_lastColumn))
        refuse("appendColumn", QStringLiteral("a sheet holds no more than %1 columns").arg(s_lastColumn));
    else if (keep(count * s_lineBytes, "appendColumn"))
        m_reportSheet->appendColumn_i(count);
}

void HSpreadJSEngine::insertColumn(int colIndex, int count)
{
    if (!m_reportSheet)
        return;
    // Inserting at the count appends; the header column never moves.
    const int columns = m_reportSheet->getColumnCount();
    if (colIndex < 1 || colIndex > columns || count <= 0)
        return;
    if (!fitsAfterAdding(columns, count, s_lastColumn))
        refuse("insertColumn", QStringLiteral("a sheet holds no more than %1 columns").arg(s_lastColumn));
    else if (keep(count * s_lineBytes, "insertColumn"))
        m_reportSheet->insertColumn_i(colIndex, count);
}

void HSpreadJSEngine::removeColumn(int colIndex, int count)
{
    // A count past the last column removes up to it, as the sheet does.
    if (m_reportSheet && colIndex >= 1 && colIndex < m_reportSheet->getColumnCount() && count > 0)
        m_reportSheet->removeColumn(colIndex, count);
}

int HSpreadJSEngine::getRowCount()
{
    return m_reportSheet ? m_reportSheet->getRowCount() : 0;
}

void HSpreadJSEngine::appendRow(int count)
{
    if (!m_reportSheet || count < 0)
        return;
    if (!fitsAfterAdding(m_reportSheet->getRowCount(), count, s_lastRow))
        refuse("appendRow", QStringLiteral("a sheet holds no more than %1 rows").arg(s_lastRow));
    else if (keep(count * s_lineBytes, "appendRow"))
        m_reportSheet->appendRow_i(count);
}

void HSpreadJSEngine::insertRow(int rowIndex, int count)
{
    if (!m_reportSheet)
        return;
    const int rows = m_reportSheet->getRowCount();
    if (rowIndex < 1 || rowIndex > rows || count <= 0)
        return;
    if (!fitsAfterAdding(rows, count, s_lastRow))
        refuse("insertRow", QStringLiteral("a sheet holds no more than %1 rows").arg(s_lastRow));
    else if (keep(count * s_lineBytes, "insertRow"))
        m_reportSheet->insertRow_i(rowIndex, count);
}

void HSpreadJSEngine::removeRow(int rowIndex, int count)
{
    if (m_reportSheet && rowIndex >= 1 && rowIndex < m_reportSheet->getRowCount() && count > 0)
        m_reportSheet->removeRow(rowIndex, count);
}

void HSpreadJSEngine::setColWidth(int colIndex, int width)
{
    // The sheet's internal setter would take the nearest column for one
    // outside the grid.
    if (m_reportSheet && colIndex >= 0 && colIndex < m_reportSheet->getColumnCount() && width >= 0)
        m_reportSheet->setColumnWidth_i(colIndex, width);
}

int HSpreadJSEngine::getColWidth(int colIndex)
{
    return m_reportSheet ? m_reportSheet->getColumnWidth(colIndex) : -1;
}

void HSpreadJSEngine::setRowHeight(int rowIndex, int height)
{
    if (m_reportSheet && rowIndex >= 0 && rowIndex < m_reportSheet->getRowCount() && height >= 0)
        m_reportSheet->setRowHeight_i(rowIndex, height);
}

int HSpreadJSEngine::getRowHeight(int rowIndex)
{
    return m_reportSheet ? m_reportSheet->getRowHeight(rowIndex) : -1;
}

// ---- Merged groups ----

void HSpreadJSEngine::mergeCells(int x1, int y1, int x2, int y2)
{
    if (!m_reportSheet || !isWritableCell(x1, y1) || !isWritableCell(x2, y2))
        return;
    // The group's entries are bounded whatever its area
    // (HCellGroups::MaxBlocksPerGroup); the per-column and per-row counts it
    // adds are charged once made, as the sheet's limits bound them.
    const HCellGroups *groups = m_reportSheet->getCellGroups();
    const auto counted = [groups] {
        return groups ? qint64(groups->columnGroupCounts().size()) + groups->rowGroupCounts().size()
                      : 0;
    };
    const qint64 before = counted();
    const qint64 area = (qAbs(qint64(x2) - x1) + 1) * (qAbs(qint64(y2) - y1) + 1);
    if (!keep(s_groupBytes + area * s_mergedCellBytes, "mergeCells"))
        return;
    m_reportSheet->mergeCells(HCell(x1, y1), HCell(x2, y2), true, nullptr);
    (void)keep((counted() - before) * s_countEntryBytes, "mergeCells");
}

void HSpreadJSEngine::remergeCells(int x1, int y1, int x2, int y2)
{
    if (m_reportSheet && isWritableCell(x1, y1) && isWritableCell(x2, y2))
        m_reportSheet->unmergeCells(HCell(x1, y1), HCell(x2, y2));
}

// ---- Styles ----

void HSpreadJSEngine::setBKColor(int x, int y, int r, int g, int b, int a)
{
    if (!m_reportSheet || !isWritableCell(x, y) || !keepCell(x, y, "setBKColor"))
        return;
    const QRgb color = (quint32(a) & 0xFFu) << 24 | (quint32(r) & 0xFFu) << 16
        | (quint32(g) & 0xFFu) << 8 | (quint32(b) & 0xFFu);
    m_reportSheet->setSingleCellBKColor(x, y, color, nullptr);
}

QString HSpreadJSEngine::getBKColor(int x, int y)
{
    if (!m_reportSheet)
        return QString();
    const QRgb c = m_reportSheet->getSingleCellBKColor(x, y);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    writeKey(w, "r");
    w.Int(int((c >> 16) & 0xFFu));
    writeKey(w, "g");
    w.Int(int((c >> 8) & 0xFFu));
    writeKey(w, "b");
    w.Int(int(c & 0xFFu));
    writeKey(w, "a");
    w.Int(int(c >> 24));
    w.EndObject();
    return finish(buffer);
}

void HSpreadJSEngine::setFont(int x, int y, const QString &fontInfo)
{
    if (!m_reportSheet || !isWritableCell(x, y))
        return;
    rapidjson::Document doc;
    if (!parseObject(fontInfo, doc))
        return;

    HFont font;
    int r = 0;
    int g = 0;
    int b = 0;
    bool fontGiven = false;
    bool colorGiven = false;

    QString family;
    if (readText(doc, "fontName", family)) {
        if (family.size() > s_maxFontNameChars) {
            refuse("setFont", QStringLiteral("a font name has at most %1 characters")
                                      .arg(s_maxFontNameChars));
            return;
        }
        font.setFamily(family);
        fontGiven = true;
    }
    int size = 0;
    if (readInt(doc, "fontSize", size)) {
        if (size < 1 || size > s_maxFontSize) {
            refuse("setFont", QStringLiteral("a font size is 1 to %1 points").arg(s_maxFontSize));
            return;
        }
        font.setPointSize(size);
        fontGiven = true;
    }
    colorGiven |= readInt(doc, "r", r);
    colorGiven |= readInt(doc, "g", g);
    colorGiven |= readInt(doc, "b", b);
    bool flag = false;
    if (readBool(doc, "bold", flag)) {
        font.setWeight(flag ? 75 : 50);
        fontGiven = true;
    }
    if (readBool(doc, "italic", flag)) {
        font.setStyle(flag ? QFont::StyleItalic : QFont::StyleNormal);
        fontGiven = true;
    }
    if (readBool(doc, "underline", flag)) {
        font.setUnderline(flag);
        fontGiven = true;
    }

    if ((fontGiven || colorGiven)
        && !keep((m_reportSheet->getCellDataPConst(x, y) ? 0 : s_cellBytes) + family.size() * 2,
                 "setFont"))
        return;
    if (fontGiven)
        m_reportSheet->setSingleCellFont(x, y, font, nullptr);
    if (colorGiven) {
        const QRgb color = 0xFF000000u | (quint32(r) & 0xFFu) << 16 | (quint32(g) & 0xFFu) << 8
            | (quint32(b) & 0xFFu);
        m_reportSheet->setSingleCellFontColor(x, y, color, nullptr);
    }
}

QString HSpreadJSEngine::getFont(int x, int y)
{
    if (!m_reportSheet)
        return QString();
    const HFont *stored = m_reportSheet->getSingleCellFont(x, y);
    const HFont font = stored ? *stored : HFont();
    const QRgb c = m_reportSheet->getSingleCellFontColor(x, y);

    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    writeKey(w, "fontName");
    writeText(w, font.family());
    writeKey(w, "fontSize");
    w.Int(font.pointSize());
    writeKey(w, "bold");
    w.Bool(font.weight() > 57);
    writeKey(w, "italic");
    w.Bool(font.style() != QFont::StyleNormal);
    writeKey(w, "underline");
    w.Bool(font.underline());
    writeKey(w, "r");
    w.Int(int((c >> 16) & 0xFFu));
    writeKey(w, "g");
    w.Int(int((c >> 8) & 0xFFu));
    writeKey(w, "b");
    w.Int(int(c & 0xFFu));
    w.EndObject();
    return finish(buffer);
}

void HSpreadJSEngine::setAlignH(int x, int y, int alignFlag)
{
    if (m_reportSheet && alignFlag >= 1 && alignFlag <= 3 && isWritableCell(x, y)
        && keepCell(x, y, "setAlignH"))
        m_reportSheet->setSingleCellAlignH(x, y, s_horizontal[alignFlag], nullptr);
}

int HSpreadJSEngine::getAlignH(int x, int y)
{
    return m_reportSheet ? codeOf(s_horizontal, m_reportSheet->getSingleCellAlignH(x, y)) : 0;
}

void HSpreadJSEngine::setAlignV(int x, int y, int alignFlag)
{
    if (m_reportSheet && alignFlag >= 1 && alignFlag <= 3 && isWritableCell(x, y)
        && keepCell(x, y, "setAlignV"))
        m_reportSheet->setSingleCellAlignV(x, y, s_vertical[alignFlag], nullptr);
}

int HSpreadJSEngine::getAlignV(int x, int y)
{
    return m_reportSheet ? codeOf(s_vertical, m_reportSheet->getSingleCellAlignV(x, y)) : 0;
}
