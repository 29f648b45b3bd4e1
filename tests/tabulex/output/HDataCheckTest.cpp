// The data check of one submitted page: the page file as the page export
// writes it, the submitted updates, deletions and added records applied to
// its tables, and the rules evaluated per record, for the whole page and on
// sub-report pages, with submitted values and parameters kept from running
// as code.
#include "tabulex/output/HDataCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <rapidjson/document.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/output/DataCheckPage.h"

namespace {

using DataCheckPage::Builder;
using DataCheckPage::Field;

QString cellText(const HCell &c)
{
    return DataCheckPage::cellText(c);
}

// The tables of a check as one text, in the check's own (cell) order.
QString tables(const HDataCheck &check)
{
    // Each of the five tables becomes one line opening with its own word: raw, of, values, rel or
    // first. UpdatesDeletionsAndAddedRecords finds the line to replace by that word, so the words
    // must stay distinct and be followed by a space.
    QStringList parts;
    QStringList raw;
    for (auto it = check.rawCellToPageCells().cbegin(); it != check.rawCellToPageCells().cend();
         ++it) {
        QStringList cells;
        for (const HCell &c : it.value())
            cells << cellText(c);
        raw << cellText(it.key()) + QLatin1Char('<') + cells.join(QLatin1Char(' '));
    }
    parts << QStringLiteral("raw ") + raw.join(QLatin1Char('|'));
    QStringList back;
    for (auto it = check.pageCellToRawCell().cbegin(); it != check.pageCellToRawCell().cend(); ++it)
        back << cellText(it.key()) + QLatin1Char('>') + cellText(it.value());
    parts << QStringLiteral("of ") + back.join(QLatin1Char('|'));
    QStringList values;
    for (auto it = check.values().cbegin(); it != check.values().cend(); ++it)
        values << cellText(it.key()) + QLatin1Char('=') + it.value();
    parts << QStringLiteral("values ") + values.join(QLatin1Char('|'));
    QStringList relations;
    for (auto it = check.cellRelations().cbegin(); it != check.cellRelations().cend(); ++it)
        relations << cellText(it.key()) + QLatin1Char('^') + cellText(it.value());
    parts << QStringLiteral("rel ") + relations.join(QLatin1Char('|'));
    QStringList firsts;
    for (auto it = check.firstCellRelations().cbegin(); it != check.firstCellRelations().cend();
         ++it)
        firsts << cellText(it.key()) + QLatin1Char(':') + it.value();
    parts << QStringLiteral("first ") + firsts.join(QLatin1Char('|'));
    return parts.join(QLatin1Char('\n'));
}

// One entry per failed cell, as position, error type and message: "2,5 0 120" is cell 2,5 with
// type 0 and message "120". A check with no failed cell gives an empty text.
QString invaild(const HDataCheck &check)
{
    QStringList out;
    for (auto it = check.invaildCells().cbegin(); it != check.invaildCells().cend(); ++it)
        out << cellText(it.key()) + QLatin1Char(' ') + QString::number(it->errorType())
                        + QLatin1Char(' ') + it->message();
    return out.join(QLatin1Char('|'));
}

// Gives each test its own report and temporary folder. The export path and the error number are
// globals that outlive a test, so they are set before it and put back after it.
class DataCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        ASSERT_TRUE(m_dir.isValid());
        m_savedExportPath = g_currExportJsonPath;
        // Error files land in the temporary folder, where PageFileFailures looks for them.
        g_currExportJsonPath = m_dir.path() + QStringLiteral("/errors");
        HTabulex::s_errorID = 0;
        // The builders name their page "sheet1", and the check finds the design sheet by that
        // name.
        report.getDBSheetByIndex(0)->setSheetName(QStringLiteral("sheet1"));
    }
    void TearDown() override
    {
        g_currExportJsonPath = m_savedExportPath;
        HTabulex::s_errorID = 0;
    }

    // Writing under a name already used replaces the earlier file, so the loops over cases can all
    // use the default name.
    QString page(const Builder &builder, const QString &name = QStringLiteral("page.json"))
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(builder.write(path));
        return path;
    }
    void addParam(const QString &name, int type, const QString &value)
    {
        auto *p = new HReportParam(report.getReportParams());
        p->setName(name);
        p->setDataType(type);
        p->setValue(value);
        report.getReportParams()->addReportParam(p);
    }

    HTabulex report{nullptr, 1};
    QTemporaryDir m_dir;
    QString m_savedExportPath;
};

// ---- Page data ----

