/*
 * Checks with googletest that HSheetModelJson turns a workbook into a JSON template and back, and
 * that it refuses damaged templates as a whole. The tests fill a workbook through the sheet
 * setters or build template text by hand, pass it through small save, load and wrap helpers, and
 * then compare saved bytes, parsed JSON keys or sheet getters. Because a save is repeatable, equal
 * bytes from two saves serve as the broadest equality check between workbooks. Failures are seen
 * through a workbook subclass that records reports, and the model's overridable operations through
 * two derived models. The random tests use fixed seeds, so a failing mutation number can be run
 * again.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPair>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCellTypeInfos.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HTableRegions.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/sheet/HPageHeaderSheet.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"

using rapidjson::Document;
using rapidjson::Value;

namespace {

// A workbook that records failure reports, as a report host does.
class RecordingWorkbook : public HSpreadsheet
{
public:
    explicit RecordingWorkbook(int sheetCount = 1)
        : HSpreadsheet(nullptr, sheetCount)
    {
    }
    // Stores the report and does not call the base class, so a test can compare the whole list,
    // including how many reports came and in what order.
    void exportErrorInfoFile(int id, const QString &message) override
    {
        reports.append(qMakePair(id, message));
    }
    // Kept apart from the reports because the model signals a failure on both channels.
    // loadSheetFromObj returns nothing, so for that call the id recorded here is what shows a
    // refusal.
    void setErrorID(int id) override { ids.append(id); }

    // Grows with each report in call order. A test that loads into the same workbook several times
    // has to clear it before each load, or the counts add up.
    QList<QPair<int, QString>> reports;
    // The tests that clear the reports between loads leave this list alone, so on a reused
    // workbook it holds the ids of the earlier loads too.
    QList<int> ids;
};

// Uses a new model for each save, because the font, colour, margin and type tables are members of
// the model and are filled while the sheets are written. The check inside is an EXPECT, since
// googletest's ASSERT macros need a function returning void; after a failed save the caller
// therefore still gets whatever bytes were written.
QByteArray save(HSpreadsheet &book)
{
    QByteArray bytes;
    HSheetModelJson model(&book);
    EXPECT_EQ(model.saveToStream(bytes), 0);
    return bytes;
}

// Takes the bytes by value because loadFromStream works on a non-const reference and replaces a
// wrapped text by its plain form. The caller's array stays as it was and can be loaded again.
int load(HSpreadsheet &book, QByteArray bytes)
{
    HSheetModelJson model(&book);
    return model.loadFromStream(bytes);
}

// The packed text goes between the quotes without escaping, so it has to be plain text such as
// Base64. The prefix is exactly 8 characters and the suffix 2, which a later test relies on when
// it cuts the packed text out again.
QByteArray wrap(const QByteArray &plain)
{
    QByteArray packed;
    HSpreadsheet::compressStr(plain, packed);
    return "{\"zip\":\"" + packed + "\"}";
}

// rapidjson keeps members in the order they were parsed, so comparing this list checks the order
// of the keys as well as their presence. The value has to be an object.
QStringList keysOf(const Value &obj)
{
    QStringList keys;
    for (const auto &m : obj.GetObject())
        keys << QString::fromUtf8(m.name.GetString());
    return keys;
}

// The cell object at a position in a sheet object's "Cells".
const Value *cellAt(const Value &sheetObj, int column, int row)
{
    // The first two numbers of "N" are the cell's column and row. The result points into the
    // document, so it is valid only as long as that document lives.
    for (const Value &cell : sheetObj["Cells"].GetArray()) {
        if (cell["N"][0].GetInt() == column && cell["N"][1].GetInt() == row)
            return &cell;
    }
    // Most callers dereference the result at once, so a cell missing from the document ends the
    // test run there instead of giving a failed comparison.
    return nullptr;
}

// The round trip compares the stored picture with a second call for the same colour, so equal
// colours have to give equal bytes.
QByteArray pngBytes(QRgb color)
{
    return TestSupport::filledPng(color, 4, 4);
}

double points(double pt)
{
    return pt * g_logicalDpiX / 72;
}

// A template document around the given sheet objects, with one font, two
// colours (black, red) and four margins in its tables.
QByteArray templateText(const QString &sheets, const QString &version = QStringLiteral("8.2"),
                        const QString &fileType = QStringLiteral("Norvale.cel"))
{
    // The three-argument form of arg replaces its placeholders in one pass, so a percent sign
    // inside the sheet text is not taken for a placeholder. Colours are ARGB values written as
    // signed 32-bit numbers: -16777216 is 0xFF000000 and -65536 is 0xFFFF0000. The last margin,
    // 50529027, is 0x03030303.
    return QStringLiteral("{\"FileType\":\"%1\",\"Version\":\"%2\",\"SheetArray\":[%3],"
                          "\"FontList\":[\"宋体\"],\"ColorList\":[-16777216,-65536],"
                          "\"CellMarginList\":[0,1,2,50529027]}")
        .arg(fileType, version, sheets)
        .toUtf8();
}

QString sheetText(const QString &name, const QString &cells = QString(),
                  const QString &extra = QString())
{
    return QStringLiteral("{\"SheetName\":\"%1\",\"SheetType\":1,\"ColumnCount\":10,"
                          "\"RowCount\":10,\"Cells\":[%2]%3}")
        .arg(name, cells, extra);
}

// "N" of a cell at (column, row) with the given alignment and defaults.
QString numbers(int column, int row, const QString &rest
                = QStringLiteral("1,64,0,0,0,0,0,0,0,0,0,0,0,0,0,9,0,0,0,0,10"))
{
    // Gives 23 numbers in all: column, row, two alignments, twelve for the four border lines, then
    // at index 16 the font, the point size, bold, italic, underline, at index 21 the font colour,
    // and last the data type. The default stands for a left-aligned, vertically centred text cell
    // without lines, in 9 points, using font 0 and colour 0.
    return QStringLiteral("[%1,%2,%3]").arg(column).arg(row).arg(rest);
}

// The sample workbook: a data sheet with Chinese texts, fonts, borders,
// pictures, merges, hidden and coloured lines, repeated rows, fixed and foot
// counts, control options, a bar code, a progress bar, a comment, a table
// region, raw shapes and a page header; and a form sheet.
void fillSample(HSpreadsheet &book)
{
    // Expects at least one sheet and fills the first. The form sheet is appended at the end, so it
    // lands at index 1 in a new workbook but at index 2 in one made with two sheets.
    HSheet &data = *book.getSheetByIndex(0);
    book.setSheetName(0, QStringLiteral("数据表"));
    // The count includes the header column 0, so the data columns are 1 to 11. The row count below
    // works the same way and leaves rows 1 to 19.
    data.setColumnCount(12);
    data.setRowCount(20);
    data.setColumnWidth(2, 120);
    data.setColumnVisible(3, false);
    data.setColumnBKColor(4, 0xFFEEDDCC);
    data.setRowHeight(2, 40);
    data.setRowVisible(5, false);
    data.setRowBKColor(6, 0xFF112233);
    // Head, region and foot are put on three different rows, so a mixed-up row type shows in the
    // saved text. The foot row 19 is the last data row.
    data.setRepeatedHeadRow(1, 1);
    data.setRepeatedRowRegion(3, 3);
    data.setRepeatedFootRow(19, 19);
    // The five fixed values differ from one another except for the two that are 2, so a value
    // written under another's key changes the key's number in most cases. The foot begins at row
    // 18, which together with row 19 makes the two foot rows.
    data.setFixedColumnCount(2);
    data.setFixedRowCount(3);
    data.setFixedFootColumnCount(1);
    data.setFixedFootRowCount(2);
    data.setFixedFootBeginRow(18);

    data.setSingleCellText(1, 1, QStringLiteral("月度报表"), QStringLiteral("月度报表"));
    data.setSingleCellFont(1, 1, HFont(QStringLiteral("宋体"), 14, QFont::Bold, false));
    data.setSingleCellAlign(1, 1, HStyle::AlignFlagCenter);
    // The group runs over four columns and one row, which the layout test expects to find as the
    // numbers 4 and 1 in the saved cell.
    data.mergeCells(HCell(1, 1), HCell(4, 1));

    data.setSingleCellText(1, 2, QStringLiteral("中文文本"), QString());
    // The two lines differ in side, style, width and colour, so a swap between sides can be told.
    // Both widths are ones that a load gives back exactly; a width is saved as a class, and 1.8
    // points, for example, would come back as 1.2.
    data.setSingleCellLineStyle(1, 2, HStyle::LeftSide, HStyle::SolidLine, points(0.6),
                                QColor(Qt::red));
    data.setSingleCellLineStyle(1, 2, HStyle::BottomSide, HStyle::DashLine, points(1.2),
                                QColor(Qt::blue));
    data.setSingleCellBKColor(1, 2, 0xFFFFFF00);
    data.setSingleCellFontColor(1, 2, 0xFF0000FF);
    HFont italic(QStringLiteral("黑体"), 11, QFont::Normal, true);
    italic.setUnderline(true);
    data.setSingleCellFont(1, 2, italic);

    data.setSingleCellType(2, 2, HStyle::Number);
    // A property other than 0 needs a cell type other than text here, because the property of a
    // text cell is not read back.
    data.setSingleCellProperty(2, 2, 2);
    data.setSingleCellDataType(2, 2, QVariant::Double);
    data.setSingleCellText(2, 2, QStringLiteral("12.5"), QString());

    // The two pictures have different colours and so different bytes. With one picture in both
    // cells, a wrong library index would go unnoticed.
    data.setSingleCellBkPic(3, 3, pngBytes(0xFFFF0000));
    data.setSingleCellImageAlignX(3, 3, Qt::AlignHCenter);
    data.setSingleCellImageAlignY(3, 3, Qt::AlignBottom);
    data.setSingleCellAdaptImageSize(3, 3, false);
    data.setSingleCellRawImageScale(3, 3, true);
    data.setSingleCellBkPic(4, 3, pngBytes(0xFF00FF00));

    data.setSingleCellType(4, 4, HStyle::BarCode);
    // For a bar code cell the property is the index of its settings in the workbook's bar code
    // library, which is why the result of find is stored as the cell's property.
    data.setSingleCellProperty(4, 4, quint16(book.barCodeLibrary()->find(HBarCodeInfo(20, true), true)));
    data.setSingleCellText(4, 4, QStringLiteral("12345"), QString());

    HCellTypeInfo options;
    options.setControlOptions({{QStringLiteral("1"), QStringLiteral("是")},
                               {QStringLiteral("2"), QStringLiteral("否")}});
    options.setMultiSelect(true);
    data.setSingleCellType(5, 5, HStyle::ComboBox, options);
    // Uses the same options as the cell before it on purpose: the saved document has to hold one
    // shared entry for both cells, and the round trip reads the options through this second cell.
    data.setSingleCellType(6, 5, HStyle::ComboBox, options);

    data.setSingleCellType(6, 6, HStyle::ProgressBar);
    data.setSingleCellText(6, 6, QStringLiteral("40"), QString());

    // From here on the cell at (2, 7) collects nearly every optional setting at a value that
    // differs from the default. A member is left out of the saved cell when it has its default, so
    // this cell is the one whose key list shows the order of the optional members.
    data.setSingleCellText(2, 7, QStringLiteral("=A1"), QString());
    data.setSingleCellExpression(2, 7, true);
    data.setSingleCellAdaptTextHeight(2, 7, true);
    data.setSingleCellAdaptTextWidth(2, 7, true);
    data.setSingleCellShowZero(2, 7, false);
    data.setSingleCellNullConvertStr(2, 7, QStringLiteral("无"));
    data.setSingleCellHidedData(2, 7, true);
    data.setSingleCellForceAllowedEdit(2, 7, true);
    data.setSingleCellExtendH(2, 7, true);
    data.setSingleCellExtendV(2, 7, true);
    data.setSingleCellHyperlink(2, 7, QStringLiteral("http://例子"));
    data.setSingleCellMemo(2, 7, QStringLiteral("备注"));
    data.setSingleCellLetterSpacing(2, 7, 2);
    data.setSingleCellLineSpacing(2, 7, 3);
    data.setSingleCellParagraphSpaceCount(2, 7, 4);
    // Four different bytes, so a load that changed the order of the margins would give another
    // number.
    data.setSingleCellMargin(2, 7, 0x01020304);
    // Each member after the text differs from what a load fills in when it is missing, which is
    // 10, 10, 100, 100 and true. A lost member would come back with that default and be noticed.
    data.setSingleCellComment(2, 7, QStringLiteral(
        "{\"t\":\"批注\",\"x\":1,\"y\":2,\"w\":30,\"h\":40,\"hd\":false}"));
    data.setSingleCellMoveAlign(2, 7, HStyle::AlignFlagRight);
    // A merged group without any text or style, which covers groups that rest on an otherwise
    // empty cell.
    data.mergeCells(HCell(2, 8), HCell(3, 10));

    data.setTableRegion(HCell(1, 12), HCell(3, 14));
    // This text and the page header text below are stored as JSON text and compared character by
    // character after the load.
    data.m_rawShapes = QStringLiteral("[{\"type\":1}]");
    data.m_pageHeaderText = QStringLiteral("{\"ColumnCount\":4,\"RowCount\":2}");
    data.pageSetupInfo().m_orientation = 1;
    data.pageSetupInfo().m_leftMargin = 11;
    data.pageSetupInfo().m_paperWidth = 182.5;
    data.pageSetupInfo().m_isCenterV = true;

    // appendSheet returns the position of the new sheet, which is then used for naming and
    // fetching it.
    const int formIndex = book.appendSheet();
    book.setSheetName(formIndex, QStringLiteral("表单"));
    HSheet &form = *book.getSheetByIndex(formIndex);
    // A form sheet is saved with its name, type and page set-up alone, so the top margin set next
    // is its one distinctive value that can survive a round trip.
    form.setSheetType(HStyle::SheetType_Form);
    form.pageSetupInfo().m_topMargin = 33;
}

// ---- Round trip ----

TEST(HSheetModelJsonTest, SampleWorkbookSavesAndLoadsBackEqual)
{
    HSpreadsheet original;
    fillSample(original);
    // This one text is the reference for the four ways of loading below.
    const QByteArray saved = save(original);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wrappedPath = dir.filePath(QStringLiteral("wrapped.cel"));
    QFile wrappedFile(wrappedPath);
    ASSERT_TRUE(wrappedFile.open(QIODevice::WriteOnly));
    wrappedFile.write(wrap(saved));
    // Closed before the load, because a QFile buffers its writes and the bytes have to be on disk
    // when the model opens the file by its path.
    wrappedFile.close();
    const QString plainPath = dir.filePath(QStringLiteral("plain.cel"));
    ASSERT_EQ(HSheetModelJson(&original).saveToFile(plainPath), 0);

    const struct {
        const char *name;
        // The member shares its name with the helper function, but the lambdas in the table are
        // written outside the struct's scope, so the load they call is the helper.
        std::function<int(HSpreadsheet &)> load;
    } forms[] = {
        {"plain stream", [&](HSpreadsheet &b) { return load(b, saved); }},
        {"wrapped stream", [&](HSpreadsheet &b) { return load(b, wrap(saved)); }},
        {"plain file", [&](HSpreadsheet &b) { return HSheetModelJson(&b).loadFromFile(plainPath); }},
        {"wrapped file",
         [&](HSpreadsheet &b) { return HSheetModelJson(&b).loadFromFile(wrappedPath); }},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        HSpreadsheet copy;
        // Stops this test on a failed load, since the checks below index into two sheets that
        // would not exist.
        ASSERT_EQ(form.load(copy), 0);
        // The same document again: every value, index and key order survived.
        EXPECT_EQ(save(copy), saved);

        ASSERT_EQ(copy.sheetCount(), 2);
        EXPECT_EQ(copy.fileVerNo(), QStringLiteral("8.2"));
        HSheet &data = *copy.getSheetByIndex(0);
        HSheet &formSheet = *copy.getSheetByIndex(1);
        EXPECT_EQ(data.sheetName(), QStringLiteral("数据表"));
        EXPECT_EQ(formSheet.sheetName(), QStringLiteral("表单"));
        EXPECT_EQ(formSheet.sheetType(), HStyle::SheetType_Form);
        EXPECT_EQ(formSheet.pageSetupInfo().m_topMargin, 33);
        EXPECT_EQ(data.columnCount(), 12);
        EXPECT_EQ(data.rowCount(), 20);
        EXPECT_FALSE(data.getColumnVisible(3));
        EXPECT_EQ(data.getColumnWidth(2), 120);
        EXPECT_FALSE(data.getRowVisible(5));
        EXPECT_EQ(data.getRowBKColor(6), 0xFF112233u);
        EXPECT_EQ(data.getRepeatedRowType(19), HStyle::RepeatedRowType_FootRow);
        EXPECT_EQ(data.getFixColumnCount(), 2);
        EXPECT_EQ(data.getFixRowCount(), 3);
        EXPECT_EQ(data.getFixedFootBeginRow(), 18);
        HCell begin;
        HCell end;
        // Asked with a cell inside the group, not its first one: (3, 1) lies within (1, 1) to (4,
        // 1), and the end cell has to be found from there.
        EXPECT_TRUE(data.isCellGroup(3, 1, &begin, &end));
        EXPECT_EQ(end, HCell(4, 1));
        EXPECT_EQ(data.getCellText(1, 2), QStringLiteral("中文文本"));
        EXPECT_EQ(data.getSingleCellFont(1, 1)->family(), QStringLiteral("宋体"));
        EXPECT_EQ(data.getSingleCellFont(1, 1)->weight(), QFont::Bold);
        HStyle::HPenStyle style;
        double width = 0;
        QColor color;
        data.getSingleCellLineStyle(HCell(1, 2), HStyle::BottomSide, &style, &width, &color);
        EXPECT_EQ(style, HStyle::DashLine);
        EXPECT_DOUBLE_EQ(width, points(1.2));
        EXPECT_EQ(color, QColor(Qt::blue));
        const HCellData *picture = data.getCellDataPConst(3, 3);
        // The index is looked up in the copy's own picture library and the bytes are compared,
        // since an index has a meaning only within its own workbook.
        EXPECT_EQ(copy.picLibrary()->getByIndex(picture->bkPicIndex()), pngBytes(0xFFFF0000));
        // Cell (6, 5) is the second of the two combo cells, so this also shows that a shared
        // options entry reaches the cells after the first.
        EXPECT_EQ(data.getSingleCellTypeInfo(6, 5).controlOptions().value(QStringLiteral("2")),
                  QStringLiteral("否"));
        EXPECT_EQ(data.getSingleCellMargin(2, 7), 0x01020304u);
        EXPECT_EQ(data.m_rawShapes, QStringLiteral("[{\"type\":1}]"));
        EXPECT_EQ(data.m_pageHeaderText, QStringLiteral("{\"ColumnCount\":4,\"RowCount\":2}"));
    }
}

// Calls loadFromStream directly instead of the load helper, which works on a copy and would hide
// what happens to the caller's bytes. The wrapper is recognised by its exact opening characters,
// so even JSON that means the same is not unwrapped when it is spaced differently.
TEST(HSheetModelJsonTest, WrapperIsUnwrappedInPlaceOnlyWhenItStartsExactly)
{
    HSpreadsheet original;
    const QByteArray saved = save(original);

    HSpreadsheet book;
    QByteArray wrapped = wrap(saved);
    EXPECT_EQ(HSheetModelJson(&book).loadFromStream(wrapped), 0);
    EXPECT_EQ(wrapped, saved);

    // A blank after the brace: the text is taken for the document itself,
    // which has no "FileType".
    QByteArray spaced = wrap(saved).replace("{\"zip\"", "{ \"zip\"");
    EXPECT_EQ(HSheetModelJson(&book).loadFromStream(spaced), 3009);
}

// ---- Document layout ----

TEST(HSheetModelJsonTest, SavedDocumentHasTheKeysInWriterOrder)
{
    HSpreadsheet book;
    fillSample(book);
    book.appendSheet(); // an empty data sheet, 7 data columns and 10 data rows
    // A page header sheet in the list is written only inside its data sheet.
    book.getSheetByIndex(book.appendSheet())->setSheetType(HStyle::SheetType_PageHeader);
    Document doc;
    // The temporary byte array lives until the end of this statement, which is enough, because
    // this form of Parse copies the strings into the document.
    doc.Parse(save(book).constData());
    ASSERT_TRUE(doc.IsObject());

    EXPECT_EQ(keysOf(doc), QStringList({"FileType", "Version", "SheetArray", "FontList",
                                        "ColorList", "CellMarginList", "CellTypeInfoList"}));
    EXPECT_STREQ(doc["FileType"].GetString(), "Norvale.cel");
    EXPECT_STREQ(doc["Version"].GetString(), "8.2");
    // The workbook has four sheets at this point: data, form, empty data and page header. The page
    // header sheet is left out, which gives three, and the indexes 0 to 2 used below depend on
    // that.
    ASSERT_EQ(doc["SheetArray"].Size(), 3u);
    // The two combo cells share one set of options.
    EXPECT_EQ(doc["CellTypeInfoList"].Size(), 1u);

    const Value &data = doc["SheetArray"][0];
    EXPECT_EQ(keysOf(data),
              QStringList({"SheetName", "SheetType", "Pageheader", "Columns", "ColumnCount", "Rows",
                           "RowCount", "Cells", "PageSetupInfo", "FixColumnCount", "FixRowCount",
                           "FixFootColumnCount", "FixFootRowCount", "FixFootBeginRow",
                           "TableRegions", "RawShapes"}));
    EXPECT_EQ(keysOf(data["PageSetupInfo"]),
              QStringList({"PrintHidedData", "PrintCellLine", "PaperType", "PaperWidth",
                           "PaperHeight", "LeftMargin", "RightMargin", "TopMargin", "BottomMargin",
                           "Ori", "CenterH", "CenterV"}));
    // The line entries start at column 1, so index 2 is column 3. The sample changes nothing but
    // its visibility, and the width appears as the default 80.
    EXPECT_EQ(
        TestSupport::compact(data["Columns"][2]), QStringLiteral("{\"I\":3,\"W\":80,\"S\":false}"));
    // Index 3 is column 4, the one with a background colour. Its entry has one member more than a
    // plain column and no visibility member, because the column is shown.
    EXPECT_EQ(keysOf(data["Columns"][3]), QStringList({"I", "W", "C"}));
    EXPECT_EQ(TestSupport::compact(data["Rows"][0]), QStringLiteral("{\"I\":1,\"H\":26,\"RH\":1}"));
    EXPECT_EQ(
        TestSupport::compact(data["Rows"][4]), QStringLiteral("{\"I\":5,\"H\":26,\"S\":false}"));
    // The numbers come second, directly after the text, and most optional settings follow. The
    // list is exact, so a new optional member that is written for this cell has to be added at its
    // place.
    EXPECT_EQ(keysOf(*cellAt(data, 2, 7)),
              QStringList({"T", "N", "E", "AdaptTextHeight", "AdaptTextWidth", "ShowZero",
                           "NullCS", "HidedData", "FAE", "ExtendH", "ExtendV", "Hyperlink", "Memo",
                           "LS", "LnS", "PSC", "CM", "CMT", "MA"}));
    // For a picture cell the image members come before the numbers, unlike the other optional
    // settings. There is no text member at all, since the cell has no text.
    EXPECT_EQ(keysOf(*cellAt(data, 3, 3)), QStringList({"ImageAlignH", "ImageAlignV", "CellBKImage",
                                                        "AdaptImageSize", "RawImageScale", "N"}));
    EXPECT_EQ(keysOf(*cellAt(data, 1, 1)), QStringList({"T", "G", "N"}));
    EXPECT_EQ(
        TestSupport::compact((*cellAt(data, 1, 1))["G"]), QStringLiteral("{\"C\":4,\"R\":1}"));
    EXPECT_EQ(keysOf(*cellAt(data, 2, 2)), QStringList({"T", "N", "CT", "P"}));
    EXPECT_EQ(keysOf(*cellAt(data, 5, 5)), QStringList({"N", "CT", "CTI"}));
    // section cuts the text at the first occurrence of the numbers member and keeps what is before
    // it. The remainder shows that nothing is written between the text and the numbers of a bar
    // code cell.
    EXPECT_EQ(TestSupport::compact(*cellAt(data, 4, 4)).section(QStringLiteral(",\"N\""), 0, 0),
              QStringLiteral("{\"T\":\"12345\""));
    EXPECT_EQ(TestSupport::compact((*cellAt(data, 4, 4))["BarCode"]),
              QStringLiteral("{\"Symbol\":20,\"HideText\":true}"));
    // The sample gives this cell a type and a text but no bar settings, so these are the values
    // the writer supplies by itself.
    EXPECT_EQ(TestSupport::compact((*cellAt(data, 6, 6))["ProgressBar"]),
              QStringLiteral("{\"Margin\":3,\"Height\":7,\"MaxValue\":100}"));
    EXPECT_EQ((*cellAt(data, 6, 6))["CT"].GetInt(), 11);

    const Value &form = doc["SheetArray"][1];
    // Although a new form sheet has column and row counts in memory, none of the grid members are
    // written for it.
    EXPECT_EQ(keysOf(form), QStringList({"SheetName", "SheetType", "PageSetupInfo"}));

    const Value &empty = doc["SheetArray"][2];
    EXPECT_EQ(keysOf(empty), QStringList({"SheetName", "SheetType", "Columns", "ColumnCount",
                                          "Rows", "RowCount", "Cells", "PageSetupInfo"}));
    EXPECT_EQ(empty["ColumnCount"].GetInt(), 8);
    EXPECT_EQ(empty["RowCount"].GetInt(), 11);
    EXPECT_EQ(empty["Columns"].Size(), 7u);
    EXPECT_EQ(empty["Rows"].Size(), 10u);
    EXPECT_EQ(TestSupport::compact(empty["Rows"][9]), QStringLiteral("{\"I\":10,\"H\":26}"));
    EXPECT_EQ(empty["Cells"].Size(), 0u);
}

// Setting the text alone must not bring in any optional member. The colour table then holds the
// one colour the cell refers to through index 0, opaque black, written as a signed number.
TEST(HSheetModelJsonTest, DefaultTextCellIsOnlyTextAndNumbers)
{
    HSpreadsheet book;
    book.getSheetByIndex(0)->setSingleCellText(2, 3, QStringLiteral("abc"), QString());
    Document doc;
    doc.Parse(save(book).constData());
    // Left and centred vertically, no pens, the first font and colour, text.
    EXPECT_EQ(TestSupport::compact(doc["SheetArray"][0]["Cells"][0]),
              QStringLiteral("{\"T\":\"abc\",\"N\":[2,3,1,64,0,0,0,0,0,0,0,0,0,0,0,0,0,9,0,0,0,0,10]}"));
    EXPECT_EQ(TestSupport::compact(doc["ColorList"]), QStringLiteral("[-16777216]"));
}

// Looks at how values become table indexes and classes, and then loads the same text to show which
// of them cannot be recovered: flags of 0, a line width between two classes, and the property of a
// text cell.
TEST(HSheetModelJsonTest, CellValuesAreWrittenAsTheTablesSay)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getSheetByIndex(0);
    const HFont font(QStringLiteral("宋体"), 12, QFont::Normal, false);
    for (int column : {1, 2}) {
        sheet.setSingleCellText(column, 1, QStringLiteral("x"), QString());
        sheet.setSingleCellFont(column, 1, font);
        sheet.setSingleCellFontColor(column, 1, 0xFF102030);
    }
    // Default-constructed flags are 0, which names no alignment. They are saved as centred, so the
    // load returns AlignFlagCenter instead of the 0 set here.
    sheet.setSingleCellAlign(3, 1, HStyle::HAlignFlags());
    sheet.setSingleCellLineStyle(4, 1, HStyle::LeftSide, HStyle::SolidLine, points(1.8),
                                 QColor(Qt::black));
    sheet.setSingleCellLineStyle(4, 1, HStyle::TopSide, HStyle::DotLine, points(0.6),
                                 QColor(Qt::black));
    sheet.setSingleCellComment(5, 1, QStringLiteral("not json"));
    sheet.setSingleCellType(6, 1, HStyle::Text);
    // Property 7 is set on a text cell, where a load drops it; the last check of this test expects
    // 0.
    sheet.setSingleCellProperty(6, 1, 7);

    Document doc;
    const QByteArray saved = save(book);
    doc.Parse(saved.constData());
    const Value &sheetObj = doc["SheetArray"][0];
    // Two cells with one font and one colour share the entries at 0.
    EXPECT_EQ(
        TestSupport::compact(doc["FontList"]), QStringLiteral("[\"宋体\",\"DefaultFontName\"]"));
    // Entries stand in order of first use. Cell (1, 1) comes first with 0xFF102030, which as a
    // signed number is -16777216 + 1056816 = -15720400, and the default black of the later cells
    // follows at index 1.
    EXPECT_EQ(TestSupport::compact(doc["ColorList"]), QStringLiteral("[-15720400,-16777216]"));
    // Index 16 in "N" is the font and index 21, checked below for the other cell, is the font
    // colour.
    EXPECT_EQ((*cellAt(sheetObj, 1, 1))["N"][16].GetInt(), 0);
    EXPECT_EQ((*cellAt(sheetObj, 2, 1))["N"][21].GetInt(), 0);
    // Alignment flags 0 are written as centred both ways.
    EXPECT_EQ((*cellAt(sheetObj, 3, 1))["N"][2].GetInt(), 4);
    EXPECT_EQ((*cellAt(sheetObj, 3, 1))["N"][3].GetInt(), 64);
    // 1.8 points is width class 2, 0.6 points class 1; black is index 1.
    EXPECT_EQ(TestSupport::compact((*cellAt(sheetObj, 4, 1))["N"]).mid(0, 27),
              QStringLiteral("[4,1,1,64,1,2,1,3,1,1,0,0,0"));
    // A comment that is not a JSON object is not written.
    EXPECT_FALSE(cellAt(sheetObj, 5, 1)->HasMember("CMT"));

    HSpreadsheet copy;
    ASSERT_EQ(load(copy, saved), 0);
    HSheet &loaded = *copy.getSheetByIndex(0);
    EXPECT_EQ(loaded.getSingleCellAlign(3, 1), HStyle::HAlignFlags(HStyle::AlignFlagCenter));
    double width = 0;
    // Null is passed for the values the test does not need; the style and the colour are covered
    // elsewhere.
    loaded.getSingleCellLineStyle(HCell(4, 1), HStyle::LeftSide, nullptr, &width, nullptr);
    // The cell was given 1.8 points. The class 2 it was saved as stands for 1.2 points on reading,
    // so the exact width is lost while a second save gives the same class.
    EXPECT_DOUBLE_EQ(width, points(1.2));
    // A text cell's property is not read back.
    EXPECT_EQ(loaded.getSingleCellProperty(6, 1), 0);
}

// A page sheet is saved as an object of its own, with the font, colour and margin tables inside
// it. Without them its indexes could not be resolved by a model that has not read the surrounding
// document, and the second half of the test uses just such a model.
TEST(HSheetModelJsonTest, PageSheetObjectCarriesItsTablesAndLoadsIntoAGivenSheet)
{
    RecordingWorkbook book(2);
    HSheet &header = *book.getSheetByIndex(1);
    header.setSheetType(HStyle::SheetType_PageHeader);
    header.setColumnCount(4);
    header.setRowCount(2);
    header.setColumnWidth(2, 150);
    header.setRowHeight(1, 30);
    header.setSingleCellText(2, 1, QStringLiteral("第[页码]页"), QString());
    header.setSingleCellFont(2, 1, HFont(QStringLiteral("楷体"), 10, QFont::Normal, false));
    header.setSingleCellFontColor(2, 1, 0xFFFF0000);
    Document doc;
    doc.SetObject();
    // The document is passed as the target object and its own allocator goes along, since values
    // added to it have to live in that allocator's memory.
    HSheetModelJson(&book).saveSheetToObj(&header, doc, doc.GetAllocator());
    // Name, type and page set-up are missing here, unlike in a sheet of the list; the three tables
    // at the end take the place they have at the root of a whole template.
    EXPECT_EQ(keysOf(doc), QStringList({"Columns", "ColumnCount", "Rows", "RowCount", "Cells",
                                        "FontList", "ColorList", "CellMarginList"}));
    EXPECT_EQ(TestSupport::compact(doc["FontList"]), QStringLiteral("[\"楷体\"]"));

    // A fresh model reads it into a given sheet, whose cells it replaces.
    HSheet &target = *book.getSheetByIndex(0);
    target.setSingleCellText(1, 1, QStringLiteral("old"), QString());
    HSheetModelJson(&book).loadSheetFromObj(doc, &target);
    EXPECT_TRUE(book.ids.isEmpty());
    // The object carries no sheet type, so the target remains a data sheet even though the source
    // was a page header.
    EXPECT_EQ(target.sheetType(), HStyle::SheetType_Data);
    EXPECT_EQ(target.columnCount(), 4);
    EXPECT_EQ(target.getCellText(1, 1), QString());
    EXPECT_EQ(target.getCellText(2, 1), QStringLiteral("第[页码]页"));
    EXPECT_EQ(target.getSingleCellFont(2, 1)->family(), QStringLiteral("楷体"));
    EXPECT_EQ(target.getSingleCellFontColor(2, 1), 0xFFFF0000u);
    EXPECT_EQ(target.getColumnWidth(2), 150);
    EXPECT_EQ(target.getRowHeight(1), 30);

    // An object that is no sheet object leaves the sheet as it is.
    Document bad;
    // The column count is text instead of a number, which is enough for the object to be refused
    // before the target's cells are cleared.
    bad.Parse("{\"ColumnCount\":\"4\",\"RowCount\":2}");
    HSheetModelJson(&book).loadSheetFromObj(bad, &target);
    EXPECT_EQ(target.getCellText(2, 1), QStringLiteral("第[页码]页"));
    // The list was empty after the valid load, so this single id comes from the refused object.
    EXPECT_EQ(book.ids, QList<int>({3009}));
}

// ---- Reading ----

TEST(HSheetModelJsonTest, CellObjectsAreReadAsTheDocumentVersionSays)
{
    const QString n11 = numbers(1, 1);
    // Each row pairs a document version with the cells of a 10 by 10 sheet and a check on the
    // result. The pairs 5.7 and 5.8, and 7.1 and 7.2, stand on either side of a change in the
    // format, so moving a limit by one version makes a row fail.
    const struct {
        const char *name;
        QString version;
        QString cells;
        std::function<void(HSpreadsheet &, HSheet &)> check;
    } cases[] = {
        {"long line keys up to 5.7", QStringLiteral("5.7"), QString(),
         [](HSpreadsheet &, HSheet &s) { EXPECT_EQ(s.getColumnWidth(2), 33); }},
        {"short line keys from 5.8", QStringLiteral("5.8"), QString(),
         [](HSpreadsheet &, HSheet &s) { EXPECT_EQ(s.getColumnWidth(2), 44); }},
        {"margins themselves up to 7.1", QStringLiteral("7.1"),
         QStringLiteral("{\"N\":%1,\"CM\":3}").arg(n11),
         [](HSpreadsheet &, HSheet &s) { EXPECT_EQ(s.getSingleCellMargin(1, 1), 3u); }},
        {"margin index from 7.2", QStringLiteral("7.2"),
         QStringLiteral("{\"N\":%1,\"CM\":3}").arg(n11),
         [](HSpreadsheet &, HSheet &s) { EXPECT_EQ(s.getSingleCellMargin(1, 1), 50529027u); }},
        {"22 numbers give text data", QStringLiteral("8.2"),
         QStringLiteral("{\"N\":[1,1,2,32,0,0,0,0,0,0,0,0,0,0,0,0,0,9,1,1,1,1]}"),
         [](HSpreadsheet &, HSheet &s) {
             // These numbers end after the font colour, so there is no data type at index 22 and
             // the load takes String. Alignment 2 with 32 reads as right and bottom, the three
             // ones after the point size as bold, italic and underline, and the last one as colour
             // index 1, which is red in the template's table.
             EXPECT_EQ(s.getSingleCellDataType(1, 1), QVariant::String);
             EXPECT_EQ(s.getSingleCellAlign(1, 1),
                       HStyle::AlignFlagRight | HStyle::AlignFlagBottom);
             EXPECT_EQ(s.getSingleCellFontColor(1, 1), 0xFFFF0000u);
             EXPECT_TRUE(s.getSingleCellFont(1, 1)->bold());
             EXPECT_TRUE(s.getSingleCellFont(1, 1)->italic());
             EXPECT_TRUE(s.getSingleCellFont(1, 1)->underline());
         }},
        {"comment completed", QStringLiteral("8.2"),
         QStringLiteral("{\"N\":%1,\"CMT\":{\"t\":\"x\"}}").arg(n11),
         [](HSpreadsheet &, HSheet &s) {
             // The document gives the text alone. The position, size and hidden flag are filled
             // in, and the members come out in a fixed order.
             EXPECT_EQ(s.getSingleCellComment(1, 1),
                       QStringLiteral("{\"t\":\"x\",\"x\":10,\"y\":10,\"w\":100,\"h\":100,\"hd\":true}"));
         }},
        {"progress bar sets the type only", QStringLiteral("8.2"),
         QStringLiteral("{\"N\":%1,\"ProgressBar\":{\"Margin\":9},\"CT\":11}").arg(n11),
         [](HSpreadsheet &, HSheet &s) {
             // The margin of 9 in the document has no effect on the property, which remains 0; the
             // cell just becomes a progress bar.
             EXPECT_EQ(s.getSingleCellType(1, 1), HStyle::ProgressBar);
             EXPECT_EQ(s.getSingleCellProperty(1, 1), 0);
         }},
        {"bar codes reuse equal settings and append new ones", QStringLiteral("8.2"),
         QStringLiteral("{\"N\":%1,\"BarCode\":{\"Symbol\":34,\"HideText\":false},\"CT\":10},"
                        "{\"N\":%2,\"BarCode\":{\"Symbol\":58,\"HideText\":true},\"CT\":10}")
             .arg(n11, numbers(2, 1)),
         [](HSpreadsheet &b, HSheet &s) {
             // The properties are positions in the bar code library. After both cells the library
             // holds exactly two entries, so loading must not leave unused ones behind.
             EXPECT_EQ(s.getSingleCellProperty(1, 1), 0);
             EXPECT_EQ(s.getSingleCellProperty(2, 1), 1);
             EXPECT_EQ(b.barCodeLibrary()->count(), 2);
         }},
        {"a text cell keeps property 0", QStringLiteral("8.2"),
         QStringLiteral("{\"N\":%1,\"P\":5}").arg(n11),
         [](HSpreadsheet &, HSheet &s) { EXPECT_EQ(s.getSingleCellProperty(1, 1), 0); }},
        {"cells kept as JSON text", QStringLiteral("8.2"),
         QStringLiteral("\"{\\\"T\\\":\\\"文本\\\",\\\"N\\\":%1}\",\"not json\",7").arg(n11),
         [](HSpreadsheet &, HSheet &s) {
             // An element of "Cells" may be a string that itself holds a cell object. A string
             // that does not parse and a bare number are passed over without failing the load,
             // which leaves one cell.
             EXPECT_EQ(s.getCellText(1, 1), QStringLiteral("文本"));
             EXPECT_EQ(s.cellDataMap().size(), 1);
         }},
        {"positions outside the data area are ignored", QStringLiteral("8.2"),
         QStringLiteral("{\"T\":\"a\",\"N\":%1},{\"T\":\"b\",\"N\":%2},{\"T\":\"c\",\"N\":%3}")
             .arg(numbers(10, 1), numbers(1, 10), numbers(0, 1)),
         [](HSpreadsheet &, HSheet &s) { EXPECT_TRUE(s.cellDataMap().isEmpty()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The entry holds the long and the short keys at once with different widths, so the
        // resulting width tells which keys were read: 33 for the long ones, 44 for the short ones.
        // For version 5.7 the short width is 55, and it must not show up.
        const QString lines = c.version == QLatin1String("5.7")
            ? QStringLiteral(",\"Columns\":[{\"Index\":2,\"Width\":33,\"I\":2,\"W\":55}]")
            : QStringLiteral(",\"Columns\":[{\"Index\":2,\"Width\":33,\"I\":2,\"W\":44}]");
        HSpreadsheet book;
        ASSERT_EQ(load(book, templateText(sheetText(QStringLiteral("s"), c.cells, lines), c.version)),
                  0);
        c.check(book, *book.getSheetByIndex(0));
    }
}

// The new sheets take the place of the earlier ones, except that an empty sheet list leaves the
// workbook's sheets as they are. The second part loads a form sheet into a new workbook to look at
// its grid.
TEST(HSheetModelJsonTest, LoadedSheetsReplaceTheEarlierOnes)
{
    const struct {
        const char *name;
        QString sheets;
        QStringList names;
    } cases[] = {
        {"three sheets replace two",
         sheetText(QStringLiteral("a")) + ',' + sheetText(QStringLiteral("b")) + ','
             + sheetText(QStringLiteral("c")),
         {"a", "b", "c"}},
        {"no sheets keep the two", QString(), {"sheet1", "sheet2"}},
        {"a form sheet has no grid",
         QStringLiteral("{\"SheetName\":\"f\",\"SheetType\":4,\"ColumnCount\":3,\"RowCount\":3,"
                        "\"Cells\":[{\"T\":\"x\",\"N\":%1}],\"FixRowCount\":2}")
             .arg(numbers(1, 1)),
         {"f"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with two sheets, so the rows cover a load that gives more sheets than before, one
        // that gives none and one that gives fewer.
        HSpreadsheet book(nullptr, 2);
        ASSERT_EQ(load(book, templateText(c.sheets)), 0);
        EXPECT_EQ(book.getAllSheetName(), c.names);
    }

    HSpreadsheet book;
    ASSERT_EQ(load(book, templateText(QStringLiteral(
                             "{\"SheetName\":\"f\",\"SheetType\":4,\"ColumnCount\":3,\"RowCount\":3,"
                             "\"Cells\":[{\"T\":\"x\",\"N\":%1}],\"FixRowCount\":2}")
                                          .arg(numbers(1, 1)))),
              0);
    const HSheet &form = *book.getSheetByIndex(0);
    // The document asks for 3 columns, one cell and 2 fixed rows. The sheet keeps the values of a
    // new one instead, 8 columns, no cells and 1 fixed row, because grid members are ignored for a
    // form sheet.
    EXPECT_EQ(form.columnCount(), 8);
    EXPECT_TRUE(form.cellDataMap().isEmpty());
    EXPECT_EQ(form.getFixRowCount(), 1);
}

// The format name may stand anywhere in the text but has to match in case. Even a refused document
// changes fileVerNo(), so that value alone does not tell whether a load succeeded.
TEST(HSheetModelJsonTest, FileTypeMustNameTheFormat)
{
    const struct {
        const char *name;
        QString fileType;
        int result;
    } cases[] = {
        {"inside a longer text", QStringLiteral("xNorvale.cel.v2"), 0},
        {"lower case", QStringLiteral("norvale.cel"), 3009},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HSpreadsheet book;
        EXPECT_EQ(load(book, templateText(sheetText(QStringLiteral("s")), QStringLiteral("6.3"),
                                          c.fileType)),
                  c.result);
        // The version is taken before the type is checked.
        EXPECT_EQ(book.fileVerNo(), QStringLiteral("6.3"));
    }
}

// ---- Hooks and the virtual table ----

// Counts the calls that reach the replaceable operations.
class CountingModel : public HSheetModelJson
{
public:
    using HSheetModelJson::HSheetModelJson;
    // Counts and then passes the call on, so the document is the same as the base model's. The
    // counter moves only when the base class calls this operation virtually.
    void saveSheetToObj(HSheet *sheet, Value &obj, Allocator &allocator) override
    {
        ++sheetsSaved;
        HSheetModelJson::saveSheetToObj(sheet, obj, allocator);
    }
    void saveCellToObj_5_8(HSheet *sheet, int column, int row, HCellData &cell, Value &obj,
                           Allocator &allocator) override
    {
        ++cellsSaved;
        HSheetModelJson::saveCellToObj_5_8(sheet, column, row, cell, obj, allocator);
    }
    // The load side counts in the same way. A save and a load need separate model objects here
    // only so that their workbooks can differ.
    void loadSheetFromObj(Value &obj, HSheet *sheet) override
    {
        ++sheetsLoaded;
        HSheetModelJson::loadSheetFromObj(obj, sheet);
    }
    void loadCellFromObj_5_8(Value &obj, HSheet *sheet) override
    {
        ++cellsLoaded;
        HSheetModelJson::loadCellFromObj_5_8(obj, sheet);
    }
    // The counters start at 0 with each model and are not reset between operations on the same
    // one.
    int sheetsSaved = 0;
    int cellsSaved = 0;
    int sheetsLoaded = 0;
    int cellsLoaded = 0;
};

// Two sheets with one and two cells have to give 2 sheet calls and 3 cell calls in both
// directions. If the base class called its own version directly, a derived model's override would
// be skipped and the counts would remain 0.
TEST(HSheetModelJsonTest, InternalCallsGoThroughTheVirtualTable)
{
    HSpreadsheet book(nullptr, 2);
    book.getSheetByIndex(0)->setSingleCellText(1, 1, QStringLiteral("a"), QString());
    book.getSheetByIndex(1)->setSingleCellText(2, 2, QStringLiteral("b"), QString());
    book.getSheetByIndex(1)->setSingleCellText(3, 2, QStringLiteral("c"), QString());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.cel"));

    CountingModel saver(&book);
    ASSERT_EQ(saver.saveToFile(path), 0);
    EXPECT_EQ(saver.sheetsSaved, 2);
    EXPECT_EQ(saver.cellsSaved, 3);

    HSpreadsheet copy;
    CountingModel loader(&copy);
    ASSERT_EQ(loader.loadFromFile(path), 0);
    EXPECT_EQ(loader.sheetsLoaded, 2);
    EXPECT_EQ(loader.cellsLoaded, 3);
}

// The save hooks add one member at each level: workbook, sheet and cell. The load hooks then write
// down what they find and in which order they run.
TEST(HSheetModelJsonTest, HooksAddAndReadCustomMembers)
{
    HSpreadsheet book;
    HSheet &sheet = *book.getSheetByIndex(0);
    sheet.setSingleCellText(1, 1, QStringLiteral("a"), QString());
    // The member name is a string literal, which rapidjson may keep by reference without copying,
    // as the literal outlives the document.
    QObject::connect(&book, &HSpreadsheet::sig_saveCustomSpreadsheetJsonData,
                     [](Value &obj, Document::AllocatorType &a) { obj.AddMember("DSArray", 1, a); });
    QObject::connect(&book, &HSpreadsheet::sig_saveCustomSheetJsonData,
                     [](HSheet *, Value &obj, Document::AllocatorType &a) {
                         obj.AddMember("UploadInfo", 2, a);
                     });
    QObject::connect(&book, &HSpreadsheet::sig_saveCustomCellJsonData,
                     [](HSheet *, int column, int, Value &obj, Document::AllocatorType &a) {
                         obj.AddMember("CD", column, a);
                     });
    Document doc;
    const QByteArray saved = save(book);
    doc.Parse(saved.constData());
    // The custom member stands last at each of the three levels, so the hooks run after the model
    // has added its own members.
    EXPECT_EQ(keysOf(doc).last(), QStringLiteral("DSArray"));
    EXPECT_EQ(keysOf(doc["SheetArray"][0]).last(), QStringLiteral("UploadInfo"));
    EXPECT_EQ(keysOf(doc["SheetArray"][0]["Cells"][0]).last(), QStringLiteral("CD"));

    HSpreadsheet copy;
    QStringList seen;
    QObject::connect(&copy, &HSpreadsheet::sig_loadCustomSpreadsheetJsonData, [&](Value &obj) {
        // The sheet count is read inside the hook, because it shows the state of the workbook at
        // that moment.
        seen << QStringLiteral("book %1 sheets %2").arg(obj["DSArray"].GetInt()).arg(copy.sheetCount());
    });
    QObject::connect(&copy, &HSpreadsheet::sig_loadCustomSheetJsonData, [&](HSheet *s, Value &obj) {
        seen << QStringLiteral("sheet %1 %2").arg(s->sheetName()).arg(obj["UploadInfo"].GetInt());
    });
    QObject::connect(&copy, &HSpreadsheet::sig_loadCustomCellJsonData,
                     [&](HSheet *, int column, int row, Value &obj, bool isBefore7_1) {
                         // The third number is the custom member, which the save hook set to the
                         // column, so it is 1 for cell (1, 1). The last is the flag for old
                         // documents, 0 here because the text was saved as version 8.2.
                         seen << QStringLiteral("cell %1,%2 %3 %4")
                                     .arg(column)
                                     .arg(row)
                                     .arg(obj["CD"].GetInt())
                                     .arg(int(isBefore7_1));
                     });
    ASSERT_EQ(load(copy, saved), 0);
    // The workbook hook comes after the sheets and before the earlier sheet goes.
    EXPECT_EQ(seen, QStringList({"cell 1,1 1 0", "sheet sheet1 2", "book 1 sheets 2"}));
}

// ---- Failures ----

TEST(HSheetModelJsonTest, FailuresReportTheirIdAndMessage)
{
    // The directory itself serves as a file that exists but cannot be opened, which separates 3011
    // from the missing file's 3010. The write case names a folder that was not created.
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.cel"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a template");
    file.close();

    using Reports = QList<QPair<int, QString>>;
    // The expected reports are part of each row, since a failed save returns 3012 and reports
    // nothing, while the three failed loads report once.
    const struct {
        const char *name;
        std::function<int(HSheetModelJson &)> run;
        int result;
        Reports reports;
    } cases[] = {
        {"missing file",
         [&](HSheetModelJson &m) { return m.loadFromFile(dir.filePath(QStringLiteral("none.cel"))); },
         3010, {{3010, QStringLiteral("模板文件不存在。")}}},
        {"unopenable file", [&](HSheetModelJson &m) { return m.loadFromFile(dir.path()); }, 3011,
         {{3011, QStringLiteral("模板文件打开错误。")}}},
        {"bad content", [&](HSheetModelJson &m) { return m.loadFromFile(bad); }, 3009,
         {{3009, QStringLiteral("模板文件格式出错。")}}},
        {"unwritable file",
         [&](HSheetModelJson &m) { return m.saveToFile(dir.filePath(QStringLiteral("no/dir/t.cel"))); },
         3012, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWorkbook book;
        HSheetModelJson model(&book);
        EXPECT_EQ(c.run(model), c.result);
        EXPECT_EQ(book.reports, c.reports);
        // A report and an id belong together: as many ids as reports, and none for the failed
        // save.
        EXPECT_EQ(book.ids.size(), c.reports.size());
        if (!c.reports.isEmpty()) {
            EXPECT_EQ(book.ids.first(), c.result);
        }
        // errorMessage has a text for the codes that are reported. For 3012 it gives an empty one,
        // because the reason for a failed write comes from the file system.
        EXPECT_EQ(HSheetModelJson::errorMessage(c.result),
                  c.reports.isEmpty() ? QString() : c.reports.first().second);
    }
}

// One filled workbook goes through the whole list, and its saved text is compared after each file.
// A change left behind by a refused load would therefore show at once, and the fixture's name in
// the trace tells which file caused it.
TEST(HSheetModelJsonTest, DamagedTemplatesAreRefusedWithoutChangingTheWorkbook)
{
    const char *fixtures[] = {
        "truncated.cel",           "not-json.cel",
        "array-root.cel",          "no-version.cel",
        "lower-case-type.cel",     "huge-column-count.cel",
        "negative-row-count.cel",  "too-many-lines.cel",
        "too-many-sheets.cel",     "columns-not-array.cel",
        "column-entry-without-width.cel", "page-setup-missing-member.cel",
        "sheet-name-number.cel",   "page-header-type-in-list.cel",
        "font-list-of-numbers.cel", "bad-zip.cel",
        "deep-nesting.cel",
    };
    RecordingWorkbook book(2);
    fillSample(book);
    // The saved text contains the program's own version and not that of the last document read, so
    // the comparison is not disturbed when a refused load changes fileVerNo().
    const QByteArray before = save(book);
    for (const char *fixture : fixtures) {
        SCOPED_TRACE(fixture);
        // The workbook is reused, so the list has to be emptied for the comparison with exactly
        // one report below.
        book.reports.clear();
        HSheetModelJson model(&book);
        EXPECT_EQ(model.loadFromFile(TestSupport::dataPath(QStringLiteral("files/") + fixture)),
                  3009);
        EXPECT_EQ(book.reports, (QList<QPair<int, QString>>{{3009, QStringLiteral("模板文件格式出错。")}}));
        EXPECT_EQ(save(book), before);
    }
}

// Such values do not make the load fail. It succeeds without a report, and each value is replaced
// by a default or moved to the nearest bound, which is what the checks below spell out.
TEST(HSheetModelJsonTest, ValuesOutsideTheirTablesOrTheSheetAreMended)
{
    RecordingWorkbook book;
    ASSERT_EQ(HSheetModelJson(&book).loadFromFile(
                  TestSupport::dataPath(QStringLiteral("files/indexes-out-of-range.cel"))),
              0);
    EXPECT_TRUE(book.reports.isEmpty());
    HSheet &s = *book.getSheetByIndex(0);
    ASSERT_EQ(s.sheetName(), QStringLiteral("m"));

    // Cell (2, 2): every index points past its table.
    EXPECT_EQ(s.getSingleCellFont(2, 2)->family(), book.fontLibrary()->at(0)->family());
    EXPECT_EQ(s.getSingleCellFont(2, 2)->pointSize(), HSheetModelJson::MaxPointSize);
    EXPECT_EQ(s.getSingleCellFontColor(2, 2), 0xFF000000u);
    EXPECT_EQ(s.getSingleCellBKColor(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(s.getSingleCellMargin(2, 2), 0x02000200u);
    // The cell keeps its combo box type even though its options index is unusable; only the
    // options become the default set.
    EXPECT_EQ(s.getSingleCellType(2, 2), HStyle::ComboBox);
    EXPECT_TRUE(s.getSingleCellTypeInfo(2, 2) == HCellTypeInfo());
    EXPECT_EQ(s.getSingleCellDataType(2, 2), QVariant::String);
    EXPECT_EQ(s.getSingleCellLetterSpacing(2, 2), 0);
    EXPECT_EQ(s.getSingleCellParagraphSpaceCount(2, 2), 0);
    HStyle::HPenStyle style;
    double width = 0;
    QColor color;
    s.getSingleCellLineStyle(HCell(2, 2), HStyle::LeftSide, &style, &width, &color);
    // The left line is still drawn, with a width of points(1.2) and in black, whereas the top line
    // checked next ends as no line at all, with pen index 0.
    EXPECT_EQ(style, HStyle::SolidLine);
    EXPECT_DOUBLE_EQ(width, points(1.2));
    EXPECT_EQ(color, QColor(Qt::black));
    s.getSingleCellLineStyle(HCell(2, 2), HStyle::TopSide, &style, nullptr, nullptr);
    EXPECT_EQ(style, HStyle::NoPen);
    EXPECT_EQ(s.getCellDataPConst(2, 2)->m_topPenIndex, 0);

    // The merged span is cut at the sheet's last column and row.
    HCell end;
    // The begin cell is not needed, so null is passed for it. The end is cell (9, 9), where the
    // data area ends.
    EXPECT_TRUE(s.isCellGroup(3, 3, nullptr, &end));
    EXPECT_EQ(end, HCell(9, 9));
    // An unknown type is skipped with its property; header and bad "N" cells
    // are ignored.
    EXPECT_EQ(s.getSingleCellType(1, 4), HStyle::Text);
    EXPECT_EQ(s.getSingleCellProperty(1, 4), 0);
    // A null result means that no cell data was created at all at that position, which is stronger
    // than finding an empty text there.
    EXPECT_EQ(s.getCellDataPConst(0, 1), nullptr);
    EXPECT_EQ(s.getCellDataPConst(1, 5), nullptr);

    // Lines, page set-up and counts are bounded.
    EXPECT_EQ(s.getColumnWidth(1), 0);
    EXPECT_EQ(s.getColumnBKColor(1), 0xFFFFFFFFu);
    EXPECT_EQ(s.getColumnWidth(2), HSheetModelJson::MaxColumnWidth);
    // Column 9 still has the width of a new sheet, so the entries that were corrected did not
    // spill over to other columns.
    EXPECT_EQ(s.getColumnWidth(9), 80);
    EXPECT_EQ(s.getRowHeight(1), HSheetModelJson::MaxRowHeight);
    const HPageSetupInfo &page = s.pageSetupInfo();
    EXPECT_EQ(page.m_paperType, int(QPagedPaintDevice::Custom));
    // Paper sizes are held between 1 and 10000, and the margins below between 0 and 1000.
    EXPECT_EQ(page.m_paperWidth, 10000.0);
    EXPECT_EQ(page.m_paperHeight, 1.0);
    EXPECT_EQ(page.m_leftMargin, 0);
    EXPECT_EQ(page.m_rightMargin, 1000);
    EXPECT_EQ(page.m_orientation, 1);
    // The fixed counts end at 10 or at 0 here, and an unusable first foot row becomes 0.
    EXPECT_EQ(s.getFixColumnCount(), 10);
    EXPECT_EQ(s.getFixRowCount(), 0);
    EXPECT_EQ(s.getFixedFootRowCount(), 10);
    EXPECT_EQ(s.getFixedFootBeginRow(), 0);
}

// The first merge would cover 16384 * 600 = 9830400 cells. It is skipped, but the load goes on,
// and the small second merge must still be made, so a refused merge does not use up the allowance
// for later ones.
TEST(HSheetModelJsonTest, MergesBeyondTheBudgetStayUnmerged)
{
    // 16384 x 600 cells is more than one load may merge.
    const QString sheets = QStringLiteral(
        "{\"SheetName\":\"wide\",\"SheetType\":1,\"ColumnCount\":16385,\"RowCount\":601,"
        "\"Cells\":[{\"N\":%1,\"G\":{\"C\":16384,\"R\":600}},{\"N\":%2,\"G\":{\"C\":2,\"R\":2}}]}")
                               .arg(numbers(1, 1), numbers(1, 599));
    HSpreadsheet book;
    ASSERT_EQ(load(book, templateText(sheets)), 0);
    HSheet &s = *book.getSheetByIndex(0);
    // Cell (2, 2) would lie inside the large merge. Cell (2, 600) below is the last cell of the
    // small one, which starts at (1, 599) and covers two columns and two rows.
    EXPECT_FALSE(s.isCellGroup(2, 2));
    EXPECT_TRUE(s.isCellGroup(2, 600));
}

// ---- Random damage ----

// Replaces one randomly chosen value of the document by a hostile one.
void damageOneValue(Value &v, std::mt19937 &rng, Document::AllocatorType &a)
{
    Value *target = &v;
    // Walks down from the root, and at each container that has content stops with a chance of one
    // in four. That way whole sheets and tables are replaced as well as single numbers deep inside
    // cells.
    while (true) {
        // Empty containers count as leaves, because choosing a child takes a remainder by the
        // number of children, which must not be 0.
        const bool isContainer = (target->IsObject() && target->MemberCount() > 0)
            || (target->IsArray() && target->Size() > 0);
        if (!isContainer || rng() % 4 == 0)
            break;
        if (target->IsObject())
            target = &(target->MemberBegin() + int(rng() % target->MemberCount()))->value;
        else
            target = &(*target)[rapidjson::SizeType(rng() % target->Size())];
    }
    // The numbers are the two ends of the int range, the usual neighbours -1 and 0, an unsigned
    // value that does not fit an int, and a double far beyond any integer type. The others change
    // the kind of the value.
    switch (rng() % 10) {
    case 0: target->SetInt(2147483647); break;
    case 1: target->SetInt(-2147483647 - 1); break;
    case 2: target->SetInt(-1); break;
    case 3: target->SetInt(0); break;
    case 4: target->SetUint(3000000000u); break;
    case 5: target->SetDouble(1e300); break;
    // The start of an object that is cut off, as text. It matters most as an element of "Cells",
    // where a string is itself parsed as a cell.
    case 6: target->SetString("{\"x\":", a); break;
    case 7: target->SetObject(); break;
    case 8: target->SetArray(); break;
    default: target->SetNull(); break;
    }
}

// Works on its own copy and makes one change: overwrite a byte, cut some out, cut off the end,
// insert a piece from elsewhere, or overwrite with a JSON character. The input must not be empty,
// since the position is a remainder by its size. The result may have become empty or up to 59
// bytes longer.
QByteArray damageBytes(QByteArray bytes, std::mt19937 &rng)
{
    const int n = bytes.size();
    const int at = int(rng() % uint(n));
    switch (rng() % 5) {
    case 0:
        bytes[at] = char(rng() % 256);
        break;
    case 1:
        bytes.remove(at, int(rng() % 40));
        break;
    case 2:
        bytes.truncate(at);
        break;
    case 3:
        bytes.insert(at, bytes.mid(int(rng() % uint(n)), int(rng() % 60)));
        break;
    default: {
        static const char tokens[] = "{}[]\",:-0123456789e";
        // The size of the array counts the terminating zero as well, so one is subtracted to
        // choose among the visible characters alone.
        bytes[at] = tokens[rng() % (sizeof(tokens) - 1)];
        break;
    }
    }
    return bytes;
}

// The requirement is that a damaged text either loads or is refused with 3009 and one report, and
// that in both cases the workbook can still be saved and read again. The std::mt19937 sequence for
// a given seed is fixed by the standard.
TEST(HSheetModelJsonTest, RandomlyDamagedTemplatesLoadOrFailCleanly)
{
    HSpreadsheet source;
    fillSample(source);
    const QByteArray valid = save(source);

    std::mt19937 rng(20240611);
    // The same workbook is used for the 3000 loads, so each one runs on what the earlier ones left
    // behind, including sheets loaded from damaged text.
    RecordingWorkbook book;
    int loaded = 0;
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray damaged;
        // Even rounds damage bytes, which mostly breaks the syntax. Odd rounds damage a value in
        // the parsed tree and write it out again, so the text stays valid JSON and gets past the
        // parser to the checks on the values.
        if (i % 2 == 0) {
            damaged = damageBytes(valid, rng);
        } else {
            Document doc;
            // Parsed anew from the valid text each time, so a document carries exactly one damaged
            // value.
            doc.Parse(valid.constData());
            damageOneValue(doc, rng, doc.GetAllocator());
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            doc.Accept(writer);
            damaged = QByteArray(buffer.GetString(), int(buffer.GetSize()));
        }
        // Since 7 is odd, the wrapped rounds 0, 7, 14 and so on alternate between the two kinds of
        // damage. The wrapper itself is intact; the damage lies in the text inside it.
        if (i % 7 == 0)
            damaged = wrap(damaged);

        const QStringList namesBefore = book.getAllSheetName();
        book.reports.clear();
        const int result = load(book, damaged);
        ASSERT_TRUE(result == 0 || result == 3009) << "mutation " << i << " gave " << result;
        if (result == 0) {
            ++loaded;
            EXPECT_TRUE(book.reports.isEmpty()) << "mutation " << i;
        } else {
            ++refused;
            EXPECT_EQ(book.reports.size(), 1) << "mutation " << i;
            // A refusal must come before the sheets are replaced, so the names are compared with
            // those taken just before the load.
            EXPECT_EQ(book.getAllSheetName(), namesBefore) << "mutation " << i;
        }
        // Whatever was loaded can be saved and loaded again.
        if (i % 100 == 0) {
            HSpreadsheet again;
            EXPECT_EQ(load(again, save(book)), 0) << "mutation " << i;
        }
    }
    // Guards against a run that tests one side only, for example if nearly all mutations were
    // refused by the parser.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
}

// ---- Writing as it goes, reading one element at a time ----

// Builds the whole document as a tree and then its text, as the model did
// before it wrote as it went: the reference the streamed text must equal.
// Its sheet operation also edits members after "Cells", as a derived model
// may.
class TreeModel : public HSheetModelJson
{
public:
    using HSheetModelJson::HSheetModelJson;

    // Both ways of writing call this override, so its edits have to appear in the streamed text
    // and in the tree alike. That fails if the streaming writer sends out the rest of a sheet
    // before a derived model has finished with it.
    void saveSheetToObj(HSheet *sheet, Value &obj, Allocator &allocator) override
    {
        HSheetModelJson::saveSheetToObj(sheet, obj, allocator);
        // RemoveMember moves the last member into the gap instead of keeping the order, so the
        // streamed text has to follow the changed order as well. On a form sheet, which has no
        // such member, the call does nothing.
        obj.RemoveMember("FixFootRowCount");
        obj.AddMember("Derived", sheet->columnCount(), allocator);
    }

    // The model's tables are filled as a side effect of saving the sheets, so this has to run on a
    // new model, and the sheets have to come before the tables. With a used model the tables would
    // begin with entries of an earlier save and the indexes would differ.
    QByteArray saveAsTree()
    {
        Document doc;
        doc.SetObject();
        Allocator &a = doc.GetAllocator();
        doc.AddMember("FileType", "Norvale.cel", a);
        const QByteArray version = HSpreadsheet::verNo().toUtf8();
        doc.AddMember("Version", Value(version.constData(), a), a);
        Value sheets(rapidjson::kArrayType);
        for (int i = 0; i < m_spreadsheet->sheetCount(); ++i) {
            HSheet *sheet = m_spreadsheet->getSheetByIndex(i);
            // Page header and footer sheets do not belong in the sheet list, and skipping them
            // also keeps their fonts and colours out of the shared tables.
            if (sheet->sheetType() == HStyle::SheetType_PageHeader
                || sheet->sheetType() == HStyle::SheetType_PageFooter)
                continue;
            Value obj(rapidjson::kObjectType);
            // The virtual call reaches the override above, including its edits, and fills the
            // tables with whatever the cells of this sheet use.
            saveSheetToObj(sheet, obj, a);
            sheets.PushBack(obj, a);
        }
        doc.AddMember("SheetArray", sheets, a);
        Value fonts(rapidjson::kArrayType);
        for (const QString &family : qAsConst(m_fontList))
            fonts.PushBack(Value(family.toUtf8().constData(), a), a);
        doc.AddMember("FontList", fonts, a);
        Value colors(rapidjson::kArrayType);
        // The cast to a signed number reproduces the form used in the file, for example -16777216
        // for opaque black.
        for (const quint32 color : qAsConst(m_colorList))
            colors.PushBack(qint32(color), a);
        doc.AddMember("ColorList", colors, a);
        Value margins(rapidjson::kArrayType);
        for (const quint32 margin : qAsConst(m_marginList))
            margins.PushBack(qint32(margin), a);
        doc.AddMember("CellMarginList", margins, a);
        Value infos(rapidjson::kArrayType);
        for (const HCellTypeInfo &info : qAsConst(m_cellTypeInfoList)) {
            Value infoObj(rapidjson::kObjectType);
            info.saveToJsonStream(infoObj, a);
            infos.PushBack(infoObj, a);
        }
        doc.AddMember("CellTypeInfoList", infos, a);
        // Emitted after the model's own members, so the members added by a connected hook come
        // last, as they do in the streamed text.
        emit m_spreadsheet->sig_saveCustomSpreadsheetJsonData(doc, a);
        return TestSupport::compact(doc).toUtf8();
    }
};

// The comparison is between two complete texts, so a difference in the order of members, in the
// table indexes or in the place of a hook's member makes it fail.
TEST(HSheetModelJsonTest, StreamedTextEqualsTheWholeTreeWritten)
{
    HSpreadsheet book;
    fillSample(book);
    // A second data sheet large enough to recycle the scratch memory, a
    // shown page header sheet (never written), and hooks on every level.
    const int bigIndex = book.appendSheet();
    HSheet &big = *book.getSheetByIndex(bigIndex);
    big.setColumnCount(31);
    big.setRowCount(401);
    for (int row = 1; row <= 400; ++row) {
        // The step between filled cells changes with the row: row 3 fills all 30 columns, row 1
        // every second one, 15 in all, and row 2 every third one, 10 in all. Cells and gaps
        // therefore alternate irregularly.
        for (int column = 1; column <= 30; column += row % 3 + 1) {
            big.setSingleCellText(column, row, QStringLiteral("值%1").arg(row * column), QString());
            // Each row has at least one filled column divisible by 7, so the sheet brings 400
            // different background colours.
            if (column % 7 == 0)
                big.setSingleCellBKColor(column, row, 0xFF000000u + quint32(row));
        }
    }
    const int headerIndex = book.appendSheet();
    book.getSheetByIndex(headerIndex)->setSheetType(HStyle::SheetType_PageHeader);
    QObject::connect(&book, &HSpreadsheet::sig_saveCustomSpreadsheetJsonData,
                     [](Value &obj, Document::AllocatorType &a) {
                         obj.AddMember("Params", Value(rapidjson::kArrayType).PushBack(1, a), a);
                     });
    QObject::connect(&book, &HSpreadsheet::sig_saveCustomSheetJsonData,
                     [](HSheet *sheet, Value &obj, Document::AllocatorType &a) {
                         obj.AddMember("UploadInfos", sheet->rowCount(), a);
                     });
    QObject::connect(&book, &HSpreadsheet::sig_saveCustomCellJsonData,
                     [](HSheet *, int column, int row, Value &obj, Document::AllocatorType &a) {
                         // Adds the member to some cells only, so cells with and without a custom
                         // member follow one another.
                         if ((column + row) % 5 == 0)
                             obj.AddMember("CD", Value(rapidjson::kObjectType).AddMember("X", row, a), a);
                     });

    QByteArray streamed;
    // Runs the streaming save on the derived model too, so both texts contain the override's
    // edits. The two calls use separate models, because each has to start with empty tables.
    ASSERT_EQ(TreeModel(&book).saveToStream(streamed), 0);
    const QByteArray tree = TreeModel(&book).saveAsTree();
    // Large enough for the text to outgrow its first block and for the
    // writer's scratch memory to be recycled.
    EXPECT_GT(streamed.size(), 256 << 10);
    // Compared as a bool, so that a failure prints the offset of the first difference and not two
    // texts of more than 256 KiB each.
    EXPECT_TRUE(streamed == tree) << "first difference at "
                                  << std::mismatch(streamed.begin(), streamed.end(), tree.begin())
                                         .first
                                         - streamed.begin();
}

// Line entries cannot be checked for good while the version is unknown. The second row shows this:
// the same long keys that load under 5.7 are refused with 3009 when the version at the end turns
// out to be 8.2.
TEST(HSheetModelJsonTest, LargeArraysAreReadAsTheWholeDocumentSays)
{
    // The version decides the keys of the line entries even when it comes
    // after the sheets; the first of two members of a name counts.
    const QString lines = QStringLiteral(
        "\"Columns\":[{\"Index\":2,\"Width\":77}],\"Rows\":[{\"Index\":1,\"Height\":33}]");
    const QString cellA = QStringLiteral("{\"T\":\"a\",\"N\":%1}").arg(numbers(1, 1));
    const QString cellB = QStringLiteral("{\"T\":\"b\",\"N\":%1}").arg(numbers(2, 1));
    const struct {
        const char *name;
        QString sheetMembers;
        QString version;
        int result;
        int width; // of column 2; a new sheet's is 80
        // The two texts are joined by a bar, so "a|" means that the first cell holds "a" and the
        // second is empty, and "|" that both are empty.
        QString texts; // cells (1,1) and (2,1)
    } cases[] = {
        {"long keys, version last", lines, QStringLiteral("5.7"), 0, 77, QStringLiteral("|")},
        {"long keys under a later version", lines, QStringLiteral("8.2"), 3009, 0, QString()},
        {"short keys, version last",
         QStringLiteral("\"Columns\":[{\"I\":2,\"W\":55}]"), QStringLiteral("8.2"), 0, 55,
         QStringLiteral("|")},
        {"two cell arrays", QStringLiteral("\"Cells\":[%1],\"Cells\":[%2]").arg(cellA, cellB),
         QStringLiteral("8.2"), 0, 80, QStringLiteral("a|")},
        {"cell kept as text",
         QStringLiteral("\"Cells\":[\"%1\",7,[]]").arg(QString(cellB).replace(
             QLatin1Char('"'), QStringLiteral("\\\""))),
         QStringLiteral("8.2"), 0, 80, QStringLiteral("|b")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Places the version behind the sheets, the reverse of the order in which a save writes
        // them. The document also has no font, colour or margin table, which does not stop it from
        // loading.
        const QByteArray text = QStringLiteral(
            "{\"FileType\":\"Norvale.cel\",\"SheetArray\":[{\"SheetName\":\"s\","
            "\"ColumnCount\":4,\"RowCount\":3,%1}],\"Version\":\"%2\"}")
                                    .arg(c.sheetMembers, c.version)
                                    .toUtf8();
        RecordingWorkbook book;
        ASSERT_EQ(load(book, text), c.result);
        // A refused document has no loaded sheet to look at.
        if (c.result != 0)
            continue;
        const HSheet &sheet = *book.getSheetByIndex(0);
        EXPECT_EQ(sheet.getColumnWidth(2), c.width);
        EXPECT_EQ(sheet.getCellText(1, 1) + QLatin1Char('|') + sheet.getCellText(2, 1), c.texts);
    }
}

// Page header and footer may also stand as sheet objects at the root of the document. In the
// second row the header is valid and comes first, yet it must remain empty because the footer
// after it is refused: neither sheet may be changed until the whole text has been accepted.
TEST(HSheetModelJsonTest, PageSheetObjectsAtTheRootReadTheirLargeArrays)
{
    // The placeholders are not in the order of the parameters: %1 takes the line entry and %2 the
    // cell text.
    const auto pageSheet = [](const char *text, const char *entry) {
        return QStringLiteral("{\"ColumnCount\":4,\"RowCount\":2,\"Columns\":[%1],"
                              "\"Cells\":[{\"T\":\"%2\",\"N\":%3}]}")
            .arg(QString::fromUtf8(entry), QString::fromUtf8(text), numbers(1, 1));
    };
    const struct {
        const char *name;
        QString footerEntry;
        int result;
    } cases[] = {
        {"valid entries", QStringLiteral("{\"I\":2,\"W\":44}"), 0},
        {"footer entry without width", QStringLiteral("{\"I\":2}"), 3009},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text
            = QStringLiteral("{\"FileType\":\"Norvale.cel\",\"Version\":\"8.2\","
                             "\"PageHeader\":%1,\"PageFooter\":%2}")
                  .arg(pageSheet("页眉", "{\"I\":2,\"W\":66}"),
                       pageSheet("页脚", c.footerEntry.toUtf8().constData()))
                  .toUtf8();
        RecordingWorkbook book;
        ASSERT_EQ(load(book, text), c.result);
        const HSheet &header = *book.pageHeaderSheet();
        const HSheet &footer = *book.pageFooterSheet();
        EXPECT_EQ(header.getCellText(1, 1), c.result == 0 ? QStringLiteral("页眉") : QString());
        EXPECT_EQ(footer.getCellText(1, 1), c.result == 0 ? QStringLiteral("页脚") : QString());
        if (c.result == 0) {
            EXPECT_EQ(header.getColumnWidth(2), 66);
            EXPECT_EQ(footer.getColumnWidth(2), 44);
        }
    }
}

// A text of `count` zeros separated by commas.
QByteArray zeros(int count)
{
    // Starts with commas throughout and puts a zero at each even position, so zeros(3) gives
    // "0,0,0" with 2 * 3 - 1 = 5 characters.
    QByteArray text(2 * count - 1, ',');
    for (int i = 0; i < text.size(); i += 2)
        text[i] = '0';
    return text;
}

// The same mass of values is put in different places. As separate elements of a cell array, or
// inside one text element, it is passed over and the real cell after it still loads. Beside the
// sheets or inside one cell object it would have to be kept in memory, and the document is
// refused.
TEST(HSheetModelJsonTest, DocumentsOfSmallValuesAreBoundedByTheirSize)
{
    // Four million values in eight megabytes: held as a tree they would cost
    // eight times the text, more while the parser gathers them.
    const QByteArray dense = zeros(4 << 20);
    const QByteArray cell = "{\"T\":\"a\",\"N\":" + numbers(1, 1).toUtf8() + "}";
    const auto document = [](const QByteArray &sheetMembers, const QByteArray &rootMembers) {
        return "{\"FileType\":\"Norvale.cel\",\"Version\":\"8.2\",\"SheetArray\":[{"
               "\"SheetName\":\"s\",\"ColumnCount\":4,\"RowCount\":3"
            + sheetMembers + "}]" + rootMembers + "}";
    };
    QByteArray deep = cell;
    // Inserted before the closing brace of the cell, so the cell gains a member of 200 nested
    // arrays. That is a bound on depth and not on size, as the text is short.
    deep.insert(deep.size() - 1, ",\"x\":" + QByteArray(200, '[') + QByteArray(200, ']'));
    // The last row builds a wrapper by hand with a large member behind the packed text: mid(8)
    // takes off the opening of the wrapper and chopped(2) its closing quote and brace. It loads,
    // so what follows the packed text is not kept.
    const struct {
        const char *name;
        QByteArray text;
        int result;
        QString cellText; // of (1,1) after a load
    } cases[] = {
        {"values beside the sheets", document(",\"Cells\":[" + cell + "]", ",\"Pad\":[" + dense + "]"),
         3009, QString()},
        {"values in a cell array", document(",\"Cells\":[" + dense + "," + cell + "]", ""), 0,
         QStringLiteral("a")},
        {"values in a cell kept as text",
         document(",\"Cells\":[\"[" + dense + "]\"," + cell + "]", ""), 0, QStringLiteral("a")},
        {"values in one cell",
         document(",\"Cells\":[{\"N\":" + numbers(1, 1).toUtf8() + ",\"Pad\":[" + dense + "]}]",
                  ""),
         3009, QString()},
        {"nesting inside a cell", document(",\"Cells\":[" + deep + "]", ""), 3009, QString()},
        {"values beside the wrapped text",
         "{\"zip\":\"" + wrap(document(",\"Cells\":[" + cell + "]", "")).mid(8).chopped(2)
             + "\",\"Pad\":[" + dense + "]}",
         0, QStringLiteral("a")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The results have to be the same whether the text is read directly or through the
        // wrapper.
        for (const bool isWrapped : {false, true}) {
            // A wrapper inside a wrapper is no template.
            if (isWrapped && c.text.startsWith("{\"zip"))
                continue;
            RecordingWorkbook book;
            book.setSheetName(0, QStringLiteral("before"));
            ASSERT_EQ(load(book, isWrapped ? wrap(c.text) : c.text), c.result);
            if (c.result == 0) {
                EXPECT_EQ(book.getSheetByIndex(0)->getCellText(1, 1), c.cellText);
            } else {
                // The name given before the load shows that a refusal left the first sheet in
                // place and added none.
                EXPECT_EQ(book.getAllSheetName(), QStringList({"before"}));
            }
        }
    }
}

// Restores the bound on what a compressed text may unpack to.
struct UncompressedBound {
    // The bound is shared by the whole program and not held by a workbook, so it has to be put
    // back even when an ASSERT leaves the test early. That takes a named object; a temporary would
    // restore the bound at once.
    explicit UncompressedBound(qint64 bytes) { HSpreadsheet::setMaxUncompressedSize(bytes); }
    ~UncompressedBound() { HSpreadsheet::setMaxUncompressedSize(m_saved); }
    // Set by its initializer, which runs before the constructor's body, so it holds the bound from
    // before the change.
    const qint64 m_saved = HSpreadsheet::maxUncompressedSize();
};

// The bound is meant for wrapped text. A plain file larger than the bound loads, whereas a wrapped
// file is refused both when it unpacks to more than the bound and when the wrapper itself is
// longer.
TEST(HSheetModelJsonTest, PlainFilesAreNotBoundLikeCompressedOnes)
{
    HSpreadsheet source;
    HSheet &sheet = *source.getSheetByIndex(0);
    sheet.setRowCount(61);
    for (int row = 1; row <= 60; ++row)
        sheet.setSingleCellText(1, row, QStringLiteral("行%1").arg(row), QString());
    const QByteArray plain = save(source);
    // 6000 random bytes become 8000 characters of Base64, so the padded wrapper exceeds the bound
    // of 4096 by its own length.
    QByteArray noise(6000, '\0');
    std::mt19937 rng(7);
    for (char &b : noise)
        b = char(rng());

    // The bound lies between the wrapped and the plain text's size.
    const QByteArray wrapped = wrap(plain);
    // These two checks keep the test meaningful: if the sample shrank or compressed less well, the
    // bound would no longer separate the wrapped size from the plain size.
    ASSERT_LT(wrapped.size(), 2048);
    ASSERT_GT(plain.size(), 4096);
    UncompressedBound bound(4096);

    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray bytes;
        int result;
    } cases[] = {
        {"plain text over the bound", plain, 0},
        {"wrapped text unpacking over it", wrapped, 3009},
        {"wrapped text itself over it",
         wrapped.chopped(1) + ",\"Pad\":\"" + noise.toBase64() + "\"}", 3009},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".cel");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        RecordingWorkbook book;
        EXPECT_EQ(HSheetModelJson(&book).loadFromFile(path), c.result);
        // Row 60 is the last one filled, so finding it shows that the file was read to its end.
        // After a refusal the cell is empty.
        EXPECT_EQ(book.getSheetByIndex(0)->getCellText(1, 60),
                  c.result == 0 ? QStringLiteral("行60") : QString());
    }
}

} // namespace

namespace {

// A wrapper around packed bytes (the 4-byte length and the zlib stream).
QByteArray wrapPacked(const QByteArray &packed)
{
    // Takes bytes that are already packed, unlike the wrap helper, so a test can change the length
    // or the stream before they are encoded.
    return "{\"zip\":\"" + packed.toBase64() + "\"}";
}

} // namespace

// The wrapped and the plain text are read piece by piece as the load goes:
// from memory and from a file they load alike, and a stream that is cut,
// damaged, or longer or shorter than it announces is refused whole.
TEST(HSheetModelJsonTest, WrappedAndFileTextsReadPieceByPiece)
{
    HSpreadsheet source;
    HSheet &sheet = *source.getSheetByIndex(0);
    // 3001 rows give the data rows 1 to 3000. The texts are spread over columns 1 to 7, the data
    // columns of a new sheet.
    sheet.setRowCount(3001);
    for (int row = 1; row <= 3000; ++row)
        sheet.setSingleCellText(1 + row % 7, row, QStringLiteral("值%1").arg(row), QString());
    const QByteArray plain = save(source);
    ASSERT_GT(plain.size(), 3 * (1 << 16)); // more than one read buffer
    const QByteArray packed = qCompress(plain, 9);
    // qCompress puts the unpacked length in front of the stream as four bytes, highest first, so
    // 0x00012345 becomes 00 01 23 45. This returns a copy with another length and leaves the
    // stream itself untouched.
    auto announcing = [&](quint32 length) {
        QByteArray p = packed;
        p[0] = char(length >> 24);
        p[1] = char(length >> 16);
        p[2] = char(length >> 8);
        p[3] = char(length);
        return p;
    };
    QByteArray flipped = packed;
    // XOR with a value other than 0 changes the byte whatever it was, so the stream is certain to
    // differ in its middle.
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x55);

    const struct {
        const char *name;
        QByteArray bytes;
        int result;
    } cases[] = {
        {"plain", plain, 0},
        {"plain after a byte order mark", "\xEF\xBB\xBF" + plain, 0},
        {"wrapped", wrapPacked(packed), 0},
        {"wrapped, cut short", wrapPacked(packed.left(packed.size() / 2)), 3009},
        {"wrapped, damaged", wrapPacked(flipped), 3009},
        {"wrapped, announcing more", wrapPacked(announcing(quint32(plain.size() + 1))), 3009},
        {"wrapped, announcing less", wrapPacked(announcing(quint32(plain.size() - 1))), 3009},
        {"wrapped, announcing nothing", wrapPacked(announcing(0)), 3009},
        {"wrapped, not Base64 of a stream", "{\"zip\":\"@@@@\"}", 3009},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("t.cel"));
        QFile file(path);
        // The same path is used for each row, so the file is emptied first and no bytes of a
        // longer earlier one remain behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();

        HSpreadsheet fromFile;
        fromFile.setSheetName(0, QStringLiteral("before"));
        EXPECT_EQ(HSheetModelJson(&fromFile).loadFromFile(path), c.result);
        HSpreadsheet fromMemory;
        fromMemory.setSheetName(0, QStringLiteral("before"));
        // A copy, because loadFromStream changes the array it is given, and the changed array is
        // examined at the end.
        QByteArray bytes = c.bytes;
        EXPECT_EQ(HSheetModelJson(&fromMemory).loadFromStream(bytes), c.result);
        for (HSpreadsheet *book : {&fromFile, &fromMemory}) {
            if (c.result == 0) {
                // 3000 % 7 is 4, so the text of the last row is in column 5.
                EXPECT_EQ(book->getSheetByIndex(0)->getCellText(1 + 3000 % 7, 3000),
                          QStringLiteral("值3000"));
                // Saving again gives the original text, which covers the 3000 cells without
                // looking at them one by one.
                EXPECT_EQ(save(*book), plain);
            } else {
                EXPECT_EQ(book->getAllSheetName(), QStringList({"before"}));
            }
        }
        // A wrapped text is unwrapped in place; one that does not unpack
        // whole leaves nothing.
        if (c.bytes.startsWith("{\"zip\""))
            EXPECT_EQ(bytes, c.result == 0 ? plain : QByteArray());
    }
}

// ---- Control options ----

// A check box whose options are empty keeps them empty through a save and a
// load, while the one option "" -> "" stays that option; a document that
// holds the two empty texts reads as that option.
TEST(HSheetModelJsonTest, EmptyControlOptionsStayEmpty)
{
    HSpreadsheet original;
    HSheet &sheet = *original.getSheetByIndex(0);
    HCellTypeInfo none;
    none.setShowEditBox(true); // not the defaults, so the set is written
    sheet.setSingleCellType(2, 2, HStyle::CheckBox, none);
    // A copy of the first set, so the single empty option is the one thing in which the two sets
    // differ.
    HCellTypeInfo emptyOption = none;
    emptyOption.setControlOptions({{QString(), QString()}});
    sheet.setSingleCellType(3, 2, HStyle::CheckBox, emptyOption);
    const QByteArray saved = save(original);

    HSpreadsheet copy;
    ASSERT_EQ(load(copy, saved), 0);
    const HSheet &loaded = *copy.getSheetByIndex(0);
    EXPECT_TRUE(loaded.getSingleCellTypeInfo(2, 2) == none);
    EXPECT_TRUE(loaded.getSingleCellTypeInfo(3, 2) == emptyOption);
    // Equal bytes show that the two sets are also written differently again after the load and
    // have not become one.
    EXPECT_EQ(save(copy), saved);
}

// A disk that fills while the template is written: the old file stays as
// it was, a new one is not made, no temporary file is left, and the reason
// is the file system's. The template is smaller than a file's write buffer
// (16 KiB), so the failing write is the one made when the file closes.
TEST(HSheetModelJsonTest, AWriteThatFailsLeavesTheFileAsItWasAndSaysWhy)
{
    // The text of 3000 characters puts the template between 2048 and 16384 bytes: large enough to
    // exceed the limit of 1024 set later, small enough for one write buffer.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HSpreadsheet book;
    book.getSheetByIndex(0)->setSingleCellText(1, 1, QString(3000, QLatin1Char('x')), QString());
    const QString whole = dir.filePath(QStringLiteral("whole.cel"));
    // A save without the limit has to work first, so that the later failure can be put down to the
    // limit. It also leaves whole.cel in the directory, which counts in the last check.
    ASSERT_EQ(HSheetModelJson(&book).saveToFile(whole), 0);
    const qint64 size = QFileInfo(whole).size();
    ASSERT_GT(size, 2048);
    ASSERT_LT(size, 16384);

    const QByteArray old("an old template");
    const struct {
        const char *name;
        bool exists;
    } cases[] = {
        {"replacing a template", true},
        {"a new file", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("t.cel"));
        // Clears what the previous row left at this path; when there is no file the call just
        // returns false.
        QFile::remove(path);
        if (c.exists) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(old), old.size());
        }
        HSheetModelJson model(&book);
        int result = 0;
        {
            // The limit lasts until the end of this inner block, so the file for the next row and
            // googletest's own output are not affected by it.
            TestSupport::FileSizeLimit full(1024);
            ASSERT_TRUE(full.isSet());
            // The result is stored and compared after the block, once the limit has ended.
            result = model.saveToFile(path);
        }
        EXPECT_EQ(result, int(HSheetModelJson::ErrorWriteFile));
        EXPECT_EQ(QFile::exists(path), c.exists);
        if (c.exists)
            EXPECT_EQ(TestSupport::readFile(path), old);
        // The message has to be the system's text for a file that is too large, so the model must
        // keep the reason of the failed write and not replace it by a general one.
        EXPECT_EQ(model.writeErrorString(), QString::fromLocal8Bit(strerror(EFBIG)));
        // whole.cel is there in both rows and t.cel only where a template existed before, so a
        // third file, or a second one in the other row, would be a leftover of the failed save.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), c.exists ? 2 : 1)
            << QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
    }
}
