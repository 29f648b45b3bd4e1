/*
 * Puts lists of conditional cell properties through their uses: applied to a sheet, written and
 * read as JSON and as a binary stream, copied, and moved along when rows or columns of a design
 * sheet are edited. Results are mostly compared as short texts from summary or toJson. The live
 * count from mallocCount runs beside this: a raw new is paired with addMallocCount by hand, the
 * owning list later gives back both the object and its count, and an unchanged count at the end
 * shows that no record was left behind.
 */
#include "tabulex/template/HCondPropertys.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"

namespace {

// The list as the template writes it: {"CondPropertys":[...]}.
QByteArray toJson(HCondPropertys &list)
{
    // The document starts as an object because the list adds its CondPropertys member to it, and
    // its allocator has to live until the text is made.
    rapidjson::Document doc(rapidjson::kObjectType);
    list.saveToJsonData(doc, doc.GetAllocator());
    return HJson::toCompactJson(doc);
}

// Adds to what the list already holds. A failed ASSERT leaves only this helper, so after a parse
// error the calling test goes on with the list unchanged.
void loadJson(HCondPropertys &list, const QByteArray &json)
{
    rapidjson::Document doc;
    doc.Parse(json.constData(), size_t(json.size()));
    ASSERT_FALSE(doc.HasParseError()) << json.constData();
    list.loadFromJsonData(doc);
}

// One property per ";": its name and its item types, "odd:1,4;even:4".
QString summary(const HCondPropertys &list)
{
    // The numbers are the item types: 1 row height, 2 column width, 3 font, 4 background, 5 frame,
    // 6 added text. A property without a name gives ":3" for a single font.
    QStringList parts;
    for (const HCondProperty *p : list) {
        QStringList types;
        for (const HCondProperyItem *item : *p)
            types << QString::number(item->condPropertyType());
        parts << p->name() + QLatin1Char(':') + types.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(';'));
}

// A list holding every kind once, in two properties.
void fillRich(HCondPropertys &list)
{
    // A plain new is not counted, so each one here is followed by addMallocCount; without it the
    // count would drop too far when the list frees the property. The addCondProperty_ calls count
    // their own items.
    auto *odd = new HCondProperty;
    addMallocCount();
    odd->setName(QStringLiteral("odd"));
    odd->setCondStr(QStringLiteral("&B3 % 2 == 1"));
    odd->addCondProperty_RowHeight(40);
    odd->addCondProperty_ColWidth(0);
    HFont font;
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    font.setWeight(75);
    font.setItalic(true);
    font.setUnderline(true);
    odd->addCondProperty_Font(font, QColor(10, 20, 30));
    list.append(odd);

    auto *even = new HCondProperty;
    addMallocCount();
    even->setName(QStringLiteral("even"));
    even->addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Row, QColor(Qt::blue));
    even->addCondProperty_Frame(HStyle::LineWidthType3, QColor(255, 0, 0, 128));
    even->addCondProperty_AddStr(QStringLiteral("<"), QStringLiteral(">"), QStringLiteral(" =A1"));
    list.append(even);
}

// A report object with one design sheet, the sheet at hand.
struct DesignSheet {
    // The order of the two members matters: the sheet pointer is taken from the report, so the
    // report must be built first. The report keeps the sheet, and the pointer is good only as long
    // as this struct lives.
    HTabulex report { nullptr, 1 };
    HDBSheet *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
};

} // namespace

// ---- Sheet path ----

