/*
 * Checks column and row attributes from the single record up to the per-sheet lists. Attribute
 * records live in pools owned by a workbook, and a sheet list holds int handles whose values are
 * indexes into such a pool, so equal lines of different sheets share one record. The first tests
 * cover the pools and the byte form of the records; the typed tests then run the same bodies over
 * column and row lists. Two globals are involved: g_logicalDpi, which scales sizes, and the
 * allocation counter behind mallocCount(), which is compared before and after to show that records
 * and handles are released.
 */
#include <QByteArray>
#include <QDataStream>

#include <gtest/gtest.h>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/model/HSheetColumns.h"
#include "spreadsheet/model/HSheetRows.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Sets g_logicalDpi for one scope.
class LogicalDpi
{
public:
    explicit LogicalDpi(double dpi) : m_previous(g_logicalDpi) { g_logicalDpi = dpi; }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT;
    // otherwise its scale would carry over into later tests.
    ~LogicalDpi() { g_logicalDpi = m_previous; }

private:
    double m_previous;
};

// The defaults describe a plain visible column on opaque white, so an expectation names only what
// differs. Sizes are taken as given, without scaling.
HColumnAttribute column(int width, bool visible = true, bool pageLine = false,
                        bool manualPaging = false, unsigned int color = 0xFFFFFFFF)
{
    HColumnAttribute attr;
    attr.m_width = width;
    attr.m_isVisible = visible;
    attr.m_isPageLine = pageLine;
    attr.m_isManualPaging = manualPaging;
    attr.m_bkColor = color;
    return attr;
}

// Row counterpart of column(), with the repeated type as an extra last field.
HRowAttribute row(int height, bool visible = true, bool pageLine = false,
                  bool manualPaging = false, unsigned int color = 0xFFFFFFFF,
                  HStyle::HRepeatedRowType type = HStyle::RepeatedRowType_None)
{
    HRowAttribute attr;
    attr.m_height = height;
    attr.m_isVisible = visible;
    attr.m_isPageLine = pageLine;
    attr.m_isManualPaging = manualPaging;
    attr.m_bkColor = color;
    attr.m_repeatedRowType = type;
    return attr;
}

// Leaves QDataStream at its default big-endian order, which the hex expectations rely on.
template<typename T>
QByteArray streamed(const T &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

} // namespace

// ---- Pools ----

TEST(HAttributePoolTest, StartsWithHeaderDataAndPagedEntries)
{
    // The fixed sizes do not follow the scale; only the init operation does.
    LogicalDpi dpi(2.0);
    // With a scale of 2.0 a scaled pool would hold 120 and 160 here; the expected sizes are the
    // plain 60 and 80.
    HColumnLibrary columns(nullptr);
    ASSERT_EQ(columns.count(), 3);
    EXPECT_EQ(*columns.at(0), column(60));
    EXPECT_EQ(*columns.at(1), column(80));
    EXPECT_EQ(*columns.at(2), column(80, true, true));
    EXPECT_EQ(columns.find(column(80)), 1);
    // find() compares whole records and answers -1 when none is equal; one pixel of width is
    // enough to miss.
    EXPECT_EQ(columns.find(column(81)), -1);

    HRowLibrary rows(nullptr);
    ASSERT_EQ(rows.count(), 3);
    EXPECT_EQ(*rows.at(0), row(26));
    EXPECT_EQ(*rows.at(1), row(26));
    EXPECT_EQ(*rows.at(2), row(26, true, true));
    // Entries 0 and 1 are equal, so the first one wins.
    EXPECT_EQ(rows.find(row(26)), 0);
    // The repeated type takes part in the comparison, so a head row does not match the plain row
    // of the same height.
    EXPECT_EQ(rows.find(row(26, true, false, false, 0xFFFFFFFF, HStyle::RepeatedRowType_HeadRow)),
              -1);
}

