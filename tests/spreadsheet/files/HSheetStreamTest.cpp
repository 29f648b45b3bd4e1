/*
 * Round-trips workbooks, sheets and cell ranges through HSheetSaver and HSheetLoader and compares
 * what arrives with what was sent. Valid input comes from a filled source workbook, through the
 * saver, as a byte array or a file; input the saver does not produce is put together record by
 * record with StreamBuilder. The tests of refused input take a fingerprint of the target before
 * the load and expect the same one afterwards. CustomBook adds custom data to the cells and counts
 * it, so that ownership across load, replacement and destruction can be checked as numbers. Pool
 * records follow the end of the sheets in a stream, so cells name indices whose records the loader
 * meets later.
 */
#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellGroups.h"
#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

using F = HSheetFile;

// A host's custom data: the bytes it stands for. The workbook below counts
// every one it makes and frees, so leaks and double frees show as counts.
struct CustomTag {
    QByteArray bytes;
};

// A workbook as the report object uses it: custom data per cell and per
// workbook travel through the hook signals.
class CustomBook : public HSpreadsheet
{
public:
    // The hooks answer through reference parameters, so they have to run inside the emit, before
    // the emitter reads the result. With this object as both sender and context in one thread, Qt
    // makes the connections direct; queued ones could not hand anything back.
    CustomBook()
    {
        connect(this, &HSpreadsheet::sig_saveCustomCellData, this, [](qint p, QByteArray &bytes) {
            // p is the record's custom pointer carried as an integer. Zero means the cell has
            // none, and bytes stays as the emitter passed it.
            if (p)
                bytes = reinterpret_cast<CustomTag *>(p)->bytes;
        });
        connect(this, &HSpreadsheet::sig_loadCustomCellData, this,
                [this](QByteArray bytes, qint &p) {
                    // An empty block makes no tag and leaves p untouched, so created counts only
                    // blocks with content.
                    if (bytes.isEmpty())
                        return;
                    ++created;
                    auto *tag = new CustomTag {bytes};
                    live.insert(tag);
                    // A pointer can only be reinterpreted as an integer wide enough to hold it,
                    // hence the step through quintptr before the conversion to the type the signal
                    // carries. The save hook reverses this cast.
                    p = qint(reinterpret_cast<quintptr>(tag));
                });
        connect(this, &HSpreadsheet::sig_saveCustomSpreadsheetData, this,
                [this](QByteArray &bytes) { bytes = workbookData; });
        connect(this, &HSpreadsheet::sig_loadCustomSpreadsheetData, this,
                [this](QByteArray bytes) { loadedWorkbookData << bytes; });
    }
    // Records still alive hand their tags back before this part goes; tags of
    // records the sheet deleted on its own (clearing, removal) are freed
    // here, since deleting a record does not hand its custom data back.
    ~CustomBook() override
    {
        // This must come first in the destructor. In the base destructor a virtual call to
        // destroyCustomData would no longer reach the override below, and live would already be
        // gone.
        releaseSheets();
        // destroyCustomData takes a tag out of live when it frees it, so what is left here has not
        // been freed yet and goes exactly once.
        qDeleteAll(live);
    }

    // The clone gets a tag of its own with the same bytes. Sharing the pointer would let two
    // records hand back the same tag. p is dereferenced, so it must not be null.
    void *cloneCustomData(void *p) override
    {
        ++created;
        auto *tag = new CustomTag(*static_cast<CustomTag *>(p));
        live.insert(tag);
        return tag;
    }
    void destroyCustomData(void *p) override
    {
        ++destroyed;
        // The pointer has to leave live before the delete; a stale entry would be freed a second
        // time by the destructor.
        live.remove(static_cast<CustomTag *>(p));
        delete static_cast<CustomTag *>(p);
    }

    void attach(HCellData *record, const QByteArray &bytes)
    {
        // Counts and registers the tag just as the load hook does, so tags made by a test and tags
        // made by a load balance against destroyed in the same way. The record must exist, since
        // it is dereferenced.
        ++created;
        auto *tag = new CustomTag {bytes};
        live.insert(tag);
        record->setCustomCellData(tag);
    }
    // A null record and a record without custom data both give an empty array, so a cell that
    // failed to load shows up as a failed comparison and not as a crash.
    static QByteArray customOf(const HCellData *record)
    {
        return record && record->customCellData()
            ? static_cast<CustomTag *>(record->customCellData())->bytes
            : QByteArray();
    }

    // Raised in three places: the load hook, cloneCustomData and attach. created - destroyed is
    // the number of tags not handed back so far; those the destructor frees from live are not
    // added to destroyed.
    int created = 0;
    int destroyed = 0;
    QSet<CustomTag *> live; // made and not yet destroyed
    // What the save hook writes as the workbook's own block. It is not changed by a load, which
    // fills loadedWorkbookData instead.
    QByteArray workbookData;
    // Gains one entry for each time the load hook runs, even with empty bytes, so a test can check
    // how often the block was delivered as well as what it held.
    QList<QByteArray> loadedWorkbookData;
};

// Records written by hand, for streams the saver never writes. Every
// method returns the builder, so a stream reads as one chain.
class StreamBuilder
{
public:
    // The stream writes through the address of m_bytes and uses QDataStream's default big-endian
    // order, the same order the expected hex bytes in the first writing test show.
    StreamBuilder()
        : m_out(&m_bytes, QIODevice::WriteOnly)
    {
    }
    // The cast fixes the width in the stream. An int would go out as four bytes, while a tag takes
    // two: tag 24 becomes 00 18.
    StreamBuilder &i16(int value) { return put(qint16(value)); }
    StreamBuilder &tag(int tag) { return i16(tag); }
    // Coordinates, indices and counts take four bytes each, so the four corners of a range fill 16
    // bytes.
    StreamBuilder &ints(std::initializer_list<int> values)
    {
        for (int v : values)
            m_out << qint32(v);
        return *this;
    }
    StreamBuilder &flag(bool b) { return put(b); }
    // QDataStream puts a 32-bit length in front of a QByteArray. Use raw() for bytes that must
    // follow without one.
    StreamBuilder &block(const QByteArray &bytes) { return put(bytes); }
    // Writes the bytes as they are. Picture tests need this because the PNG starts right after the
    // two integers of its record.
    StreamBuilder &raw(const QByteArray &bytes)
    {
        m_out.writeRawData(bytes.constData(), bytes.size());
        return *this;
    }
    StreamBuilder &cell(int x, int y, const HCellData &record)
    {
        // The record is streamed into its own array first, because its length has to stand in
        // front of it and is known only once all fields are written.
        QByteArray nested;
        QDataStream fields(&nested, QIODevice::WriteOnly);
        fields << record;
        return tag(F::Tag_Cell).ints({x, y}).block(nested);
    }
    // Belongs right after the cell it describes; the record holds no coordinates that could tie it
    // to another one.
    StreamBuilder &custom(const QByteArray &bytes) { return tag(F::Tag_CustomCellData).block(bytes); }
    StreamBuilder &pen(int index, const HPen &pen) { return tag(F::Tag_Pen).ints({index}).put(pen); }
    // Version 1 and a scope.
    StreamBuilder &head(int scope) { return i16(1).i16(scope); }
    // A range stream's head without sizes.
    StreamBuilder &rangeHead(int x1, int y1, int x2, int y2)
    {
        // The two flags say whether a block of column widths and one of row heights follow. Cases
        // that need such a block start from head() and write the flags and blocks themselves.
        return head(F::SaveContentScope_Cells).ints({x1, y1, x2, y2}).flag(false).flag(false);
    }
    StreamBuilder &sheet(const QString &name, int type)
    {
        return tag(F::Tag_Sheet).put(name).i16(type);
    }
    // The stream writes straight into m_bytes, so nothing has to be flushed first. The returned
    // array keeps its data after the builder is gone, which matters because the tests mostly build
    // on a temporary.
    QByteArray bytes() const { return m_bytes; }

private:
    template<typename T>
    StreamBuilder &put(const T &value)
    {
        m_out << value;
        return *this;
    }