TEST(HCondPropertysTest, SheetPathSizesAndTexts)
{
    // Texts in columns 1 to 3 of rows 3 to 7; B4:B6 merged. Each row of the
    // summary reads "height|A|B|C", "-" for an untouched height.
    const struct {
        const char *name;
        std::function<void(HCondProperty &)> build;
        // Column first, then row: HCell(2, 4) is B4, the top of the merged group.
        HCell cell;
        QString rows;
    } cases[] = {
        {"row 0 on a plain cell collapses and blanks the row",
         [](HCondProperty &p) { p.addCondProperty_RowHeight(0); }, HCell(1, 3),
         "0|||;-|a4|b4|c4;-|a5||c5;-|a6||c6;-|a7|b7|c7"},
        {"row 0 in merged rows 4-6 collapses all three",
         [](HCondProperty &p) { p.addCondProperty_RowHeight(0); }, HCell(2, 4),
         "-|a3|b3|c3;0|||;0|||;0|||;-|a7|b7|c7"},
        {"row 30 in merged rows 4-6 gives each row 30, no division",
         [](HCondProperty &p) { p.addCondProperty_RowHeight(30); }, HCell(2, 4),
         "-|a3|b3|c3;30|a4|b4|c4;30|a5||c5;30|a6||c6;-|a7|b7|c7"},
        {"added text wraps the stored text, whatever the cell text",
         [](HCondProperty &p) { p.addCondProperty_AddStr("[", "]", "=ignored"); }, HCell(3, 5),
         "-|a3|b3|c3;-|a4|b4|c4;-|a5||[c5];-|a6||c6;-|a7|b7|c7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesignSheet d;
        HSheet *s = d.sheet;
        // Read before the property is applied, so a row that still has this height prints "-" and
        // the expected texts do not depend on the default itself.
        const int defaultHeight = s->getRowHeight(3);
        for (int row = 3; row <= 7; ++row) {
            for (int column = 1; column <= 3; ++column) {
                // B5 and B6 get no text because the merge hides them under B4. That is why rows 5
                // and 6 read "a5||c5" and "a6||c6" even where nothing was blanked.
                if (column != 2 || row < 5 || row > 6)
                    s->setSingleCellText(column, row,
                                         QString(QChar('a' + column - 1)) + QString::number(row),
                                         QString());
            }
        }
        s->mergeCells(HCell(2, 4), HCell(2, 6));
        HCondProperty p;
        c.build(p);
        // Only the one cell is named; that rows 5 and 6 change along with B4 comes from the merged
        // group the call finds there.
        p.changeCellProperty(s, c.cell);
        QStringList rows;
        for (int row = 3; row <= 7; ++row) {
            const int h = s->getRowHeight(row);
            rows << QStringList {h == defaultHeight ? QStringLiteral("-") : QString::number(h),
                                 s->getCellText(1, row), s->getCellText(2, row),
                                 s->getCellText(3, row)}
                        .join(QLatin1Char('|'));
        }
        EXPECT_EQ(rows.join(QLatin1Char(';')), c.rows);
    }
}

TEST(HCondPropertysTest, SheetPathColumnWidthAndColours)
{
    DesignSheet d;
    HSheet *s = d.sheet;
    // b1 and b9 lie far from row 4, where the property is applied, so their loss shows that width
    // 0 blanks the whole column. c1 is the neighbour that must keep its text.
    s->setSingleCellText(2, 1, QStringLiteral("b1"), QString());
    s->setSingleCellText(2, 9, QStringLiteral("b9"), QString());
    s->setSingleCellText(3, 1, QStringLiteral("c1"), QString());
    HCondProperty p;
    p.addCondProperty_ColWidth(0);
    p.addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Row, QColor(Qt::red));
    // The alpha of 10 is there to be dropped: the colour is read back as 0xFF0000FF, full alpha
    // and the same blue.
    p.addCondProperty_Font(HFont(), QColor(0, 0, 255, 10));
    p.changeCellProperty(s, HCell(2, 4));
    EXPECT_EQ(s->getColumnWidth(2), 0);
    EXPECT_EQ(s->getCellText(2, 1), QString());
    EXPECT_EQ(s->getCellText(2, 9), QString());
    EXPECT_EQ(s->getCellText(3, 1), QStringLiteral("c1"));
    // Type 2 colours the cell's whole row, not the cell.
    EXPECT_EQ(s->getRowBKColor(4), QColor(Qt::red).rgba());
    // Opaque white is what the cell reports when it has no colour of its own.
    EXPECT_EQ(s->getSingleCellBKColor(2, 4), 0xFFFFFFFFu);
    // The font colour always lands opaque.
    EXPECT_EQ(s->getSingleCellFontColor(2, 4), 0xFF0000FFu);
}

