/*
 * Turns sheets into JSON page texts, one self-contained text per page, written either to files or
 * to lists in memory. Both ways first check the page count, then build the texts sheet by sheet,
 * page by page and cell by cell, and then check the size of the shared part. While cells are
 * written, fonts and colours are replaced by indexes into tables owned by the object. Those tables
 * go into the shared head afterwards, so the head can be serialized only when the last page is
 * finished. Signals of the workbook let handlers add members to the root, pages, cells and shapes
 * along the way.
 */
#include "spreadsheet/files/HSheetJson.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSaveFile>

#include <cmath>
#include <optional>

#include "spreadsheet/files/HPageRegions.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HFileName.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HSpreadsheet.h"

using rapidjson::StringRef;
using rapidjson::Value;

namespace {

// ---- Keys and file names of the page export ----

namespace PageKey {
// Root
constexpr char TotalPageCount1[] = "totalPageCount1";
// The page code passes these keys to StringRef, which stores the pointer and does not copy the
// characters. They must therefore stay constants with static storage; a key built in a local
// buffer would dangle before the text is written.
constexpr char FontList[] = "FontList";
constexpr char ColorList[] = "ColorList";
constexpr char CellTypeInfoList[] = "CellTypeInfoList";
// Differs from totalPageCount1, which is the running total that saveToJson keeps in the root while
// sheets are added; this one is set once, after the last sheet.
constexpr char TotalPageCount[] = "TotalPageCount";
constexpr char SheetInfos[] = "SheetInfos";
constexpr char SheetCount[] = "SheetCount";
constexpr char Pages[] = "Pages";
constexpr char PageCount[] = "PageCount";
// Page
constexpr char Index[] = "Index";
constexpr char StartPointX[] = "StartPointX";
constexpr char StartPointY[] = "StartPointY";
constexpr char Columns[] = "Columns";
constexpr char Rows[] = "Rows";
constexpr char Count[] = "Count";
constexpr char ColumnArray[] = "ColumnArray";
constexpr char RowArray[] = "RowArray";
constexpr char Width[] = "W";
constexpr char Height[] = "H";
// Holds an index into ColorList, not a colour value; the entry is left out when the column or row
// has no colour.
constexpr char Color[] = "Color";
constexpr char FixColumnCount[] = "FixColumnCount";
constexpr char FixRowCount[] = "FixRowCount";
constexpr char SheetType[] = "SheetType";
constexpr char Cells[] = "Cells";
constexpr char SheetName[] = "SheetName";
constexpr char WatermarkFile[] = "WatermarkFile";
constexpr char Shapes[] = "Shapes";
constexpr char FormW[] = "FormW";
constexpr char FormH[] = "FormH";
// Cell
constexpr char Text[] = "T";
constexpr char AlignH[] = "AH";
constexpr char AlignV[] = "AV";
constexpr char BkColor[] = "BC";
constexpr char Pic[] = "Pic";
constexpr char CellPicInTopLayer[] = "CellPicInTopLayer";
constexpr char ImageAlignH[] = "IH";
constexpr char ImageAlignV[] = "IV";
constexpr char AdaptImage[] = "A";
constexpr char RawImageScale[] = "RawImageScale";
// An array of four numbers in fixed order: columns, rows, pixel width and pixel height of the
// merged group.
constexpr char Group[] = "G";
// An array read by position, so entries can be appended but not reordered or left out. With 0 as
// the first position: 0 and 1 are the page column and row, 2 to 13 four borders of three numbers
// each, 14 to 18 the font, 19 the font colour and 20 the data type.
constexpr char Numbers[] = "N";
constexpr char LetterSpacing[] = "LS";
constexpr char LineSpacing[] = "LnS";
constexpr char ParagraphSpaceCount[] = "PSC";
constexpr char LeftMargin[] = "LCM";
constexpr char TopMargin[] = "TCM";
constexpr char RightMargin[] = "RCM";
constexpr char BottomMargin[] = "BCM";
constexpr char RichText[] = "RT";
constexpr char ProgressBar[] = "ProgressBar";
constexpr char Margin[] = "Margin";
constexpr char BarHeight[] = "Height";
constexpr char BarValue[] = "Value";
constexpr char MaxValue[] = "MaxValue";
constexpr char Plugin[] = "P";
} // namespace PageKey

constexpr char PageFileSuffix[] = ".bin";
constexpr char PageTwinSuffix[] = ".json";
constexpr char SubReportFileSuffix[] = ".json";
constexpr char WatermarkInfix[] = "_watermark_";
constexpr char WatermarkSuffix[] = ".png";
constexpr char CellPicInfix[] = "_cell_";
constexpr char Nbsp[] = "&nbsp;";

// Opaque white doubles as "no colour set". A background with this value is therefore not written
// and takes no place in ColorList.
constexpr unsigned int NoColor = 0xFFFFFFFF;
constexpr double PageMmPerInch = 25.4;

using HJson::stringValue;

// Writes the bytes unchanged; false when the file cannot be created. The
// viewer side polls the export directory, so a file appears whole or not at
// all.
bool writeFile(const QString &path, std::initializer_list<const QByteArray *> parts)
{
    // QSaveFile writes to a temporary file beside the target and renames it in commit(). It does
    // not create folders, so a missing folder makes open() fail.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray *part : parts)
        file.write(*part);
    // The results of the single writes need no check here: QSaveFile remembers a write error, and
    // commit() then returns false and leaves an existing target as it was.
    return file.commit();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The braces build a list of one pointer and so pick the overload above; bytes outlives the
    // call, so the pointer stays valid.
    return writeFile(path, { &bytes });
}

bool saveImage(const QString &path, const QImage &image)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The format must be named because a device, unlike a path, gives QImage no suffix to choose
    // it from.
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Logs the message and sets the workbook's error number. Without a workbook, as for an empty sheet
// list, it does nothing, so callers also pass the failure on in their own result.
void reportError(HSpreadsheet *spreadsheet, int id, const QString &message)
{
    if (!spreadsheet)
        return;
    spreadsheet->exportErrorInfoFile(id, message);
    spreadsheet->setErrorID(id);
}

// Limits shared by every HSheetJson object in the process; a change through the setters applies to
// all checks made afterwards.
qint64 s_maxRepeatedHeadBytes = qint64(256) * 1024 * 1024;
qint64 s_maxPageCount = 50000;

} // namespace