// Chain one: a text column A and a number column B, records on rows 5 and
// 6. Chain two: columns E and F, one record on row 5. H1 is in no chain.
Builder twoChains()
{
    // Cells are given as column, then row, so HCell(2, 3) is B3. The page cells 2,5 and 2,6 both
    // come from B3, which is how one design row becomes several records.
    Builder b(QStringLiteral("sheet1"));
    b.record({{HCell(1, 5), HCell(1, 3), "a"}, {HCell(2, 5), HCell(2, 3), "1"}})
            .record({{HCell(1, 6), HCell(1, 3), "b"}, {HCell(2, 6), HCell(2, 3), "2"}})
            .record({{HCell(5, 5), HCell(5, 3), "5"}, {HCell(6, 5), HCell(6, 3), "6"}})
            .cell({HCell(8, 1), HCell(8, 1), "x"})
            .chain({{HCell(1, 3), QVariant::String}, {HCell(2, 3), QVariant::Int}})
            .chain({{HCell(5, 3), QVariant::Int}, {HCell(6, 3), QVariant::Int}});
    return b;
}

// The tables that twoChains() must load to. In the first line a raw cell stands before the page
// cells made from it, and the second line gives the same pairs the other way round. In "rel" a
// cell points to the first cell of its record, and in "first" that cell lists the others. Cells
// sort by row and then by column, which is why 8,1 comes before 1,5.
const char s_loaded[] = "raw 8,1<8,1|1,3<1,5 1,6|2,3<2,5 2,6|5,3<5,5|6,3<6,5\n"
                        "of 8,1>8,1|1,5>1,3|2,5>2,3|5,5>5,3|6,5>6,3|1,6>1,3|2,6>2,3\n"
                        "values 8,1=x|1,5=a|2,5=1|5,5=5|6,5=6|1,6=b|2,6=2\n"
                        "rel 2,5^1,5|6,5^5,5|2,6^1,6\n"
                        "first 1,5:2,5;|5,5:6,5;|1,6:2,6;";

TEST_F(DataCheckTest, LoadsThePageAndTheRulesOfItsSheet)
{
    Builder b = twoChains();
    // Only the first rule belongs to the page's sheet; the one for sheet2 is in the file too but
    // must not be loaded, so one rule with type 3 remains.
    b.rule(QStringLiteral("B3>0"), QStringLiteral("m"), 3)
            .rule(QStringLiteral("B3>9"), QStringLiteral("other sheet"), 1,
                  QStringLiteral("sheet2"));
    HDataCheck check(&report);
    ASSERT_EQ(check.generateCurrPageData(page(b)), 0);
    EXPECT_EQ(tables(check), QString::fromLatin1(s_loaded));
    EXPECT_EQ(check.sheetName(), QStringLiteral("sheet1"));
    EXPECT_EQ(check.sheet(), report.getDBSheetByIndex(0));
    EXPECT_EQ(check.path(), m_dir.path());
    ASSERT_EQ(check.chains().size(), 2);
    EXPECT_EQ(check.chains().at(0).value(HCell(1, 3)), QVariant::String);
    ASSERT_EQ(check.rules().size(), 1);
    ASSERT_EQ(check.rules().first().dataCheckItemList().size(), 1);
    EXPECT_EQ(check.rules().first().dataCheckItemList().first().errorType(), 3);

    // Only H1 is in no chain; with two chains each raw cell is still in one.
    check.generateCellsWithoutChain();
    EXPECT_EQ(check.cellsWithoutChain().keys(), QList<HCell>{HCell(8, 1)});
}

