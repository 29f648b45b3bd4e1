// One generated report with every kind of link descriptor, exported through
// outputReport_i (page JSON and XLSX) over an SQLite database made from
// tests/data/tabulex/data/links.sql and links-regions.sql: regions in B3,
// their cities in C3 under them and the cities' amounts in D3 listed under
// those, with an empty zero-width column A that the output drops. The
// link, repaint and control tables of the output sheet, the members the
// page JSON and the report model carry, "repaint.json" and the linked
// cells' values in the workbook are dumped into one text and compared with
// tests/data/tabulex/data/links-golden.txt. One virtual machine per
// process: ctest runs the suite JvmLinksGolden in a process of its own.
//
// How the golden values were checked by hand:
// - Output columns: column A has width 0 and is dropped, so the regions
//   stand in output column 1, cities in 2, amounts in 3; rows are as
//   designed (title 1, heads 2, data from 3: Oslo 3-4, Bergen 5, South's
//   city 6, West's 7).
// - City links: "r" is the enclosing region, "c" the city itself, "a" the
//   city's amounts joined with ","; @{year} became 2024 before the data
//   was read, and the missing final ";" was added; a value's ";" and "="
//   are written %3B and %3D, so South's city adds no entry. In "Url" the values
//   after "?" are percent-encoded ("O'Brien ..." and "javascript:..." as
//   data are encoded, so no scheme comes in); "Templet" is "T_" + city and
//   "tempId" follows it; "OpterationType" is carried over.
// - Amount repaint regions: the region cell B3 maps to the first
//   occurrence (output column 1, row 3) with the condition true (2024 >
//   2000); the city cell C3 with a false condition stays, "IsExec" false;
//   the shape entry keeps "Color" and gains "IsExec" true; "Params" carries
//   the amount itself and its region.
// - repaint.json: "1_3" (the region) and "sh" (the shape entry), in key
//   order; the false region adds nothing. The shape's own region (city C3)
//   is "2_3" and is executed.
// - Shape: "Params" takes whole data sets, each text as the data-set
//   reader quotes it (a script string, so South's city arrives escaped,
//   its ";" and "=" encoded as in the cells' links);
//   "Url" is not touched; "Templet" evaluates with the year.
// - Controls: the combo box over "regions" lists S, N, E in query order
//   (the k column), "@#&" shown as ","; the own-text radio group its
//   pairs; the merged date cell B9:C9 one descriptor at its anchor.
//   Descriptors keep design coordinates (RawX, RawY, and "X", "Y" in the
//   model's "CI"); the page JSON carries them once, on its first page.
// - Workbook: design row 3 is written as five rows (3 to 7), four more, so
//   the date cell B9:C9 is written as A13:B13.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <rapidjson/document.h>

#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/output/HReportSheetList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HTabulexOption.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/data/JvmDatabases.h"
#include "tests/tabulex/data/ReportFixture.h"
#include "tests/tabulex/engine/EngineSteps.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;

class JvmLinksGolden : public JvmReportFixture<JvmLinksGolden> {
protected:
    static void SetUpTestSuite()
    {
        startDatabases(R"([{"IsEncoded":false,"connName":"lite","url":"lite.db"}])", {},
            { QStringLiteral("tabulex/data/links.sql"),
                QStringLiteral("tabulex/data/links-regions.sql") });
    }
};

QString compact(const rapidjson::Value &v)
{
    return QString::fromUtf8(HJson::toCompactJson(v));
}

// Where a cell object of the page JSON ("N": page column and row first) or
// of the report model ("X", "Y") stands; empty for other objects.
QString placeOf(const rapidjson::Value &object)
{
    const auto n = object.FindMember("N");
    if (n != object.MemberEnd() && n->value.IsArray() && n->value.Size() >= 2
        && n->value[0].IsInt() && n->value[1].IsInt())
        return QStringLiteral(" at %1,%2").arg(n->value[0].GetInt()).arg(n->value[1].GetInt());
    const auto x = object.FindMember("X");
    const auto y = object.FindMember("Y");
    if (x != object.MemberEnd() && y != object.MemberEnd() && x->value.IsInt()
        && y->value.IsInt())
        return QStringLiteral(" at %1,%2").arg(x->value.GetInt()).arg(y->value.GetInt());
    return QString();
}