HSheetJson::HSheetJson() = default;

// ---- Texts ----

QString HSheetJson::toPageText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    // Spaces are counted, not copied, until the run ends, because its length decides the output:
    // each pair becomes one "&nbsp;" and an odd space left over stays plain. Five spaces give 5 /
    // 2 = 2 entities and one space.
    int spaces = 0;
    const auto flushSpaces = [&out, &spaces]() {
        for (int i = 0; i < spaces / 2; ++i)
            out += QLatin1String(Nbsp);
        if (spaces % 2)
            out += QLatin1Char(' ');
        spaces = 0;
    };
    for (const QChar c : text) {
        if (c == QLatin1Char(' ')) {
            ++spaces;
            continue;
        }
        // The pending run has to go out before the current character, or the spaces would land
        // behind it.
        flushSpaces();
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    // A run at the end of the text has no following character to flush it.
    flushSpaces();
    return out;
}

// ---- Tables ----

int HSheetJson::fontIndex(const QString &family)
{
    // A family keeps the index of its first use. The list is only appended to here, so indexes
    // already written into earlier pages stay valid.
    const auto it = m_fontIndex.constFind(family);
    if (it != m_fontIndex.constEnd())
        return it.value();
    // The size before the append is the position the new family will take, so the first one gets
    // 0. The map and the list must be changed together, since the map's value is the position in
    // the list.
    const int index = m_fontList.size();
    m_fontIndex.insert(family, index);
    m_fontList.append(family);
    return index;
}

int HSheetJson::colorIndex(unsigned int argb)
{
    // Works as fontIndex does, keyed by the full ARGB value: colours that differ only in alpha get
    // separate entries.
    const auto it = m_colorIndex.constFind(argb);
    if (it != m_colorIndex.constEnd())
        return it.value();
    const int index = m_colorList.size();
    m_colorIndex.insert(argb, index);
    m_colorList.append(argb);
    return index;
}

// ---- Files ----

// The directory part of the page files' name below the export directory:
// each component is cleaned as a name (".." cannot climb), "." stays, and
// empty components (a leading "/") are left out.
static QString safeRelativeDir(const QString &path)
{
    QStringList parts;
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : components)
        parts << (part == QLatin1String(".") ? part : safeFileNamePart(part));
    // A path of "/" alone leaves no component; "." then keeps the joined folder at the export
    // directory itself. "/x//y" becomes "x/y".
    return parts.isEmpty() ? QStringLiteral(".") : parts.join(QLatin1Char('/'));
}

QString HSheetJson::pageFileName(const QString &base, const QString &sheetName, int n)
{
    // For base "report", a sheet name that cleaning leaves as "S1" and n = 2 the result is
    // "report_S1_2.bin". The base is used as given; only the sheet name is cleaned here.
    return base + QLatin1Char('_') + safeFileNamePart(sheetName) + QLatin1Char('_')
        + QString::number(n) + QLatin1String(PageFileSuffix);
}

QString HSheetJson::pageFileTwin(const QString &pageFile)
{
    const QLatin1String suffix(PageFileSuffix);
    // Names without the page suffix have no twin and give a null string. "report_S1_2.bin" gives
    // "report_S1_2.json"; the folder part, if there is one, is kept.
    if (!pageFile.endsWith(suffix))
        return QString();
    return pageFile.left(pageFile.size() - suffix.size()) + QLatin1String(PageTwinSuffix);
}