TEST(HCondPropertysTest, SheetPathFrameKeepsEachSidesStyle)
{
    DesignSheet d;
    HSheet *s = d.sheet;
    // One black side of width 1 is enough to tell restyling from drawing: the frame must recolour
    // and widen this side and leave the three missing ones missing.
    s->setSingleCellLineStyle(3, 3, HStyle::LeftSide, HStyle::SolidLine, 1.0, QColor(Qt::black));
    HCondProperty p;
    p.addCondProperty_Frame(HStyle::LineWidthType3, QColor(Qt::green));
    p.changeCellProperty(s, HCell(2, 2)); // a cell without borders
    p.changeCellProperty(s, HCell(3, 3)); // a cell with only a left border
    for (HStyle::HSideType side :
         {HStyle::LeftSide, HStyle::TopSide, HStyle::RightSide, HStyle::BottomSide}) {
        SCOPED_TRACE(int(side));
        // Starts as a solid line so that NoPen can only come from the call. The two null pointers
        // are outputs not asked for.
        HStyle::HPenStyle style = HStyle::SolidLine;
        s->getSingleCellLineStyle(HCell(2, 2), side, &style, nullptr, nullptr);
        EXPECT_EQ(style, HStyle::NoPen);
        double width = 0;
        QColor color;
        s->getSingleCellLineStyle(HCell(3, 3), side, &style, &width, &color);
        EXPECT_EQ(style, side == HStyle::LeftSide ? HStyle::SolidLine : HStyle::NoPen);
        if (side == HStyle::LeftSide) {
            // The class number 2 taken as pixels, not 1.8 points.
            EXPECT_DOUBLE_EQ(width, 2.0);
            EXPECT_EQ(color, QColor(Qt::green));
        }
    }
}

// ---- JSON ----

TEST(HCondPropertysTest, JsonTextAndRoundTrip)
{
    HCondPropertys list;
    // An empty list still writes its member, with an empty array.
    EXPECT_EQ(toJson(list), QByteArray(R"({"CondPropertys":[]})"));

    HCondProperty *p = new HCondProperty;
    addMallocCount();
    p->setName(QStringLiteral("p"));
    p->addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Cell, QColor(Qt::white));
    // Appended by hand because addCondProperty_Frame takes a colour and would set it. Appending
    // passes the item to the property, so it is counted like any other new.
    auto *frame = new HCondProperty_Frame; // colour never set
    addMallocCount();
    p->append(frame);
    // Colours are written as signed 32-bit ARGB numbers: 0xFFFFFFFF reads as -1 and 0xFF000000 as
    // -16777216.
    list.append(p);
    // White is -1; a colour never set is written as opaque black.
    EXPECT_EQ(toJson(list),
              QByteArray(R"({"CondPropertys":[{"Name":"p","CondStr":"","Items":[)"
                         R"({"CondPropertyType":4,"BKColorType":0,"BKColor":-1},)"
                         R"({"CondPropertyType":5,"FrameColor":-16777216,"FrameWidth":0}]}]})"));

    HCondPropertys rich;
    fillRich(rich);
    const QByteArray json = toJson(rich);
    HCondPropertys back;
    loadJson(back, json);
    EXPECT_EQ(summary(back), QStringLiteral("odd:1,2,3;even:4,5,6"));
    EXPECT_EQ(back.at(0)->condStr(), QStringLiteral("&B3 % 2 == 1"));
    // Comparing the whole text also covers the values that summary leaves out, such as sizes,
    // colours and added texts.
    EXPECT_EQ(toJson(back), json);
    // A second read appends: the properties double.
    loadJson(back, json);
    EXPECT_EQ(summary(back), QStringLiteral("odd:1,2,3;even:4,5,6;odd:1,2,3;even:4,5,6"));
}

