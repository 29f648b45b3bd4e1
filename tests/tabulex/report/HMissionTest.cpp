// The mission record as outside input (encoding, decoding of damaged and
// forged texts, the parameter and user-information forms, marker files) and
// one mission run in this process against a template saved here: result
// codes with their error files, parameters and user information applied to
// the report object, and the export worker's own steps.
#include "tabulex/report/HMission.h"
#include "tabulex/report/HMissionRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/report/MissionFixture.h"

namespace {

using TestSupport::readFile;
using TestSupport::errorFileId;

// Gives the four bytes most significant first, so 2 becomes 00 00 00 02. That is the form of the
// counts in a record, which lets the tests put together counts that do not fit the bytes after
// them.
QByteArray bigEndian32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

// Writes each UTF-16 code unit high byte first and puts no count in front. The caller adds the
// count with bigEndian32, right or wrong as the case needs; a character outside the basic plane
// takes two units, so four bytes.
QByteArray utf16(const QString &s)
{
    QByteArray b;
    for (const QChar c : s) {
        b += char(c.unicode() >> 8);
        b += char(c.unicode() & 0xFF);
    }
    return b;
}

} // namespace

// The count before each text is in bytes, not characters: "4" is one character and has count 2,
// the two Chinese characters have count 4. With two counts of four bytes each the record is 14
// bytes long, which is 20 characters of Base64 with one padding sign.
TEST(MissionRecord, EncodesTheGoldenBytesOfATwoItemRecord)
{
    const QByteArray text = HMission::encode({QStringLiteral("4"), QStringLiteral("报表")});
    // The hex form is checked before the Base64 text so that a change of the layout shows as
    // readable bytes in the failure message.
    EXPECT_EQ(TestSupport::hexBytes(QByteArray::fromBase64(text)),
              QStringLiteral("00 00 00 02 00 34 00 00 00 04 62 a5 88 68"));
    EXPECT_EQ(text, QByteArray("AAAAAgA0AAAABGKliGg="));
    // A null text is the count 0xFFFFFFFF and reads back empty.
    EXPECT_EQ(HMission::encode({QString(), QStringLiteral("x")}), QByteArray("/////wAAAAIAeA=="));
}

TEST(MissionRecord, RoundTripsTextsOfEveryKind)
{
    // The texts cover a null and an empty string, the parameter signs, a surrogate pair, a line
    // break and a long text. The 70000 letters take 140000 bytes, so their count does not fit in
    // 16 bits.
    const QStringList items = {
        QStringLiteral("4"), QString(), QStringLiteral(""), QStringLiteral("/tmp/报表 模板.cel"),
        QStringLiteral("a=1;b= x ;"), QString::fromUtf8("\xF0\x9F\x98\x80 outside the plane"),
        QStringLiteral("line\nbreak"), QString(70000, QChar(u'Z'))};
    QStringList decoded;
    ASSERT_TRUE(HMission::decode(HMission::encode(items), decoded));
    // Has to stop the test when the sizes differ, because the loop below indexes decoded by the
    // positions of items.
    ASSERT_EQ(decoded.size(), items.size());
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(decoded.at(i), items.at(i).isNull() ? QStringLiteral("") : items.at(i)) << i;
}

TEST(MissionRecord, SkipsCharactersOutsideTheAlphabet)
{
    const QByteArray clean = HMission::encode({QStringLiteral("3"), QStringLiteral("/tmp/t.cel")});
    QByteArray noisy;
    // Puts two foreign characters after each character of the record, in turn a line break, a
    // space with a star, and a tab with a dot. None of them belongs to the Base64 alphabet, and
    // "=" is left out of the noise because it is the padding sign.
    for (int i = 0; i < clean.size(); ++i) {
        noisy += clean.at(i);
        noisy += (i % 3 == 0) ? "\r\n" : (i % 3 == 1 ? " *" : "\t.");
    }
    QStringList decoded;
    ASSERT_TRUE(HMission::decode(noisy, decoded));
    EXPECT_EQ(decoded, QStringList({QStringLiteral("3"), QStringLiteral("/tmp/t.cel")}));
}