int HSheetJson::saveToJsonFile(QList<HSheet *> &sheets, const QString &dir,
                               const QString &fileName)
{
    // Page and sub-report write failures do not stop the export. The result keeps the last kind of
    // failure, so a failed sub-report file replaces an earlier page file error.
    int result = NoError;
    // Checked before a single cell is visited, as building the pages is the expensive part.
    // Sub-report sheets are not counted here; each gets its own check further down.
    if (!fitsPageBound(sheets, true))
        return HErrorIds::PageJsonTooLarge;
    PageTexts texts;
    savePageTexts(sheets, dir, true, texts);
    // Runs after the build, since the head's size is known only then, but before the first page
    // file is written. Pictures are saved during the build, so they may already exist when this
    // returns.
    if (!fitsRepeatBound(texts, sheets.isEmpty() ? nullptr : sheets.first()))
        return HErrorIds::PageJsonTooLarge;

    HSpreadsheet *spreadsheet = sheets.isEmpty() ? nullptr : sheets.first()->spreadsheet();
    // Split into a folder and a base name. baseName() ends at the first dot, so "a.b.rpt" is
    // written under the base "a".
    const QFileInfo info(fileName);
    const QString folder = dir + QLatin1Char('/') + safeRelativeDir(info.path()) + QLatin1Char('/');
    int n = 1;
    for (int k = 0; k < texts.pages.size(); ++k) {
        const QString &name = texts.sheetNames.at(k);
        // The number restarts where the sheet name changes: pages named A, A, B become A_1, A_2,
        // B_1. This relies on sheetNames running parallel to pages and on a sheet's pages being
        // adjacent.
        if (k > 0 && name != texts.sheetNames.at(k - 1))
            n = 1;
        const QString path = folder + pageFileName(info.baseName(), name, n);
        // The three parts are written one after the other, so the shared head is not copied into a
        // joined text for each page.
        if (writeFile(path, { &texts.head, &texts.pages.at(k), &texts.tail })) {
            if (spreadsheet)
                emit spreadsheet->sig_exportSheetBinData(name, dir, path);
        } else {
            reportError(spreadsheet, ErrorPageFile, QStringLiteral("导出报表数据json失败。"));
            result = ErrorPageFile;
        }
        // A failed page keeps its number, so later pages keep their names.
        ++n;
    }

    // The first pass left out the sub-report sheets. Each now gets a text and a file of its own,
    // built with a fresh root but with this object's tables and picture counter. Its font and
    // colour lists may thus hold entries of earlier sheets, and its indexes still match them.
    for (HSheet *sheet : sheets) {
        if (!sheet->isSubReportSheet())
            continue;
        PageTexts one;
        QList<HSheet *> list { sheet };
        // The list holds one sheet, which must not be skipped this time, so false is passed here
        // and to savePageTexts. Exceeding the limit ends the export at once; files written before
        // that stay.
        if (!fitsPageBound(list, false))
            return HErrorIds::PageJsonTooLarge;
        savePageTexts(list, dir, false, one);
        // Every sheet has a page; a sub-report sheet without one would get
        // no file rather than an empty one.
        if (one.pages.isEmpty())
            continue;
        const QString path = dir + QLatin1Char('/') + safeFileNamePart(sheet->sheetName())
            + QLatin1String(SubReportFileSuffix);
        // A sub-report file holds just the sheet's first page, and its name therefore carries no
        // page number.
        if (!writeFile(path, { &one.head, &one.pages.first(), &one.tail })) {
            reportError(sheet->spreadsheet(), ErrorSubReportFile,
                        QStringLiteral("生成子报表json文件失败。"));
            result = ErrorSubReportFile;
        }
    }
    return result;
}

void HSheetJson::saveToJsonStream(QList<HSheet *> &sheets, const QString &dir,
                                  QList<QByteArray> &pageTexts, QList<QString> &pageSheetNames,
                                  bool skipSubReportSheets)
{
    // On either limit the two output lists stay untouched and the failure shows only in the
    // workbook's error state, as there is no return value.
    if (!fitsPageBound(sheets, skipSubReportSheets))
        return;
    PageTexts texts;
    savePageTexts(sheets, dir, skipSubReportSheets, texts);
    if (!fitsRepeatBound(texts, sheets.isEmpty() ? nullptr : sheets.first()))
        return;
    // Here every page does get its own copy of the head and tail, which is the memory that
    // fitsRepeatBound limits.
    for (const QByteArray &page : qAsConst(texts.pages))
        pageTexts.append(texts.head + page + texts.tail);
    // Appended in the same order as the texts, so equal positions belong together as long as the
    // caller's two lists start out equally long.
    pageSheetNames.append(texts.sheetNames);
}

void HSheetJson::setMaxRepeatedHeadBytes(qint64 bytes)
{
    // Negative values count as 0. With 0 an export that has a page is refused, because its head
    // and tail are not empty.
    s_maxRepeatedHeadBytes = qMax<qint64>(0, bytes);
}

qint64 HSheetJson::maxRepeatedHeadBytes()
{
    return s_maxRepeatedHeadBytes;
}

void HSheetJson::setMaxPageCount(qint64 pages)
{
    // Negative values count as 0, which lets through only exports without pages.
    s_maxPageCount = qMax<qint64>(0, pages);
}

qint64 HSheetJson::maxPageCount()
{
    return s_maxPageCount;
}

bool HSheetJson::fitsPageBound(const QList<HSheet *> &sheets, bool skipSubReportSheets)
{
    qint64 pages = 0;
    for (const HSheet *sheet : sheets) {
        // The same condition as in savePageTexts, so a sheet that will be skipped does not use up
        // the limit.
        if (!(skipSubReportSheets && sheet->isSubReportSheet()))
            pages += sheet->pageCount();
    }
    // The limit itself is still allowed: with 50000, an export of 50000 pages passes and one of
    // 50001 does not.
    if (pages <= s_maxPageCount)
        return true;
    reportError(sheets.isEmpty() ? nullptr : sheets.first()->spreadsheet(),
                HErrorIds::PageJsonTooLarge, QStringLiteral("页面JSON超出大小上限。"));
    return false;
}

