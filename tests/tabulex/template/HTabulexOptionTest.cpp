/*
 * Checks how a report's options are written to and read from two forms: JSON, where many members
 * appear only under a condition, and a binary record of 51 fields in fixed order. Most JSON tests
 * set or load options and then pass them to changes(), which saves them and lists what differs
 * from a fresh report, so they exercise the writer as well as the reader. The binary tests fill a
 * record with setAllRecordFields(), check its layout with countFields(), and compare bytes or
 * getters after loading whole, empty and cut records.
 */
#include "tabulex/template/HTabulexOption.h"

#include <QDataStream>
#include <QMap>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

#include "tabulex/report/HTabulex.h"
#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::compact;

// The options' JSON members as key -> compact value, in writing order.
QList<QPair<QString, QString>> members(const HTabulexOption &option)
{
    // The document must start as an object: a default one is null, and GetObject() below requires
    // an object.
    rapidjson::Document doc(rapidjson::kObjectType);
    option.saveToJsonData(doc, doc.GetAllocator());
    QList<QPair<QString, QString>> out;
    for (const auto &m : doc.GetObject())
        out.append({QString::fromUtf8(m.name.GetString()), compact(m.value)});
    return out;
}

// The members in which the options differ from a fresh record's, as
// "key=value" joined by ";" in writing order.
QString changes(const HTabulexOption &option)
{
    // The defaults are taken from a new report and not listed here, so a changed default alters
    // the result of every comparison made through this helper.
    HTabulex freshReport;
    QMap<QString, QString> fresh;
    for (const auto &m : members(freshReport.option()))
        fresh.insert(m.first, m.second);
    QStringList out;
    for (const auto &m : members(option)) {
        // A key that the fresh record does not write yields a null string here, which differs from
        // any JSON value, so conditional members show up as soon as they are written. The check
        // runs one way only: a member that the fresh record writes and this one lacks is not
        // reported.
        if (fresh.value(m.first) != m.second)
            out.append(m.first + QLatin1Char('=') + m.second);
    }
    return out.join(QLatin1Char(';'));
}

void loadJson(HTabulexOption &option, const char *json)
{
    rapidjson::Document doc;
    doc.Parse(json);
    // A fatal assertion leaves only this helper, not the test that called it. It guards against a
    // typing error in the test's JSON being taken for input that the reader rejected.
    ASSERT_FALSE(doc.HasParseError()) << json;
    option.loadFromJsonData(doc);
}

} // namespace

TEST(HTabulexOptionTest, FreshRecordWritesItsFixedMembers)
{
    HTabulex report;
    QStringList written;
    for (const auto &m : members(report.option()))
        written.append(m.first + QLatin1Char('=') + m.second);
    // Pins both the order and the values of the members written at defaults. A conditional member
    // that appeared here would also vanish from the results of changes(), because it would then
    // count as a default.
    EXPECT_EQ(written.join(QLatin1Char(';')),
              QStringLiteral("CellPicInTopLayer=false;ExprErrorStr=\"\";SheetBKColor=-1;"
                             "WebCellPercent=false;KeepHVRatio=false;RepaintInterval=0;"
                             "ShowParamToolBar=true;ShowToolBar=true;ShowSheetNameTag=true;"
                             "ModelJS=\"\";AddRecordBtnShowJS=\"\";AddRecordBtnHyperlink=\"\";"
                             "AlertReport=false;ChartTheme=\"\";IsShowCenter=false"));
}