TEST(HAttributePoolTest, InitOperationsScaleAndKeepTheRepeatedType)
{
    LogicalDpi dpi(1.5);
    // Each field starts off its default, so a field that the init operation forgot would show. The
    // width becomes 80 * 1.5 = 120.
    HColumnAttribute c = column(1, false, true, true, 0x12345678);
    HColumnLibrary::initColumnAttr(c);
    EXPECT_EQ(c, column(120));

    HRowAttribute r = row(1, false, true, true, 0, HStyle::RepeatedRowType_FootRow);
    // The height becomes 26 * 1.5 = 39. The repeated type is the one field that is not reset.
    HRowLibrary::initRowAttr(r);
    EXPECT_EQ(r, row(39, true, false, false, 0xFFFFFFFF, HStyle::RepeatedRowType_FootRow));

    // The getInit functions return new records that the caller owns, each counted once, and with
    // unscaled sizes even at 1.5.
    const qint64 before = mallocCount();
    HColumnAttribute *header = HColumnLibrary::getInitColumnAttr(false);
    HColumnAttribute *data = HColumnLibrary::getInitColumnAttr(true);
    HRowAttribute *headerRow = HRowLibrary::getInitRowAttr(false);
    EXPECT_EQ(mallocCount(), before + 3);
    EXPECT_EQ(*header, column(60));
    EXPECT_EQ(*data, column(80));
    EXPECT_EQ(*headerRow, row(26));
    // The counter does not follow `delete` by itself, so each record deleted by hand is also
    // counted off.
    for (auto *p : {header, data}) {
        delete p;
        minusMallocCount();
    }
    delete headerRow;
    minusMallocCount();
}

TEST(HAttributePoolTest, AppendsFindsAndClampsReads)
{
    HColumnLibrary pool(nullptr);
    // Records differing only in colour are distinct entries.
    EXPECT_EQ(pool.appendColumn(column(80, true, false, false, 0xFFFF0000)), 3);
    EXPECT_EQ(pool.find(column(80, true, false, false, 0xFFFF0000)), 3);
    // The pointer form hands the record over to the pool, so nothing here deletes it. Appending
    // does not look for duplicates either: this record equals entry 0 and still becomes entry 4.
    EXPECT_EQ(pool.appendColumn(HColumnLibrary::getInitColumnAttr(false)), 4);
    // A null pointer is refused with -1 and adds no entry, hence the count of 5 below.
    EXPECT_EQ(pool.appendColumn(nullptr), -1);
    EXPECT_EQ(pool.count(), 5);

    // Reads outside the range give the nearest end, here entry 0 and entry 4.
    EXPECT_EQ(pool.at(-1), pool.at(0));
    EXPECT_EQ(pool.at(99), pool.at(4));

    pool.clear();
    EXPECT_EQ(pool.count(), 0);
    // With no entries left there is nothing to clamp to, so callers of at() get a null pointer
    // after clear().
    EXPECT_EQ(pool.at(0), nullptr);
    EXPECT_EQ(pool.find(column(60)), -1);
}

TEST(HAttributePoolTest, CountsEveryRecordOffAgain)
{
    const qint64 before = mallocCount();
    {
        HColumnLibrary columns(nullptr);
        HRowLibrary rows(nullptr);
        // Three starting entries in each of the two pools.
        EXPECT_EQ(mallocCount(), before + 6);

        const HColumnAttribute *def = columns.getDefaultColumnAttr();
        EXPECT_EQ(*def, column(80));
        EXPECT_EQ(columns.getDefaultColumnAttr(), def); // created once
        EXPECT_EQ(columns.count(), 3);                  // and kept outside the list
        EXPECT_EQ(*rows.getDefaultRowAttr(), row(26));

        columns.appendColumn(column(10));
        rows.appendRow(HRowLibrary::getInitRowAttr(true));
        // The six starting entries, the two default records made on first request, and one
        // appended record per pool make 10.
        EXPECT_EQ(mallocCount(), before + 10);
    }
    // Both pools are gone at the end of the inner scope. They must have counted off the default
    // records as well, although these are not in the lists.
    EXPECT_EQ(mallocCount(), before);
}