    // Must be declared before m_out: members are built in this order and destroyed in reverse, so
    // the array exists for as long as the stream that points to it.
    QByteArray m_bytes;
    QDataStream m_out;
};

// Saves the inclusive range from the current sheet, so a caller with several sheets has to select
// the right one first. The file name is not involved and the result starts with version and scope.
QByteArray cellsStream(HSpreadsheet &book, int x1, int y1, int x2, int y2)
{
    QByteArray bytes;
    HSheetSaver(&book).saveCellsToStream(bytes, book.getCurrentSheet(), x1, y1, x2, y2);
    return bytes;
}

// The headless form of a sheet or workbook stream (what follows the head).
QByteArray headlessStream(HSpreadsheet &book, int sheetIndex)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The four -1 stand in place of range corners, since a sheet or workbook stream has none. A
    // sheetIndex of -1 writes the whole workbook, as the truncation and mutation tests use it.
    HSheetSaver(&book).saveFor2_1(out, sheetIndex, -1, -1, -1, -1);
    return bytes;
}

int recordCount(const HSheet *sheet)
{
    int n = 0;
    // Counts stored records, not visible content, so a record with no text still counts. That is
    // what shows whether a discarded cell left something behind.
    for (const HRowCellMap *row : sheet->cellDataMap())
        n += row->size();
    return n;
}

// What a refused load must leave as it was.
QString fingerprint(HSpreadsheet &book)
{
    QStringList parts;
    // Pool sizes come first, because a load that adds entries and then fails would otherwise go
    // unnoticed: no cell would refer to them. The string holds counts, names, sizes and selection
    // but no cell texts, so it detects a changed structure, not one text swapped for another.
    parts << QString::number(book.textsLibrary()->count())
          << QString::number(book.penLibrary()->count())
          << QString::number(book.picLibrary()->count())
          << QString::number(book.fontLibrary()->count())
          << QString::number(book.barCodeLibrary()->count())
          << QString::number(book.columnLibrary()->count())
          << QString::number(book.rowLibrary()->count())
          << QString::number(book.getCurrentSheet());
    // The sheets are added in order, so an inserted, removed or moved sheet changes the string
    // too.
    for (int i = 0; i < book.sheetCount(); ++i) {
        const HSheet *s = book.getSheetByIndex(i);
        parts << QStringLiteral("%1:%2x%3 f%4,%5 r%6 g%7 w%8 h%9 sel%10,%11-%12,%13")
                     .arg(s->sheetName())
                     .arg(s->getColumnCount())
                     .arg(s->getRowCount())
                     .arg(s->getFixColumnCount())
                     .arg(s->getFixRowCount())
                     .arg(recordCount(s))
                     .arg(s->getAllGroupCells().size())
                     .arg(s->getAllColumnsWidth())
                     .arg(s->getAllRowsHeight())
                     .arg(s->getSelBeginCell().x())
                     .arg(s->getSelBeginCell().y())
                     .arg(s->getSelEndCell().x())
                     .arg(s->getSelEndCell().y());
    }
    return parts.join(QLatin1Char('|'));
}

// Every index a stored record holds names an entry of its pool.
bool indicesInPools(HSpreadsheet &book)
{
    for (int i = 0; i < book.sheetCount(); ++i) {
        for (const HRowCellMap *row : book.getSheetByIndex(i)->cellDataMap()) {
            for (const HCellData *c : *row) {
                // The count is one past the highest usable index. With 3 pens, indices 0 to 2 pass
                // and 3 fails. The text index is also tested for being negative, a value the
                // damaged streams below do contain.
                const int pens = book.penLibrary()->count();
                if (c->m_font >= book.fontLibrary()->count() || c->m_leftPenIndex >= pens
                    || c->m_topPenIndex >= pens || c->m_rightPenIndex >= pens
                    || c->m_bottomPenIndex >= pens || c->bkPicIndex() >= book.picLibrary()->count()
                    || c->m_textIndex < 0 || c->m_textIndex >= book.textsLibrary()->count())
                    return false;
                // m_property is read as a bar-code index only for cells of this type, so other
                // cells are not held to the size of that pool.
                if (c->m_cellType == HStyle::BarCode
                    && c->m_property >= book.barCodeLibrary()->count())
                    return false;
            }
        }
    }
    return true;
}

QImage testImage()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(Qt::red));
    // One pixel in the last corner differs, so a picture that came back mirrored, cut or in a
    // single colour would not compare equal.
    image.setPixelColor(2, 1, QColor(Qt::blue));
    return image;
}

QByteArray png(const QImage &image) { return TestSupport::pngBytes(image); }

// A small PNG whose header claims width x height, its CRC fixed: what a
// hostile stream holds to make a reader take memory it never fills.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = png(testImage());
    // ReadWrite opens the array in place and keeps its content, so only the patched bytes change.
    // The stream's big-endian order is also the order PNG uses for its integers.
    QDataStream patch(&bytes, QIODevice::ReadWrite);
    patch.device()->seek(16); // signature, IHDR length and type
    // Has to happen before the loop below, as the CRC covers these eight bytes as well.
    patch << width << height;
    quint32 crc = 0xFFFFFFFF; // CRC-32 over the IHDR type and data
    // The 17 bytes from offset 12 are the four of the chunk type and the 13 of the IHDR data,
    // which is the part of the chunk its CRC covers.
    for (const char ch : bytes.mid(12, 17)) {
        crc ^= quint8(ch);
        // One step per bit, lowest first. 0u - (crc & 1) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is applied only in the first case without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    // The IHDR data start at 16 and take 13 bytes, so the CRC stands at 29. It is stored inverted,
    // as CRC-32 requires; otherwise the header would be refused for its checksum before its size
    // mattered.
    patch.device()->seek(29);
    patch << ~crc;
    return bytes;
}

