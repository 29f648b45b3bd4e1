/*
 * Checks the input options attached to a cell: their JSON form, their equality, and the store that
 * keeps them for the cells of a sheet. The JSON tests build a record with makeInfo, pass it
 * through saved and loaded, and compare the one-line text from describe, so a failure shows all
 * the fields at once. The store tests run on a real sheet in a workbook, because options are kept
 * for the cell's data record and not for its address. A record therefore has to exist before
 * options can be set for its cell.
 */
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// The defaults equal those of a fresh record, so a test names only the fields it is about.
HCellTypeInfo makeInfo(const QMap<QString, QString> &options, bool multiSelect = false,
                       bool showEditBox = false, int dateStyle = 0, int fileSizeLimit = 0)
{
    HCellTypeInfo info;
    info.setControlOptions(options);
    info.setMultiSelect(multiSelect);
    info.setShowEditBox(showEditBox);
    info.setDateStyle(dateStyle);
    info.setFileSizeLimit(fileSizeLimit);
    return info;
}

// All five fields on one line: "{1=Yes|2=A,B} ms=1 seb=0 dst=3 fsl=100".
QString describe(const HCellTypeInfo &info)
{
    QStringList options;
    // QMap iterates in key order, so the text does not depend on the order in which options were
    // inserted. This is also why 否 comes before 是 in the expected texts.
    for (auto it = info.controlOptions().cbegin(); it != info.controlOptions().cend(); ++it)
        options.append(it.key() + QLatin1Char('=') + it.value());
    return QStringLiteral("{%1} ms=%2 seb=%3 dst=%4 fsl=%5")
        .arg(options.join(QLatin1Char('|')))
        .arg(int(info.isMultiSelect()))
        .arg(int(info.isShowEditBox()))
        .arg(info.dateStyle())
        .arg(info.fileSizeLimit());
}

QString saved(const HCellTypeInfo &info)
{
    // Starts as an object because rapidjson accepts members only on an object; a default document
    // is null.
    rapidjson::Document doc(rapidjson::kObjectType);
    info.saveToJsonStream(doc, doc.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return QString::fromUtf8(buffer.GetString());
}

// Loads on top of a copy of the start record, so a test can see which fields the JSON replaced and
// which it left alone. Text that does not parse returns the start record unchanged.
HCellTypeInfo loaded(const QString &json, const HCellTypeInfo &start = HCellTypeInfo())
{
    rapidjson::Document doc;
    doc.Parse(json.toUtf8().constData());
    HCellTypeInfo info = start;
    if (!doc.HasParseError())
        info.loadFromJsonStream(doc);
    return info;
}

} // namespace