// Which members the writer adds under their conditions, and that reading
// them back into a fresh record restores the same members.
TEST(HTabulexOptionTest, ConditionalMembersRoundTrip)
{
    const struct {
        const char *name;
        // The callback gets the report and not just its options, because the workbook flags in the
        // last case are set on the report although they are written among the option members.
        std::function<void(HTabulex &)> setUp;
        // The same text is expected from the source and from the reloaded target. An empty text
        // means that nothing set in the case reached the JSON.
        const char *expected;
    } cases[] = {
        {"spread report off hides its group",
         [](HTabulex &r) {
             HTabulexOption &o = r.option();
             // All of these depend on the spread report switch, which stays off here, so none is
             // written and the reloaded record has its defaults again.
             o.setNotCalcExpr(false);
             o.setShowGridLine(false);
             o.setAllowedEditContent(true);
             o.setShowExprTag(false);
             o.setSpreadReportPaging(true);
             o.setOfflineUpload(true);
             o.setShowRowIndex(false);
             o.setShowColIndex(false);
         },
         ""},
        {"spread report on",
         [](HTabulex &r) {
             HTabulexOption &o = r.option();
             // With the switch on, part of the group is written even at its default, such as
             // ShowGridLine=true. The row index is written only when off, so the untouched column
             // index does not appear.
             o.setSpreadReport(true);
             o.setNotCalcExpr(false);
             o.setAllowedEditContent(true);
             o.setOfflineUpload(true);
             o.setOfflineUploadEncryption(true);
             o.setShowRowIndex(false);
         },
         "SpreadRpt=true;NotCalcExpr=false;ShowGridLine=true;AllowedEditContent=true;"
         "ShowExprTag=true;SpreadRptPaging=false;OfflineUpload=true;OfflineUploadEncpt=true;"
         "ShowRowIndex=false"},
        {"encryption without offline write-back",
         [](HTabulex &r) {
             r.option().setSpreadReport(true);
             // The encryption flag depends on a second switch: offline upload is off, so neither
             // OfflineUpload nor OfflineUploadEncpt is written, although the flag was set.
             r.option().setOfflineUploadEncryption(true);
         },
         "SpreadRpt=true;NotCalcExpr=true;ShowGridLine=true;AllowedEditContent=false;"
         "ShowExprTag=true;SpreadRptPaging=false"},
        {"watermark settings without text",
         [](HTabulex &r) {
             r.option().setWatermarkFontSize(40);
             r.option().setShowWatermarkInPreview(true);
         },
         ""},
        {"watermark",
         [](HTabulex &r) {
             HTabulexOption &o = r.option();
             // The text admits the whole watermark group, so size 24, angle 15 and both gaps of 80
             // are written without being set here. The preview flag is written only when on.
             o.setWatermarkText(QStringLiteral("机密"));
             o.setWatermarkFontName(QStringLiteral("Sans"));
             o.setShowWatermarkInPreview(true);
         },
         "WatermarkText=\"机密\";WatermarkFontName=\"Sans\";WatermarkFontSize=24;"
         "WatermarkFontColor=1694471830;WatermarkAngle=15;WatermarkGapH=80;WatermarkGapV=80;"
         "ShowWatermarkInPreview=true"},
        {"parameter bar",
         [](HTabulex &r) {
             HTabulexOption &o = r.option();
             // Zero is written here, so it is a real setting and not a sign for "unset". The top
             // margin was left alone and therefore does not appear.
             o.setParamInterval(0);
             o.setParamCountByRow(3);
             o.setLeftMarginParamBar(5);
             o.setSearchByDefaultParam(false);
         },
         "ParamCountByRow=3;LeftMarginParamBar=5;ParamInterval=0;IsSearchByDefaultParam=false"},
        {"texts and formats",
         [](HTabulex &r) {
             HTabulexOption &o = r.option();
             o.setModelRepaintRegions(QStringLiteral("[]"));
             o.setShowInfiniteStr(QStringLiteral("∞"));
             o.setPageDateFormat(2);
             o.setSheetNameListOfTotalPageCount({QStringLiteral("S1"), QStringLiteral("S2")});
         },
         "ModelRepaintRegions=\"[]\";ShowInfiniteStr=\"∞\";PageDF=2;"
         "SheetNameListOfTPC=[\"S1\",\"S2\"]"},
        {"switches",
         [](HTabulex &r) {
             HTabulexOption &o = r.option();
             o.setAllowPluginFullScreen(true);
             // Colours are written as signed 32-bit numbers: 0xFF102030 is 4279246896 unsigned,
             // and taking off 4294967296 gives the -15720400 expected below.
             o.setBKColorOfPluginFullScreen(0xFF102030);
             o.setAutoPaperSize(true);
             o.setAutoFontSize(false);
             o.setUseRealDataByExcel(true);
             o.setExportNoSpaceCell(false);
             o.setCheckDataTypeFormat(true);
             o.setCompressModelFile(true);
             o.setMultiThreadOfDS(true);
             o.setAllowAddRowInCellModel(false);
             o.setAllowDelRowInCellModel(false);
             o.setCellExprValueQuotationMark(false);
         },
         "AllowPluginFullScreen=true;BKColorPluginFullScreen=-15720400;AutoPaperSize=true;"
         "AutoFontSize=false;UseRealDataByExcel=true;ExportNoSpaceCell=false;"
         "CheckDataTypeFormat=true;CompressModelFile=true;MultiThreadOfDS=true;"
         "AllowAddRowInCellModel=false;AllowDelRowInCellModel=false;"
         "CellExprValueQuotationMark=false"},
        {"workbook flags",
         [](HTabulex &r) {
             r.setCellPicInTopLayer(true);
             r.setAllowFrameSel(false);
             r.setShowDragGridAni(true);
             r.setShowBarcodeText(true);
         },
         "CellPicInTopLayer=true;AllowFrameSel=false;ShowDragGridAni=true;ShowBarcodeText=true"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex source;
        c.setUp(source);
        // The writer is checked on its own first, so a failure here points to saving and one only
        // at the second comparison points to loading.
        EXPECT_EQ(changes(source.option()), QString::fromUtf8(c.expected));

        rapidjson::Document doc(rapidjson::kObjectType);
        source.option().saveToJsonData(doc, doc.GetAllocator());
        HTabulex target;
        target.option().loadFromJsonData(doc);
        EXPECT_EQ(changes(target.option()), QString::fromUtf8(c.expected));
    }

    // Row index off survives JSON only inside a spread report.
    HTabulex plain;
    plain.option().setShowRowIndex(false);
    rapidjson::Document doc(rapidjson::kObjectType);
    plain.option().saveToJsonData(doc, doc.GetAllocator());
    HTabulex target;
    target.option().loadFromJsonData(doc);
    EXPECT_TRUE(target.option().isShowRowIndex());
}

TEST(HTabulexOptionTest, ReadingChangesOnlyWhatIsPresent)
{
    HTabulex report;
    HTabulexOption &o = report.option();
    // The first JSON has no SheetNameListOfTPC, so "keep" must survive that load; a reader that
    // reset missing members would lose it.
    o.setSheetNameListOfTotalPageCount({QStringLiteral("keep")});
    loadJson(o, "{\"ExprErrorStr\":\"错误\",\"SheetBKColor\":-16776961,\"WebCellPercent\":true,"
                "\"RepaintInterval\":7}");
    EXPECT_EQ(changes(o), QStringLiteral("ExprErrorStr=\"错误\";SheetBKColor=-16776961;"
                                         "WebCellPercent=true;RepaintInterval=7;"
                                         "SheetNameListOfTPC=[\"keep\"]"));
    // The signed number in the JSON comes back as the unsigned colour: -16776961 + 4294967296 =
    // 4278190335, which is 0xFF0000FF.
    EXPECT_EQ(o.sheetBKColor(), 0xFF0000FFu);

    // An empty array empties the list; other members of the array are skipped.
    loadJson(o, "{\"SheetNameListOfTPC\":[\"a\",1,null,\"b\"]}");
    EXPECT_EQ(o.sheetNameListOfTotalPageCount(), QStringList({"a", "b"}));
    // A value that is not an array leaves the list from the previous load in place, unlike the
    // empty array further down. The steps build on each other, so their order matters.
    loadJson(o, "{\"SheetNameListOfTPC\":\"a\"}");
    EXPECT_EQ(o.sheetNameListOfTotalPageCount(), QStringList({"a", "b"}));
    loadJson(o, "{\"SheetNameListOfTPC\":[]}");
    EXPECT_TRUE(o.sheetNameListOfTotalPageCount().isEmpty());
}

TEST(HTabulexOptionTest, BackgroundImageTextIsHexOrBase64)
{
    const QByteArray png("\x89PNG\r\n", 6);
    const struct {
        const char *name;
        // The letter case decides how the text is read. The twelve characters in capitals give
        // nine bytes as Base64, where the same digits in lower case give the six bytes of the
        // image.
        const char *text;
        QByteArray image;
    } cases[] = {
        {"lower-case hexadecimal", "89504e470d0a", png},
        // Capitals are taken for Base64, also when they spell hexadecimal.
        {"capital hexadecimal", "89504E470D0A", QByteArray::fromBase64("89504E470D0A")},
        {"Base64", "iVBORw0K", png},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report;
        const QByteArray json = "{\"SheetBKImage\":\"" + QByteArray(c.text)
                + "\",\"SheetBKImageStretchType\":2}";
        loadJson(report.option(), json.constData());
        EXPECT_EQ(report.option().sheetBKImage(), c.image);
        // The stretch type is part of every case so that it is seen to load whichever way the
        // image text is read.
        EXPECT_EQ(report.option().sheetBKImageStretchType(), 2);
    }

    HTabulex report;
    report.option().setSheetBKImage(png);
    // Whatever form was read, the writer produces Base64. The stretch type goes along with the
    // image even at 0, though a fresh record without an image does not write it.
    EXPECT_EQ(changes(report.option()),
              QStringLiteral("SheetBKImage=\"iVBORw0K\";SheetBKImageStretchType=0"));
}

// Objects the writer never produces: nothing crashes, and a member of the
// wrong type or without its leading member changes nothing.
TEST(HTabulexOptionTest, DamagedObjects)
{
    const struct {
        const char *name;
        const char *json;
        // Values are not converted: 1 and "true" are no flags, 1.5 is no integer, and 5000000000
        // exceeds 32 bits. A colour is accepted signed or unsigned, so 4278190335 loads as
        // -16776961, but for the watermark colour -1 is refused and the default stays.
        const char *changes;
    } cases[] = {
        {"not an object", "[1,2]", ""},
        {"required keys missing", "{\"ModelJS\":\"m\"}", "ModelJS=\"m\""},
        {"text of another type", "{\"ExprErrorStr\":5,\"ChartTheme\":null}", ""},
        {"colour as text", "{\"SheetBKColor\":\"red\"}", ""},
        {"colour written unsigned", "{\"SheetBKColor\":4278190335}", "SheetBKColor=-16776961"},
        {"flag as number", "{\"WebCellPercent\":1,\"SpreadRpt\":\"true\"}", ""},
        {"integer out of range", "{\"RepaintInterval\":5000000000}", ""},
        {"integer with a fraction", "{\"RepaintInterval\":1.5}", ""},
        {"image of another type", "{\"SheetBKImage\":[1]}", ""},
        {"plug-in colour without its switch", "{\"BKColorPluginFullScreen\":5}", ""},
        {"plug-in switch without its colour", "{\"AllowPluginFullScreen\":true}",
         "AllowPluginFullScreen=true;BKColorPluginFullScreen=-1"},
        {"watermark settings without text", "{\"WatermarkFontSize\":30,\"WatermarkAngle\":3}", ""},
        {"watermark text alone", "{\"WatermarkText\":\"W\"}",
         "WatermarkText=\"W\";WatermarkFontName=\"x\";WatermarkFontSize=24;"
         "WatermarkFontColor=1694471830;WatermarkAngle=15;WatermarkGapH=80;WatermarkGapV=80"},
        {"watermark colour negative", "{\"WatermarkText\":\"W\",\"WatermarkFontColor\":-1}",
         "WatermarkText=\"W\";WatermarkFontName=\"x\";WatermarkFontSize=24;"
         "WatermarkFontColor=1694471830;WatermarkAngle=15;WatermarkGapH=80;WatermarkGapV=80"},
        {"watermark text of another type", "{\"WatermarkText\":1,\"WatermarkFontSize\":30}", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report;
        // Gives the font a known name, so that the expected text does not depend on the default
        // one. It shows up only in cases that load a watermark text, because without one the group
        // is not written.
        report.option().setWatermarkFontName(QStringLiteral("x"));
        loadJson(report.option(), c.json);
        EXPECT_EQ(changes(report.option()), QString::fromUtf8(c.changes));
    }

    // A skipped leading member admits none of its companions.
    HTabulex report;
    loadJson(report.option(), "{\"WatermarkText\":1,\"WatermarkFontSize\":30}");
    // The getter is asked directly because changes() cannot show this: with no watermark text the
    // size would not be written, even if 30 had been loaded.
    EXPECT_EQ(report.option().watermarkFontSize(), 24);
}

// ---- Binary record ----

namespace {

// Reads a record field by field in the documented order; "S" text, "u"
// colour, "B" byte array, "b" flag, "i" integer, "L" counted text list.
// Returns the number of fields read before the data ended, or -1 on a
// mismatch in the record's length.
int countFields(QByteArray bytes)
{
    // One letter stands for one field, 51 in all. A field added to the record, removed or moved
    // needs the same change here and in the counts and positions the tests below use.
    static const char layout[] = "SuBbibbibbSSSbSbSiiiibSiibbbbbbbbbbLbubbbbbbbbbSSiu";
    QDataStream in(&bytes, QIODevice::ReadOnly);
    int fields = 0;
    for (const char *f = layout; *f; ++f) {
        // Data that ends between two fields is not an error: the loop stops and the count tells
        // how far the record reached.
        if (in.atEnd())
            break;
        QString s;
        QByteArray b;
        quint32 u = 0;
        qint32 i = 0;
        bool flag = false;
        switch (*f) {
        case 'S': in >> s; break;
        case 'B': in >> b; break;
        case 'u': in >> u; break;
        case 'i': in >> i; break;
        case 'b': in >> flag; break;
        case 'L':
            in >> i;
            // The count and its names together make one field, so the total is 51 whatever the
            // number of sheet names.
            for (qint32 k = 0; k < i; ++k)
                in >> s;
            break;
        }
        // Data that ends inside a field sets the stream's status, which separates a torn field
        // from a clean end between fields.
        if (in.status() != QDataStream::Ok)
            return -1;
        ++fields;
    }
    // Bytes left over after the last field also count as a mismatch, so a record that is too long
    // is not reported as 51.
    return in.atEnd() ? fields : -1;
}

// Every option of the binary record away from its default.
void setAllRecordFields(HTabulexOption &o)
{
    o.setExprErrorStr(QStringLiteral("err"));
    o.setSheetBKColor(0x11223344);
    o.setSheetBKImage(QByteArray("img"));
    o.setWebCellPercent(true);
    o.setRepaintInterval(9);
    o.setShowParamToolBar(false);
    o.setShowToolBar(false);
    o.setSheetBKImageStretchType(3);
    o.setShowSheetNameTag(false);
    o.setKeepHVRation(true);
    o.setModelJS(QStringLiteral("js"));
    o.setAddRecordBtnShowJS(QStringLiteral("show"));
    o.setAddRecordBtnHyperlink(QStringLiteral("link"));
    o.setAlertReport(true);
    o.setChartTheme(QStringLiteral("dark"));
    o.setShowCenter(true);
    o.setModelRepaintRegions(QStringLiteral("[]"));
    o.setParamCountByRow(6);
    o.setLeftMarginParamBar(1);
    o.setTopMarginParamBar(2);
    o.setParamInterval(8);
    o.setSearchByDefaultParam(false);
    o.setShowInfiniteStr(QStringLiteral("inf"));
    o.setPageDateFormat(4);
    o.setPageTimeFormat(5);
    o.setSpreadReport(true);
    o.setNotCalcExpr(false);
    o.setShowGridLine(false);
    o.setAllowedEditContent(true);
    o.setShowExprTag(false);
    o.setSpreadReportPaging(true);
    o.setShowRowIndex(false);
    o.setShowColIndex(false);
    o.setOfflineUpload(true);
    o.setOfflineUploadEncryption(true);
    // ShortBinaryRecords searches the saved bytes for exactly this one name with its count, so
    // another name or a second one must be matched there.
    o.setSheetNameListOfTotalPageCount({QStringLiteral("S1")});
    o.setAllowPluginFullScreen(true);
    o.setBKColorOfPluginFullScreen(0x55667788);
    o.setAutoPaperSize(true);
    o.setAutoFontSize(true);
    o.setUseRealDataByExcel(true);
    o.setExportNoSpaceCell(true);
    o.setCheckDataTypeFormat(true);
    o.setCompressModelFile(true);
    o.setMultiThreadOfDS(true);
    o.setAllowAddRowInCellModel(true);
    o.setAllowDelRowInCellModel(true);
    // Both watermark texts must stay one letter long: ShortBinaryRecords cuts a fixed number of
    // bytes off the end, and each text takes up 4 bytes of length and 2 of text there.
    o.setWatermarkText(QStringLiteral("W"));
    o.setWatermarkFontName(QStringLiteral("F"));
    o.setWatermarkFontSize(30);
    o.setWatermarkFontColor(5);
}

} // namespace

TEST(HTabulexOptionTest, BinaryRecordRoundTrip)
{
    HTabulex fresh;
    QByteArray bytes;
    fresh.option().saveToStream(bytes);
    // Unlike the JSON, the binary record leaves nothing out: a fresh record has the full 51 fields
    // too.
    EXPECT_EQ(countFields(bytes), 51);

    HTabulex source;
    setAllRecordFields(source.option());
    // The array still holds the fresh record. Saving has to replace it, since appended bytes would
    // make countFields() return -1.
    source.option().saveToStream(bytes);
    EXPECT_EQ(countFields(bytes), 51);

    // Angle, gaps, preview and quotation-mark flags are not in the record.
    HTabulex target;
    HTabulexOption &t = target.option();
    // These differ from the defaults of 15, 80, 80, off and on, so that a load which reset them
    // would be noticed.
    t.setWatermarkAngle(1);
    t.setWatermarkGapH(2);
    t.setWatermarkGapV(3);
    t.setShowWatermarkInPreview(true);
    t.setCellExprValueQuotationMark(false);
    t.loadFromStream(bytes);
    QByteArray again;
    t.saveToStream(again);
    // Comparing the bytes covers all 51 fields at once, without a getter for each.
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(t.watermarkAngle(), 1);
    EXPECT_EQ(t.watermarkGapH(), 2);
    EXPECT_EQ(t.watermarkGapV(), 3);
    EXPECT_TRUE(t.isShowWatermarkInPreview());
    EXPECT_FALSE(t.isCellExprValueQuotationMark());

    // An empty array changes nothing.
    QByteArray empty;
    HTabulex untouched;
    untouched.option().loadFromStream(empty);
    EXPECT_EQ(changes(untouched.option()), QString());
}

TEST(HTabulexOptionTest, ShortBinaryRecords)
{
    HTabulex source;
    setAllRecordFields(source.option());
    QByteArray bytes;
    source.option().saveToStream(bytes);

    // Positions 41 to 51: seven flags, two one-letter texts, two 32-bit
    // values, 27 bytes. Cut them off and they read as false, empty and 0.
    QByteArray cut = bytes.left(bytes.size() - 27);
    HTabulex target;
    HTabulexOption &t = target.option();
    t.loadFromStream(cut);
    // Marks the near side of the cut: had the data ended one field earlier, this flag would read
    // as false like the ones after it.
    EXPECT_TRUE(t.isAutoFontSize()) << "position 40 is still in the record";
    EXPECT_FALSE(t.isUseRealDataByExcel());
    EXPECT_FALSE(t.isExportNoSpaceCell());
    EXPECT_FALSE(t.isCheckDataTypeFormat());
    EXPECT_FALSE(t.isCompressModelFile());
    EXPECT_FALSE(t.isMultiThreadOfDS());
    EXPECT_FALSE(t.isAllowAddRowInCellModel()) << "on by default, off after a cut record";
    EXPECT_FALSE(t.isAllowDelRowInCellModel());
    EXPECT_TRUE(t.watermarkText().isEmpty());
    EXPECT_TRUE(t.watermarkFontName().isEmpty());
    // The default is 24, so 0 shows that a missing field is overwritten and does not keep its
    // earlier value. This differs from JSON, where a missing member changes nothing.
    EXPECT_EQ(t.watermarkFontSize(), 0);
    EXPECT_EQ(t.watermarkFontColor(), 0u);

    // A forged count of sheet names over short data ends with the data.
    const QByteArray name = QByteArray::fromHex("00000001" "00000004" "00530031");
    const int at = bytes.indexOf(name);
    // Without a match the position is -1 and the array built below would not test what it should.
    // A match at 0 is ruled out because other fields come before the list.
    ASSERT_GT(at, 0);
    // Keeps the fields before the list, then claims 2147483647 names but supplies one. The reader
    // must stop when the data ends and keep the one name it got, without adding empty ones.
    QByteArray forged = bytes.left(at) + QByteArray::fromHex("7fffffff" "00000004" "00530031");
    HTabulex other;
    other.option().loadFromStream(forged);
    EXPECT_EQ(other.option().sheetNameListOfTotalPageCount(), QStringList({"S1"}));
    // This flag follows the list in the record, so nothing is left to read for it.
    EXPECT_FALSE(other.option().isAllowPluginFullScreen());
    // The chart theme is the 15th field and the list the 36th, so what was read before the damaged
    // count is kept and the load is not undone.
    EXPECT_EQ(other.option().chartTheme(), QStringLiteral("dark"));
}