// ---- Stream forms ----

TEST(HAttributeStreamTest, WritesScaledSizesAndNoColour)
{
    // The leading length counts the bytes after it: two flags, four for the width and one more
    // flag make 7. The width is divided by the scale and cut, so 100 / 1.5 = 66.67 is stored as
    // 66, or 0x42.
    const struct {
        const char *name;
        double dpi;
        HColumnAttribute attr;
        const char *bytes;
    } columns[] = {
        // length, page line, visible, width, manual paging
        {"flags in order", 1.0, column(100, true, false, true), "00 00 00 07 00 01 00 00 00 64 01"},
        {"page line, hidden", 1.0, column(80, false, true), "00 00 00 07 01 00 00 00 00 50 00"},
        {"width truncated", 1.5, column(100), "00 00 00 07 00 01 00 00 00 42 00"},
        {"colour not written", 1.0, column(80, true, false, false, 0xFF00FF00),
         "00 00 00 07 00 01 00 00 00 50 00"},
    };
    for (const auto &c : columns) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each case restores the scale before the next one sets
        // its own.
        LogicalDpi dpi(c.dpi);
        EXPECT_EQ(TestSupport::hexBytes(streamed(c.attr)), QString::fromLatin1(c.bytes));
    }

    // Rows put the height first and end with a two-byte repeated type: 4 + 3 + 2 = 9. At a scale
    // of 2.5 the height 26 gives 10.4, stored as 10, or 0x0a.
    const struct {
        const char *name;
        double dpi;
        HRowAttribute attr;
        const char *bytes;
    } rows[] = {
        // length, height, page line, visible, manual paging, repeated type
        {"foot row", 1.0, row(26, true, false, false, 0, HStyle::RepeatedRowType_FootRow),
         "00 00 00 09 00 00 00 1a 00 01 00 00 03"},
        {"flags in order", 1.0, row(30, false, true, true),
         "00 00 00 09 00 00 00 1e 01 00 01 00 00"},
        {"height truncated", 2.5, row(26), "00 00 00 09 00 00 00 0a 00 01 00 00 00"},
    };
    for (const auto &c : rows) {
        SCOPED_TRACE(c.name);
        LogicalDpi dpi(c.dpi);
        EXPECT_EQ(TestSupport::hexBytes(streamed(c.attr)), QString::fromLatin1(c.bytes));
    }
}

TEST(HAttributeStreamTest, ReadsBackScaledAndKeepsTheColour)
{
    LogicalDpi dpi(1.5);
    // 100 / 1.5 is stored as 66, which reads back as 99.
    QByteArray bytes = streamed(column(100, false, true, true, 0xFF0000FF));
    // Starts with each field different from the written record, so the comparison shows which
    // fields reading replaces. The colour is not in the stream and keeps its old value.
    HColumnAttribute c = column(1, true, false, false, 0xFF123456);
    QDataStream in(bytes);
    in >> c;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(c, column(99, false, true, true, 0xFF123456));

    // 40 / 1.5 is cut to 26, and 26 * 1.5 reads back as 39.
    bytes = streamed(row(40, true, true, false, 0, HStyle::RepeatedRowType_RowRegion));
    HRowAttribute r = row(1, false, false, true, 0xFFABCDEF);
    QDataStream rowIn(bytes);
    rowIn >> r;
    EXPECT_EQ(r, row(39, true, true, false, 0xFFABCDEF, HStyle::RepeatedRowType_RowRegion));
}