// Every object below root that holds one of the keys, as a line with the
// object's path, its place and the key's value.
void dumpMembers(const rapidjson::Value &v, const QString &path, const QStringList &keys,
    QString &out)
{
    if (v.IsArray()) {
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
            dumpMembers(v[i], path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'),
                keys, out);
        return;
    }
    if (!v.IsObject())
        return;
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        const QString name = QString::fromUtf8(it->name.GetString());
        if (keys.contains(name))
            out += path + placeOf(v) + QLatin1Char(' ') + name + QLatin1Char(' ')
                + compact(it->value) + QLatin1Char('\n');
        else
            dumpMembers(it->value, path + QLatin1Char('.') + name, keys, out);
    }
}

QString jsonMembers(const QByteArray &bytes, const QStringList &keys)
{
    rapidjson::Document doc;
    doc.Parse(bytes.constData(), size_t(bytes.size()));
    if (doc.HasParseError())
        return QStringLiteral("not JSON\n");
    QString out;
    dumpMembers(doc, QStringLiteral("$"), keys, out);
    return out;
}

// The cells of the first worksheet that hold a value, as "ref value" lines;
// inline and shared strings are read. Empty when the workbook does not read as XML.
QString worksheetCells(const QString &workbook)
{
    QStringList shared;
    const QByteArray strings = TestSupport::zipMember(workbook, "xl/sharedStrings.xml");
    if (!strings.isEmpty()) {
        QXmlStreamReader xml(strings);
        QString item;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                item.clear();
            else if (xml.isStartElement() && xml.name() == QLatin1String("t"))
                item += xml.readElementText();
            else if (xml.isEndElement() && xml.name() == QLatin1String("si"))
                shared << item;
        }
        if (xml.hasError())
            return QString();
    }
    QXmlStreamReader xml(TestSupport::zipMember(workbook, "xl/worksheets/sheet1.xml"));
    QString out;
    QString ref;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            ref = xml.attributes().value(QLatin1String("r")).toString();
            type = xml.attributes().value(QLatin1String("t")).toString();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
            const QString v = xml.readElementText();
            out += ref + QLatin1Char(' ')
                + (type == QLatin1String("s") ? shared.value(v.toInt(), QStringLiteral("?")) : v)
                + QLatin1Char('\n');
        } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && !ref.isEmpty()) {
            out += ref + QLatin1Char(' ') + xml.readElementText() + QLatin1Char('\n');
        }
    }
    return xml.hasError() ? QString() : out;
}

QString cellTable(const char *title, const QMap<HCell, QString> &table)
{
    QString out = QLatin1String(title) + QLatin1Char('\n');
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        out += QStringLiteral("  %1,%2 %3\n").arg(it.key().x()).arg(it.key().y()).arg(it.value());
    return out;
}

} // namespace