// A source sheet with one of everything a cell can draw from a pool:
// texts, a font, border pens, a picture, a bar code and a merged group.
void fillSource(HSpreadsheet &book)
{
    // Works on the current sheet and stays within columns 2 to 4 and rows 2 to 5. The round-trip
    // and truncation tests save exactly that block, so content added outside it would not reach
    // their range streams.
    HSheet *sheet = book.getCurrSheet();
    sheet->setSingleCellText(2, 2, QStringLiteral("alpha"), QString());
    sheet->setSingleCellText(3, 2, QStringLiteral("beta"), QString());
    sheet->setSingleCellFont(3, 2, HFont(QStringLiteral("DejaVu Serif"), 14, QFont::Bold, true));
    sheet->setSingleCellLineStyle(2, 3, HStyle::AllSide, HStyle::DashLine,
                                  getLineWidth(HStyle::LineWidthType2, 96), QColor(Qt::green));
    sheet->setSingleCellBkPic(3, 3, png(testImage()));
    sheet->setSingleCellText(4, 3, QStringLiteral("012345678905"), QString());
    sheet->setSingleCellType(4, 3, HStyle::BarCode);
    // The cell stores the pool index that find() returns for these settings, not the settings. The
    // index holds for this workbook only, and a load has to translate it.
    sheet->setSingleCellProperty(
        4, 3, quint16(book.barCodeLibrary()->find(HBarCodeInfo(20, true), true)));
    sheet->setSingleCellText(2, 4, QStringLiteral("merged"), QString());
    // The group covers (2,4) to (3,5), with its text in the top left cell. It ends on the last row
    // of the block the tests save.
    sheet->mergeCells(HCell(2, 4), HCell(3, 5), false);
}

} // namespace

// ---- Writing ----

