/*
 * Tests the rectangle shape and the graphics scene that holds it, from JSON through mouse input to
 * pixels. Most tests build an item directly or let a scene load it from a "Shapes" array, then
 * compare compact JSON text or a short geometry text with a literal. Items that need a picture sit
 * in the scene of a workbook's sheet, because the picture bytes are kept in the workbook's pool
 * and the item holds an index into it. The sheet also keeps the array it was given as raw text,
 * next to the items made from it. Mouse tests send events straight to the scene, without a view.
 */
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

using rapidjson::Document;
using rapidjson::Value;

namespace {

// Writes without white space and in member order, so a comparison with a literal also checks the
// order in which keys were added.
QString compact(const Value &v)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

// Parse copies the strings it reads, so the temporary UTF-8 buffer may go away afterwards. A
// syntax error fails the test but doesn't stop it: the caller then gets a null document.
Document parsed(const QString &json)
{
    Document doc;
    doc.Parse(json.toUtf8().constData());
    EXPECT_FALSE(doc.HasParseError()) << json.toStdString();
    return doc;
}

QString savedText(HAbstractGraphicsShapeItem &item)
{
    Document doc(rapidjson::kObjectType);
    item.saveToJsonObj(doc, doc.GetAllocator());
    return compact(doc);
}

// Keeps the order of the members. The value must be an object, since GetObject asserts on anything
// else.
QString keysOf(const Value &obj)
{
    QStringList keys;
    for (const auto &m : obj.GetObject())
        keys << QString::fromUtf8(m.name.GetString());
    return keys.join(QLatin1Char(','));
}

// The document is destroyed on return, so what a test reads from the item afterwards has to come
// from the item's own storage.
void load(HAbstractGraphicsShapeItem &item, const QString &json)
{
    Document doc = parsed(json);
    item.loadFromJsonObj(doc);
}

// Moves or presses on the scene as a graphics view would deliver it.
void sendMouse(QGraphicsScene &scene, QEvent::Type type, const QPointF &pos,
               Qt::MouseButtons buttons)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    // button() names the button that caused the event, which a move doesn't have. buttons() is
    // what is held down, and it is what tells a drag from a hover.
    event.setButton(type == QEvent::GraphicsSceneMousePress ? Qt::LeftButton : Qt::NoButton);
    event.setButtons(buttons);
    // sendEvent delivers before it returns, so the event may live on the stack and a test can
    // check the scene on its next line.
    QCoreApplication::sendEvent(&scene, &event);
}

// arg() prints a double with up to six significant digits and no trailing zeros: 20.0 reads "20",
// 6.5 reads "6.5" and 1e8 reads "1e+08".
QString geometry(const HGraphicsShape &item)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(item.posX())
        .arg(item.posY())
        .arg(item.width())
        .arg(item.height());
}

// In the order of writing. Optional keys don't simply follow: those for visibility and text come
// between Y and Font, the border width after Height.
const char *const s_keysOfDefaults = "Name,ID,Type,X,Y,Font,Width,Height";

} // namespace

// ---- Saved form ----

TEST(HGraphicsShapesTest, SavedFormWritesOptionalKeysOnlyWhenTheyCarrySomething)
{
    const struct {
        const char *name;
        // Applied to a fresh 10x10 item, so one case can't influence the next.
        std::function<void(HGraphicsRectItem &)> set;
        const char *keys;
    } cases[] = {
        {"defaults", [](HGraphicsRectItem &) {}, s_keysOfDefaults},
        // Scroll settings belong to the sheet list and go without it.
        {"scroll settings without sheet names",
         [](HGraphicsRectItem &i) {
             i.setKeepHVRatio(true);
             i.setShowScrollBar(true);
             i.setIntervalScrollH(2);
             i.setIntervalScrollV(3);
             i.setStepScrollV(1);
         },
         s_keysOfDefaults},
        {"aligns without text", [](HGraphicsRectItem &i) { i.setAligns(HStyle::AlignFlagLeft); },
         s_keysOfDefaults},
        {"text", [](HGraphicsRectItem &i) { i.setText(QStringLiteral("文本")); },
         "Name,ID,Type,X,Y,Text,Align,Font,Width,Height"},
        {"hidden with expression",
         [](HGraphicsRectItem &i) {
             // An item is visible by default, and only the hidden state is written, here together
             // with its expression.
             i.setVisible(false);
             i.setVisExprStr(QStringLiteral("=A1"));
         },
         "Name,ID,Type,X,Y,Visible,VisExprStr,Font,Width,Height"},
        {"black border", [](HGraphicsRectItem &i) { i.setBorderWidth(1); },
         "Name,ID,Type,X,Y,Font,Width,Height,BW"},
        {"border colour without width", [](HGraphicsRectItem &i) { i.setBorderColor(0xFFFF0000); },
         s_keysOfDefaults},
        {"default background", [](HGraphicsRectItem &i) { i.setBKColor(0xFFF0F0F0); },
         s_keysOfDefaults},
        {"plug-in type without information",
         [](HGraphicsRectItem &i) { i.setPluginType(QStringLiteral("chart")); }, s_keysOfDefaults},
        {"sheet names, horizontal interval only",
         [](HGraphicsRectItem &i) {
             // With a name in the list, HVR and SS are written even though both are false. ISH
             // appears because it is 2. The vertical step of 5 stays out while no vertical
             // interval is set.
             i.setSheetNameList({QStringLiteral("表一")});
             i.setIntervalScrollH(2);
             i.setStepScrollV(5);
         },
         "Name,ID,Type,X,Y,Font,Width,Height,SNS,HVR,SS,ISH"},
        // Outside a sheet's scene there is no pool to take the picture from.
        {"picture without a sheet",
         [](HGraphicsRectItem &i) {
             i.setBKPic(QByteArray("abc"));
             i.setAdaptImageSize(true);
         },
         s_keysOfDefaults},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HGraphicsRectItem item(0, 0, 10, 10);
        c.set(item);
        EXPECT_EQ(keysOf(parsed(savedText(item))), QString::fromLatin1(c.keys));
    }
}