bool HSheetJson::fitsRepeatBound(const PageTexts &texts, HSheet *first)
{
    // Widened to 64 bits before adding and multiplying, since the product can exceed an int. Only
    // the repeated part counts, not the pages' own text: with 1 MiB of head and tail and the
    // default 256 MiB, 256 pages fit and 257 do not.
    const qint64 shared = qint64(texts.head.size()) + texts.tail.size();
    if (shared * texts.pages.size() <= s_maxRepeatedHeadBytes)
        return true;
    reportError(first ? first->spreadsheet() : nullptr, HErrorIds::PageJsonTooLarge,
                QStringLiteral("页面JSON超出大小上限。"));
    return false;
}

void HSheetJson::savePageTexts(
    QList<HSheet *> &sheets, const QString &dir, bool skipSubReportSheets, PageTexts &texts)
{
    // The document serves just for its allocator, which owns the memory of all values below. They
    // die with it, so the results are copied out as byte arrays before the method returns.
    rapidjson::Document document;
    Allocator &allocator = document.GetAllocator();
    Value root(rapidjson::kObjectType);
    if (!sheets.isEmpty()) {
        // Handlers get the root while it is still empty. What they add ends up in the shared head
        // and so in every page text.
        if (HSpreadsheet *spreadsheet = sheets.first()->spreadsheet())
            emit spreadsheet->sig_exportJsonSpreadsheetCustomData(root, allocator, dir);
    }

    // pages
    Value pages(rapidjson::kArrayType);
    Value sheetInfos(rapidjson::kArrayType);
    for (int i = 0; i < sheets.size(); ++i) {
        HSheet *sheet = sheets.at(i);
        if (skipSubReportSheets && sheet->isSubReportSheet())
            continue;
        const int pageCount = saveToJson(sheet, i, dir, root, allocator, pages);
        // One name per page, not per sheet, so that the callers can look up a page's sheet by the
        // page's position.
        for (int p = 0; p < pageCount; ++p)
            texts.sheetNames.append(sheet->sheetName());
        Value info(rapidjson::kObjectType);
        info.AddMember(StringRef(PageKey::SheetName), stringValue(sheet->sheetName(), allocator),
                       allocator);
        info.AddMember(StringRef(PageKey::PageCount), pageCount, allocator);
        // The position in the list passed in, counted from 1. Skipped sheets leave gaps: if the
        // second of three is a sub-report sheet, the others get 1 and 3.
        info.AddMember(StringRef(PageKey::Index), i + 1, allocator);
        // PushBack and AddMember move their argument and leave it null, so a value has to be
        // complete before it is handed over.
        sheetInfos.PushBack(info, allocator);
    }

    // export-wide tables
    // The families as the page shows them: the placeholder of the default
    // font becomes the installed font the other writers name.
    Value fonts(rapidjson::kArrayType);
    // These loops must follow the sheet loop, which fills both tables. The order of the lists has
    // to be kept, as cells refer to entries by position.
    for (const QString &family : qAsConst(m_fontList))
        fonts.PushBack(stringValue(HFont::writtenFamily(family), allocator), allocator);
    Value colors(rapidjson::kArrayType);
    for (unsigned int argb : qAsConst(m_colorList))
        colors.PushBack(stringValue(colorToString(argb), allocator), allocator);
    root.AddMember(StringRef(PageKey::FontList), fonts, allocator);
    root.AddMember(StringRef(PageKey::ColorList), colors, allocator);
    root.AddMember(StringRef(PageKey::CellTypeInfoList), Value(rapidjson::kArrayType), allocator);
    root.AddMember(StringRef(PageKey::TotalPageCount), int(pages.Size()), allocator);
    root.AddMember(StringRef(PageKey::SheetInfos), sheetInfos, allocator);
    root.AddMember(StringRef(PageKey::SheetCount), sheets.size(), allocator);

    // Every page text is the root's members, then the page alone under
    // "Pages". The root (with its list of sheets) is the same in all of
    // them, so it is written once: a text is head + page + tail, and the
    // root's cost does not grow with the number of pages.
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        // The root is written member by member, not with one Accept, because Accept would close
        // the object and leave no place for "Pages".
        for (const auto &member : root.GetObject()) {
            writer.Key(member.name.GetString(), member.name.GetStringLength());
            member.value.Accept(writer);
        }
        writer.Key(PageKey::Pages);
        writer.StartArray();
        // The writer is left open here: the head ends with "[", each page
        // follows as the array's only element, and the tail closes both.
        texts.head = QByteArray(buffer.GetString(), int(buffer.GetSize()));
    }
    texts.tail = QByteArrayLiteral("]}");
    texts.pages.reserve(int(pages.Size()));
    // Each page is serialized alone into its own buffer, giving a complete object that fits
    // between head and tail.
    for (const Value &page : pages.GetArray()) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        page.Accept(writer);
        texts.pages.append(QByteArray(buffer.GetString(), int(buffer.GetSize())));
    }
}