TEST(HCondPropertysTest, JsonFontKeepsItsFaceAndComesBackOpaque)
{
    const struct {
        const char *name;
        int weight;
        bool italic, underline;
        // JSON keeps a bold flag instead of the weight, so the exact number is lost: 63 comes back
        // as 75 and 57 as 50.
        int backWeight;
    } cases[] = {
        {"weight above 57 is bold", 63, false, true, 75},
        {"weight 57 is not", 57, true, false, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HFont font;
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setPointSize(13);
        font.setWeight(c.weight);
        font.setItalic(c.italic);
        font.setUnderline(c.underline);
        HCondPropertys list;
        list.append(new HCondProperty);
        addMallocCount();
        // The alpha of 4 does not survive the trip; the colour is expected back with 255.
        list.at(0)->addCondProperty_Font(font, QColor(1, 2, 3, 4));
        HCondPropertys back;
        loadJson(back, toJson(list));
        // Has to stop the test on a mismatch, since the next line takes the first item of the
        // first property and casts it unchecked to a font item.
        ASSERT_EQ(summary(back), QStringLiteral(":3"));
        const auto *item = static_cast<const HCondProperty_Font *>(back.at(0)->at(0));
        EXPECT_EQ(item->newFont().family(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(item->newFont().pointSize(), 13);
        EXPECT_EQ(item->newFont().weight(), c.backWeight);
        EXPECT_EQ(item->newFont().italic(), c.italic);
        EXPECT_EQ(item->newFont().underline(), c.underline);
        EXPECT_EQ(item->newFontColor(), QColor(1, 2, 3, 255));
    }
}

TEST(HCondPropertysTest, JsonDamagedInputSkipsWhatIsBrokenAndLoadsTheRest)
{
    // An intact property to put behind a broken one: "ok:4" in the result shows that the loader
    // went on past the damage instead of giving up on the array.
    const char *good = R"({"Name":"ok","CondStr":"","Items":[{"CondPropertyType":4,"BKColorType":1,"BKColor":-1}]})";
    const struct {
        const char *name;
        QByteArray json;
        // What summary gives after loading. Empty means that no property was accepted, while a
        // property that lost only some items still shows its name and the rest.
        QString loaded;
    } cases[] = {
        {"types 0 and 7 skipped, the others load",
         R"({"CondPropertys":[{"Name":"p","CondStr":"","Items":[{"CondPropertyType":0},)"
         R"({"CondPropertyType":1,"NewRowHeight":5},{"CondPropertyType":7,"X":1},)"
         R"({"CondPropertyType":6,"FirstStr":"a","SecondStr":"b","CellStr":""}]}]})",
         "p:1,6"},
        {"no CondPropertys", R"({"Other":1})", ""},
        {"CondPropertys not an array", R"({"CondPropertys":{"Name":"p"}})", ""},
        {"element not an object",
         QByteArray(R"({"CondPropertys":[7,)") + good + "]}", "ok:4"},
        {"property without a name",
         QByteArray(R"({"CondPropertys":[{"CondStr":"","Items":[]},)") + good + "]}", "ok:4"},
        {"property with a numeric condition",
         QByteArray(R"({"CondPropertys":[{"Name":"x","CondStr":1,"Items":[]},)") + good + "]}",
         "ok:4"},
        {"Items not an array",
         QByteArray(R"({"CondPropertys":[{"Name":"x","CondStr":"","Items":{}},)") + good + "]}",
         "ok:4"},
        {"items that are no objects or have a text type",
         R"({"CondPropertys":[{"Name":"p","CondStr":"","Items":[1,"x",)"
         R"({"CondPropertyType":"4"},{"CondPropertyType":2}]}]})",
         "p:2"},
        {"font without a size, colour as text, added text without its cell text",
         R"({"CondPropertys":[{"Name":"p","CondStr":"","Items":[)"
         R"({"CondPropertyType":3,"NewFont":{"Name":"A","Bold":0,"Italic":0,"Underline":0,"Color":0}},)"
         R"({"CondPropertyType":3,"NewFont":7},)"
         R"({"CondPropertyType":4,"BKColorType":0,"BKColor":"red"},)"
         R"({"CondPropertyType":5,"FrameColor":0},)"
         R"({"CondPropertyType":6,"FirstStr":"a","SecondStr":"b"},)"
         R"({"CondPropertyType":1,"NewRowHeight":"tall"}]}]})",
         "p:1"},
    };
    // Taken once before the loop, as each case's list dies at the end of its own turn; the check
    // after the loop covers all the cases together.
    const qint64 before = mallocCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCondPropertys list;
        loadJson(list, c.json);
        // Only types are compared, not values. Row height and column width items stay even when
        // their number is missing or is a text such as "tall", which is why the last case leaves
        // "p:1"; the broken font, colour, frame and added text items are dropped.
        EXPECT_EQ(summary(list), c.loaded);
    }
    // Skipped items and properties were freed and uncounted.
    EXPECT_EQ(mallocCount(), before);
}

// ---- Copies ----

TEST(HCondPropertysTest, CopiesAreDeepAndIndependent)
{
    const qint64 before = mallocCount();
    {
        HCondPropertys source;
        fillRich(source);
        HCondPropertys target;
        // The target already holds a property, so the assignment has to free it before taking the
        // copies. If it did not, the count at the end would be one too high.
        target.append(new HCondProperty);
        addMallocCount();
        target = source;
        EXPECT_EQ(summary(target), summary(source));
        // Different addresses on both levels: the properties and the items inside them must be new
        // objects, or both lists would free the same ones.
        EXPECT_NE(target.at(0), source.at(0));
        EXPECT_NE(target.at(0)->at(0), source.at(0)->at(0));
        // Height 99 goes into the copy only, and the source must still read 40.
        static_cast<HCondProperty_RowHeight *>(target.at(0)->at(0))->setNewRowHeight(99);
        target.at(1)->setName(QStringLiteral("changed"));
        EXPECT_EQ(static_cast<HCondProperty_RowHeight *>(source.at(0)->at(0))->newRowHeight(), 40);
        EXPECT_EQ(source.at(1)->name(), QStringLiteral("even"));

        // A map holding lists by value copies them deep too.
        QMap<HCell, HCondPropertys> map;
        map[HCell(1, 1)] = source;
        const QMap<HCell, HCondPropertys> mapCopy = map;
        // QMap shares its data until one side writes. This access detaches map, which copies the
        // lists, and then empties its own; with shallow copies mapCopy would be left pointing at
        // freed properties.
        map[HCell(1, 1)].clear();
        EXPECT_EQ(summary(mapCopy.value(HCell(1, 1))), summary(source));

        // The clone comes back as a counted heap object that belongs to the caller, so the delete
        // below needs its own minusMallocCount.
        HCondPropertys *cloned = source.clone();
        EXPECT_EQ(toJson(*cloned), toJson(source));
        delete cloned;
        minusMallocCount();

        // The move takes the properties over and leaves the target empty, so they are freed once,
        // by the new list. The name "changed" shows that they are the target's edited ones.
        HCondPropertys moved(std::move(target));
        EXPECT_TRUE(target.isEmpty());
        EXPECT_EQ(summary(moved), QStringLiteral("odd:1,2,3;changed:4,5,6"));
    }
    EXPECT_EQ(mallocCount(), before);
}

// ---- Binary stream ----

TEST(HCondPropertysTest, StreamRoundTrip)
{
    HCondPropertys list;
    auto *p = new HCondProperty;
    addMallocCount();
    p->setName(QStringLiteral("p"));
    p->addCondProperty_RowHeight(24);
    // The cast relies on the order above: the row height was added first and sits at index 0.
    static_cast<HCondProperty_RowHeight *>(p->at(0))->setNewRowHeightStr(QStringLiteral("=A1*2"));
    p->addCondProperty_BKColor(HStyle::CondPropertyBKColorType_Column, QColor(1, 2, 3, 4));
    list.append(p);
    fillRich(list);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        list.saveToStream(out);
        out << qint32(77); // what follows the list stays readable
    }
    HCondPropertys back;
    QDataStream in(bytes);
    back.loadFromStream(in);
    qint32 after = 0;
    in >> after;
    // Reading 77 proves that the list consumed exactly the bytes it wrote; one too many or too few
    // would shift this number.
    EXPECT_EQ(after, 77);
    EXPECT_EQ(summary(back), QStringLiteral("p:1,4;odd:1,2,3;even:4,5,6"));
    const auto *height = static_cast<const HCondProperty_RowHeight *>(back.at(0)->at(0));
    EXPECT_EQ(height->newRowHeight(), 24);
    EXPECT_EQ(height->newRowHeightStr(), QStringLiteral("=A1*2"));
    const auto *bk = static_cast<const HCondProperty_BKColor *>(back.at(0)->at(1));
    // Unlike the font colour in JSON, the stream keeps the alpha of 4.
    EXPECT_EQ(bk->newBKColor(), QColor(1, 2, 3, 4));
    EXPECT_EQ(toJson(back), toJson(list));
}

TEST(HCondPropertysTest, StreamDamagedInputStopsAtWhatItCannotRead)
{
    // A property record by hand: name, condition, item count, items.
    auto property = [](qint32 count, const std::function<void(QDataStream &)> &items) {
        // Each property becomes a byte array of its own. Its length goes in front when the list
        // writes it, so a reader can give up inside one property and still find the start of the
        // next.
        QByteArray record;
        QDataStream s(&record, QIODevice::WriteOnly);
        s << QStringLiteral("p") << QString() << count;
        items(s);
        return record;
    };
    auto list = [](qint32 count, const QList<QByteArray> &records) {
        // Same layout one level up: a count, then the property records, all wrapped in one outer
        // byte array. The count is passed separately from the records so that it can lie.
        QByteArray inner;
        QDataStream s(&inner, QIODevice::WriteOnly);
        s << count;
        for (const QByteArray &r : records)
            s << r;
        QByteArray outer;
        QDataStream o(&outer, QIODevice::WriteOnly);
        o << inner;
        return outer;
    };
    // The length of an item of unknown type 9 cannot be known, so nothing after it can be read as
    // items. Only the height before it counts, giving "p:1".
    const QByteArray heightThenUnknown = property(3, [](QDataStream &s) {
        s << qint16(1) << qint32(40) << QString();
        s << qint16(9);
        // Read as items, these bytes would make a background item.
        s << qint16(4) << qint16(2) << QColor(Qt::red);
    });
    const QByteArray oneFrame = property(1, [](QDataStream &s) {
        s << qint16(5) << QColor(Qt::red) << qint16(1);
    });
    // Claims a billion items but holds one column width. The reader has to stop at the end of the
    // record instead of trusting the count, and keeps that one item.
    const QByteArray hugeCount = property(1000000000, [](QDataStream &s) {
        s << qint16(2) << qint32(7) << QString();
    });
    // The second item is an added text with only the first of its three texts. It must be dropped,
    // while the complete column width before it stays.
    const QByteArray cutItem = property(2, [](QDataStream &s) {
        s << qint16(2) << qint32(7) << QString() << qint16(6) << QStringLiteral("a");
    });
    // A colour record naming spec -1, which Qt would store as it is.
    const QByteArray badColourSpec = property(1, [](QDataStream &s) {
        s << qint16(4) << qint16(0) << qint8(-1) << quint16(0xFFFF) << quint16(1) << quint16(2)
          << quint16(3) << quint16(0);
    });
    // The second record must still load after the first one breaks off, hence "p:1;p:5". Cutting
    // three bytes off the end makes the outer length larger than the data, so the whole array
    // reads as empty and nothing loads.
    const QByteArray whole = list(2, {heightThenUnknown, oneFrame});
    const struct {
        const char *name;
        QByteArray bytes;
        QString loaded;
    } cases[] = {
        {"unknown item type ends that property's items", whole, "p:1;p:5"},
        {"list count beyond the data", list(2000000000, {oneFrame}), "p:5"},
        {"item count beyond the data", list(1, {hugeCount}), "p:2"},
        {"item cut by the end of its record", list(1, {cutItem}), "p:2"},
        {"list cut inside its byte array", whole.left(whole.size() - 3), ""},
        {"colour of an unknown spec reads as never set", list(1, {badColourSpec}), "p:4"},
        {"empty data", QByteArray(), ""},
        {"list of a count only", list(5, {}), ""},
    };
    const qint64 before = mallocCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HCondPropertys loaded;
        QDataStream in(c.bytes);
        loaded.loadFromStream(in);
        EXPECT_EQ(summary(loaded), c.loaded);
        // Finds the colour case by its content, as list builds the same bytes for the same
        // arguments. summary shows only the type, so the colour needs this extra look.
        if (c.bytes == list(1, {badColourSpec})) {
            EXPECT_FALSE(static_cast<const HCondProperty_BKColor *>(loaded.at(0)->at(0))
                             ->newBKColor()
                             .isValid());
        }
    }
    EXPECT_EQ(mallocCount(), before);
}