// Sets nearly everything an item can save, writes it, reads it into a second workbook and writes
// it again. Equal texts at the end mean that nothing was lost or reordered on the way.
TEST(HGraphicsShapesTest, SceneJsonRoundTripsChineseTextsAndInternsThePicture)
{
    HSpreadsheet design;
    HGraphicsScene *scene = design.getSheetByIndex(0)->getGraphicsSceneP();
    auto *item = new HGraphicsRectItem(10, 20.5, 200, 100);
    // The item must join the scene before its picture is set further down, because it reaches the
    // workbook's picture pool through the sheet of its scene. The scene owns the item from here
    // on.
    scene->addItem(item);
    item->setName(QStringLiteral("图表1"));
    item->setID(QStringLiteral("id-1"));
    item->setVisible(false);
    item->setVisExprStr(QStringLiteral("=A1>0"));
    item->setText(QStringLiteral("销售额"));
    item->setAligns(HStyle::HAlignFlags(HStyle::AlignFlagLeft | HStyle::AlignFlagBottom));
    HFont font;
    font.setFamily(QStringLiteral("宋体"));
    font.setPointSize(12);
    font.setBold(true);
    font.setUnderline(true);
    item->setFont(font);
    item->setFontColor(0xFFFF0000);
    item->setBorderWidth(2);
    item->setBorderColor(0xFF0000FF);
    item->setBKColor(0xFFFFFFFF);
    item->setPluginInfo(QStringLiteral("{\"标题\":\"月报\"}"));
    item->setPluginType(QStringLiteral("chart"));
    item->setBKPic(QByteArray("abc"));
    item->setAdaptImageSize(true);
    item->setSheetNameList({QStringLiteral("数据表"), QStringLiteral("汇总")});
    item->setKeepHVRatio(true);
    item->setIntervalScrollH(3);
    item->setIntervalScrollV(4);
    item->setStepScrollV(2);
    item->setHyperlink(QStringLiteral("{\"url\":\"报表\"}"));
    item->setRepaintRegions(QStringLiteral("{\"Shapes\":[{\"Name\":\"图表1\"}]}"));
    item->setAniType(QStringLiteral("fade"));
    // The first picture of a new workbook gets index 1.
    ASSERT_EQ(item->bkPic(), 1);

    Document sheetObj(rapidjson::kObjectType);
    scene->saveToJsonStream(sheetObj, sheetObj.GetAllocator());
    const QString saved = compact(sheetObj);
    // Colours are signed ARGB: 0xFFFF0000 is -65536, 0xFF0000FF -16776961.
    EXPECT_EQ(saved, QStringLiteral(
        "{\"Shapes\":[{\"Name\":\"图表1\",\"ID\":\"id-1\",\"Type\":1,\"X\":10.0,\"Y\":20.5,"
        "\"Visible\":false,\"VisExprStr\":\"=A1>0\",\"Text\":\"销售额\",\"Align\":33,"
        "\"Font\":{\"Name\":\"宋体\",\"Size\":12,\"Bold\":true,\"Underline\":true,\"FC\":-65536},"
        "\"Width\":200.0,\"Height\":100.0,\"BW\":2,\"BC\":-16776961,\"BKC\":-1,"
        "\"PluginInfo\":\"{\\\"标题\\\":\\\"月报\\\"}\",\"PluginType\":\"chart\","
        "\"BKPic\":\"YWJj\",\"AIS\":true,\"SNS\":[\"数据表\",\"汇总\"],\"HVR\":true,\"SS\":false,"
        "\"ISH\":3,\"ISV\":4,\"SV\":2,\"Hyperlink\":\"{\\\"url\\\":\\\"报表\\\"}\","
        "\"RepaintRegions\":\"{\\\"Shapes\\\":[{\\\"Name\\\":\\\"图表1\\\"}]}\","
        "\"AniType\":\"fade\"}]}"));

    // Another workbook reads it back: its pool takes the picture once, even
    // when the same shapes are loaded twice.
    HSpreadsheet output;
    HSheet &sheet = *output.getSheetByIndex(0);
    // Taken before loading, so the check at the end counts only what the shapes add and doesn't
    // depend on what a new pool holds.
    const int poolBefore = output.picLibrary()->count();
    Document reread = parsed(saved);
    sheet.getGraphicsSceneP()->loadFromJsonStream(reread);
    // The sheet keeps the array as compact text besides building items from it.
    EXPECT_EQ(sheet.m_rawShapes, compact(reread["Shapes"]));
    ASSERT_EQ(sheet.getGraphicsSceneP()->items().size(), 1);
    auto *copy = dynamic_cast<HGraphicsRectItem *>(sheet.getGraphicsSceneP()->items().first());
    ASSERT_NE(copy, nullptr);
    // Looked up by the item's own index, since the index belongs to this workbook's pool and
    // needn't match the one in the first workbook.
    EXPECT_EQ(output.picLibrary()->getByIndex(copy->bkPic()), QByteArray("abc"));
    EXPECT_EQ(copy->sheetNameList(), QList<QString>({QStringLiteral("数据表"),
                                                      QStringLiteral("汇总")}));

    Document again(rapidjson::kObjectType);
    sheet.getGraphicsSceneP()->saveToJsonStream(again, again.GetAllocator());
    EXPECT_EQ(compact(again), saved);

    // Loading adds to the items already there, so the second pass leaves two. Their pictures have
    // the same bytes and share one entry in the pool.
    sheet.getGraphicsSceneP()->loadFromJsonStream(reread);
    EXPECT_EQ(sheet.getGraphicsSceneP()->items().size(), 2);
    EXPECT_EQ(output.picLibrary()->count(), poolBefore + 1);
}