TEST(HSheetStreamTest, EmptyRangeStreamHoldsHeadEndOfSheetAndDefaultPen)
{
    HSpreadsheet book;
    QSignalSpy finished(&book, &HSpreadsheet::sig_saveCellsToStreamFinished);
    // The corners of the range come back in the stream even though no cell in it has a record. Pen
    // 0 is written although no cell record refers to it.
    const QByteArray bytes = cellsStream(book, 2, 3, 4, 5);
    EXPECT_EQ(TestSupport::hexBytes(bytes),
              // version 1, scope 3
              "00 01 00 03 "
              // x1, y1, x2, y2; no widths, no heights
              "00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 "
              // end of sheet
              "00 18 "
              // pen 0: no line, black (RGB spec, alpha, r, g, b, pad), width class 0
              "00 05 00 00 00 00 00 00 01 ff ff 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(finished.count(), 1);
}

TEST(HSheetStreamTest, WholeColumnsAndRowsCarryTheirSizes)
{
    const struct {
        const char *name;
        int x1, y1, x2, y2;
        bool widths, heights;
    } cases[] = {
        {"inner range", 2, 2, 3, 3, false, false},
        {"whole columns", 2, 1, 3, 10, true, false},
        {"whole rows", 1, 4, 7, 5, false, true},
        {"whole sheet", 1, 1, 7, 10, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet source;
        HSheet *from = source.getCurrSheet();
        // Each line gets a size of its own, such as 42 for column 2 and 24 for row 4, so a size
        // that lands on the wrong line is noticed.
        for (int x = 1; x <= 7; ++x)
            from->setColumnWidth(x, 40 + x);
        from->setColumnVisible(3, false); // a hidden column travels as width 0
        for (int y = 1; y <= 10; ++y)
            from->setRowHeight(y, 20 + y);
        const QByteArray bytes = cellsStream(source, c.x1, c.y1, c.x2, c.y2);

        // Measuring the extent already sets the sizes at the selection...
        HSpreadsheet target;
        HSheet *to = target.getCurrSheet();
        // The extent call takes no position; the sizes go to the current selection. It therefore
        // has to be set first, and to the same cell the load uses later.
        to->setSelBeginEndCell_i(HCell(3, 4), HCell(3, 4), false);
        HCell begin, end;
        QByteArray copy = bytes;
        HSheetLoader::getStreamBeginEndCell(copy, to, &begin, &end);
        EXPECT_EQ(begin, HCell(c.x1, c.y1));
        EXPECT_EQ(end, HCell(c.x2, c.y2));
        // Column 3 takes the first width of the range. For whole columns that is source column 2,
        // so 42; for the whole sheet it is source column 1, so 41. Without widths the default of
        // 80 stays.
        EXPECT_EQ(to->getColumnWidth(3), c.widths ? 40 + c.x1 : 80);
        // The next column takes the second width. For whole columns this is the hidden source
        // column 3, so 0; for the whole sheet it is column 2, so 42.
        EXPECT_EQ(to->getColumnWidth(4), c.widths ? (c.x1 + 1 == 3 ? 0 : 40 + c.x1 + 1) : 80);
        EXPECT_EQ(to->getRowHeight(4), c.heights ? 20 + c.y1 : 26);
        EXPECT_EQ(to->getColumnCount(), 8); // ...and appends nothing

        // ...and the load sets them again, appending the lines it reaches.
        HSheetLoader loader(&target);
        ASSERT_TRUE(loader.loadFromStream(copy, 3, 4, -1, -1, false));
        const int width = c.x2 - c.x1 + 1, height = c.y2 - c.y1 + 1;
        // The whole sheet is 7 columns wide and starts at column 3, so it ends at column 9 and the
        // count becomes 10. A range two columns wide ends at column 4 and the count stays 8.
        EXPECT_EQ(to->getColumnCount(), qMax(8, 3 + width));
        EXPECT_EQ(to->getRowCount(), qMax(11, 4 + height));
        if (c.widths) {
            // The last width of the range must arrive too, on a column that may have been appended
            // only now: for the whole sheet, source column 7 gives column 9 its 47.
            EXPECT_EQ(to->getColumnWidth(3 + width - 1), c.x2 == 3 ? 0 : 40 + c.x2);
        }
        if (c.heights) {
            EXPECT_EQ(to->getRowHeight(4 + height - 1), 20 + c.y2);
        }
    }
}

TEST(HSheetStreamTest, ExtentOfOtherStreamsLeavesTheSheetAlone)
{
    HSpreadsheet book;
    HSheet *sheet = book.getCurrSheet();
    const QString before = fingerprint(book);
    // The first 20 bytes are version, scope and the four corners, so the truncated case has a
    // complete extent but ends before the size flags. It still has to count as unreadable.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"sheet stream", headlessStream(book, 0)},
        {"truncated range", cellsStream(book, 1, 1, 7, 10).left(20)},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        // Starts from a valid cell, so the checks prove that the call writes (-1, -1) itself and
        // does not just leave the arguments alone.
        HCell begin(5, 5), end(5, 5);
        HSheetLoader::getStreamBeginEndCell(bytes, sheet, &begin, &end);
        EXPECT_EQ(begin, HCell(-1, -1));
        EXPECT_EQ(end, HCell(-1, -1));
        EXPECT_EQ(fingerprint(book), before);
    }
}

// ---- Range streams ----

TEST(HSheetStreamTest, RangeRoundTripRenumbersPoolsIntoTheTarget)
{
    HSpreadsheet source;
    fillSource(source);
    QByteArray bytes = cellsStream(source, 2, 2, 4, 5);

    // The target's pools already hold other entries, so every index moves.
    HSpreadsheet target;
    HSheet *to = target.getCurrSheet();
    // Cell (1, 9) lies outside the block from (3,3) to (5,6) that the paste fills, so these
    // entries stay in use and keep their places in the pools.
    to->setSingleCellText(1, 9, QStringLiteral("other"), QString());
    to->setSingleCellFont(1, 9, HFont(QStringLiteral("DejaVu Sans"), 20, -1, false));
    to->setSingleCellLineStyle(1, 9, HStyle::AllSide, HStyle::DotLine,
                               getLineWidth(HStyle::LineWidthType3, 96), QColor(Qt::red));
    to->setSingleCellBkPic(1, 9, png(QImage(4, 4, QImage::Format_RGB32)));
    target.barCodeLibrary()->find(HBarCodeInfo(58, false), true);

    QSignalSpy finished(&target, &HSpreadsheet::sig_loadFromStreamFinished);
    ASSERT_TRUE(HSheetLoader(&target).loadFromStream(bytes, 3, 3, -1, -1, true));
    EXPECT_EQ(finished.count(), 1);
    ASSERT_TRUE(indicesInPools(target));

    // Moved by (+1, +1).
    EXPECT_EQ(to->getCellText(3, 3), QStringLiteral("alpha"));
    EXPECT_EQ(to->getCellText(4, 3), QStringLiteral("beta"));
    const HFont *font = to->getSingleCellFont(4, 3);
    EXPECT_EQ(font->family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(font->pointSize(), 14);
    EXPECT_TRUE(font->italic());
    HStyle::HPenStyle style = HStyle::NoPen;
    QColor color;
    to->getSingleCellLineStyle(HCell(3, 4), HStyle::BottomSide, &style, nullptr, &color);
    EXPECT_EQ(style, HStyle::DashLine);
    EXPECT_EQ(color, QColor(Qt::green));
    const HCellData *picture = to->getCellDataPConst(4, 4);
    ASSERT_NE(picture, nullptr);
    // QImage also compares the pixel format, and a decoded PNG need not have the one testImage()
    // uses, so it is converted first.
    EXPECT_EQ(target.picLibrary()->at(picture->bkPicIndex()).convertToFormat(QImage::Format_ARGB32),
              testImage());
    const HCellData *barCode = to->getCellDataPConst(5, 4);
    ASSERT_NE(barCode, nullptr);
    // Compared by its settings, since the index differs from the one in the source: the target's
    // pool was given another entry before the load.
    EXPECT_EQ(*target.barCodeLibrary()->at(barCode->m_property), HBarCodeInfo(20, true));

    // The group moved with its content, and the selection covers the range.
    HCell groupBegin, groupEnd;
    EXPECT_TRUE(to->isCellGroup(HCell(4, 6), &groupBegin, &groupEnd));
    EXPECT_EQ(groupBegin, HCell(3, 5));
    EXPECT_EQ(groupEnd, HCell(4, 6));
    EXPECT_EQ(to->getCellText(3, 5), QStringLiteral("merged"));
    EXPECT_TRUE(to->getCellDataPConst(3, 5)->getIsCellGroup());
    // The source range is 3 columns by 4 rows. Placed at (3,3) it ends at column 3 + 3 - 1 = 5 and
    // row 3 + 4 - 1 = 6.
    EXPECT_EQ(to->getSelBeginCell(), HCell(3, 3));
    EXPECT_EQ(to->getSelEndCell(), HCell(5, 6));

    // Loading the same stream again finds every entry instead of adding one.
    const QString pools = fingerprint(target);
    ASSERT_TRUE(HSheetLoader(&target).loadFromStream(bytes, 3, 3, -1, -1, true));
    EXPECT_EQ(fingerprint(target), pools);
}

// An end of (-1, -1) pastes the whole range. An explicit end drops the cells beyond it, and also a
// group that would cross it, which is left out as a whole and not shortened.
TEST(HSheetStreamTest, PasteIsClippedToAnExplicitEnd)
{
    HSpreadsheet source;
    HSheet *from = source.getCurrSheet();
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x)
            from->setSingleCellText(x, y, QStringLiteral("%1%2").arg(x).arg(y), QString());
    from->mergeCells(HCell(1, 1), HCell(2, 1), false);  // inside the clip
    from->mergeCells(HCell(2, 2), HCell(3, 3), false);  // crosses its border
    const QByteArray bytes = cellsStream(source, 1, 1, 3, 3);

    const struct {
        const char *name;
        HCell end;
        QString loaded;  // texts of the 3 x 3 block at (2, 2), row by row
        int groups;
        HCell selEnd;
    } cases[] = {
        {"no end", HCell(-1, -1), "11 21 31 / 12 22 32 / 13 23 33", 2, HCell(4, 4)},
        {"two by two", HCell(3, 3), "11 21 - / 12 22 - / - - -", 1, HCell(3, 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet target;
        HSheet *to = target.getCurrSheet();
        for (int y = 2; y <= 4; ++y)
            for (int x = 2; x <= 4; ++x)
                to->setSingleCellText(x, y, QStringLiteral("old"), QString());
        QByteArray copy = bytes;
        // Pasting at (2,2) moves everything by (+1, +1). The group (1,1)-(2,1) becomes (2,2)-(3,2)
        // and fits an end of (3,3), while (2,2)-(3,3) becomes (3,3)-(4,4) and does not.
        ASSERT_TRUE(HSheetLoader(&target).loadFromStream(copy, 2, 2, c.end.x(), c.end.y(), true));
        QStringList rows;
        for (int y = 2; y <= 4; ++y) {
            QStringList texts;
            for (int x = 2; x <= 4; ++x) {
                const QString text = to->getCellText(x, y);
                // Cells outside the clip may be empty or still hold the old text; both are shown
                // as a dash, so only texts from the stream have to match.
                texts << (text.isEmpty() || text == QLatin1String("old") ? QStringLiteral("-")
                                                                         : text);
            }
            rows << texts.join(QLatin1Char(' '));
        }
        EXPECT_EQ(rows.join(QStringLiteral(" / ")), c.loaded);
        EXPECT_EQ(to->getAllGroupCells().size(), c.groups);
        EXPECT_EQ(to->getSelEndCell(), c.selEnd);
    }
}

// ---- Sheet and workbook streams ----

TEST(HSheetStreamTest, SheetStreamInsertsANamedSheetAfterTheCurrentOne)
{
    HSpreadsheet source;
    fillSource(source);
    HSheet *from = source.getCurrSheet();
    source.setSheetName(0, QStringLiteral("Sales"));
    from->setColumnCount(12);
    from->setRowCount(30);
    from->setFixedRowCount(3);
    from->setColumnWidth(5, 123);
    from->setRowHeight(20, 45);
    from->setRowVisible(21, false);
    QByteArray bytes = headlessStream(source, 0);

    // Starts with two sheets, so that index 1 tells an insertion after the current sheet 0 from
    // one appended at the end.
    HSpreadsheet target(nullptr, 2);
    ASSERT_TRUE(HSheetLoader(&target).loadFromStream(bytes, 0, 0, -1, -1, false));
    ASSERT_EQ(target.sheetCount(), 3);
    EXPECT_EQ(target.getCurrentSheet(), 0);
    HSheet *to = target.getSheetByIndex(1);
    EXPECT_EQ(to->sheetName(), QStringLiteral("Sales"));
    EXPECT_EQ(to->getColumnCount(), 12);
    EXPECT_EQ(to->getRowCount(), 30);
    EXPECT_EQ(to->getFixRowCount(), 3);
    EXPECT_EQ(to->getColumnWidth(5), 123);
    EXPECT_EQ(to->getColumnWidth(6), 80);
    EXPECT_EQ(to->getRowHeight(20), 45);
    EXPECT_FALSE(to->getRowVisible(21));
    EXPECT_EQ(to->getCellText(3, 2), QStringLiteral("beta"));
    EXPECT_EQ(to->getCellText(2, 4), QStringLiteral("merged"));
    EXPECT_TRUE(to->isCellGroup(HCell(3, 5)));
    EXPECT_TRUE(indicesInPools(target));

    // With its head in front the stream reads the head's length as version.
    QByteArray headed;
    // A QString in a stream starts with its 32-bit length in bytes. The loader takes the upper two
    // bytes for the version, and these are 0 for a head shorter than 65536 bytes, not 1.
    HSheetSaver(&source).saveToStream(headed, 0);
    const QString before = fingerprint(target);
    EXPECT_FALSE(HSheetLoader(&target).loadFromStream(headed, 0, 0, -1, -1, false));
    EXPECT_EQ(fingerprint(target), before);
}

// Two sheets with cell and workbook custom data go through a file into a workbook that already has
// three sheets of its own. The load replaces those instead of adding to them.
TEST(HSheetStreamTest, WorkbookFileRoundTripWithCustomData)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("book.bin"));

    CustomBook source;
    source.appendSheet();
    source.setSheetName(0, QStringLiteral("first"));
    source.setSheetName(1, QStringLiteral("second"));
    // fillSource() writes to the current sheet, so it has to run before setCurrentSheet(1) below;
    // the checks expect its content on the first sheet.
    fillSource(source);
    HSheet *second = source.getSheetByIndex(1);
    second->setColumnWidth(2, 99);
    second->setSingleCellText(1, 1, QStringLiteral("on second"), QString());
    // attach() dereferences the record, so the cell is given its text first.
    source.attach(second->getCellDataP(1, 1), "binding A");
    source.attach(source.getSheetByIndex(0)->getCellDataP(2, 2), "binding B");
    source.setCurrentSheet(1);
    source.workbookData = "sources and parameters";
    QSignalSpy saved(&source, &HSpreadsheet::sig_saveToFileFinished);
    HSheetSaver(&source).saveToFile(path);
    EXPECT_EQ(saved.count(), 1);
    // A file and a byte array get the same bytes (they nest cell records
    // by different means).
    QByteArray inMemory;
    HSheetSaver(&source).saveToStream(inMemory, -1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), inMemory);

    // The target's bar-code pool is not reset by a workbook load: the bar
    // code must still be found by its settings, not by its stream index.
    CustomBook target;
    target.appendSheet();
    target.appendSheet();
    target.barCodeLibrary()->find(HBarCodeInfo(99, false), true);
    target.barCodeLibrary()->find(HBarCodeInfo(98, false), true);
    QSignalSpy loaded(&target, &HSpreadsheet::sig_loadFromFileFinished);
    ASSERT_TRUE(HSheetLoader(&target).loadFromFile(path));
    EXPECT_EQ(loaded.count(), 1);

    ASSERT_EQ(target.sheetCount(), 2);
    EXPECT_EQ(target.getAllSheetName(), QStringList({"first", "second"}));
    EXPECT_EQ(target.getCurrentSheet(), 0); // the stored current sheet is not restored
    EXPECT_EQ(target.loadedWorkbookData, QList<QByteArray>({"sources and parameters"}));
    const HSheet *first = target.getSheetByIndex(0);
    EXPECT_EQ(CustomBook::customOf(first->getCellDataPConst(2, 2)), "binding B");
    EXPECT_EQ(CustomBook::customOf(target.getSheetByIndex(1)->getCellDataPConst(1, 1)),
              "binding A");
    // The two bindings are the only tags the target should still hold. A higher number would mean
    // that the load made tags it neither kept nor handed back.
    EXPECT_EQ(target.created - target.destroyed, 2);
    EXPECT_EQ(target.getSheetByIndex(1)->getColumnWidth(2), 99);
    EXPECT_EQ(first->getCellText(2, 4), QStringLiteral("merged"));
    const HCellData *barCode = first->getCellDataPConst(4, 3);
    ASSERT_NE(barCode, nullptr);
    EXPECT_EQ(*target.barCodeLibrary()->at(barCode->m_property), HBarCodeInfo(20, true));
    EXPECT_TRUE(indicesInPools(target));
}