// ---- Pages ----

int HSheetJson::saveToJson(HSheet *sheet, int sheetIndex, const QString &dir, Value &root,
                           Allocator &allocator, Value &pageArray)
{
    Q_UNUSED(sheetIndex)
    const HPageSetupInfo &setup = sheet->pageSetupInfo();
    // Margins are in millimetres and become whole pixels by cutting off the fraction: 10 mm at 96
    // dpi is 37.8 and gives 37.
    const int startX = int(setup.m_leftMargin * g_logicalDpiX / PageMmPerInch);
    const int startY = int(setup.m_topMargin * g_logicalDpiY / PageMmPerInch);

    QList<HCell> begins;
    QList<HCell> ends;
    // Fills two parallel lists with the first and last cell of each page; both corners belong to
    // the page.
    sheet->getBeginCellOfPages(begins, ends);
    const int pageCount = begins.size();

    // running page total of this call
    int pagesBefore = 0;
    // The total in the root carries the count from sheet to sheet. After a sheet of three pages, a
    // second one with two pages reads 3, raises the total to 5 and numbers its pages 4 and 5.
    Value *total = HJson::member(root, PageKey::TotalPageCount1);
    if (total && total->IsInt()) {
        pagesBefore = total->GetInt();
        total->SetInt(pagesBefore + pageCount);
    } else {
        root.AddMember(StringRef(PageKey::TotalPageCount1), pagesBefore + pageCount, allocator);
    }

    const bool isForm = sheet->sheetType() == HStyle::SheetType_Form;
    const int designFixedColumns = sheet->designFixedColumnCount();
    const int designFixedRows = sheet->designFixedRowCount();
    for (int i = 0; i < pageCount; ++i) {
        // Local copies, because savePageToJsonStream takes them by reference and moves begin.
        HCell begin = begins.at(i);
        HCell end = ends.at(i);
        Value page(rapidjson::kObjectType);
        page.AddMember(StringRef(PageKey::Index), pagesBefore + i + 1, allocator);
        page.AddMember(StringRef(PageKey::StartPointX), startX, allocator);
        page.AddMember(StringRef(PageKey::StartPointY), startY, allocator);
        // Forms have no grid: they get neither columns and rows here nor cells later, but the size
        // of their scene.
        if (!isForm) {
            Value columnArray(rapidjson::kArrayType);
            for (int c = begin.x(); c <= end.x(); ++c) {
                Value entry(rapidjson::kObjectType);
                entry.AddMember(StringRef(PageKey::Width), sheet->getColumnWidth(c), allocator);
                const unsigned int color = sheet->getColumnBKColor(c);
                if (color != NoColor)
                    entry.AddMember(StringRef(PageKey::Color), colorIndex(color), allocator);
                columnArray.PushBack(entry, allocator);
            }
            Value columns(rapidjson::kObjectType);
            // The count must be read before the array is added in the next statement; AddMember
            // moves the array and leaves it null. The rows below depend on the same order.
            columns.AddMember(StringRef(PageKey::Count), int(columnArray.Size()), allocator);
            columns.AddMember(StringRef(PageKey::ColumnArray), columnArray, allocator);
            page.AddMember(StringRef(PageKey::Columns), columns, allocator);

            Value rowArray(rapidjson::kArrayType);
            for (int r = begin.y(); r <= end.y(); ++r) {
                Value entry(rapidjson::kObjectType);
                entry.AddMember(StringRef(PageKey::Height), sheet->getRowHeight(r), allocator);
                const unsigned int color = sheet->getRowBKColor(r);
                if (color != NoColor)
                    entry.AddMember(StringRef(PageKey::Color), colorIndex(color), allocator);
                rowArray.PushBack(entry, allocator);
            }
            Value rows(rapidjson::kObjectType);
            rows.AddMember(StringRef(PageKey::Count), int(rowArray.Size()), allocator);
            rows.AddMember(StringRef(PageKey::RowArray), rowArray, allocator);
            page.AddMember(StringRef(PageKey::Rows), rows, allocator);
        }
        // Written as one less than the sheet's count, so 3 becomes 2; a count of 1 or 0 writes no
        // key. Rows follow the same rule.
        if (designFixedColumns > 1)
            page.AddMember(StringRef(PageKey::FixColumnCount), designFixedColumns - 1, allocator);
        if (designFixedRows > 1)
            page.AddMember(StringRef(PageKey::FixRowCount), designFixedRows - 1, allocator);
        savePageToJsonStream(root, page, allocator, i, dir, sheet, begin, end);
        pageArray.PushBack(page, allocator);
    }
    return pageCount;
}