// ---- Reading ----

TEST(HGraphicsShapesTest, ReadingBoundsValuesAndSkipsKeysOfAnotherType)
{
    // The item starts as "1,2 3x4", so a key that is skipped shows up as the old number. A value
    // of the right type but out of range is bounded instead: BW 7 becomes 2, BW -1 becomes 0 and a
    // width of -5 becomes 0.
    const struct {
        const char *name;
        const char *json;
        const char *geometry;
        int borderWidth;
        const char *text;
        int pointSize; // 0: the default font kept
    } cases[] = {
        {"border width above 2", "{\"BW\":7}", "1,2 3x4", 2, "", 0},
        {"negative border width", "{\"BW\":-1}", "1,2 3x4", 0, "", 0},
        {"values", "{\"X\":5,\"Y\":6.5,\"Width\":70,\"Height\":8,\"Text\":\"甲\","
                   "\"Font\":{\"Name\":\"黑体\",\"Size\":14}}",
         "5,6.5 70x8", 0, "甲", 14},
        {"wrong types", "{\"X\":\"5\",\"Y\":null,\"Width\":[1],\"Height\":{},\"BW\":1.5,"
                        "\"Text\":7,\"Font\":\"宋体\",\"SNS\":\"a\",\"Visible\":1}",
         "1,2 3x4", 0, "", 0},
        {"font without a size", "{\"Font\":{\"Name\":\"黑体\",\"Bold\":true}}", "1,2 3x4", 0, "",
         0},
        {"absurd sizes", "{\"X\":1e300,\"Y\":-1e300,\"Width\":-5,\"Height\":1e20,"
                         "\"Font\":{\"Name\":\"x\",\"Size\":100000}}",
         "1e+08,-1e+08 0x1e+08", 0, "", HSheetModelJson::MaxPointSize},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HGraphicsRectItem item(1, 2, 3, 4);
        // Read before loading, as the size to expect wherever the JSON gives no usable one.
        const int defaultSize = item.font().pointSize();
        load(item, QString::fromUtf8(c.json));
        EXPECT_EQ(geometry(item), QString::fromLatin1(c.geometry));
        EXPECT_EQ(item.borderWidth(), c.borderWidth);
        EXPECT_EQ(item.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(item.font().pointSize(), c.pointSize ? c.pointSize : defaultSize);
        // Holds for the wrong types too: "Visible" given as the number 1 is no boolean and is
        // skipped, and "SNS" given as text is no list.
        EXPECT_TRUE(item.isVisible());
        EXPECT_TRUE(item.sheetNameList().isEmpty());
    }
}

TEST(HGraphicsShapesTest, SheetNamesAndTheirScrollSettings)
{
    // The names decide whether the scroll settings count. HVR true and ISH 5 are taken over next
    // to a name, but read back as false and 0 when there is no name or the list is empty. Entries
    // that aren't strings, such as the 3 between two names, are passed over.
    const struct {
        const char *name;
        const char *json;
        QList<QString> names;
        bool keepRatio;
        int intervalH;
    } cases[] = {
        {"one older name wins", "{\"SN\":\"Sheet1\",\"SNS\":[\"a\",\"b\"],\"HVR\":true}",
         {QStringLiteral("Sheet1")}, true, 0},
        {"list without strings in it", "{\"SNS\":[\"甲\",3,\"乙\"],\"ISH\":5}",
         {QStringLiteral("甲"), QStringLiteral("乙")}, false, 5},
        {"scroll settings without names", "{\"HVR\":true,\"ISH\":5}", {}, false, 0},
        {"empty list", "{\"SNS\":[],\"HVR\":true}", {}, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HGraphicsRectItem item(0, 0, 1, 1);
        load(item, QString::fromUtf8(c.json));
        EXPECT_EQ(item.sheetNameList(), c.names);
        EXPECT_EQ(item.isKeepHVRatio(), c.keepRatio);
        EXPECT_EQ(item.intervalScrollH(), c.intervalH);
    }
}

TEST(HGraphicsShapesTest, RepaintRegionsAreStoredCompactWithNamedShapes)
{
    // Text that parses as an object is stored again without white space, even where "Shapes" isn't
    // an array. Other text stays as it was given. Within the array a string "a" turns into
    // {"Name":"a"}, while objects and numbers keep their form.
    const struct {
        const char *name;
        const char *text;
        const char *stored;
    } cases[] = {
        {"names become objects", "{\"Shapes\": [\"a\", \"b\"]}",
         "{\"Shapes\":[{\"Name\":\"a\"},{\"Name\":\"b\"}]}"},
        {"objects stay", "{ \"Shapes\" : [ {\"Name\":\"图\"} ], \"R\": 1 }",
         "{\"Shapes\":[{\"Name\":\"图\"}],\"R\":1}"},
        {"no JSON", "Shapes: a, b", "Shapes: a, b"},
        {"an array is no object", "[\"a\"]", "[\"a\"]"},
        {"shapes that are no array", "{\"Shapes\": \"a\"}", "{\"Shapes\":\"a\"}"},
        {"later values that are no names", "{\"Shapes\":[\"a\",2]}",
         "{\"Shapes\":[{\"Name\":\"a\"},2]}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HGraphicsRectItem item(0, 0, 1, 1);
        Document doc(rapidjson::kObjectType);
        // Adding the member by hand avoids escaping the quotes of the inner JSON. StringRef
        // doesn't copy, which works here because the literals outlive the document.
        doc.AddMember("RepaintRegions", rapidjson::StringRef(c.text), doc.GetAllocator());
        item.loadFromJsonObj(doc);
        EXPECT_EQ(item.repaintRegions(), QString::fromUtf8(c.stored));
    }
}

// ---- Scene JSON ----

TEST(HGraphicsShapesTest, SceneSkipsDamagedAndForeignShapesButKeepsThemRaw)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getSheetByIndex(0);
    HGraphicsScene &scene = *sheet.getGraphicsSceneP();

    Document empty(rapidjson::kObjectType);
    scene.saveToJsonStream(empty, empty.GetAllocator());
    // A scene without items writes no key at all, not an empty array.
    EXPECT_FALSE(empty.HasMember("Shapes"));

    // Eight entries, of which two become items. An entry needs to be an object whose "Type" is the
    // number 1, so a missing type and the text "1" both rule it out. The one named "low" has
    // several fields of the wrong type and still loads, because only those fields are skipped.
    const QString shapes = QStringLiteral(
        "[{\"Type\":2,\"Name\":\"line\"},5,\"s\",null,{\"Name\":\"no type\"},"
        "{\"Type\":\"1\",\"Name\":\"type text\"},"
        "{\"Type\":1,\"Name\":\"low\",\"Width\":\"bad\",\"Font\":{\"Name\":1,\"Size\":\"9\"},"
        "\"BKPic\":5,\"SNS\":[null],\"RepaintRegions\":{}},"
        "{\"Type\":1,\"Name\":\"high\"}]");
    Document doc = parsed(QStringLiteral("{\"Shapes\":%1}").arg(shapes));
    scene.loadFromJsonStream(doc);
    // The raw text still has all eight entries, including the ones that no item stands for.
    EXPECT_EQ(sheet.m_rawShapes, shapes);
    ASSERT_EQ(scene.items().size(), 2);
    // Later items are stacked above earlier ones, and saving starts at the top.
    Document saved(rapidjson::kObjectType);
    scene.saveToJsonStream(saved, saved.GetAllocator());
    QStringList names;
    for (const Value &shape : saved["Shapes"].GetArray())
        names << QString::fromUtf8(shape["Name"].GetString());
    EXPECT_EQ(names, QStringList({QStringLiteral("high"), QStringLiteral("low")}));

    // "Shapes" of another kind, or none, changes nothing.
    for (const char *json : {"{\"Shapes\":{\"Type\":1}}", "{\"Shapes\":\"[]\"}", "{}", "[]"}) {
        SCOPED_TRACE(json);
        Document other = parsed(QString::fromLatin1(json));
        // The last text is an array, not an object, so the scene has to check the kind of document
        // before it looks for a member.
        scene.loadFromJsonStream(other);
        EXPECT_EQ(scene.items().size(), 2);
        EXPECT_EQ(sheet.m_rawShapes, shapes);
    }
}

TEST(HGraphicsShapesTest, ItemsAreLiveObjectsUntilTheirSceneGoes)
{
    // A running count of live objects. Only the difference matters, as others may exist already.
    const qint64 before = mallocCount();
    {
        HGraphicsScene scene(nullptr);
        Document doc = parsed(QStringLiteral("{\"Shapes\":[{\"Type\":1},{\"Type\":1}]}"));
        scene.loadFromJsonStream(doc);
        // The scene and the document are alive here as well, yet the difference is two, one for
        // each item.
        EXPECT_EQ(mallocCount() - before, 2);
    }
    // The destructor of the scene deletes the items it owns, so the count returns to where it
    // began.
    EXPECT_EQ(mallocCount(), before);
}

// Loads a whole sheet object through the template reader and checks both results, the items in the
// scene and the raw text on the sheet. Only the entry of type 1 becomes an item, while the raw
// text keeps both entries.
TEST(HGraphicsShapesTest, TemplateModelHandsShapesToTheScene)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getSheetByIndex(0);
    const QString shapes = QStringLiteral("[{\"Type\":1,\"Name\":\"图\"},{\"Type\":2}]");
    const struct {
        const char *name;
        // Members spliced into the sheet object after its column and row counts. The shapes inside
        // "RawShapes" are a JSON string, so their quotes are escaped first.
        QString extra;
        int items;
        QString rawShapes;
    } cases[] = {
        {"raw text", QStringLiteral("\"RawShapes\":\"%1\"")
                         .arg(QString(shapes).replace(QLatin1Char('"'), QStringLiteral("\\\""))),
         1, shapes},
        {"shapes of the object", QStringLiteral("\"Shapes\":%1").arg(shapes), 1, shapes},
        // The raw text wins over "Shapes", also when it is empty or no JSON.
        {"empty raw text", QStringLiteral("\"RawShapes\":\"\",\"Shapes\":%1").arg(shapes), 0,
         QString()},
        {"raw text that is no JSON", QStringLiteral("\"RawShapes\":\"[{\""), 0,
         QStringLiteral("[{")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Loading shapes adds to a scene, so the items of the previous case have to go first.
        sheet.getGraphicsSceneP()->clear();
        // A value no case expects: it shows that loading replaces the raw text, even by an empty
        // one.
        sheet.m_rawShapes = QStringLiteral("stale");
        Document doc = parsed(
            QStringLiteral("{\"ColumnCount\":4,\"RowCount\":3,%1}").arg(c.extra));
        HSheetModelJson(&book).loadSheetFromObj(doc, &sheet);
        EXPECT_EQ(sheet.getGraphicsSceneP()->items().size(), c.items);
        EXPECT_EQ(sheet.m_rawShapes, c.rawShapes);
    }
}

// ---- Export form ----

TEST(HGraphicsShapesTest, ExportShiftsToThePageAndWritesThePictureFile)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getSheetByIndex(0);
    book.setSheetName(0, QStringLiteral("sheet1"));
    // Two pictures go in first, so the item's own picture gets index 3 and can't be mixed up with
    // a first entry.
    ASSERT_EQ(book.picLibrary()->appendPic(QByteArray("one")), 1);
    ASSERT_EQ(book.picLibrary()->appendPic(QByteArray("two")), 2);
    auto *item = new HGraphicsRectItem(100, 50, 80, 40);
    sheet.getGraphicsSceneP()->addItem(item);
    item->setName(QStringLiteral("图"));
    item->setZValue(3);
    item->setText(QStringLiteral("中"));
    item->setAligns(HStyle::HAlignFlags(HStyle::AlignFlagLeft | HStyle::AlignFlagTop));
    HFont font;
    font.setFamily(QStringLiteral("宋体"));
    font.setPointSize(12);
    item->setFont(font);
    item->setBorderWidth(1);
    item->setBKColor(0xFFFFFFFF);
    item->setPluginInfo(QStringLiteral("{}"));
    item->setPluginType(QStringLiteral("chart"));
    item->setBKPic(QByteArray("picture"));
    item->setRawImageScale(true);
    item->setSheetNameList({QStringLiteral("表一")});
    item->setShowScrollBar(true);
    item->setHyperlink(QStringLiteral("h"));
    ASSERT_EQ(item->bkPic(), 3);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Document obj(rapidjson::kObjectType);
    // The offsets are added to the position, 100 - 60 = 40 and 50 - 26 = 24, and the size stays as
    // it is.
    item->exportToJsonObj(obj, obj.GetAllocator(), -60, -26, dir.path());
    const QString file = dir.path() + QStringLiteral("/sheet1_shape_3");
    // Replaced keys move to the end, each once; the black border gets its
    // colour text here although the saved form leaves it out.
    EXPECT_EQ(compact(obj),
              QStringLiteral("{\"Name\":\"图\",\"ID\":\"\",\"Type\":1,\"Width\":80.0,"
                             "\"Height\":40.0,\"X\":40.0,\"Y\":24.0,\"Z\":3.0,"
                             "\"Font\":{\"Name\":\"宋体\",\"Size\":12,\"FC\":\"#000000ff\"},"
                             "\"PluginInfo\":\"{}\",\"PluginType\":\"chart\",\"Text\":\"中\","
                             "\"AH\":1,\"AV\":16,\"BW\":1,\"BC\":\"#000000ff\","
                             "\"BKC\":\"#ffffffff\",\"BKPic\":\"%1\",\"AIS\":false,\"RIS\":true,"
                             "\"SNS\":[\"表一\"],\"HVR\":false,\"SS\":true,\"Hyperlink\":\"h\"}")
                  .arg(file));
    QFile written(file);
    // Stops the test here on failure, as nothing could be read from a file that didn't open.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("picture"));

    // Centred text has no align keys; no text, none at all. A folder that
    // cannot take the file still names it.
    item->setText(QString());
    Document plain(rapidjson::kObjectType);
    item->exportToJsonObj(plain, plain.GetAllocator(), 0, 0,
                          dir.path() + QStringLiteral("/missing"));
    EXPECT_FALSE(plain.HasMember("AH") || plain.HasMember("AV") || plain.HasMember("Align"));
    EXPECT_EQ(QString::fromUtf8(plain["BKPic"].GetString()),
              dir.path() + QStringLiteral("/missing/sheet1_shape_3"));
    item->setText(QStringLiteral("中"));
    // Centred both ways, the text is written and the two align keys are left out, so a reader has
    // to take centre as the default.
    item->setAligns(HStyle::AlignFlagCenter);
    Document centred(rapidjson::kObjectType);
    item->exportToJsonObj(centred, centred.GetAllocator(), 0, 0, dir.path());
    EXPECT_TRUE(centred.HasMember("Text"));
    EXPECT_FALSE(centred.HasMember("AH") || centred.HasMember("AV"));

    // A sheet name from a template cannot lead the file out of the folder.
    book.setSheetName(0, QStringLiteral("../外"));
    Document escaping(rapidjson::kObjectType);
    item->exportToJsonObj(escaping, escaping.GetAllocator(), 0, 0, dir.path());
    // Each dot becomes %2E and the slash %2F, so "../外" turns into part of one plain file name
    // inside the folder. Letters outside ASCII stay readable.
    EXPECT_EQ(QString::fromUtf8(escaping["BKPic"].GetString()),
              dir.path() + QStringLiteral("/%2E%2E%2F外_shape_3"));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/%2E%2E%2F外_shape_3")));
}

// ---- Geometry and mouse ----

TEST(HGraphicsShapesTest, ControlPointsMoveTheEdgesTheyStandOn)
{
    // Points run clockwise from the top-left corner: 0, 2, 4 and 6 are corners, 1, 3, 5 and 7 the
    // middles of the edges. For point 0 and a move of (5, -4), the left edge goes from 10 to 15
    // and the width from 100 to 95, the top from 20 to 16 and the height from 50 to 54. There is
    // no point 8, so nothing changes.
    const struct {
        int point;
        double dx, dy;
        const char *geometry;
    } cases[] = {
        {0, 5, -4, "15,16 95x54"}, {1, 5, -4, "10,16 100x54"}, {2, 5, -4, "10,16 105x54"},
        {3, 5, -4, "10,20 105x50"}, {4, 5, -4, "10,20 105x46"}, {5, 5, -4, "10,20 100x46"},
        {6, 5, -4, "15,20 95x46"}, {7, 5, -4, "15,20 95x50"},  {8, 5, -4, "10,20 100x50"},
        // Sizes stop at 0; the far edge stays where the move put it.
        {3, -150, 0, "10,20 0x50"}, {0, 0, 70, "10,90 100x0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.point);
        // A new item for each case, or the moves would add up.
        HGraphicsRectItem item(10, 20, 100, 50);
        item.moveControlPoint(c.point, c.dx, c.dy);
        EXPECT_EQ(geometry(item), QString::fromLatin1(c.geometry));
    }

    HGraphicsRectItem item(10, 20, 100, 50);
    // The position in the list is the number moveControlPoint takes. The middles are 10 + 100 / 2
    // = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(item.controlPointList(),
              QList<QPointF>({{10, 20}, {60, 20}, {110, 20}, {110, 45}, {110, 70}, {60, 70},
                              {10, 70}, {10, 45}}));
}

// One item goes through press, drag, hover, resize and deselection. The steps build on each other:
// every position below depends on where the earlier events left the item, so changing one means
// working out the rest again.
TEST(HGraphicsShapesTest, MouseMovesAndResizesTheSelectedItem)
{
    HSpreadsheet book;
    HGraphicsScene &scene = *book.getSheetByIndex(0)->getGraphicsSceneP();
    auto *item = new HGraphicsRectItem(10, 10, 100, 50);
    scene.addItem(item);

    // A press on the item selects it for moving; dragging moves it.
    sendMouse(scene, QEvent::GraphicsSceneMousePress, {50, 30}, Qt::LeftButton);
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(scene.currShapeItem(), item);
    EXPECT_EQ(scene.currOperateState(), HStyle::shapeOSControlMove);
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, {60, 45}, Qt::LeftButton);
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, {70, 45}, Qt::LeftButton);
    // The two drags cover (10, 15) and (10, 0), together (20, 15), which takes the item from 10,10
    // to 30,25. Two moves in a row show that the first one isn't counted twice.
    EXPECT_EQ(geometry(*item), QStringLiteral("30,25 100x50"));

    // Hovering near the bottom-right corner (130, 75) picks control point 4;
    // a press there and a drag resize the item.
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, {132, 72}, Qt::NoButton);
    // x = 132 lies beyond the right edge at 130, so a control point can be caught from slightly
    // outside the item.
    EXPECT_EQ(scene.currShapeItem(), item);
    EXPECT_EQ(scene.currControlPoint(), 4);
    // No release event was sent. A move without a held button is enough to end the drag, and
    // hovering over a control point picks it without starting a resize.
    EXPECT_EQ(scene.currOperateState(), HStyle::shapeOSNone);
    sendMouse(scene, QEvent::GraphicsSceneMousePress, {132, 72}, Qt::LeftButton);
    EXPECT_EQ(scene.currOperateState(), HStyle::shapeOSControlPoint);
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, {142, 92}, Qt::LeftButton);
    // The drag covers (10, 20), so 100x50 becomes 110x70 with the top-left corner fixed. The
    // bottom-right corner is now at (140, 95).
    EXPECT_EQ(geometry(*item), QStringLiteral("30,25 110x70"));

    // Just outside the hit square nothing is picked; a press on the empty
    // grid clears the selection.
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, {145, 95}, Qt::NoButton);
    // (145, 95) is 5 away from the corner and misses it, whereas the earlier (132, 72) was 2 and 3
    // away and hit.
    EXPECT_EQ(scene.currShapeItem(), nullptr);
    EXPECT_EQ(scene.currControlPoint(), -1);
    sendMouse(scene, QEvent::GraphicsSceneMousePress, {500, 500}, Qt::LeftButton);
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(scene.currShapeItem(), nullptr);
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, {520, 520}, Qt::LeftButton);
    // Dragging after a press on the empty grid has no item to work on, so the geometry stays.
    EXPECT_EQ(geometry(*item), QStringLiteral("30,25 110x70"));

    // The scene's index follows the item: it is found where it went.
    sendMouse(scene, QEvent::GraphicsSceneMousePress, {135, 90}, Qt::LeftButton);
    // (135, 90) is inside the item as it is now, 30 to 140 by 25 to 95, but outside the place
    // where it was added, 10 to 110 by 10 to 60.
    EXPECT_EQ(scene.currShapeItem(), item);
}