// Form sheets travel like data sheets, in their place among them, with
// their cells and custom data; the template file keeps them too.
TEST(HSheetStreamTest, WorkbookRoundTripKeepsFormSheets)
{
    CustomBook source;
    source.setSheetName(0, QStringLiteral("data"));
    // The form sheet stands between two data sheets, so a loader that collected forms at the end
    // or the start would change the order of the names.
    const int formIndex = source.appendSheet();
    source.setSheetName(formIndex, QStringLiteral("表单"));
    HSheet *form = source.getSheetByIndex(formIndex);
    form->setSheetType(HStyle::SheetType_Form);
    form->setSingleCellText(2, 3, QStringLiteral("on the form"), QString());
    source.attach(form->getCellDataP(2, 3), "form binding");
    source.setSheetName(source.appendSheet(), QStringLiteral("last"));
    QByteArray bytes;
    HSheetSaver(&source).saveToStream(bytes, -1);

    CustomBook target;
    QDataStream in(bytes);
    QString head;
    in >> head;
    // load() starts at the stream's current position and expects version and scope there, so the
    // head has to be read off first. loadFromStream() takes bytes that have no head.
    ASSERT_TRUE(HSheetLoader(&target).load(in, 0, 0, -1, -1, true));

    ASSERT_EQ(target.getAllSheetName(), QStringList({"data", "表单", "last"}));
    EXPECT_EQ(target.getSheetByIndex(0)->sheetType(), HStyle::SheetType_Data);
    EXPECT_EQ(target.getSheetByIndex(1)->sheetType(), HStyle::SheetType_Form);
    EXPECT_EQ(target.getSheetByIndex(2)->sheetType(), HStyle::SheetType_Data);
    const HSheet *loaded = target.getSheetByIndex(1);
    EXPECT_EQ(loaded->getCellText(2, 3), QStringLiteral("on the form"));
    EXPECT_EQ(CustomBook::customOf(loaded->getCellDataPConst(2, 3)), "form binding");
    EXPECT_TRUE(indicesInPools(target));

    // A workbook of one form sheet loads as well.
    const QByteArray formOnly = StreamBuilder()
                                    .head(F::SaveContentScope_Spreadsheet)
                                    .sheet(QStringLiteral("form"), HStyle::SheetType_Form)
                                    .tag(F::Tag_EndOfSheet)
                                    .tag(F::Tag_CustomSpreadsheetData)
                                    .block(QByteArray())
                                    .bytes();
    QByteArray copy = formOnly;
    ASSERT_TRUE(HSheetLoader(&target).loadFromStream(copy, 0, 0, -1, -1, true));
    ASSERT_EQ(target.sheetCount(), 1);
    // The type read from the stream must win here, as the workbook had a data sheet at this index
    // before.
    EXPECT_EQ(target.getSheetByIndex(0)->sheetType(), HStyle::SheetType_Form);
    // The replaced form sheet went with its records' custom data.
    EXPECT_EQ(target.created, target.destroyed);
}