// ---- Design sheet map ----

TEST(HCondPropertysTest, DesignSheetEntriesFollowTheirCells)
{
    const struct {
        const char *name;
        std::function<void(HDBSheet *)> edit;
        // Keys as (column,row) after the edit, starting from (2,2), (2,4) and (4,5). Inserting a
        // row at 3 moves the last two to (2,5) and (4,6); removing rows 3 and 4 drops (2,4) and
        // lifts (4,5) to (4,3).
        QString keys;
    } cases[] = {
        {"row inserted above", [](HDBSheet *s) { s->insertRow(3, 1); }, "(2,2)(2,5)(4,6)"},
        {"column inserted left", [](HDBSheet *s) { s->insertColumn(2, 2); }, "(4,2)(4,4)(6,5)"},
        {"inserted below and right", [](HDBSheet *s) { s->insertRow(6, 1); s->insertColumn(5, 1); },
         "(2,2)(2,4)(4,5)"},
        {"rows removed: the removed cell's entry goes", [](HDBSheet *s) { s->removeRow(3, 2); },
         "(2,2)(4,3)"},
        {"column removed", [](HDBSheet *s) { s->removeColumn(3, 1); }, "(2,2)(2,4)(3,5)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // What the edit itself adds to the live count, measured on a sheet
        // without properties.
        qint64 editDelta = 0;
        {
            DesignSheet plain;
            const qint64 start = mallocCount();
            c.edit(plain.sheet);
            editDelta = mallocCount() - start;
        }
        DesignSheet d;
        // Points at the sheet's own map, so the entries written below are the ones the edit has to
        // move.
        auto *map = d.sheet->condPropertysMapPtr();
        const qint64 before = mallocCount();
        for (const HCell &cell : {HCell(2, 2), HCell(2, 4), HCell(4, 5)}) {
            // The map gets a deep copy; this local list and its property are freed at the end of
            // each turn, leaving only the map's copies in the count.
            HCondPropertys props;
            props.append(new HCondProperty);
            addMallocCount();
            // Named after the starting cell, for example "B2" for (2,2), so that a mix-up of
            // entries would show.
            props.at(0)->setName(HSheet::HCellToCellIndex(cell));
            (*map)[cell] = props;
        }
        c.edit(d.sheet);
        QString keys;
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            keys += QStringLiteral("(%1,%2)").arg(it.key().x()).arg(it.key().y());
        EXPECT_EQ(keys, c.keys);
        // The entries keep their own properties.
        if (map->contains(HCell(2, 2))) {
            EXPECT_EQ(map->value(HCell(2, 2)).at(0)->name(), QStringLiteral("B2"));
        }
        // A dropped entry was freed with its cell.
        map->clear();
        // With the map empty again, only what the edit itself added may remain; a removed entry
        // that was not freed would make the difference larger.
        EXPECT_EQ(mallocCount() - before, editDelta);
    }
}