TEST(HAttributeStreamTest, ShortRecordsLeaveTheAttributeAndFlagTheStream)
{
    // A column record cut after its width, and a row record without its type.
    const QByteArray columnBytes = QByteArray::fromHex("000000060001000000 64");
    // The record announces 6 bytes and holds page line, visible and a width of 100, but no manual
    // paging flag. The width is readable, yet the attribute must remain at 80: a record is taken
    // over completely or not at all.
    HColumnAttribute c = column(80);
    QDataStream in(columnBytes);
    in >> c;
    EXPECT_EQ(in.status(), QDataStream::ReadCorruptData);
    EXPECT_EQ(c, column(80));

    // Length 7 covers the height and three flags, two bytes short of the full 9.
    const QByteArray rowBytes = QByteArray::fromHex("00000007 0000001a 000100");
    HRowAttribute r = row(26);
    QDataStream rowIn(rowBytes);
    rowIn >> r;
    EXPECT_EQ(rowIn.status(), QDataStream::ReadCorruptData);
    EXPECT_EQ(r, row(26));

    // A negative repeated type is sign-extended, not masked.
    const QByteArray negative = QByteArray::fromHex("00000009 0000001a 000100 ffff");
    QDataStream negativeIn(negative);
    // This record has its full length, so `r` does change here, unlike in the read before.
    negativeIn >> r;
    EXPECT_EQ(int(r.m_repeatedRowType), -1);
}

// ---- Sheet column and row lists ----

namespace {

// Maps the shared list operations onto column and row names so one test body
// covers both lists.
struct ColumnKind
{
    using List = HSheetColumns;
    using Attr = HColumnAttribute;
    static constexpr int headerSize = 60;
    static constexpr int dataSize = 80;
    // Pool entry 1 is the plain 80 wide column, so find() returns it when a changed column goes
    // back to the defaults.
    static constexpr int dataEntry = 1;
    static int poolCount(HSpreadsheet &book) { return book.columnLibrary()->count(); }
    static int sizeOf(const Attr *attr) { return attr->m_width; }
    static Attr withSize(int size) { return column(size); }
    static void setSize(List &list, int position, int size) { list.setColWidth(position, size); }
    static void setVisible(List &list, int position, bool v) { list.setColVisable(position, v); }
    static void setColor(List &list, int position, unsigned int c)
    {
        list.setColumnBKColor(position, c);
    }
    static void setPageLine(List &list, int position, bool v) { list.setColPageLine(position, v); }
    static void setManualPaging(List &list, int position, bool v)
    {
        list.setColManualPaging(position, v);
    }
    static qint64 total(const List &list, int n) { return list.totalWidths(n); }
};

// Needs the same member names as ColumnKind, because the typed test bodies are compiled against
// both.
struct RowKind
{
    using List = HSheetRows;
    using Attr = HRowAttribute;
    // Header and data rows are equally high, so for rows a size alone cannot tell the two entries
    // apart; tests that care also compare the pool index in the handle.
    static constexpr int headerSize = 26;
    static constexpr int dataSize = 26;
    // Row entries 0 and 1 are equal, so a changed row coming back to the
    // defaults finds entry 0 first.
    static constexpr int dataEntry = 0;
    static int poolCount(HSpreadsheet &book) { return book.rowLibrary()->count(); }
    static int sizeOf(const Attr *attr) { return attr->m_height; }
    static Attr withSize(int size) { return row(size); }
    static void setSize(List &list, int position, int size) { list.setRowHeight(position, size); }
    static void setVisible(List &list, int position, bool v) { list.setRowVisable(position, v); }
    static void setColor(List &list, int position, unsigned int c)
    {
        list.setRowBKColor(position, c);
    }
    static void setPageLine(List &list, int position, bool v) { list.setRowPageLine(position, v); }
    static void setManualPaging(List &list, int position, bool v)
    {
        list.setRowManualPaging(position, v);
    }
    static qint64 total(const List &list, int n) { return list.totalHeights(n); }
};

// Two sheets' lists on one workbook, each with the header and five data
// columns or rows at the pool's default data entry.
template<typename Kind>
class HSheetListTest : public ::testing::Test
{
protected:
    using List = typename Kind::List;