// Pictures are kept as the PNG bytes the stream holds: loading checks their
// chunks and header size and decodes nothing, so a picture at the pixel
// limit costs its bytes, not its pixels.
TEST(HSheetStreamTest, PicturesLoadAsTheirBytesWithoutDecoding)
{
    const QByteArray claim = pngClaiming(8192, 4096); // at the default limit
    HCellData record(nullptr);
    // Matches the index of the picture record written after the end of the sheet. The loader has
    // to keep the cell's index until that record arrives and then exchange it for one of the
    // workbook's pool.
    record.setBkPicIndex(1);
    QByteArray bytes = StreamBuilder()
                           .rangeHead(1, 1, 1, 1)
                           .cell(1, 1, record)
                           .tag(F::Tag_EndOfSheet)
                           .tag(F::Tag_Picture)
                           .ints({1, 1})
                           .raw(claim)
                           .bytes();
    HSpreadsheet book;
    ASSERT_TRUE(HSheetLoader(&book).loadFromStream(bytes, 2, 2, -1, -1, false));
    const HCellData *loaded = book.getCurrSheet()->getCellDataPConst(2, 2);
    ASSERT_NE(loaded, nullptr);
    // The header claims 8192 x 4096 = 2^25 pixels, or 128 MiB at four bytes each, but the data
    // belong to a 3 x 2 image. Identical bytes show that the picture was not decoded and encoded
    // again.
    EXPECT_EQ(book.picLibrary()->getByIndex(loaded->bkPicIndex()), claim);

    // A picture the saver wrote comes back byte for byte.
    HSpreadsheet source;
    fillSource(source);
    const QByteArray stored = source.picLibrary()->getByIndex(
        source.getCurrSheet()->getCellDataPConst(3, 3)->bkPicIndex());
    // A range of one cell is enough to carry the picture along; it moves from (3,3) to (1,1).
    QByteArray range = cellsStream(source, 3, 3, 3, 3);
    HSpreadsheet target;
    ASSERT_TRUE(HSheetLoader(&target).loadFromStream(range, 1, 1, -1, -1, false));
    EXPECT_EQ(target.picLibrary()->getByIndex(
                  target.getCurrSheet()->getCellDataPConst(1, 1)->bkPicIndex()),
              stored);
}