TEST_F(DataCheckTest, CellsGivenAsTextsTwiceOrDamaged)
{
    // Every cell as a JSON text loads the same tables as the objects.
    Builder objects = twoChains();
    // Starts from the builder's own output and changes only the form of the cells, so the expected
    // tables can be the same as for the objects.
    QJsonDocument doc = QJsonDocument::fromJson(objects.bytes());
    QJsonObject root = doc.object();
    QJsonArray pages = root.value(QStringLiteral("Pages")).toArray();
    QJsonObject first = pages.at(0).toObject();
    QJsonArray texts;
    for (const QJsonValue &cell : first.value(QStringLiteral("Cells")).toArray())
        texts.append(QString::fromUtf8(QJsonDocument(cell.toObject()).toJson()));
    first.insert(QStringLiteral("Cells"), texts);
    // Qt's JSON values are copies, so the changed page has to be put back into its array and the
    // array back into the root.
    pages[0] = first;
    root.insert(QStringLiteral("Pages"), pages);
    const QString path = m_dir.path() + QStringLiteral("/texts.json");
    {
        // The block closes the file, and so flushes it, before the check opens it by its path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(root).toJson());
    }
    HDataCheck fromTexts(&report);
    ASSERT_EQ(fromTexts.generateCurrPageData(path), 0);
    EXPECT_EQ(tables(fromTexts), QString::fromLatin1(s_loaded));

    // A cell listed twice: twice under its raw cell, the first raw cell
    // kept, the last value. Damaged elements are skipped.
    Builder b(QStringLiteral("sheet1"));
    b.cell({HCell(2, 5), HCell(2, 3), "1"})
            .cell({HCell(2, 5), HCell(4, 3), "2"})
            .rawCell(QJsonObject{{"N", QJsonArray{3}}, {"R", "2,3"}, {"V", "short N"}})
            .rawCell(QJsonObject{{"N", QJsonArray{3, "5"}}, {"R", "2,3"}, {"V", "text y"}})
            .rawCell(QJsonObject{{"N", QJsonArray{3, 5}}, {"V", "no R"}})
            .rawCell(QJsonObject{{"N", QJsonArray{3, 5}}, {"R", "x"}, {"V", "bad R"}})
            .rawCell(QJsonObject{{"N", QJsonArray{3, 5}}, {"R", "2,3"}, {"V", 4}})
            .rawCell(QStringLiteral("{not json"))
            .rawCell(7)
            .rawCell(QJsonObject{{"N", QJsonArray{9, 9}}, {"R", "2,3"}})
            // The page export writes further numbers after x and y.
            .rawCell(QJsonObject{{"N", QJsonArray{9, 8, 0, 6}}, {"R", "4,3"}, {"V", "long"}});
    HDataCheck twice(&report);
    ASSERT_EQ(twice.generateCurrPageData(page(b)), 0);
    // Cell 9,9 has no value and still stands in the raw tables, only without an entry under
    // values. Cell 3,5 appears nowhere, because its one element with a good position and raw cell
    // has a number for its value, and that drops the whole cell.
    EXPECT_EQ(tables(twice), QStringLiteral("raw 2,3<2,5 9,9|4,3<2,5 9,8\n"
                                            "of 2,5>2,3|9,8>4,3|9,9>2,3\n"
                                            "values 2,5=2|9,8=long\nrel \nfirst "));
}