    // append(int) takes a pool index, not a size: 0 is the header entry and 1 the data entry.
    // Positions therefore run from 0 for the header to 5.
    HSheetListTest()
    {
        for (List *list : {&first, &second}) {
            list->append(0);
            for (int i = 0; i < 5; ++i)
                list->append(1);
        }
    }

    // Declared before the lists because they are built with its address. Members are destroyed in
    // reverse order, so the book and its pools outlive both lists.
    HSpreadsheet book;
    List first{nullptr, &book};
    List second{nullptr, &book};
};

using Kinds = ::testing::Types<ColumnKind, RowKind>;
// Runs each test body below once for columns and once for rows. Inside them the fixture's members
// need `this->`, since the base class depends on the type parameter.
TYPED_TEST_SUITE(HSheetListTest, Kinds);

} // namespace

TYPED_TEST(HSheetListTest, EqualAttributesShareOnePoolEntry)
{
    using K = TypeParam;
    // The count before the change is also the index that the next new pool entry receives.
    const int poolBefore = K::poolCount(this->book);
    // at1() returns the handle, a pointer to the stored index, while at() returns the attribute
    // behind it. A setter changes the index inside the handle, so the pointer itself can serve as
    // the identity of a line.
    int *handle = this->first.at1(3);

    K::setSize(this->first, 3, 100);
    K::setSize(this->second, 3, 100);
    // The first call adds a record of size 100; the second finds it and only points its own handle
    // there.
    EXPECT_EQ(K::poolCount(this->book), poolBefore + 1);
    EXPECT_EQ(*this->first.at1(3), poolBefore);
    EXPECT_EQ(*this->second.at1(3), poolBefore);
    EXPECT_EQ(this->first.at1(3), handle); // the identity stays
    EXPECT_EQ(K::sizeOf(this->first.at(2)), K::dataSize);

    K::setSize(this->first, 3, K::dataSize);
    K::setSize(this->second, 3, K::dataSize);
    EXPECT_EQ(K::poolCount(this->book), poolBefore + 1); // entries are never removed
    EXPECT_EQ(*this->first.at1(3), K::dataEntry);
    EXPECT_EQ(*this->second.at1(3), K::dataEntry);

    // Equal copies are found again, wherever they were first made.
    K::setPageLine(this->first, 4, true);
    // The pool starts with a page line variant of the data entry at index 2, so no new record is
    // needed.
    EXPECT_EQ(*this->first.at1(4), 2);
    K::setColor(this->first, 5, 0xFF00FF00);
    K::setColor(this->second, 1, 0xFF00FF00);
    EXPECT_EQ(*this->first.at1(5), *this->second.at1(1));
    // Size 100 and the green colour are the two additions; the other changes found existing
    // entries.
    EXPECT_EQ(K::poolCount(this->book), poolBefore + 2);
}

TYPED_TEST(HSheetListTest, SettersChangeOneFieldAtAClampedPosition)
{
    using K = TypeParam;
    auto &list = this->first;
    // Position 99 falls back to the last line, 5, and -4 below to the header at 0.
    K::setSize(list, 99, 33);
    EXPECT_EQ(K::sizeOf(list.at(5)), 33);
    EXPECT_EQ(K::sizeOf(list.at(4)), K::dataSize);
    K::setSize(list, -4, 44);
    EXPECT_EQ(K::sizeOf(list.at(0)), 44);

    // Four setters in a row on one line: each has to start from the result of the one before and
    // alter only its own field, or the combined record below would not match.
    K::setVisible(list, 2, false);
    K::setManualPaging(list, 2, true);
    K::setColor(list, 2, 0xFF0000FF);
    K::setPageLine(list, 2, true);
    auto expected = K::withSize(K::dataSize);
    expected.m_isVisible = false;
    expected.m_isManualPaging = true;
    expected.m_bkColor = 0xFF0000FF;
    expected.m_isPageLine = true;
    EXPECT_EQ(*list.at(2), expected);
    EXPECT_EQ(*this->second.at(2), K::withSize(K::dataSize)); // the other sheet is untouched
}