TEST_F(JvmLinksGolden, LinksRegionsAndControlsOfOneReport)
{
    report->removeSheet_i(1);
    HDBSheet *s = report->getDBSheetByIndex(0);
    const Design d { report.get(), s };
    s->setSheetName(QStringLiteral("Main"));
    s->setColumnWidth(1, 0);
    report->option().setExportNoSpaceCell(false);
    EngineSteps::addParam(*report, "year", HReportParam::Integer, QStringLiteral("2024"));

    d.text(2, 1, QStringLiteral("Links"));
    d.text(2, 2, QStringLiteral("Region"));
    d.text(3, 2, QStringLiteral("City"));
    d.text(4, 2, QStringLiteral("Amount"));
    HDBCellData *region
        = d.bind(2, 3, QStringLiteral("sales"), QStringLiteral("region"), ExpansionFixtures::Group);
    HDBCellData *city
        = d.bind(3, 3, QStringLiteral("sales"), QStringLiteral("city"), ExpansionFixtures::Group);
    Design::leftParent(city, HCell(2, 3));
    HDBCellData *amount
        = d.bind(4, 3, QStringLiteral("sales"), QStringLiteral("amount"), ExpansionFixtures::List);
    Design::leftParent(amount, HCell(3, 3));
    d.numeric(4, 3);
    report->addDataSource(QStringLiteral("sales"), QStringLiteral("lite"),
        QStringLiteral("select k, region, city, amount, note from sales order by k"));
    report->addDataSource(QStringLiteral("regions"), QStringLiteral("lite"),
        QStringLiteral("select k, code, name from regions order by k"));

    s->getCellDataP(3, 3, true)
        ->setHyperlink(QStringLiteral(
            R"([{"Params":"r=B3;c=C3;a=D3;y=@{year}","Url":"http://h/c?city=C3&r=B3&y=@{year}",)"
            R"("Templet":"=\"T_\"+C3","OpterationType":1}])"));
    amount->setRepaintRegions(QStringLiteral(
        R"({"MainSheetName":"Main","Regions":[{"X":2,"Y":3,"ExprStr":"@{year}>2000"},)"
        R"({"X":3,"Y":3,"ExprStr":"1>2"}],"Shapes":[{"Name":"sh","Color":"red"}],)"
        R"("Params":"a=D3;r=B3;"})"));

    auto *shape = new HGraphicsRectItem(0, 0, 20, 20);
    shape->setName(QStringLiteral("sh"));
    shape->setHyperlink(QStringLiteral(
        R"([{"Params":"c=C3;y=@{year};","Url":"=C3&x=1","Templet":"=\"S_\"+@{year}"}])"));
    shape->setRepaintRegions(QStringLiteral(
        R"({"MainSheetName":"Main","Regions":[{"X":3,"Y":3}],"Shapes":[{"Name":"sh"}],)"
        R"("Params":"r=B3;"})"));
    s->getGraphicsSceneP()->addItem(shape);

    region->setControlInfo(QStringLiteral(
        R"({"ControlType":2,"ComboDSType":1,"DSName":"regions","KeyFieldName":"code",)"
        R"("ShowFieldName":"name"})"));
    amount->setControlInfo(QStringLiteral(
        R"({"ControlType":10,"ComboDSType":2,"CustomComboTexts":[{"Key":"1","Value":"one@#&two"},)"
        R"({"Key":"2","Value":"three"}]})"));
    d.text(2, 9, QStringLiteral("Date"));
    s->mergeCells(HCell(2, 9), HCell(3, 9));
    s->getDBCellDataP(HCell(2, 9), true)
        ->setControlInfo(QStringLiteral(R"({"ControlType":6,"DateType":1})"));

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ASSERT_EQ(report->outputReport_i(out.path(), false, true, false, true, false, false), 0)
        << TestSupport::readFile(out.path() + "/error.json").toStdString();
    auto *sheet = qobject_cast<HReportSheet *>(report->reportSheetList().first());
    ASSERT_NE(sheet, nullptr);

    QString dump = QStringLiteral("# output sheet\n");
    dump += cellTable("cellHyperlinks", sheet->cellHyperlinks);
    dump += cellTable("cellRepaintRegions", sheet->cellRepaintRegions);
    dump += cellTable("controlInfos", sheet->controlInfos);
    dump += QStringLiteral("# shape\nhyperlink ") + shape->hyperlink()
        + QStringLiteral("\nrepaintRegions ") + shape->repaintRegions() + QLatin1Char('\n');

    const QStringList pages = QDir(out.path()).entryList({ QStringLiteral("exportReport_*") },
        QDir::Files, QDir::Name);
    ASSERT_FALSE(pages.isEmpty()) << QDir(out.path()).entryList().join(' ').toStdString();
    for (const QString &page : pages) {
        dump += QStringLiteral("# page ") + page + QLatin1Char('\n');
        dump += jsonMembers(TestSupport::readFile(out.path() + QLatin1Char('/') + page),
            { QStringLiteral("HyperLink"), QStringLiteral("RepaintRegions"),
                QStringLiteral("ControlInfos") });
    }
    dump += QStringLiteral("# repaint.json\n")
        + QString::fromUtf8(TestSupport::readFile(out.path() + "/repaint.json"))
        + QLatin1Char('\n');

    const QString model = out.path() + "/model.rpt";
    ASSERT_EQ(report->writeReportModel(model), 0);
    dump += QStringLiteral("# report model\n")
        + jsonMembers(TestSupport::readFile(model),
            { QStringLiteral("Hyperlink"), QStringLiteral("CI") });

    // The workbook opens as a ZIP archive of XML parts and holds the linked
    // cities' values in their output cells.
    const QString workbook = out.path() + "/exportReport.xlsx";
    ASSERT_FALSE(TestSupport::zipMember(workbook, "[Content_Types].xml").isEmpty());
    ASSERT_FALSE(TestSupport::zipMember(workbook, "xl/workbook.xml").isEmpty());
    const QString cells = worksheetCells(workbook);
    ASSERT_FALSE(cells.isEmpty());
    dump += QStringLiteral("# workbook cells\n") + cells;

    EXPECT_EQ(dump.toStdString(),
        TestSupport::golden(QStringLiteral("tabulex/data/links-golden.txt"), dump).toStdString());
}