TEST_F(DataCheckTest, PageFileFailures)
{
    // The null content of the first case leaves the path without a file, which must be told apart
    // from a file that can't be parsed.
    struct Case {
        const char *name;
        QByteArray content; // null: no file
        int id;
    };
    const Case cases[] = {
        {"missing", QByteArray(), 4101},
        {"not json", "{", 4103},
        {"array root", "[]", 4103},
        {"no pages", "{}", 4103},
        {"pages not objects", "{\"Pages\":[1]}", 4103},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the error file, the number and the page of the case before, so that what is read
        // below can only come from this one.
        QDir(g_currExportJsonPath).removeRecursively();
        HTabulex::s_errorID = 0;
        const QString path = m_dir.path() + QStringLiteral("/case.json");
        QFile::remove(path);
        if (!c.content.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        HDataCheck check(&report);
        // One failure shows in three places that must agree: the return value, the global error
        // number and the error file. The tables and rules stay empty.
        EXPECT_EQ(check.generateCurrPageData(path), c.id);
        EXPECT_EQ(HTabulex::s_errorID, c.id);
        EXPECT_EQ(TestSupport::errorFileId(g_currExportJsonPath), c.id);
        EXPECT_TRUE(check.values().isEmpty());
        EXPECT_TRUE(check.rules().isEmpty());
    }
    // A folder under the page's name exists but is no readable file.
    const QString dir = m_dir.path() + QStringLiteral("/folder.json");
    // Separates two failures: a path with nothing there gives 4101, and one that exists but can't
    // be opened as a file gives 4102.
    ASSERT_TRUE(QDir().mkpath(dir));
    HDataCheck check(&report);
    EXPECT_EQ(check.generateCurrPageData(dir), 4102);
}

TEST_F(DataCheckTest, UpdatesDeletionsAndAddedRecords)
{
    struct Case {
        const char *name;
        const char *update;
        const char *expected; // the changed lines; others stay as loaded
    };
    // An update without a raw cell touches only the values: 4,4 appears there and in no other
    // table. Deleting the record at 1,5 removes its other cell 2,5 everywhere, while 1,5 keeps its
    // raw cell and value and loses only its list. Deleting the one at 5,5 leaves raw cell 6,3 with
    // no page cell, so that entry goes as well. For the added record, "first" keeps the submitted
    // order 4,7;13,7;5,7; while "rel" is sorted, and 13,7 must stay whole although it ends in the
    // first cell's text 3,7.
    const Case cases[] = {
        {"new cell with its raw cell",
         R"([{"sheetName":"sheet1","updateData":[{"x":3,"y":9,"r":"2,3","v":"77"}]}])",
         "raw 8,1<8,1|1,3<1,5 1,6|2,3<2,5 2,6 3,9|5,3<5,5|6,3<6,5\n"
         "of 8,1>8,1|1,5>1,3|2,5>2,3|5,5>5,3|6,5>6,3|1,6>1,3|2,6>2,3|3,9>2,3\n"
         "values 8,1=x|1,5=a|2,5=1|5,5=5|6,5=6|1,6=b|2,6=2|3,9=77"},
        {"pkValueFlag 1 keeps, 0 and absent replace, a new cell takes it",
         R"([{"sheetName":"sheet1","updateData":[{"x":2,"y":5,"v":"9","pkValueFlag":1},
             {"x":2,"y":6,"v":"8","pkValueFlag":0},{"x":1,"y":6,"v":"c"},
             {"x":4,"y":4,"v":"n","pkValueFlag":1}]}])",
         "values 8,1=x|4,4=n|1,5=a|2,5=1|5,5=5|6,5=6|1,6=c|2,6=8"},
        {"the later of two updates of a cell",
         R"([{"sheetName":"sheet1","updateData":[{"x":2,"y":5,"v":"7"},{"x":2,"y":5,"v":"8"}]}])",
         "values 8,1=x|1,5=a|2,5=8|5,5=5|6,5=6|1,6=b|2,6=2"},
        {"damaged updates are skipped",
         R"([{"sheetName":"sheet1","updateData":[{"x":2,"v":"7"},{"x":2,"y":5,"v":7},
             {"x":"2","y":5,"v":"7"},3]}])",
         ""},
        {"deleting a record",
         R"([{"sheetName":"sheet1","deleteData":[{"x":1,"y":5}]}])",
         "raw 8,1<8,1|1,3<1,5 1,6|2,3<2,6|5,3<5,5|6,3<6,5\n"
         "of 8,1>8,1|1,5>1,3|5,5>5,3|6,5>6,3|1,6>1,3|2,6>2,3\n"
         "values 8,1=x|1,5=a|5,5=5|6,5=6|1,6=b|2,6=2\n"
         "rel 6,5^5,5|2,6^1,6\n"
         "first 5,5:6,5;|1,6:2,6;"},
        {"deleting a cell that starts no record",
         R"([{"sheetName":"sheet1","deleteData":[{"x":2,"y":5}]}])", ""},
        {"deleting a record of the second chain",
         R"([{"sheetName":"sheet1","deleteData":[{"x":5,"y":5}]}])",
         "raw 8,1<8,1|1,3<1,5 1,6|2,3<2,5 2,6|5,3<5,5\n"
         "of 8,1>8,1|1,5>1,3|2,5>2,3|5,5>5,3|1,6>1,3|2,6>2,3\n"
         "values 8,1=x|1,5=a|2,5=1|5,5=5|1,6=b|2,6=2\n"
         "rel 2,5^1,5|2,6^1,6\n"
         "first 1,5:2,5;|1,6:2,6;"},
        {"an added record beside 13,7",
         R"([{"sheetName":"sheet1","addRowCellRelation":["3,7;4,7;13,7;5,7;"]}])",
         "rel 2,5^1,5|6,5^5,5|2,6^1,6|4,7^3,7|5,7^3,7|13,7^3,7\n"
         "first 1,5:2,5;|5,5:6,5;|1,6:2,6;|3,7:4,7;13,7;5,7;"},
        {"another sheet's update", R"([{"sheetName":"sheet2","updateData":[{"x":2,"y":5,"v":"7"}],
             "deleteData":[{"x":1,"y":5}]}])",
         ""},
        {"no array", R"({"sheetName":"sheet1","deleteData":[{"x":1,"y":5}]})", ""},
        {"no JSON", "[", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HDataCheck check(&report);
        ASSERT_EQ(check.generateCurrPageData(page(twoChains())), 0);
        check.generateCellsWithoutChain();
        // The result is 0 even for a text that is no array or no JSON. Such a text changes no
        // table but is still kept as submitted.
        EXPECT_EQ(check.updateCurrPageData(QString::fromUtf8(c.update)), 0);
        EXPECT_EQ(check.updateData(), QString::fromUtf8(c.update));
        // Expected: the loaded tables with the listed lines replaced.
        QStringList expected = QString::fromLatin1(s_loaded).split(QLatin1Char('\n'));
        for (const QString &line : QString::fromLatin1(c.expected).split(QLatin1Char('\n'))) {
            // Splitting an empty expectation gives one empty line, which stands for "nothing
            // changed".
            if (line.isEmpty())
                continue;
            const QString head = line.left(line.indexOf(QLatin1Char(' ')));
            for (QString &e : expected) {
                // The space after the word makes the comparison cover the whole word, so a line is
                // replaced only by one of its own table.
                if (e.startsWith(head + QLatin1Char(' ')))
                    e = line;
            }
        }
        EXPECT_EQ(tables(check), expected.join(QLatin1Char('\n')));
    }
}