TEST(HCellTypeInfoTest, SavesAllMembersInOrder)
{
    // Keys and values are saved as two parallel comma-separated lists. A comma inside a value is
    // written as @#& so that it does not split the value: "Yes" and "A,B" become "Yes,A@#&B",
    // which still splits into two parts.
    EXPECT_EQ(saved(makeInfo({{"1", "Yes"}, {"2", "A,B"}}, true, false, 3, 100)),
              R"({"Opt":{"K":"1,2","V":"Yes,A@#&B"},"MS":true,"SEB":false,"DST":3,"FSL":100})");
    // No options, no "Opt"; the one option "" -> "" keeps its two empty texts.
    EXPECT_EQ(saved(HCellTypeInfo()), R"({"MS":false,"SEB":false,"DST":0,"FSL":0})");
    EXPECT_EQ(saved(makeInfo({{"", ""}})),
              R"({"Opt":{"K":"","V":""},"MS":false,"SEB":false,"DST":0,"FSL":0})");
}

TEST(HCellTypeInfoTest, RoundTrip)
{
    // Expected texts are written out instead of compared with the input, because some records do
    // not come back unchanged. The key "a,b" is saved as it is and splits into the keys a and b;
    // the single value v goes to a, and b is left with an empty text.
    const struct {
        const char *name;
        HCellTypeInfo info;
        QString expected; // after save and load into a fresh record
    } cases[] = {
        // Empty options stay empty; only the option "" -> "" itself comes
        // back as that option.
        {"defaults", HCellTypeInfo(), "{} ms=0 seb=0 dst=0 fsl=0"},
        {"flags and numbers", makeInfo({}, true, true, -2, 2048), "{} ms=1 seb=1 dst=-2 fsl=2048"},
        {"the option \"\" -> \"\"", makeInfo({{"", ""}}, true), "{=} ms=1 seb=0 dst=0 fsl=0"},
        {"comma in a value", makeInfo({{"1", "Yes"}, {"2", "A,B"}}),
         "{1=Yes|2=A,B} ms=0 seb=0 dst=0 fsl=0"},
        // The split drops an empty last value; the key keeps its empty text.
        {"empty last value", makeInfo({{"a", "1"}, {"b", ""}}), "{a=1|b=} ms=0 seb=0 dst=0 fsl=0"},
        {"only an empty value", makeInfo({{"a", ""}}), "{a=} ms=0 seb=0 dst=0 fsl=0"},
        {"non-ASCII", makeInfo({{"是", "男"}, {"否", "女"}}), "{否=女|是=男} ms=0 seb=0 dst=0 fsl=0"},
        // The escape itself is not escaped, so it reads back as a comma.
        {"escape text in a value", makeInfo({{"k", "x@#&y"}}), "{k=x,y} ms=0 seb=0 dst=0 fsl=0"},
        // Keys are not escaped.
        {"comma in a key", makeInfo({{"a,b", "v"}}), "{a=v|b=} ms=0 seb=0 dst=0 fsl=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(loaded(saved(c.info))), c.expected);
    }
}

TEST(HCellTypeInfoTest, LoadTakesOnlyWellShapedMembers)
{
    // A member of the wrong JSON type is skipped and its field keeps the value it had; the number
    // 1 does not count as a bool, nor 1.5 as an int. "Opt" is used only when both K and V are
    // strings. Keys and values are then paired by position: keys without a partner get an empty
    // text, and surplus values are ignored.
    const struct {
        const char *name;
        const char *json;
        QString expected;
    } cases[] = {
        {"empty object", "{}", "{} ms=0 seb=0 dst=0 fsl=0"},
        {"not an object", "[1,2]", "{} ms=0 seb=0 dst=0 fsl=0"},
        {"wrong types",
         R"({"Opt":"a","MS":1,"SEB":"true","DST":1.5,"FSL":true})",
         "{} ms=0 seb=0 dst=0 fsl=0"},
        {"number beyond int", R"({"DST":4294967296,"FSL":-4294967296})",
         "{} ms=0 seb=0 dst=0 fsl=0"},
        {"keys without values", R"({"Opt":{"K":"a"}})", "{} ms=0 seb=0 dst=0 fsl=0"},
        {"values not a string", R"({"Opt":{"K":"a","V":1}})", "{} ms=0 seb=0 dst=0 fsl=0"},
        {"more keys than values", R"({"Opt":{"K":"a,b,c","V":"1"}})",
         "{a=1|b=|c=} ms=0 seb=0 dst=0 fsl=0"},
        {"more values than keys", R"({"Opt":{"K":"a","V":"1,2"}})",
         "{a=1} ms=0 seb=0 dst=0 fsl=0"},
        {"members one by one", R"({"SEB":true,"FSL":7})", "{} ms=0 seb=1 dst=0 fsl=7"},
        {"empty keys and values", R"({"Opt":{"K":"","V":""}})", "{=} ms=0 seb=0 dst=0 fsl=0"},
        {"later equal key wins", R"({"Opt":{"K":"a,a","V":"1,2"}})",
         "{a=2} ms=0 seb=0 dst=0 fsl=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(loaded(QString::fromUtf8(c.json))), c.expected);
    }
}

TEST(HCellTypeInfoTest, LoadMergesIntoTheRecord)
{
    // Every field starts away from its default, so a field that was reset by mistake would show.
    // The JSON names only option a and the date style: a changes from old to new and the style
    // from 5 to 1, while z, both flags and the size limit stay.
    const HCellTypeInfo start = makeInfo({{"a", "old"}, {"z", "kept"}}, true, true, 5, 9);
    EXPECT_EQ(describe(loaded(R"({"Opt":{"K":"a","V":"new"},"DST":1})", start)),
              "{a=new|z=kept} ms=1 seb=1 dst=1 fsl=9");
}

TEST(HCellTypeInfoTest, EqualityComparesEveryField)
{
    // Each unequal case differs from this record in one respect only, so a field left out of the
    // comparison makes exactly its own case fail.
    const HCellTypeInfo base = makeInfo({{"1", "Yes"}}, true, false, 3, 10);
    const struct {
        const char *name;
        HCellTypeInfo other;
        bool equal;
    } cases[] = {
        {"same", makeInfo({{"1", "Yes"}}, true, false, 3, 10), true},
        {"option value", makeInfo({{"1", "No"}}, true, false, 3, 10), false},
        {"option key", makeInfo({{"2", "Yes"}}, true, false, 3, 10), false},
        {"extra option", makeInfo({{"1", "Yes"}, {"2", ""}}, true, false, 3, 10), false},
        {"multi select", makeInfo({{"1", "Yes"}}, false, false, 3, 10), false},
        {"edit box", makeInfo({{"1", "Yes"}}, true, true, 3, 10), false},
        {"date style", makeInfo({{"1", "Yes"}}, true, false, 4, 10), false},
        {"file size", makeInfo({{"1", "Yes"}}, true, false, 3, 11), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base == c.other, c.equal);
        // Comparing in both directions matters for the extra option: a check that walked only the
        // left side's keys would find them all on the right and miss the addition.
        EXPECT_EQ(c.other == base, c.equal);
    }
}

// Gives each test an empty sheet in its own workbook, along with the sheet's option store and two
// distinct records to put into it.
class HCellTypeInfosTest : public ::testing::Test
{
protected:
    // Must be declared before the sheet, which receives its address. Members are destroyed in
    // reverse order, so the sheet also goes before the workbook.
    HSpreadsheet m_workbook;
    HSheet m_sheet { &m_workbook };
    // Refers to the sheet's own store, so changes made here are visible through
    // getSingleCellTypeInfo.
    HCellTypeInfos &m_infos = m_sheet.cellTypeInfos();
    const HCellTypeInfo m_yesNo = makeInfo({{"1", "Yes"}, {"2", "No"}});
    const HCellTypeInfo m_date = makeInfo({}, false, false, 2);
};

TEST_F(HCellTypeInfosTest, SearchAndReplace)
{
    // Passing true creates the data record if the cell has none. Without it the options set below
    // would not be kept.
    m_sheet.getCellDataP(2, 3, true);
    EXPECT_EQ(describe(m_infos.search(HCell(2, 3))), describe(HCellTypeInfo()));

    m_infos.setCellTypeInfo(HCell(2, 3), m_yesNo);
    // A second set replaces the first as a whole: the Yes and No options are gone, not merged with
    // the date style.
    m_infos.setCellTypeInfo(HCell(2, 3), m_date);
    EXPECT_EQ(describe(m_infos.search(HCell(2, 3))), describe(m_date));
    EXPECT_EQ(describe(m_sheet.getSingleCellTypeInfo(2, 3)), describe(m_date));
    // The same numbers in swapped order are a different cell.
    EXPECT_EQ(describe(m_infos.search(HCell(3, 2))), describe(HCellTypeInfo()));

    m_infos.removeCellTypeInfo(HCell(2, 3));
    EXPECT_EQ(describe(m_infos.search(HCell(2, 3))), describe(HCellTypeInfo()));
}

// Every cell without a record has the same (null) key: options stored for one
// of them must not show up on all the others.
TEST_F(HCellTypeInfosTest, CellWithoutRecordHoldsNothing)
{
    m_infos.setCellTypeInfo(HCell(4, 4), m_yesNo);
    // Setting options does not create a data record as a side effect.
    EXPECT_EQ(m_sheet.getCellDataPConst(4, 4), nullptr);
    EXPECT_EQ(describe(m_infos.search(HCell(4, 4))), describe(HCellTypeInfo()));
    EXPECT_EQ(describe(m_infos.search(HCell(6, 9))), describe(HCellTypeInfo()));

    // A record created later must start clean and not pick up the options that were refused
    // before.
    m_sheet.getCellDataP(4, 4, true);
    EXPECT_EQ(describe(m_infos.search(HCell(4, 4))), describe(HCellTypeInfo()));
}

// Options belong to the record, not the address: moving the record moves
// them; forgetting the record (as the sheet does when it deletes one) keeps a
// later record at the same address from inheriting them.
TEST_F(HCellTypeInfosTest, OptionsFollowTheRecordUntilItIsForgotten)
{
    // The pointer is kept because the record is taken out of the sheet's map below and then put
    // back at another address.
    HCellData *record = m_sheet.getCellDataP(2, 2, true);
    m_infos.setCellTypeInfo(HCell(2, 2), m_yesNo);

    HRowCellMap *row2 = m_sheet.cellDataMap().value(2);
    // The row map is dereferenced next, so the test has to stop here if the row is missing.
    ASSERT_NE(row2, nullptr);
    // Takes the record out of its row without deleting it, since the same pointer is added again
    // on the next line.
    m_sheet.removeColumnCellDataMap(*row2, 2, 2, false, false);
    m_sheet.addCellDataMap(5, 7, record);
    EXPECT_EQ(describe(m_infos.search(HCell(5, 7))), describe(m_yesNo));
    EXPECT_EQ(describe(m_infos.search(HCell(2, 2))), describe(HCellTypeInfo()));

    // The same address standing for a new record.
    m_infos.removeCellTypeInfo(record);
    // The record still stands at (5, 7); only its options are gone.
    EXPECT_EQ(describe(m_infos.search(HCell(5, 7))), describe(HCellTypeInfo()));
}

TEST_F(HCellTypeInfosTest, ClearForgetsEveryRecord)
{
    // Two records with different options show that clear does not stop after one.
    m_sheet.getCellDataP(2, 2, true);
    m_sheet.getCellDataP(3, 3, true);
    m_infos.setCellTypeInfo(HCell(2, 2), m_yesNo);
    m_infos.setCellTypeInfo(HCell(3, 3), m_date);
    m_infos.clear();
    EXPECT_EQ(describe(m_infos.search(HCell(2, 2))), describe(HCellTypeInfo()));
    EXPECT_EQ(describe(m_infos.search(HCell(3, 3))), describe(HCellTypeInfo()));
}