void HSheetJson::savePageToJsonStream(Value &root, Value &page, Allocator &allocator,
                                      int pageIndex, const QString &dir, HSheet *sheet,
                                      HCell &begin, HCell &end)
{
    HSpreadsheet *spreadsheet = sheet->spreadsheet();
    const bool isForm = sheet->sheetType() == HStyle::SheetType_Form;
    page.AddMember(StringRef(PageKey::SheetType), int(sheet->sheetType()), allocator);

    const int ex = end.x();
    const int ey = end.y();
    // Must be computed from the page's original begin, which is overwritten further down. The
    // result is also the corner from which the watermark is measured.
    const HCell area = HPageRegions::pageAreaBegin(*sheet, begin);
    const int bx1 = area.x();
    const int by1 = area.y();
    if (!isForm) {
        const bool skipHided = !sheet->pageSetupInfo().m_isPrintHidedData;
        // Also needs the original begin, so it has to come before the assignment that follows.
        // That assignment changes the caller's copy, and the page handlers at the end receive the
        // new corner.
        const QVector<HPageRegion> regions = HPageRegions::regions(*sheet, begin, end);
        begin = area;

        // Page columns and rows before the fixed counts stay reserved for the fixed
        // columns and rows, whether this page repeats them or not. Hidden
        // data is left out of the repeated fixed bands only.
        Value cells(rapidjson::kArrayType);
        for (const HPageRegion &region : regions) {
            // The shift from sheet to page positions. With reservedColumn 2 and firstColumn 10, dx
            // is -8, and sheet column 12 is written as page column 4.
            const int dx = region.reservedColumn - region.firstColumn;
            const int dy = region.reservedRow - region.firstRow;
            const bool skip = skipHided
                && (region.kind == HPageRegion::FixedRows
                    || region.kind == HPageRegion::FixedColumns);
            HPageRegions::forEachRecord(
                *sheet, region, [&](int column, int row, const HCellData &record) {
                    if (skip && record.isHidedData())
                        return;
                    // Both positions are passed: the sheet's to look up text, colours and groups,
                    // the page's to be written as the cell's place.
                    saveCellToJsonStream(cells, allocator, sheet, pageIndex, record, dir, column,
                                         row, column + dx, row + dy);
                });
        }
        page.AddMember(StringRef(PageKey::Cells), cells, allocator);
    }

    page.AddMember(StringRef(PageKey::SheetName), stringValue(sheet->sheetName(), allocator),
                   allocator);

    if (spreadsheet && spreadsheet->isDrawWatermark() && spreadsheet->isShowWatermarkInPreview()) {
        // Without an export directory set the picture goes next to the page
        // files rather than to the file system's root.
        const QString base = g_currExportJsonPath.isEmpty() ? dir : g_currExportJsonPath;
        // pageIndex counts from 0 within the sheet, so the first page's picture ends in
        // "_watermark_0.png".
        const QString path = base + QLatin1Char('/') + safeFileNamePart(sheet->sheetName())
            + QLatin1String(WatermarkInfix) + QString::number(pageIndex)
            + QLatin1String(WatermarkSuffix);
        const int width = sheet->getColumnsWidth(bx1, ex);
        const int height = sheet->getRowsHeight(by1, ey);
        QImage image(width, height, QImage::Format_ARGB32);
        // A width or height of 0, or a failed allocation, gives a null image. Painting is then
        // skipped, yet the page still names the path.
        if (!image.isNull()) {
            // A new QImage has undefined pixels; without the fill, random content would show
            // around the watermark.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            spreadsheet->drawWatermark(painter, QRect(0, 0, width, height));
            // The painter must be finished before the image is saved.
            painter.end();
            // A picture that cannot be saved leaves its path without a file.
            saveImage(path, image);
        }
        page.AddMember(StringRef(PageKey::WatermarkFile), stringValue(path, allocator), allocator);
    }

    // True once per sheet, as pageIndex restarts for each. Shapes are therefore found on a sheet's
    // first page only, as an empty array if no handler adds one.
    if (pageIndex == 0) {
        Value shapes(rapidjson::kArrayType);
        if (spreadsheet)
            emit spreadsheet->sig_exportJsonShapePluginsCustomData(shapes, allocator, sheet, 0,
                                                                   dir);
        page.AddMember(StringRef(PageKey::Shapes), shapes, allocator);
        if (isForm) {
            const HGraphicsScene *scene = sheet->getGraphicsSceneP();
            // The right and bottom edges are written, not the width and height: items spanning x =
            // 20 to 120 give FormW 120. Without a scene both are 0.
            const QRectF bounds = scene ? scene->itemsBoundingRect() : QRectF();
            page.AddMember(StringRef(PageKey::FormW), bounds.right(), allocator);
            page.AddMember(StringRef(PageKey::FormH), bounds.bottom(), allocator);
        }
    }

    // Emitted last, so that handlers see the finished page. They can still change the root too,
    // because the head is serialized after all pages.
    if (!isForm && spreadsheet)
        emit spreadsheet->sig_exportJsonPageCustomData(root, page, allocator, pageIndex, dir,
                                                       sheet, begin, end);
}

// ---- Cells ----