TEST(HGraphicsShapesTest, AShapeMakesTheWholeSheetUsed)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getSheetByIndex(0);
    sheet.setSingleCellText(2, 3, QStringLiteral("x"), QString());
    // Without shapes the used range ends at the last filled cell, given as column, then row.
    EXPECT_EQ(sheet.getMaxVaildCell(), HCell(2, 3));
    sheet.getGraphicsSceneP()->addItem(new HGraphicsRectItem(0, 0, 5, 5));
    // The shape covers only 5x5 at the origin, yet the range now runs to the last column and row.
    // Both are counted from 0, hence the - 1.
    EXPECT_EQ(sheet.getMaxVaildCell(), HCell(sheet.getColumnCount() - 1, sheet.getRowCount() - 1));
}

// ---- Drawing ----

TEST(HGraphicsShapesTest, PaintAndRenderDrawPixmapOutlineAndAlignedText)
{
    HGraphicsScene scene(nullptr);
    auto *item = new HGraphicsRectItem(10, 10, 80, 40);
    scene.addItem(item);
    QPixmap blue(4, 4);
    blue.fill(Qt::blue);
    item->setPixmap(blue);
    QStyleOptionGraphicsItem option;

    // Calls paint directly on a new white image, without a view or a transform. Pixel positions
    // therefore equal scene positions, and the item has to draw itself at its own 10,10.
    const auto painted = [&]() {
        QImage image(120, 70, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        item->paint(&painter, &option, nullptr);
        return image;
    };
    QImage image = painted();
    EXPECT_EQ(QColor(image.pixel(50, 30)), QColor(Qt::blue));
    // (10, 20) is on the left edge between two control points, so it shows the colour of the
    // outline alone: black here, red once the item is selected.
    EXPECT_EQ(QColor(image.pixel(10, 20)), QColor(Qt::black));
    item->setSelected(true);
    image = painted();
    EXPECT_EQ(QColor(image.pixel(10, 20)), QColor(Qt::red));
    // Control point 1 at (50, 10): a white square over the outline.
    EXPECT_EQ(QColor(image.pixel(50, 10)), QColor(Qt::white));
    // Also on the top edge, but well away from the control points at x = 10, 50 and 90, so the
    // outline shows.
    EXPECT_EQ(QColor(image.pixel(80, 10)), QColor(Qt::red));

    // render: text in the font colour where the aligns put it.
    item->setPixmap(QPixmap());
    // Full blocks give large areas of solid colour, which are easier to find in the pixels than
    // thin strokes.
    item->setText(QStringLiteral("██"));
    item->setFontColor(0xFF00FF00);
    HFont font;
    font.setPixelSize(12);
    item->setFont(font);
    // The thresholds leave room for smoothed glyph edges while ruling out the white ground and a
    // black outline. bottom() and right() of a QRect are the last row and column inside it, so the
    // loops include them.
    const auto greenIn = [](const QImage &img, const QRect &area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c(img.pixel(x, y));
                if (c.green() > 150 && c.red() < 100 && c.blue() < 100)
                    return true;
            }
        }
        return false;
    };
    // Opposite quarters of the 80x40 item. Text aligned to one corner must leave the other quarter
    // free of green.
    const QRect topLeft(10, 10, 40, 20);
    const QRect bottomRight(50, 30, 40, 20);
    const struct {
        const char *name;
        int aligns;
        bool inTopLeft, inBottomRight;
    } cases[] = {
        {"left top", HStyle::AlignFlagLeft | HStyle::AlignFlagTop, true, false},
        {"right bottom", HStyle::AlignFlagRight | HStyle::AlignFlagBottom, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        item->setAligns(HStyle::HAlignFlags(c.aligns));
        QImage img(120, 70, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        item->render(&painter);
        // Ends the drawing before the pixels are read, as the painter itself lives on until the
        // end of the loop body.
        painter.end();
        EXPECT_EQ(greenIn(img, topLeft), c.inTopLeft);
        EXPECT_EQ(greenIn(img, bottomRight), c.inBottomRight);
    }
}