// Damaged and forged records: refused, nothing read past the data, the
// texts before the damage kept (they may name the export directory).
TEST(MissionRecord, RefusesRecordsThatAreNotWhole)
{
    // One sound text, count 2 and the two bytes of "4", stands before the damage in the cases that
    // use it. They then expect one text to be left, or two where the second count is valid.
    const QByteArray first = bigEndian32(2) + utf16(QStringLiteral("4"));
    // Each damaged case breaks one rule only. 0x7FFFFFFE is even, so only the length can refuse
    // it; count 4 is followed by the two bytes of "x"; count 3 has its three bytes, so only its
    // oddness is wrong. The field "whole" is the expected return value, and "items" the number of
    // texts left in the list even when decoding fails.
    struct Case {
        const char *what;
        QByteArray bytes;
        bool whole;
        int items;
    } cases[] = {
        {"empty", QByteArray(), true, 0},
        {"count far past the end", first + bigEndian32(0x7FFFFFFE) + "ab", false, 1},
        {"count just past the end", first + bigEndian32(4) + utf16(QStringLiteral("x")), false, 1},
        {"odd count", first + bigEndian32(3) + "abc", false, 1},
        {"a count cut short", first + QByteArray(3, '\0'), false, 1},
        {"null text", first + bigEndian32(0xFFFFFFFF), true, 2},
        {"empty text", first + bigEndian32(0), true, 2},
    };
    for (const Case &c : cases) {
        QStringList decoded;
        EXPECT_EQ(HMission::decode(c.bytes.toBase64(), decoded), c.whole) << c.what;
        EXPECT_EQ(decoded.size(), c.items) << c.what;
    }
}