void HSheetJson::saveCellToJsonStream(Value &cells, Allocator &allocator, HSheet *sheet,
                                      int pageIndex, const HCellData &record, const QString &dir,
                                      int column, int row, int pageColumn, int pageRow)
{
    // Cells not marked for every page are written on the sheet's first page and dropped from the
    // later ones.
    if (!record.isShowEveryPage() && pageIndex != 0)
        return;
    HSpreadsheet *spreadsheet = sheet->spreadsheet();
    Value cell(rapidjson::kObjectType);

    // text
    QString text;
    // The text chosen here is kept unescaped, as a progress bar reads its value from it further
    // down. Declining lines and bar codes write no text.
    switch (record.m_cellType) {
    case HStyle::Text:
        text = sheet->getCellText(column, row);
        break;
    case HStyle::DecliningLine:
    case HStyle::BarCode:
        break;
    default:
        text = sheet->getDataCellShowText(column, row);
        break;
    }
    if (!text.isEmpty()) {
        // Rich text already is the HTML the viewer shows; only its space runs
        // are converted, escaping would print its markup.
        const QString shown = record.m_cellType == HStyle::RichText
            ? QString(text).replace(QLatin1String("  "), QLatin1String(Nbsp))
            : toPageText(text);
        cell.AddMember(StringRef(PageKey::Text), stringValue(shown, allocator), allocator);
    }

    // alignment
    const QFlags<HStyle::HAlignFlag> align = record.alignFlags();
    // No key is written when neither side is set, so a missing AH or AV stands for the remaining
    // alignment.
    if (align & HStyle::AlignFlagLeft)
        cell.AddMember(StringRef(PageKey::AlignH), int(HStyle::AlignFlagLeft), allocator);
    else if (align & HStyle::AlignFlagRight)
        cell.AddMember(StringRef(PageKey::AlignH), int(HStyle::AlignFlagRight), allocator);
    if (align & HStyle::AlignFlagTop)
        cell.AddMember(StringRef(PageKey::AlignV), int(HStyle::AlignFlagTop), allocator);
    else if (align & HStyle::AlignFlagBottom)
        cell.AddMember(StringRef(PageKey::AlignV), int(HStyle::AlignFlagBottom), allocator);

    // background: the cell's, else its column's, else its row's
    unsigned int background = record.m_bkColor;
    if (background == NoColor)
        background = sheet->getColumnBKColor(column);
    if (background == NoColor)
        background = sheet->getRowBKColor(row);
    if (background != NoColor)
        cell.AddMember(StringRef(PageKey::BkColor), colorIndex(background), allocator);

    // picture
    bool isExport = false;
    bool isChart = false;
    if (spreadsheet)
        emit spreadsheet->sig_exportCellImage(sheet, column, row, isExport, isChart);
    // isExport can be true only if the signal was emitted, so spreadsheet is not null in this
    // block. Charts write no picture.
    if (isExport && !isChart) {
        // The counter belongs to the object and is not reset between sheets or passes, so two
        // cells of the same export do not share a path, even if their sheets have equal names.
        const QString path = dir + QLatin1Char('/') + safeFileNamePart(sheet->sheetName())
            + QLatin1String(CellPicInfix) + QString::number(m_picIndex);
        cell.AddMember(StringRef(PageKey::Pic), stringValue(path, allocator), allocator);
        if (spreadsheet->isCellPicInTopLayer())
            cell.AddMember(StringRef(PageKey::CellPicInTopLayer), true, allocator);
        // A picture that cannot be written is not reported; the viewer finds
        // no file under the path.
        if (record.bkPicIndex() != 0) {
            writeFile(path, spreadsheet->picLibrary()->getByIndex(record.bkPicIndex()));
        } else {
            QImage image;
            sheet->drawDataCellToImage(image, column, row);
            saveImage(path, image);
        }
        // Left is the case without a key here, and vertical centre is the one without a key for
        // IV.
        if (record.imageAlignX() & Qt::AlignHCenter)
            cell.AddMember(StringRef(PageKey::ImageAlignH), int(Qt::AlignHCenter), allocator);
        else if (record.imageAlignX() & Qt::AlignRight)
            cell.AddMember(StringRef(PageKey::ImageAlignH), int(Qt::AlignRight), allocator);
        if (record.imageAlignY() & Qt::AlignBottom)
            cell.AddMember(StringRef(PageKey::ImageAlignV), int(Qt::AlignBottom), allocator);
        else if (record.imageAlignY() & Qt::AlignTop)
            cell.AddMember(StringRef(PageKey::ImageAlignV), int(Qt::AlignTop), allocator);
        if (record.isAdaptImageSize())
            cell.AddMember(StringRef(PageKey::AdaptImage), true, allocator);
        if (record.isRawImageScale())
            cell.AddMember(StringRef(PageKey::RawImageScale), true, allocator);
        ++m_picIndex;
    }

    // Handlers see the cell with its text, alignment, background and picture, but before the
    // group, the numbers and the spacing are added.
    if (spreadsheet)
        emit spreadsheet->sig_exportJsonCellCustomData(sheet, column, row, pageColumn, pageRow,
                                                       cell, allocator, dir);

    // merged group, whole even where it reaches beyond the page
    HCell groupBegin;
    HCell groupEnd;
    if (record.getIsCellGroup() && sheet->isCellGroup(column, row, &groupBegin, &groupEnd)) {
        Value group(rapidjson::kArrayType);
        // Both corners belong to the group, hence the + 1: columns 2 to 4 give 4 - 2 + 1 = 3.
        group.PushBack(groupEnd.x() - groupBegin.x() + 1, allocator);
        group.PushBack(groupEnd.y() - groupBegin.y() + 1, allocator);
        group.PushBack(sheet->getColumnsWidth(groupBegin.x(), groupEnd.x()), allocator);
        group.PushBack(sheet->getRowsHeight(groupBegin.y(), groupEnd.y()), allocator);
        cell.AddMember(StringRef(PageKey::Group), group, allocator);
    }

    // numbers: position, borders, font, font colour, data type
    Value numbers(rapidjson::kArrayType);
    numbers.PushBack(pageColumn, allocator);
    numbers.PushBack(pageRow, allocator);
    // 0.6 points in pixels, 0.8 at 96 dpi. Borders up to this width are written as 1, wider ones
    // as 2.
    const double thinWidth = 0.6 * g_logicalDpiX / 72.0;
    const HPen *pens[] = {record.getLeftPen(), record.getTopPen(), record.getRightPen(),
                          record.getBottomPen()};
    for (const HPen *pen : pens) {
        // A missing border still takes its three places, or the later entries would shift. Its
        // width of 0 tells it apart, as drawn borders have 1 or 2.
        if (!pen || pen->getPenStyle() == HStyle::NoPen) {
            numbers.PushBack(0, allocator).PushBack(0, allocator).PushBack(0, allocator);
            continue;
        }
        numbers.PushBack(int(pen->getPenStyle()), allocator);
        numbers.PushBack(pen->getWidth() <= thinWidth ? 1 : 2, allocator);
        numbers.PushBack(colorIndex(pen->getColor().rgba()), allocator);
    }
    const HFont *poolFont = record.getFont();
    // Declared outside the branch because font below may refer to it until the numbers are
    // complete. The default font is built only for a record without one.
    std::optional<HFont> fallback;
    if (!poolFont)
        fallback.emplace();
    const HFont &font = poolFont ? *poolFont : *fallback;
    numbers.PushBack(fontIndex(font.family()), allocator);
    // Sizes below 8 are raised to 8.
    numbers.PushBack(qMax(8, font.pointSize()), allocator);
    numbers.PushBack(font.weight() > 57 ? 1 : 0, allocator);
    // Oblique counts as italic too, since every style but the normal one gives 1.
    numbers.PushBack(font.style() != QFont::StyleNormal ? 1 : 0, allocator);
    numbers.PushBack(font.underline() ? 1 : 0, allocator);
    numbers.PushBack(colorIndex(record.getFontColor()), allocator);
    numbers.PushBack(int(record.getDataType()), allocator);
    cell.AddMember(StringRef(PageKey::Numbers), numbers, allocator);

    // spacing and margins, when not their defaults
    if (record.letterSpacing() != 0)
        cell.AddMember(StringRef(PageKey::LetterSpacing), record.letterSpacing(), allocator);
    if (record.lineSpacing() != 0)
        cell.AddMember(StringRef(PageKey::LineSpacing), record.lineSpacing(), allocator);
    if (record.paragraphSpaceCount() != 0)
        cell.AddMember(StringRef(PageKey::ParagraphSpaceCount), int(record.paragraphSpaceCount()),
                       allocator);
    // The defaults are 2 at the left and right and 0 at the top and bottom. A reader has to assume
    // them when the key is missing, so changing them here changes the format.
    if (record.leftCellMargin() != 2)
        cell.AddMember(StringRef(PageKey::LeftMargin), int(record.leftCellMargin()), allocator);
    if (record.topCellMargin() != 0)
        cell.AddMember(StringRef(PageKey::TopMargin), int(record.topCellMargin()), allocator);
    if (record.rightCellMargin() != 2)
        cell.AddMember(StringRef(PageKey::RightMargin), int(record.rightCellMargin()), allocator);
    if (record.bottomCellMargin() != 0)
        cell.AddMember(StringRef(PageKey::BottomMargin), int(record.bottomCellMargin()), allocator);

    if (record.m_cellType == HStyle::RichText) {
        // Tells the reader that T holds HTML rather than escaped plain text.
        cell.AddMember(StringRef(PageKey::RichText), true, allocator);
    } else if (record.m_cellType == HStyle::ProgressBar) {
        // Text that does not parse as a number, including an empty one, gives 0, and the bar is
        // written with Value 0.
        const double value = text.toDouble();
        Value bar(rapidjson::kObjectType);
        bar.AddMember(StringRef(PageKey::Margin), 3, allocator);
        bar.AddMember(StringRef(PageKey::BarHeight), 7, allocator);
        // Whole values as integers: "Value": 45, not 45.0.
        if (value == std::floor(value) && std::fabs(value) < 2147483647.0)
            bar.AddMember(StringRef(PageKey::BarValue), int(value), allocator);
        else
            bar.AddMember(StringRef(PageKey::BarValue), value, allocator);
        // The scale is fixed at 100, so the cell's value is read as a share of 100.
        bar.AddMember(StringRef(PageKey::MaxValue), 100, allocator);
        cell.AddMember(StringRef(PageKey::ProgressBar), bar, allocator);
        // Repeats the name of the member that holds the bar's settings.
        cell.AddMember(StringRef(PageKey::Plugin), StringRef(PageKey::ProgressBar), allocator);
    }

    cells.PushBack(cell, allocator);
}