TYPED_TEST(HSheetListTest, TotalsVisibleDataSizes)
{
    using K = TypeParam;
    auto &list = this->first;
    K::setSize(list, 0, 500); // the header never counts
    K::setSize(list, 2, 100);
    K::setVisible(list, 4, false);
    EXPECT_EQ(K::total(list, 5), qint64(K::dataSize) * 3 + 100);
    EXPECT_EQ(K::total(list, 2), K::dataSize + 100);
    // Unlike the setters, the totals do not clamp: a position past the last line gives 0, not the
    // full sum.
    EXPECT_EQ(K::total(list, 6), 0); // n == size()
    EXPECT_EQ(K::total(list, 0), 0);
    EXPECT_EQ(K::total(list, -1), 0);
}

TYPED_TEST(HSheetListTest, InsertedHandlesPushTheOthersBack)
{
    using K = TypeParam;
    auto &list = this->first;
    list.removeLast(); // five handles: the header and four data
    int *moved = list.at1(2);
    int *last = list.at1(4);

    // Arguments are position and count. Three new handles at 2 move the old handle 2 to 5 and the
    // old handle 4 to 7.
    list.insert(2, 3);
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.at1(5), moved);
    EXPECT_EQ(list.find(moved), 5);
    EXPECT_EQ(list.find(last), 7);
    for (int i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        // New handles hold index 0, the header entry, even when inserted among data lines; giving
        // them a data size is left to the caller.
        EXPECT_EQ(*list.at1(i), 0);
        EXPECT_EQ(K::sizeOf(list.at(i)), K::headerSize);
    }

    // Positions outside the list clamp to its ends; no count inserts nothing.
    list.insert(-3, 1);
    // Position -3 counts as 0, so the new handle goes in front of the header and `moved` shifts
    // from 5 to 6.
    EXPECT_EQ(list.find(moved), 6);
    list.insert(100, 2);
    EXPECT_EQ(list.size(), 11);
    // The two handles inserted at 100 went to the end, so `last` moved only through the insertion
    // at the front, from 7 to 8.
    EXPECT_EQ(list.find(last), 8);
    list.insert(1, 0);
    list.insert(1, -2);
    EXPECT_EQ(list.size(), 11);
}

TYPED_TEST(HSheetListTest, ReadsAndRemovalsOutsideTheListAreSafe)
{
    using K = TypeParam;
    auto &list = this->first;
    K::setSize(list, 5, 90);
    // at1() answers null outside the list, while at() clamps to the ends. Code that uses a handle
    // must check it; code that reads an attribute gets the first or last line.
    EXPECT_EQ(list.at1(-1), nullptr);
    EXPECT_EQ(list.at1(list.size()), nullptr);
    EXPECT_EQ(K::sizeOf(list.at(-1)), K::headerSize);
    EXPECT_EQ(K::sizeOf(list.at(list.size())), 90);
    EXPECT_EQ(list.find(nullptr), -1);
    // The value 1 is a valid index, but find() looks for the address of a handle, so a foreign int
    // is not found.
    int stranger = 1;
    EXPECT_EQ(list.find(&stranger), -1);

    // A handle holding an index the pool does not have reads the last entry.
    const int position = list.append(999);
    EXPECT_EQ(list.at(position), list.at(list.size() - 1));
    EXPECT_NE(list.at(position), nullptr);

    // Seven handles exist at this point: the original six and the one appended above.
    const qint64 before = mallocCount();
    int *second = list.at1(2);
    list.removeAt(1);
    EXPECT_EQ(list.find(second), 1);
    // Removals outside the range do nothing, so the counter drops by one only, for the handle at
    // 1.
    list.removeAt(-1);
    list.removeAt(list.size());
    EXPECT_EQ(mallocCount(), before - 1);
    EXPECT_EQ(list.count(), 6);

    list.clear();
    // The counter has now dropped by all seven handles; the pool records stay and are not part of
    // this difference.
    EXPECT_EQ(mallocCount(), before - 7);
    list.removeLast();
    list.removeAt(0);
    K::setSize(list, 1, 10); // nothing to change
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(K::total(list, 1), 0);
    // Even an empty list answers at() with a record of the header size and not with null.
    EXPECT_EQ(K::sizeOf(list.at(0)), K::headerSize);
}