TEST_F(DataCheckTest, ParametersReplaceTheReportsOwn)
{
    // Must be gone from the result below, since the submitted list takes the place of what the
    // report had.
    addParam(QStringLiteral("old"), HReportParam::Text, QStringLiteral("x"));
    HDataCheck check(&report);
    const QString text = QStringLiteral(
            R"([{"key":"s","dataType":"String","value":"v"},{"key":"i","dataType":"Int"},)"
            R"({"key":"d","dataType":"Double","value":"1.5"},{"key":"t","dataType":"DateTime"},)"
            R"({"key":"b","dataType":"Bool","value":"true"},{"key":"u","dataType":"Blob"},)"
            R"({"dataType":"Int"},{"key":3}])");
    EXPECT_EQ(check.generateParamInfos(text), 0);
    const HReportParams *params = report.getReportParams();
    QStringList got;
    for (int i = 0; i < params->count(); ++i)
        got << params->at(i)->name() + QLatin1Char(':') + QString::number(params->at(i)->dataType())
                        + QLatin1Char('=') + params->at(i)->value();
    // The number after the colon is the data type. An unknown type such as "Blob" becomes 1, the
    // same as "String", and an absent value becomes an empty one. The last two elements, one
    // without a key and one whose key is a number, add no parameter.
    EXPECT_EQ(got.join(QLatin1Char(' ')), QStringLiteral("s:1=v i:2= d:3=1.5 t:4= b:5=true u:1="));

    // A text that is no array still clears the parameters, here down from six to none.
    check.generateParamInfos(QStringLiteral("{}"));
    EXPECT_EQ(params->count(), 0);
}

TEST_F(DataCheckTest, SearchChangedCellTakesWholeReferences)
{
    QList<HCell> cells;
    HDataCheck::searchChangedCell(QStringLiteral("B3+AB30*SUM(C1)+x_D4+E5"), cells);
    // Column letters count in base 26 from A = 1, so AB is 26 + 2 = 28. AB30 is taken once and
    // gives no B30 besides, the function name SUM is no reference, and the D4 in x_D4 is part of a
    // longer name. The cells come in the order of the text.
    EXPECT_EQ(cells, (QList<HCell>{HCell(2, 3), HCell(28, 30), HCell(3, 1), HCell(5, 5)}));
}

// ---- Rules ----

// A sheet of records (A text, B, B30 and AB number columns) with values per
// row; G1 is a raw cell outside the chain.
Builder rulePage(const QList<QStringList> &rows)
{
    Builder b(QStringLiteral("sheet1"));
    int y = 5;
    for (const QStringList &row : rows) {
        // The page columns 3 and 4 come from B30 and AB3, so a page position differs from the
        // reference a rule uses. A row with fewer texts than four gives null values for the rest,
        // and those cells are written without one.
        b.record({{HCell(1, y), HCell(1, 3), row.value(0)},
                  {HCell(2, y), HCell(2, 3), row.value(1)},
                  {HCell(3, y), HCell(2, 30), row.value(2)},
                  {HCell(4, y), HCell(28, 3), row.value(3)}});
        ++y;
    }
    b.cell({HCell(7, 1), HCell(7, 1), "7"});
    // G1 is left out on purpose, so that a rule can mix a cell of the record with one outside the
    // chain. Column A is text and the other three are numbers.
    b.chain({{HCell(1, 3), QVariant::String},
             {HCell(2, 3), QVariant::Int},
             {HCell(2, 30), QVariant::Int},
             {HCell(28, 3), QVariant::Int}});
    return b;
}