// The finished signal reports that a file was opened and read, not that the load succeeded: it
// stays silent for a file that does not open, but comes for one with a different head, whose load
// returns false.
TEST(HSheetStreamTest, FilesThatDoNotOpenOrHaveAnotherHeadLoadNothing)
{
    QTemporaryDir dir;
    HSpreadsheet book;
    QSignalSpy loaded(&book, &HSpreadsheet::sig_loadFromFileFinished);
    const QString before = fingerprint(book);

    EXPECT_FALSE(HSheetLoader(&book).loadFromFile(dir.filePath(QStringLiteral("missing.bin"))));
    EXPECT_EQ(loaded.count(), 0);

    QFile other(dir.filePath(QStringLiteral("other.bin")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    {
        // The inner scope ends the stream's life before the file below it is closed.
        QDataStream out(&other);
        out << QStringLiteral("Other") << headlessStream(book, -1);
    }
    other.close();
    EXPECT_FALSE(HSheetLoader(&book).loadFromFile(other.fileName()));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(fingerprint(book), before);

    QSignalSpy saved(&book, &HSpreadsheet::sig_saveToFileFinished);
    HSheetSaver(&book).saveToFile(dir.filePath(QStringLiteral("no/such/dir/book.bin")));
    // Saving follows the same rule: no file, no signal.
    EXPECT_EQ(saved.count(), 0);
}

// A record that is not kept lives until its custom block was handed to the
// host, and then goes with what the host attached.
TEST(HSheetStreamTest, DiscardedRecordsFreeTheirCustomData)
{
    // One default record serves for all cells of the table, since only the custom blocks tell them
    // apart.
    HCellData record(nullptr);
    const struct {
        const char *name;
        QByteArray bytes;
        QByteArray kept;
    } cases[] = {
        {"duplicate cell of a workbook stream",
         StreamBuilder()
             .head(F::SaveContentScope_Spreadsheet)
             .sheet(QStringLiteral("s"), HStyle::SheetType_Data)
             .cell(1, 1, record).custom("first").cell(1, 1, record).custom("second")
             .tag(F::Tag_EndOfSheet)
             .tag(F::Tag_CustomSpreadsheetData).block(QByteArray())
             .bytes(),
         "first"},
        {"replaced pending cell of a range stream",
         StreamBuilder().rangeHead(1, 1, 2, 2).cell(1, 1, record).custom("first")
             .cell(1, 1, record).custom("second").tag(F::Tag_EndOfSheet).bytes(),
         "second"},
        {"cell outside the target end",
         StreamBuilder().rangeHead(1, 1, 2, 2).cell(2, 2, record).custom("outside")
             .cell(1, 1, record).custom("inside").tag(F::Tag_EndOfSheet).bytes(),
         "inside"},
    };
    // A new workbook for each case lets the counters start at zero. The explicit end of (1,1) is
    // what puts cell (2,2) of the last case outside.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CustomBook book;
        QByteArray bytes = c.bytes;
        ASSERT_TRUE(HSheetLoader(&book).loadFromStream(bytes, 1, 1, 1, 1, false));
        // For two cells at one position a workbook stream keeps the first and a range stream keeps
        // the last. A change to how the loader stores cells must not swap the two.
        EXPECT_EQ(CustomBook::customOf(book.getCurrSheet()->getCellDataPConst(1, 1)), c.kept);
        // Two blocks were handed to the host, so two tags were made, and exactly one was given
        // back. 2 and 0 would be a leak, 1 and 0 a block the host did not see.
        EXPECT_EQ(book.created, 2);
        EXPECT_EQ(book.destroyed, 1);
        EXPECT_EQ(recordCount(book.getCurrSheet()), 1);
    }
}

// ---- Damaged input ----

// Every truncation of a valid stream is refused and changes nothing.
TEST(HSheetStreamTest, TruncatedStreamsChangeNothing)
{
    HSpreadsheet source;
    fillSource(source);
    // One stream for each scope: range, sheet and workbook.
    const QByteArray streams[] = {cellsStream(source, 2, 2, 4, 5), headlessStream(source, 0),
                                  headlessStream(source, -1)};
    HSpreadsheet book;
    const QString before = fingerprint(book);
    for (const QByteArray &full : streams) {
        // Goes through each length from 0 to one byte less than the whole. Some cuts fall exactly
        // between two records, where nothing is malformed, and the loader still has to notice that
        // the stream is incomplete.
        for (int n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(n);
            QByteArray bytes = full.left(n);
            // The same workbook is used for all cuts, so a refused load that left something behind
            // would also spoil the comparisons after it.
            ASSERT_FALSE(HSheetLoader(&book).loadFromStream(bytes, 1, 1, -1, -1, true));
            ASSERT_EQ(fingerprint(book), before);
        }
    }
}

TEST(HSheetStreamTest, DamagedStreamsAreRefused)
{
    // A default record that is valid by itself, for the cases in which something around the cell
    // is wrong.
    HCellData plain(nullptr);
    HCellData badFont(nullptr);
    badFont.m_font = 7; // no font record 7 in the stream
    HCellData badText(nullptr);
    badText.m_textIndex = -1;
    HCellData badBarCode(nullptr);
    badBarCode.m_cellType = HStyle::BarCode;
    // The index counts only because the type is set to BarCode; no bar-code record follows in the
    // stream that uses it.
    badBarCode.m_property = 3;

    // A PNG whose header claims far more pixels than its data hold.
    const QByteArray bigPng = pngClaiming(100000, 100000);
    // Within the side cap, over the default pixel limit (2^25).
    const QByteArray overLimitPng = pngClaiming(8192, 4097);
    // Nine pictures at the pixel limit: more than one load may hold.
    StreamBuilder manyPictures;
    manyPictures.rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet);
    // The heights run from 4095 down to 4087. Each picture is therefore just below the limit and
    // has different bytes, so neither the single check nor a match with an equal picture can
    // decide the case; only the total can.
    for (int i = 1; i <= 9; ++i)
        manyPictures.tag(F::Tag_Picture).ints({i, 1}).raw(pngClaiming(8192, 4096 - i));
    // Seven sheets at the column and row caps: each alone would load.
    StreamBuilder sevenLargeSheets;
    sevenLargeSheets.head(F::SaveContentScope_Spreadsheet);
    for (int i = 0; i < 7; ++i) {
        // Both counts are exactly at their caps and thus allowed, which leaves the sum over the
        // whole load as the reason to refuse.
        sevenLargeSheets.sheet(QStringLiteral("s%1").arg(i), HStyle::SheetType_Data)
            .tag(F::Tag_ColumnCount).ints({HSheetLoader::MaxColumnCount})
            .tag(F::Tag_RowCount).ints({HSheetLoader::MaxRowCount})
            .tag(F::Tag_EndOfSheet);
    }
    sevenLargeSheets.tag(F::Tag_CustomSpreadsheetData).block(QByteArray());
    // A picture whose data were damaged after its CRC was taken.
    QByteArray damagedPng = png(testImage());
    // If the image data chunk is the last one before IEND, the final 12 bytes are IEND and the 4
    // before them the data chunk's CRC. The byte 20 from the end then lies in the image data, and
    // flipping a bit there breaks that CRC.
    damagedPng[damagedPng.size() - 20] = char(damagedPng.at(damagedPng.size() - 20) ^ 0x40);

    // Some numbers in the table are chosen to just miss. Three columns need 3 x 4 = 12 bytes of
    // widths and get 8. A range up to MaxColumnCount needs one column more than the cap, as column
    // 0 counts too. The PNG cut to 40 bytes keeps its signature and complete IHDR, 33 bytes, and
    // breaks off 7 bytes into the next chunk. Lengths and counts near 2^31 come with no data
    // behind them, so they must be checked before memory is taken.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"unknown tag",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(11).tag(F::Tag_EndOfSheet).bytes()},
        {"tag past the last",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet).tag(28).bytes()},
        {"unknown scope", StreamBuilder().head(4).bytes()},
        {"range ends before it begins",
         StreamBuilder().rangeHead(3, 1, 2, 1).tag(F::Tag_EndOfSheet).bytes()},
        {"range past the column cap",
         StreamBuilder().rangeHead(1, 1, HSheetLoader::MaxColumnCount, 1)
             .tag(F::Tag_EndOfSheet).bytes()},
        {"width block shorter than the range",
         StreamBuilder().head(F::SaveContentScope_Cells).ints({1, 1, 3, 10})
             .flag(true).block(QByteArray(8, '\0')).flag(false)
             .tag(F::Tag_EndOfSheet).bytes()},
        {"negative width",
         StreamBuilder().head(F::SaveContentScope_Cells).ints({1, 1, 1, 10})
             .flag(true).block(QByteArray("\xff\xff\xff\xff", 4)).flag(false)
             .tag(F::Tag_EndOfSheet).bytes()},
        {"forged text length",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet).tag(F::Tag_Text)
             .ints({1, 0x7FFFFFF0}).bytes()},
        {"forged column count",
         StreamBuilder().head(F::SaveContentScope_Sheet).tag(F::Tag_ColumnCount)
             .ints({0x7FFFFFFF}).tag(F::Tag_EndOfSheet).bytes()},
        {"forged row count",
         StreamBuilder().head(F::SaveContentScope_Sheet).tag(F::Tag_RowCount)
             .ints({HSheetLoader::MaxRowCount + 1}).tag(F::Tag_EndOfSheet).bytes()},
        {"huge merged group",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_MergedGroup)
             .ints({1, 1, 16000, 1000000}).tag(F::Tag_EndOfSheet).bytes()},
        {"group ends before it begins",
         StreamBuilder().rangeHead(1, 1, 2, 2).tag(F::Tag_MergedGroup).ints({2, 2, 1, 1})
             .tag(F::Tag_EndOfSheet).bytes()},
        {"cell outside the range",
         StreamBuilder().rangeHead(1, 1, 2, 2).cell(3, 1, plain).tag(F::Tag_EndOfSheet).bytes()},
        {"font index without a record",
         StreamBuilder().rangeHead(1, 1, 1, 1).cell(1, 1, badFont).tag(F::Tag_EndOfSheet).bytes()},
        {"negative text index",
         StreamBuilder().rangeHead(1, 1, 1, 1).cell(1, 1, badText).tag(F::Tag_EndOfSheet).bytes()},
        {"bar-code index without a record",
         StreamBuilder().rangeHead(1, 1, 1, 1).cell(1, 1, badBarCode)
             .tag(F::Tag_EndOfSheet).bytes()},
        {"pen index past the pool",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet).pen(70000, HPen()).bytes()},
        {"column attribute use without a record",
         StreamBuilder().head(F::SaveContentScope_Sheet).tag(F::Tag_ColumnAttrUse)
             .ints({2, 5}).tag(F::Tag_EndOfSheet).bytes()},
        {"cell custom data twice",
         StreamBuilder().rangeHead(1, 1, 1, 1).cell(1, 1, plain).custom("a").custom("b")
             .tag(F::Tag_EndOfSheet).bytes()},
        {"sheet never ended", StreamBuilder().rangeHead(1, 1, 1, 1).cell(1, 1, plain).bytes()},
        {"workbook data in a range stream",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet)
             .tag(F::Tag_CustomSpreadsheetData).block(QByteArray()).bytes()},
        {"workbook stream without its custom record",
         StreamBuilder().head(F::SaveContentScope_Spreadsheet)
             .sheet(QStringLiteral("s"), HStyle::SheetType_Data).tag(F::Tag_EndOfSheet).bytes()},
        {"workbook stream without a data or form sheet",
         StreamBuilder().head(F::SaveContentScope_Spreadsheet)
             .sheet(QStringLiteral("header"), HStyle::SheetType_PageHeader)
             .tag(F::Tag_EndOfSheet)
             .tag(F::Tag_CustomSpreadsheetData).block(QByteArray()).bytes()},
        {"seven sheets at the caps", sevenLargeSheets.bytes()},
        {"picture header beyond the size cap",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet).tag(F::Tag_Picture)
             .ints({1, 1}).raw(bigPng).bytes()},
        {"picture that is no PNG",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet).tag(F::Tag_Picture)
             .ints({1, 1}).raw(QByteArray("GIF89a\x01\x00\x01\x00")).bytes()},
        {"picture over the pixel limit",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet).tag(F::Tag_Picture)
             .ints({1, 1}).raw(overLimitPng).bytes()},
        {"pictures of one load over the total", manyPictures.bytes()},
        {"picture with a damaged chunk",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet).tag(F::Tag_Picture)
             .ints({1, 1}).raw(damagedPng).bytes()},
        {"picture cut short",
         StreamBuilder().rangeHead(1, 1, 1, 1).tag(F::Tag_EndOfSheet).tag(F::Tag_Picture)
             .ints({1, 1}).raw(png(testImage()).left(40)).bytes()},
    };

    // Shared by all cases, with the fingerprint taken once, so a refused stream may not leave a
    // trace for the next one either.
    CustomBook book;
    const QString before = fingerprint(book);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        EXPECT_FALSE(HSheetLoader(&book).loadFromStream(bytes, 1, 1, -1, -1, true));
        EXPECT_EQ(fingerprint(book), before);
        // The case with two custom blocks on one cell does hold data for the host. The loader
        // therefore has to check a stream completely before it calls the first hook.
        EXPECT_EQ(book.created, 0); // receivers never see a refused stream
    }
}