TYPED_TEST(HSheetListTest, AppendsAnAttributeThroughThePool)
{
    using K = TypeParam;
    auto &list = this->first;
    const int poolBefore = K::poolCount(this->book);
    // Appending an attribute returns the new position, not the pool index. The index is in the
    // handle: an equal record is looked up first, and only a new one extends the pool.
    EXPECT_EQ(list.append(K::withSize(K::dataSize)), 6);
    EXPECT_EQ(*list.at1(6), K::dataEntry);
    EXPECT_EQ(list.append(K::withSize(77)), 7);
    EXPECT_EQ(*list.at1(7), poolBefore);
    // The second list reuses the record that the first one added.
    EXPECT_EQ(this->second.append(K::withSize(77)), 6);
    EXPECT_EQ(*this->second.at1(6), poolBefore);
    EXPECT_EQ(K::poolCount(this->book), poolBefore + 1);
}

TEST(HSheetRowsAndColumnsTest, HandlesAreCountedAndFreedWithTheList)
{
    HSpreadsheet book;
    // Taken after the book exists, so the records of its pools are not part of the difference.
    const qint64 before = mallocCount();
    {
        HSheetColumns columns(nullptr, &book);
        HSheetRows rows(nullptr, &book);
        columns.append(0);
        columns.insert(1, 4);
        // The attribute equals a pool entry, so only a handle is allocated. One and four columns
        // plus this row make 6.
        rows.append(HRowAttribute(row(26)));
        EXPECT_EQ(mallocCount(), before + 6);
    }
    EXPECT_EQ(mallocCount(), before);
}

TEST(HSheetRowsAndColumnsTest, SingleInsertPlacesAColumnButAppendsARow)
{
    HSpreadsheet book;
    HSheetColumns columns(nullptr, &book);
    HSheetRows rows(nullptr, &book);
    for (int i = 0; i < 4; ++i) {
        columns.append(1);
        rows.append(1);
    }
    // Handles kept from before the insertion show where the old lines end up.
    int *column2 = columns.at1(2);
    int *row2 = rows.at1(2);

    columns.insert(2);
    // The new column has position 2 and the header entry; the old column 2 moves to 3.
    EXPECT_EQ(*columns.at1(2), 0);
    EXPECT_EQ(columns.find(column2), 3);

    // Rows take no position here: the new row goes last.
    rows.insert(2);
    EXPECT_EQ(rows.find(row2), 2);
    // Four rows held positions 0 to 3, so the added one is at 4.
    EXPECT_EQ(*rows.at1(4), 0);
    EXPECT_EQ(rows.size(), 5);
}

TEST(HSheetRowsAndColumnsTest, RowsCarryTheirRepeatedType)
{
    HSpreadsheet book;
    HSheetRows rows(nullptr, &book);
    rows.append(0);
    rows.append(1);
    rows.append(1);
    const int poolBefore = book.rowLibrary()->count();

    // Both rows ask for the same change. The first adds a pool entry at index poolBefore and the
    // second shares it.
    rows.setRepeatedRowType(1, HStyle::RepeatedRowType_HeadRow);
    rows.setRepeatedRowType(2, HStyle::RepeatedRowType_HeadRow);
    EXPECT_EQ(rows.at(1)->m_repeatedRowType, HStyle::RepeatedRowType_HeadRow);
    EXPECT_EQ(*rows.at1(1), poolBefore);
    EXPECT_EQ(*rows.at1(2), poolBefore);

    rows.setRepeatedRowType(2, HStyle::RepeatedRowType_None);
    EXPECT_EQ(*rows.at1(2), 0); // equal to the header row's entry, which comes first
}