TEST_F(DataCheckTest, RulesPerRecord)
{
    addParam(QStringLiteral("city"), HReportParam::Text, QStringLiteral("Paris"));
    addParam(QStringLiteral("limit"), HReportParam::Integer, QStringLiteral("100"));
    // The value looks like a reference. It must be compared and printed as the two characters it
    // is.
    addParam(QStringLiteral("cell"), HReportParam::Text, QStringLiteral("B3"));
    addParam(QStringLiteral("ratio"), HReportParam::Decimal, QStringLiteral("3.10"));
    // The rules are one flat list in which condition and message alternate, so a case with two
    // rules has four texts.
    struct Case {
        const char *name;
        QList<QStringList> rows;
        QStringList rules; // condition, message pairs
        const char *expected;
    };
    // A failed rule marks the cells its condition refers to, and the message is worked out with
    // the values of that record. For B3+B30*10+AB3*100==321 the first record gives 1+20+300 = 321
    // and passes. The second gives 1+20+400 = 421, so its three cells on row 6 are marked, each
    // with 1/2/4 = 0.125. In the last case 5+7 = 12 is not above 20, and both G1's own cell and
    // 2,5 are marked.
    const Case cases[] = {
        {"the value in the message",
         {{"a", "120"}, {"b", "50"}},
         {"B3<=@{limit}", "B3不能大于100"},
         "2,5 0 120不能大于100"},
        {"a message that is an expression",
         {{"a", "120"}},
         {"B3<=100", "B3+\"不能大于\"+@{limit}"},
         "2,5 0 120不能大于100"},
        // A plain message takes the values as they stand: no quotes, and a
        // number as it was written.
        {"a text in a plain message", {{"Lyon"}}, {"A3==@{city}", "A3不是巴黎"}, "1,5 0 Lyon不是巴黎"},
        {"a number in a plain message",
         {{"a", "1.50"}},
         {"B3>2", "B3太小"},
         "2,5 0 1.50太小"},
        {"a parameter in a plain message as it stands",
         {{"Lyon"}},
         {"A3==@{city}", "A3不是@{city}"},
         "1,5 0 Lyon不是Paris"},
        {"a decimal parameter in a plain message as written",
         {{"a", "1"}},
         {"B3>5", "B3小于@{ratio}"},
         "2,5 0 1小于3.10"},
        // The value B3 is compared against, not the cell it happens to name.
        {"a parameter naming a cell names none",
         {{"a", "1"}},
         {"A3==@{cell}", "A3"},
         "1,5 0 a"},
        {"a parameter naming a cell, in the message", {{"a", "1"}}, {"A3==\"b\"", "@{cell}"}, "1,5 0 B3"},
        {"an empty text reads ''",
         {{"", "1"}, {"x", "1"}},
         {"A3!=\"\"", "A3不能为空"},
         "1,5 0 ''不能为空"},
        {"an empty number reads 0",
         {{"a", ""}},
         {"B3>0", "B3必须大于0"},
         "2,5 0 0必须大于0"},
        {"no reference: the page's cell 0,0",
         {{"a", "1"}},
         {"1>2", "总不成立"},
         "0,0 0 总不成立"},
        {"\"=\" passes per record", {{"a", "1"}}, {"=B3>1000", "m"}, ""},
        {"a quoted reference stays",
         {{"a", "120"}, {"b", "50"}},
         {"\"B3\".length==2 && B3<100", "B3"},
         "2,5 0 120"},
        {"B3 beside B30 and AB3",
         {{"a", "1", "2", "3"}, {"b", "1", "2", "4"}},
         {"B3+B30*10+AB3*100==321", "B3/B30/AB3"},
         "2,6 0 0.125|3,6 0 0.125|4,6 0 0.125"},
        {"a text parameter", {{"Paris"}, {"Lyon"}}, {"A3==@{city}", "A3"}, "1,6 0 Lyon"},
        {"an unknown parameter is ''", {{""}, {"Lyon"}}, {"A3==@{town}", "A3"}, "1,6 0 Lyon"},
        {"the later rule wins",
         {{"a", "5"}},
         {"B3>10", "\"first\"", "B3>20", "\"second\""},
         "2,5 0 second"},
        {"a cell outside the chain, for the whole record",
         {{"a", "5"}},
         {"B3+G1>20", "G1"},
         "7,1 0 7|2,5 0 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Builder b = rulePage(c.rows);
        // Rules are added in pairs, so their order in the page is the order in the case; "the
        // later rule wins" depends on that.
        for (int i = 0; i + 1 < c.rules.size(); i += 2)
            b.rule(c.rules.at(i), c.rules.at(i + 1));
        HDataCheck check(&report);
        ASSERT_EQ(check.generateCurrPageData(page(b)), 0);
        // The result is kept apart from the messages: it must be true exactly when no failed cell
        // is expected, and the message texts are compared after the next call has worked them out.
        const bool passed = check.checkExpressions();
        check.runInvaildCellErrorMessage();
        EXPECT_EQ(invaild(check), QString::fromUtf8(c.expected));
        EXPECT_EQ(passed, QByteArray(c.expected).isEmpty());
    }
}

TEST_F(DataCheckTest, RulesOverTheWholePage)
{
    // These pages have no chain, so a condition is evaluated once for the page and not per record.
    // The type of G1 then comes from the design cell.
    struct Case {
        const char *name;
        const char *value;
        QVariant::Type designType;
        const char *condition;
        const char *expected;
    };
    // A condition opening with "=" is really evaluated here and fails for 7, whereas the same form
    // passes untested per record in RulesPerRecord. With "abc" as text the length is 3, so that
    // case passes.
    const Case cases[] = {
        {"a number", "7", QVariant::Int, "G1>10", "7,1 2 7小于10"},
        {"a number passes", "17", QVariant::Int, "G1>10", ""},
        {"a text of the design cell is quoted", "abc", QVariant::String, "G1.length==3", ""},
        {"\"=\" is evaluated without a chain", "7", QVariant::Int, "=G1>10", "7,1 2 7小于10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The report lives through all the cases, so the type has to be set again for each one.
        report.getDBSheetByIndex(0)->getCellDataP(HCell(7, 1), true)->setDataType(c.designType);
        Builder b(QStringLiteral("sheet1"));
        b.cell({HCell(7, 1), HCell(7, 1), c.value})
                .rule(QString::fromUtf8(c.condition), QStringLiteral("G1+\"小于10\""), 2);
        HDataCheck check(&report);
        ASSERT_EQ(check.generateCurrPageData(page(b)), 0);
        EXPECT_EQ(check.checkExpressions(), QByteArray(c.expected).isEmpty());
        check.runInvaildCellErrorMessage();
        EXPECT_EQ(invaild(check), QString::fromUtf8(c.expected));
    }
}

TEST_F(DataCheckTest, SubmittedTextsNeverRunAsCode)
{
    // In JavaScript typeof gives "undefined" for a name never assigned. Were one of the
    // assignments below carried out, the probe would report a number instead.
    const QString probe = QStringLiteral("typeof dcProbe");
    QString result;
    // Fixes the starting point: the name must be unknown before the first text is tried, or the
    // later comparisons would prove nothing.
    ASSERT_TRUE(HPyExpr::runCalcExpr(probe, QString(), result, QString()));
    ASSERT_EQ(result, QStringLiteral("undefined"));

    // Each text holds the same assignment in another setting: bare after a semicolon, between
    // single or double quotes, with backslashes at the quotes, between other signs, and beside a
    // reference to a cell the page has.
    const char *code[] = {
        "1;dcProbe=1",
        "'+(dcProbe=1)+'",
        "\"+(dcProbe=1)+\"",
        "\\\"+(dcProbe=1)+\"\\",
        "^1$+(dcProbe=1)+^1$",
        "B30+(dcProbe=1)",
    };
    for (const char *text : code) {
        SCOPED_TRACE(text);
        // Drops the three parameters of the round before, so that p, n and b exist once and carry
        // the current text.
        report.getReportParams()->clear();
        addParam(QStringLiteral("p"), HReportParam::Text, QString::fromUtf8(text));
        addParam(QStringLiteral("n"), HReportParam::Integer, QString::fromUtf8(text));
        addParam(QStringLiteral("b"), HReportParam::Boolean, QString::fromUtf8(text));
        // The text in a number column, a text column, and as parameters.
        Builder b = rulePage({{QString::fromUtf8(text), QString::fromUtf8(text), "1", "1"}});
        // The three rules take the text in as a number cell, as a text cell and as parameters of
        // three types. The last one also puts a parameter into the message, which is worked out in
        // a separate step.
        b.rule(QStringLiteral("B3<100 && \"x\"==\"x\""), QStringLiteral("B3"))
                .rule(QStringLiteral("A3==\"ok\""), QStringLiteral("A3"))
                .rule(QStringLiteral("A3==@{p} || @{n}==1 || @{b}"), QStringLiteral("@{p}"));
        HDataCheck check(&report);
        ASSERT_EQ(check.generateCurrPageData(page(b)), 0);
        EXPECT_FALSE(check.checkExpressions());
        check.runInvaildCellErrorMessage();
        // Both cells have to fail, which shows that the rules were evaluated with the text as a
        // value and not left out. Only the first rule refers to B3, so the mark on 2,5 comes from
        // that rule.
        EXPECT_TRUE(check.invaildCells().contains(HCell(1, 5)));
        EXPECT_TRUE(check.invaildCells().contains(HCell(2, 5)));
        // Asked again after the conditions and the messages, as the text takes part in both.
        ASSERT_TRUE(HPyExpr::runCalcExpr(probe, QString(), result, QString()));
        EXPECT_EQ(result, QStringLiteral("undefined"));
    }
}

TEST_F(DataCheckTest, SubReportPages)
{
    // The main page passes; of its two sub-report pages only the first fails.
    Builder main(QStringLiteral("sheet1"));
    // Three sub-reports are named, but only two get a page file below; "missing" has none.
    main.cell({HCell(1, 1), HCell(1, 1), "1"})
            .subReport(HCell(2, 2), QStringLiteral("sub/a"))
            .subReport(HCell(3, 3), QStringLiteral("subB"))
            .subReport(HCell(4, 4), QStringLiteral("missing"))
            .rule(QStringLiteral("A1==1"), QStringLiteral("m"));
    Builder subA(QStringLiteral("sub/a"));
    subA.cell({HCell(1, 2), HCell(1, 2), "5"}).rule(QStringLiteral("A2<3"), QStringLiteral("A2"), 4);
    Builder subB(QStringLiteral("subB"));
    // The value is 1 and the update makes it 2. Both are below 3, so the page passes either way,
    // and the update has to be proved by reading the value.
    subB.cell({HCell(1, 2), HCell(1, 2), "1"})
            .subReport(HCell(9, 9), QStringLiteral("subB"))
            .rule(QStringLiteral("A2<3"), QStringLiteral("A2"));
    // Sub-report sheet names are made file names as the page export makes them.
    page(subA, QStringLiteral("sub%2Fa.json"));
    page(subB, QStringLiteral("subB.json"));
    // The update reaches the sub-report page of its sheet only.
    const QString update = QStringLiteral(
            R"([{"sheetName":"subB","updateData":[{"x":1,"y":2,"v":"2"}]}])");

    HDataCheck check(&report);
    ASSERT_EQ(check.generateCurrPageData(page(main)), 0);
    // Given to the main check before the sub-reports are checked, since they take their updates
    // from this text. The main page itself has another sheet name and is left as it was.
    check.updateCurrPageData(update);
    EXPECT_TRUE(check.checkExpressions());
    // subB names itself: it is not entered again, so the check ends.
    EXPECT_FALSE(check.checkSubReportData());
    // One check for each sheet named, in page order, including the one without a file, whose
    // values stay empty.
    ASSERT_EQ(check.subReportChecks().size(), 3);
    EXPECT_EQ(check.subReportChecks().at(1)->values().value(HCell(1, 2)), QStringLiteral("2"));
    EXPECT_TRUE(check.subReportChecks().at(2)->values().isEmpty());

    // The export appends to an array owned by the caller and takes its memory from that document's
    // allocator.
    rapidjson::Document array(rapidjson::kArrayType);
    check.exportInVaildCellToJson(array, array.GetAllocator());
    // Only the page with a failed cell gets an element. Its message A2 has become the value 5, and
    // the type 4 is the one given with the rule.
    EXPECT_EQ(TestSupport::compact(array),
              QStringLiteral(R"([{"sheetName":"sub/a","invaildCells":[{"x":1,"y":2,"error":"5","type":4}]}])"));
}

TEST_F(DataCheckTest, LiveObjectsReturnToTheirCount)
{
    const qint64 before = mallocCount();
    {
        // The main page names s and s names t, so the checks nest two deep. No page file is
        // written for t.
        Builder main(QStringLiteral("sheet1"));
        main.subReport(HCell(2, 2), QStringLiteral("s"));
        Builder sub(QStringLiteral("s"));
        sub.subReport(HCell(2, 2), QStringLiteral("t"));
        page(sub, QStringLiteral("s.json"));
        HDataCheck check(&report);
        ASSERT_EQ(check.generateCurrPageData(page(main)), 0);
        check.checkSubReportData();
        // Two more counted objects while the outer check lives, one for each nested level. The
        // block ends right after this, and destroying that check has to release both.
        EXPECT_EQ(mallocCount(), before + 2);
    }
    EXPECT_EQ(mallocCount(), before);
}

} // namespace