// Random damage to valid streams: every load is refused leaving the workbook
// as it was, or applied leaving only indices that name pool entries.
TEST(HSheetStreamTest, RandomMutationsLoadCleanlyOrNotAtAll)
{
    CustomBook source;
    fillSource(source);
    source.attach(source.getCurrSheet()->getCellDataP(2, 2), "custom");
    source.workbookData = "workbook";
    const QByteArray streams[] = {cellsStream(source, 1, 1, 5, 10), headlessStream(source, 0),
                                  headlessStream(source, -1)};

    // The seed is fixed and the generator's sequence is set by the C++ standard. Taking remainders
    // instead of using a distribution, whose results differ between libraries, keeps the rounds
    // the same on each platform.
    std::mt19937 random(20240611);
    CustomBook book;
    int applied = 0, refused = 0;
    for (int round = 0; round < 5000; ++round) {
        // The three scopes take turns, so a failing round number also tells which stream was
        // damaged: round % 3 is 0 for the range, 1 for the sheet and 2 for the workbook.
        QByteArray bytes = streams[round % 3];
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // Needs at least one byte, or the remainder would divide by zero. The check at the end
            // of the loop body guarantees that for the next edit.
            const int at = int(random() % uint(bytes.size()));
            switch (random() % 4) {
            case 0:
                bytes[at] = char(random());
                break;
            case 1:
                // Flips a single bit, which turns a tag or an index into a close neighbour more
                // often than a random byte does.
                bytes[at] = char(bytes[at] ^ char(1 << (random() % 8)));
                break;
            case 2:
                // Removes one to eight bytes; QByteArray stops at the end if fewer are left. Like
                // an insertion, this shifts the fields that follow.
                bytes.remove(at, 1 + int(random() % 8));
                break;
            default:
                bytes.insert(at, char(random()));
                break;
            }
            // Only ends the edits. The empty array still goes to the loader and has to be refused
            // like other damage.
            if (bytes.isEmpty())
                break;
        }
        // Taken anew in each round, because loads that were applied leave entries in the pools
        // that the reset below does not remove.
        const QString before = fingerprint(book);
        if (HSheetLoader(&book).loadFromStream(bytes, 2, 2, -1, -1, true)) {
            ++applied;
            // The round is printed on failure; with the fixed seed it is enough to find the same
            // bytes again.
            ASSERT_TRUE(indicesInPools(book)) << round;
            // Back to one empty sheet of the usual size for the next round.
            while (book.sheetCount() > 1)
                book.removeSheet_i(book.sheetCount() - 1);
            // Clearing deletes the records without handing back their custom data. Those tags stay
            // in live until the workbook is destroyed, so created and destroyed are not compared
            // in this test.
            book.getCurrSheet()->clearSheetDataMap();
            book.getCurrSheet()->setColumnCount(8);
            book.getCurrSheet()->setRowCount(11);
        } else {
            ++refused;
            ASSERT_EQ(fingerprint(book), before) << round;
        }
    }
    // Both outcomes occur, so the mutations reach past the first checks.
    EXPECT_GT(applied, 0);
    // If a stricter or looser check made one outcome disappear, the loop above would still pass
    // while testing only half of its promise.
    EXPECT_GT(refused, 0);
}