TEST(MissionRecord, SplitsTheParameterText)
{
    using Map = QMap<QString, QString>;
    // Pieces are cut at ";" and then at their first "=", so "x=a=b" gives x the value "a=b". A
    // later piece of the same name wins, a piece without "=" is dropped, and an empty name or
    // value is kept. White space is trimmed and collapsed in names only. The encoded signs have to
    // be decoded after the cutting: otherwise "beta%3Brole%3Dadmin" would become two parameters.
    struct Case {
        const char *text;
        Map expected;
    } cases[] = {
        {"a=1;b=2", Map{{"a", "1"}, {"b", "2"}}},
        {"a=1;a=2;", Map{{"a", "2"}}},
        {"  big \t  region  = keeps  its spaces ;", Map{{"big region", " keeps  its spaces "}}},
        {"x=a=b;", Map{{"x", "a=b"}}},
        {"noequals;;=v;c=", Map{{"", "v"}, {"c", ""}}},
        {"", Map{}},
        // A value written as a link's "Params" writes it: its own ";", "="
        // and "%" encoded; any other "%" as written.
        {"t=beta%3Brole%3Dadmin;q=q%3dC2;p=50%25;u=a%20b", Map{{"t", "beta;role=admin"},
                                                             {"q", "q=C2"},
                                                             {"p", "50%"},
                                                             {"u", "a%20b"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HMission::splitParamText(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(MissionRecord, NamesUserInfoDataTypes)
{
    // The names are matched exactly, case included: "Int" is 2 but "int" is 0, the value for a
    // name that is not known. The mission tests below meet the same 0 for "Other" and for an entry
    // without a type.
    const QPair<const char *, int> cases[] = {{"String", 1}, {"Int", 2},   {"Double", 3},
                                              {"DateTime", 4}, {"Bool", 5}, {"int", 0},
                                              {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(HMission::userInfoDataType(QLatin1String(c.first)), c.second) << c.first;
}

TEST(MissionRecord, MarkerFilesOnlyForPlainIdsAndAppended)
{
    QTemporaryDir root;
    const QString platform = root.path() + QStringLiteral("/server/bin");
    // An id becomes part of a path, so only plain ASCII digits of limited length will do. The list
    // tries an empty id, path steps, a space, a sign, 19 digits and full-width digits, which Qt's
    // own digit test would accept.
    for (const char *bad : {"", "../10001", "10001/..", "1 2", "１２", "1234567890123456789", "-5"}) {
        EXPECT_TRUE(HMission::markerFolder(platform, QString::fromUtf8(bad)).isEmpty()) << bad;
        EXPECT_FALSE(HMission::appendStartMarker(platform, QString::fromUtf8(bad), 1)) << bad;
    }
    // The refused calls must not have created a folder on the way either: the root is still empty,
    // without "server" or "export".
    EXPECT_EQ(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());

    const QString id = QStringLiteral("10001");
    // The export folder lies beside the folder that holds "bin", two steps up from the platform
    // path: root/server/bin leads to root/export.
    EXPECT_EQ(HMission::startMarkerPath(platform, id), root.path() + "/export/10001/10001.txt");
    EXPECT_EQ(HMission::finishMarkerPath(platform, id), root.path() + "/export/10001/_10001.txt");
    // The folder does not exist before this call, so appending the first marker also creates it.
    // The second call must add to the file: each entry is the id, "_", the counter and a space.
    ASSERT_TRUE(HMission::appendStartMarker(platform, id, 3));
    ASSERT_TRUE(HMission::appendStartMarker(platform, id, 4));
    EXPECT_EQ(readFile(HMission::startMarkerPath(platform, id)), QByteArray("10001_3 10001_4 "));
    // Both calls write to the same file, and the second must keep what the first one wrote; the
    // expected text is the two pieces joined.
    ASSERT_TRUE(HMission::appendFinishMarker(platform, id, false));
    ASSERT_TRUE(HMission::appendFinishMarker(platform, id, true));
    EXPECT_EQ(readFile(HMission::finishMarkerPath(platform, id)), QByteArray(" readyclose"));
}

// ---- Mission runs against a saved template (no export that needs data) ----

class MissionRunTest : public MissionFixture
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves only the function it stands in. Without this wrapper SetUp would
        // go on and use m_platform after a failed base set-up.
        ASSERT_NO_FATAL_FAILURE(MissionFixture::SetUp());
        templateFile = m_platform->root() + QStringLiteral("/params.cel");
        ASSERT_TRUE(saveTemplate(templateFile, {"region", "big city", "unset"}));
        // Text that begins like a JSON object and breaks off. It exists and can be read, so a
        // mission given this file fails at loading (3009) and not at finding it (3010).
        QFile broken(m_platform->root() + QStringLiteral("/broken.cel"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{\"not\": a template");
    }

    // Saves a template of one empty sheet declaring parameters of these names.
    static bool saveTemplate(const QString &file, std::initializer_list<const char *> names)
    {
        HTabulex design(nullptr, 1);
        // Names are added as given, without a check for duplicates; the test of a template that
        // declares "region" twice depends on that.
        for (const char *name : names) {
            auto *param = new HReportParam(design.getReportParams());
            param->setName(QString::fromUtf8(name));
            design.getReportParams()->addReportParam(param);
        }
        return design.saveToFile(file) == 0;
    }

    // A full record: type 0 (nothing exported) with the saved template.
    QStringList record() const
    {
        // Tests start from this record and change single items, by number or by the HMission item
        // names. It has to reach at least item 17, the cells to export, because a case below
        // assigns that item directly.
        return missionItems(QStringLiteral("0"), templateFile);
    }

    int run(HMissionRun &mission, const QStringList &items)
    {
        // The mission id that run() hands back is dropped here. The mission itself belongs to the
        // caller, so that its report can be examined after the run.
        QString id;
        return mission.run(HMission::encode(items), id);
    }

    const HReportParam *param(const HMissionRun &mission, const QString &name) const
    {
        // The mission must still hold its report, and the pointer returned belongs to that report.
        // An unknown name comes back as null, which the tests of ignored parameters rely on.
        const HReportParams *params = mission.report()->getReportParams();
        return params->at(params->containReportParam(name));
    }
};

TEST_F(MissionRunTest, ResultCodesLeaveTheirErrorFiles)
{
    // Each case changes a sound record, so the result can be put down to that change. The result
    // is expected twice, as the return value of run() and as the id in the error file, with 0 for
    // success.
    struct Case {
        const char *what;
        std::function<void(QStringList &)> change;
        int result;
    };
    // Some odd input is tolerated: a type that is not a number, surplus items, or cells to export
    // that are not JSON still end with 0. User information is stricter and must be a JSON array: a
    // sound object gives 110 just as broken text does. 17 items are enough, so the cells item may
    // be missing.
    const Case cases[] = {
        {"type 0", [](QStringList &) {}, 0},
        {"type not a number", [](QStringList &r) { r[0] = QStringLiteral("xlsx"); }, 0},
        {"17 items", [](QStringList &r) { r = r.mid(0, 17); }, 0},
        {"extra items", [](QStringList &r) { r << QStringLiteral("20") << QStringLiteral("21"); }, 0},
        {"repaint without Shapes", [](QStringList &r) { r[13] = QStringLiteral(R"({"ShapeName":"c"})"); }, 0},
        {"template missing", [](QStringList &r) { r[1] += QStringLiteral(".gone"); }, 3010},
        {"template empty", [](QStringList &r) { r[1].clear(); }, 3010},
        {"template does not load", [](QStringList &r) { r[1].replace("params.cel", "broken.cel"); }, 3009},
        {"user info an object", [](QStringList &r) { r[7] = QStringLiteral(R"({"key":"a"})"); }, 110},
        {"user info not JSON", [](QStringList &r) { r[7] = QStringLiteral("region=1"); }, 110},
        {"type 1", [](QStringList &r) { r[0] = QStringLiteral("1"); }, 0},
        {"type 7", [](QStringList &r) { r[0] = QStringLiteral("7"); }, 0},
        // The parameter text of type 8 is the repaint request: an empty one
        // is refused; a sound one writes the parameter file.
        {"type 8 without a request", [](QStringList &r) { r[0] = QStringLiteral("8"); }, 2004},
        {"type 8", [](QStringList &r) {
             // The type decides how item 4 is read: here it is a JSON object and not the usual
             // "name=value;" text, so both items have to change together.
             r[0] = QStringLiteral("8");
             r[4] = QStringLiteral(R"({"Initiator":"region","Params":"region=东"})");
         }, 0},
        {"repaint with Shapes", [](QStringList &r) { r[13] = QStringLiteral(R"({"Shapes":[]})"); }, 0},
        {"cells to export not JSON", [](QStringList &r) { r[17] = QStringLiteral("A1"); }, 0},
        {"asks for parameters", [](QStringList &r) { r[0] = QStringLiteral("4"); r[11] = QStringLiteral("1"); },
         0},
    };
    for (const Case &c : cases) {
        // Clears the folder so that an error or parameter file of the case before cannot pass for
        // one of this case.
        QDir(exportDir).removeRecursively();
        QStringList items = record();
        c.change(items);
        HMissionRun mission;
        EXPECT_EQ(run(mission, items), c.result) << c.what;
        EXPECT_EQ(errorFileId(exportDir), c.result) << c.what;
        // Types 1 and 8 and a run that asks for parameters end with the
        // parameter file.
        const bool paramFile = items.size() > 11
                && (items.at(0) == QLatin1String("1") || items.at(0) == QLatin1String("8")
                    || items.at(11) == QLatin1String("1"));
        // The type alone is not enough: "type 8 without a request" asks for the parameter file
        // too, but fails with 2004 and must leave none.
        EXPECT_EQ(QFile::exists(exportDir + QStringLiteral("/reportParams.json")),
                  c.result == 0 && paramFile)
                << c.what;
        if (c.result == 0 && mission.report()) {
            // Any text in item 13 makes the report a repaint one, with or without "Shapes" in it.
            // Even the record cut to 17 items still has this item.
            EXPECT_EQ(mission.report()->isRepaintReport(), !items.at(13).isEmpty()) << c.what;
        }
    }
}

// Damage that leaves no export directory of the mission's own (no mission
// id read) writes no error file anywhere.
TEST_F(MissionRunTest, RefusedRecordsWithAndWithoutAnExportDirectory)
{
    // The first seven items include the mission id, the first five do not. That is why this
    // damaged record can leave its error file in the export folder while the shorter ones below
    // cannot.
    const QByteArray head = HMission::encode(record().mid(0, 7));
    const QByteArray forged =
        (QByteArray::fromBase64(head) + bigEndian32(0x7FFFFFF0) + "xy").toBase64();
    HMissionRun withDir;
    QString id;
    EXPECT_EQ(withDir.run(forged, id), 107);
    EXPECT_EQ(errorFileId(exportDir), 107);

    // Has to go first, since the last check takes a missing folder as proof that none of the
    // following runs created it.
    QDir(exportDir).removeRecursively();
    // The empty text and "%%%", which has no character of the alphabet, both decode to no items.
    // HMission::decode accepts an empty record as whole, so it is the run that has to refuse it
    // with 107.
    for (const QByteArray &text : {QByteArray(), QByteArray("%%%"), HMission::encode(record().mid(0, 2)),
                                   HMission::encode(record().mid(0, 5))}) {
        HMissionRun mission;
        EXPECT_EQ(mission.run(text, id), 107);
    }
    EXPECT_EQ(QDir(m_platform->root()).entryList({QStringLiteral("error.json")}, QDir::Files),
              QStringList());
    EXPECT_FALSE(QFile::exists(exportDir));
}

TEST_F(MissionRunTest, AppliesParametersThenUserInformation)
{
    QStringList items = record();
    // The second "region" wins, and the name "big   city" is collapsed to match the declared "big
    // city" while its value keeps its spaces. "nobody" and the empty name are not declared in the
    // template, and parameter text does not add parameters.
    items[HMission::ParamTextItem] =
        QStringLiteral("region=东;region=西; big   city =  two  spaces ;nobody=1;=x");
    // User information, unlike the parameter text, adds names the template lacks: "added" and
    // "nomore" come to the three declared ones, which makes five. An entry with a key only gives
    // an empty value and type 0.
    items[HMission::UserInfoItem] = QStringLiteral(
        R"([{"key":"unset","dataType":"Int","value":"7"},{"key":"added","dataType":"Other","value":"v"},{"key":"nomore"}])");
    HMissionRun mission;
    ASSERT_EQ(run(mission, items), 0);
    ASSERT_NE(mission.report(), nullptr);
    // The text is stored as it came in, with its duplicates and spaces, not put together again
    // from the values applied.
    EXPECT_EQ(mission.report()->paramsStr(), items.at(HMission::ParamTextItem));

    // A dataType of -1 means that the type is not compared. The system flag tells the two sources
    // apart: it is set for parameters from the user information and not for those from the
    // parameter text.
    struct Expect {
        const char *name;
        const char *value;
        int dataType;
        bool system;
    } expected[] = {
        {"region", "西", -1, false},
        {"big city", "  two  spaces ", -1, false},
        {"unset", "7", 2, true},
        {"added", "v", 0, true},
        {"nomore", "", 0, true},
    };
    for (const Expect &e : expected) {
        const HReportParam *p = param(mission, QString::fromUtf8(e.name));
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_EQ(p->value(), QString::fromUtf8(e.value)) << e.name;
        EXPECT_TRUE(p->isValueChanged()) << e.name;
        if (e.dataType >= 0) {
            EXPECT_EQ(p->dataType(), e.dataType) << e.name;
        }
        EXPECT_EQ(p->isSystemParam(), e.system) << e.name;
    }
    EXPECT_EQ(param(mission, QStringLiteral("nobody")), nullptr);
    EXPECT_EQ(param(mission, QString()), nullptr);
    EXPECT_EQ(mission.report()->getReportParams()->count(), 5);
    // Every parameter holds a caller value now: asking for them exports.
    EXPECT_TRUE(mission.report()->getReportParams()->isAllActualValue());
}

// A name given again in the user information sets the parameter it named
// first, the empty name included; where the template declares a name twice,
// the first declared takes the value, as a look-up by name finds it.
TEST_F(MissionRunTest, UserInformationSetsOneParameterAName)
{
    const QString twiceFile = m_platform->root() + QStringLiteral("/twice.cel");
    ASSERT_TRUE(saveTemplate(twiceFile, {"region", "region", "unset"}));
    QStringList items = missionItems(QStringLiteral("0"), twiceFile);
    // Traced through: "region" sets the first parameter to "a" and at the end to "7" with type
    // Int; "new" is added as the fourth and then changed to "2"; the empty name is added as the
    // fifth and then changed to "e2". The second declared "region" is not touched.
    items[HMission::UserInfoItem] = QStringLiteral(
        R"([{"key":"region","value":"a"},{"key":"new","value":"1"},{"key":"","value":"e1"},)"
        R"({"key":"new","value":"2"},{"key":"","value":"e2"},)"
        R"({"key":"region","dataType":"Int","value":"7"}])");
    HMissionRun mission;
    ASSERT_EQ(run(mission, items), 0);
    const HReportParams *params = mission.report()->getReportParams();
    // In order: the template's three, then the two new names.
    const struct {
        const char *name;
        const char *value;
        bool system;
    } expected[] = {
        {"region", "7", true}, {"region", "", false}, {"unset", "", false},
        {"new", "2", true},    {"", "e2", true},
    };
    // Stops on a different count, since the loop uses the same index for the expected array. The
    // parameters are compared by position because a look-up by name would never reach the second
    // "region".
    ASSERT_EQ(params->count(), int(std::size(expected)));
    for (int i = 0; i < params->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(params->at(i)->name(), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(params->at(i)->value(), QString::fromUtf8(expected[i].value));
        EXPECT_EQ(params->at(i)->isSystemParam(), expected[i].system);
    }
    EXPECT_EQ(params->at(0)->dataType(), 2);
}

// A repaint run with "Shapes" keeps the plug-in information of the named
// shapes only and drops the sheet's background picture; the cells to export
// are written into the loaded template. Type 8 locks its initiator.
TEST_F(MissionRunTest, RepaintShapesAndCellsToExportReachTheLoadedTemplate)
{
    const QString shapesFile = m_platform->root() + QStringLiteral("/shapes.cel");
    // Kept outside the block because the design, and the sheet with it, is gone at its end, while
    // the name is still needed for the cells to export.
    QString sheetName;
    {
        HTabulex design(nullptr, 1);
        HDBSheet *sheet = design.getDBSheetByIndex(0);
        ASSERT_NE(sheet, nullptr);
        sheetName = sheet->sheetName();
        for (const char *name : {"kept", "named", "other"}) {
            auto *item = new HGraphicsRectItem(10, 10, 40, 30);
            item->setName(QString::fromUtf8(name));
            item->setPluginInfo(QStringLiteral(R"({"chart":1})"));
            sheet->getGraphicsSceneP()->addItem(item);
        }
        // The template needs a picture of its own; without one, the later check that the
        // background is empty would prove nothing.
        design.setSheetBKImage(TestSupport::filledPng(Qt::red, 2, 2));
        ASSERT_EQ(design.saveToFile(shapesFile), 0);
        // The template writer keeps only the shapes a template brought in:
        // the scene's shapes go into the file's first sheet by hand.
        rapidjson::Document doc;
        const QByteArray saved = readFile(shapesFile);
        doc.Parse(saved.constData(), size_t(saved.size()));
        // The members are tested before they are used: RapidJSON's operator[] requires that the
        // member exists, and the first element requires an array that is not empty.
        ASSERT_TRUE(doc.IsObject() && doc.HasMember("SheetArray") && doc["SheetArray"].IsArray()
                    && !doc["SheetArray"].Empty());
        // The values written have to come from the document's own allocator, so that they live as
        // long as the document that is written out below.
        sheet->getGraphicsSceneP()->saveToJsonStream(doc["SheetArray"][0], doc.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        // The block's end closes this file and so flushes it; the mission that loads the template
        // must not run before that.
        QFile file(shapesFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(buffer.GetString(), qint64(buffer.GetSize()));
    }
    QStringList items = record();
    items[HMission::TemplateFileItem] = shapesFile;
    // "kept" is named by ShapeName and "named" by an entry of Shapes. An entry whose Name is a
    // number and a bare string name no shape, so "other" loses its plug-in information.
    items[HMission::RepaintDescItem] =
        QStringLiteral(R"({"ShapeName":"kept","Shapes":[{"Name":"named"},{"Name":3},"other"]})");
    items[HMission::CellsToExportItem] =
        QStringLiteral(R"([{"SheetName":"%1","Cells":[{"X":2,"Y":3,"T":"=1+2"}]}])").arg(sheetName);
    HMissionRun mission;
    ASSERT_EQ(run(mission, items), 0);
    HTabulex *report = mission.report();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isRepaintReport());
    EXPECT_TRUE(report->sheetBKImage().isEmpty());
    HDBSheet *sheet = report->getDBSheetByIndex(0);
    ASSERT_NE(sheet, nullptr);
    QMap<QString, QString> infos;
    for (QGraphicsItem *item : sheet->getGraphicsSceneP()->items()) {
        if (auto *shape = dynamic_cast<HGraphicsRectItem *>(item))
            infos.insert(shape->name(), shape->pluginInfo());
    }
    // The shape "other" is still in the scene; only its information is emptied.
    EXPECT_EQ(infos, (QMap<QString, QString>{{QStringLiteral("kept"), QStringLiteral(R"({"chart":1})")},
                                             {QStringLiteral("named"), QStringLiteral(R"({"chart":1})")},
                                             {QStringLiteral("other"), QString()}}));
    // The cells are kept by sheet name, with X as the first coordinate. The cell still holds the
    // expression "=1+2" because type 0 exports nothing; the type 7 run below gives its generated
    // text "3".
    EXPECT_EQ(report->needExportCellsMap().value(sheetName), QList<HCell>{HCell(2, 3)});
    EXPECT_EQ(sheet->getCellText(2, 3), QStringLiteral("=1+2"));
    EXPECT_TRUE(sheet->isSingleCellExpression(2, 3));

    // Type 7 exports and writes the named cells' generated texts; a sheet
    // that is not in the report is left out.
    QDir(exportDir).removeRecursively();
    // This record goes back to the template from SetUp. The sheet name still fits because both
    // templates are built as a new HTabulex with one sheet and neither renames it.
    items = record();
    items[HMission::ExportTypeItem] = QStringLiteral("7");
    items[HMission::CellsToExportItem] =
        QStringLiteral(R"([{"SheetName":"%1","Cells":[{"X":2,"Y":3,"T":"=1+2"},{"X":1,"Y":1}]},)"
                       R"({"SheetName":"gone","Cells":[{"X":1,"Y":1}]}])")
            .arg(sheetName);
    HMissionRun cellsInfo;
    EXPECT_EQ(run(cellsInfo, items), 0);
    // The cells come out in the order of the request, not sorted. Cell 1,1 was asked for without a
    // text and is empty in the template, so it is listed with an empty "T".
    EXPECT_EQ(readFile(exportDir + QStringLiteral("/cellsInfo.json")),
              QStringLiteral(R"([{"SheetName":"%1","Cells":[{"X":2,"Y":3,"T":"3"},{"X":1,"Y":1,"T":""}]}])")
                  .arg(sheetName)
                  .toUtf8());

    items = record();
    items[HMission::ExportTypeItem] = QStringLiteral("8");
    items[HMission::ParamTextItem] = QStringLiteral(R"({"Initiator":"region","Params":"region=东"})");
    HMissionRun repaintParams;
    EXPECT_EQ(run(repaintParams, items), 0);
    const HReportParam *region = param(repaintParams, QStringLiteral("region"));
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->isLocked());
    // "Params" within the request is itself "name=value" text and is applied to the report, so the
    // initiator has its value as well as its lock.
    EXPECT_EQ(region->rawValue(), QStringLiteral("东"));
    // Type 8 does not store its request as the parameter text.
    EXPECT_EQ(repaintParams.report()->paramsStr(), QString());
    EXPECT_TRUE(QFile::exists(exportDir + QStringLiteral("/reportParams.json")));
}

TEST_F(MissionRunTest, AdditionInformationTakesBooleansOnly)
{
    QStringList items = record();
    items[HMission::AdditionInfoItem] = QStringLiteral(R"({"RPT":true})");
    HMissionRun spread;
    ASSERT_EQ(run(spread, items), 0);
    EXPECT_TRUE(spread.report()->isSpreadReport());

    // The text "true" is not the boolean true: it is ignored without an error, and the report
    // stays an ordinary one.
    items[HMission::AdditionInfoItem] = QStringLiteral(R"({"RPT":"true"})");
    HMissionRun text;
    ASSERT_EQ(run(text, items), 0);
    EXPECT_FALSE(text.report()->isSpreadReport());
}

TEST_F(MissionRunTest, ExportWorkerStepsMarkersLogsAndRelease)
{
    // The runs below are given the address of this object, so it is declared before them and
    // outlives them. Its id becomes part of the log file's name and its counter part of the start
    // marker, here "10001_5 ".
    HMissionRun::Worker worker;
    worker.workerId = QStringLiteral("3");
    worker.missionCounter = 5;

    // Fewer than 17 items: refused before anything else, with its log line.
    HMissionRun shortRun(&worker);
    EXPECT_EQ(run(shortRun, record().mid(0, 16)), 107);
    EXPECT_TRUE(readFile(logFile(QStringLiteral("error_"))).startsWith("argvList.count() < 17: 16 "));
    // The record was refused before its start marker, although the mission id is among its 16
    // items.
    EXPECT_FALSE(QFile::exists(HMission::startMarkerPath(g_platformPath, QStringLiteral("10001"))));

    HMissionRun full(&worker);
    EXPECT_EQ(run(full, record()), 0);
    EXPECT_EQ(readFile(HMission::startMarkerPath(g_platformPath, QStringLiteral("10001"))),
              QByteArray("10001_5 "));
    // With a worker the report is released by the end of the run, so it cannot be examined
    // afterwards as in the tests above, which run without one.
    EXPECT_EQ(full.report(), nullptr);
    // The whole log is compared, so this also shows that the refused short record left no line in
    // it.
    EXPECT_EQ(readFile(logFile(QStringLiteral("log_export3_"))), QByteArray("export mission: 10001\n"));

    // An id that is no plain number names no marker and no folder: no
    // export folder is its own, and the record is refused.
    QStringList forged = record();
    forged[HMission::MissionIdItem] = QStringLiteral("../../etc");
    HMissionRun odd(&worker);
    EXPECT_EQ(run(odd, forged), 107);
    EXPECT_FALSE(QFile::exists(m_platform->root() + QStringLiteral("/etc")));
    // The error log already begins with the line of the short record, so the new line is looked
    // for anywhere in the file.
    EXPECT_TRUE(readFile(logFile(QStringLiteral("error_")))
                    .contains("mission refused (export folder not the mission's own)"));
}
