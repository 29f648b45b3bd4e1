#include "spreadsheet/sheet/HPageHeaderSheet.h"

#include <QByteArray>
#include <QDataStream>
#include <QDate>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <new>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPageFooterSheet.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Script library ----

// Header texts beginning with "=" are evaluated by the process's engine,
// which the first workbook creates. The engine must hold the script library
// (SUM...) whichever test of this executable makes the first workbook, so
// the library is installed before any test.
class HeaderScriptEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(TestSupport::ensureScriptLibrary()); }
};

::testing::Environment *const s_headerScripts =
    ::testing::AddGlobalTestEnvironment(new HeaderScriptEnvironment);

// ---- Helpers ----

// A workbook whose date and time formats a report host would choose.
class FormatBook : public HSpreadsheet
{
public:
    explicit FormatBook(int sheetCount = 1)
        : HSpreadsheet(nullptr, sheetCount)
    {
    }
    int pageDateFormat() const override { return dateFormat; }
    int pageTimeFormat() const override { return timeFormat; }

    int dateFormat = 0;
    int timeFormat = 0;
};

// A tag as a header cell holds it, in the words of the installed translator.
QString tag(const char *name)
{
    return QLatin1Char('[') + QObject::tr(name) + QLatin1Char(']');
}

QString compact(const rapidjson::Value &value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

// The JSON text a data sheet keeps for its header or footer: a band whose
// row 1 holds `left`, `middle` and `right` (empty ones left out) and row 2
// `below` in column 1, written by the template model.
QString bandText(const QString &left, const QString &middle, const QString &right,
                 const QString &below = QString())
{
    HSpreadsheet scratch;
    HPageHeaderSheet *band = scratch.pageHeaderSheet();
    const QString texts[] = {left, middle, right};
    for (int c = 1; c <= 3; ++c) {
        if (!texts[c - 1].isEmpty())
            band->setSingleCellText(c, 1, texts[c - 1], QString());
    }
    if (!below.isEmpty())
        band->setSingleCellText(1, 2, below, QString());
    rapidjson::Document doc;
    doc.SetObject();
    HSheetModelJson(&scratch).saveSheetToObj(band, doc, doc.GetAllocator());
    return compact(doc);
}

// Row 1 of a band as "left|middle|right".
QString rowOne(const HSheet &band)
{
    return band.getCellText(1, 1) + QLatin1Char('|') + band.getCellText(2, 1) + QLatin1Char('|')
        + band.getCellText(3, 1);
}

// ---- The sheets ----

TEST(HPageHeaderSheetTest, WorkbookOwnsAHeaderAndAFooterOutsideItsSheetList)
{
    const HSpreadsheet first; // the process's translator and painter library
    const qint64 before = mallocCount();
    {
        HSpreadsheet book;
        ASSERT_NE(book.pageHeaderSheet(), nullptr);
        ASSERT_NE(book.pageFooterSheet(), nullptr);
        EXPECT_EQ(book.sheetCount(), 1);

        const struct {
            const char *name;
            const HPageHeaderSheet *sheet;
            HStyle::HSheetType type;
            QString sheetName;
        } cases[] = {
            {"header", book.pageHeaderSheet(), HStyle::SheetType_PageHeader,
             QObject::tr("Pageheader")},
            {"footer", book.pageFooterSheet(), HStyle::SheetType_PageFooter,
             QObject::tr("Pagefooter")},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.sheet->sheetType(), c.type);
            EXPECT_EQ(c.sheet->sheetName(), c.sheetName);
            EXPECT_EQ(c.sheet->spreadsheet(), &book);
            EXPECT_EQ(c.sheet->columnCount(), 4);
            EXPECT_EQ(c.sheet->rowCount(), 3);
            EXPECT_EQ(c.sheet->getColumnWidth(1), 200);
            EXPECT_EQ(c.sheet->getColumnWidth(3), 200);
            EXPECT_EQ(c.sheet->currSheet(), nullptr);
        }

        // Band borders are drawn even when the page set-up leaves out cell
        // lines while printing.
        HPageHeaderSheet *header = book.pageHeaderSheet();
        header->pageSetupInfo().m_isPrintCellLine = false;
        book.m_isPrinting = true;
        EXPECT_TRUE(header->isDrawCellLine());
        book.m_isPrinting = false;

        // Shown when the workbook goes: the list does not delete it twice.
        book.showPageHeaderSheet();
    }
    EXPECT_EQ(mallocCount(), before);
}

// ---- Tags ----

TEST(HPageHeaderSheetTest, PageTagsAndExpressions)
{
    FormatBook book;
    book.m_pageIndex = 3;
    book.m_pageCount = 10;
    HPageHeaderSheet *header = book.pageHeaderSheet();
    const QString page = tag("PageNumberTag");
    const QString count = tag("PageCountTag");

    const struct {
        const char *name;
        QString text;
        QString result;
    } cases[] = {
        {"page of count", page + QLatin1Char('/') + count, QStringLiteral("3/10")},
        {"every occurrence", page + QLatin1Char('-') + page, QStringLiteral("3-3")},
        {"tags are case-sensitive", QStringLiteral("[pagenumbertag]"),
         QStringLiteral("[pagenumbertag]")},
        {"chinese around", QStringLiteral("第") + page + QStringLiteral("页"),
         QStringLiteral("第3页")},
        {"no tag", QStringLiteral("plain text"), QStringLiteral("plain text")},
        {"empty", QString(), QString()},
        // Without a bound sheet a reference stays as written.
        {"reference without sheet", QStringLiteral("[A1]"), QStringLiteral("[A1]")},
        // "=" after the tags: the script engine computes the value.
        {"expression", QStringLiteral("=") + page + QLatin1Char('+') + count,
         QStringLiteral("13")},
        {"script library", QStringLiteral("=SUM(") + page + QLatin1Char(',') + count
             + QLatin1Char(')'),
         QStringLiteral("13")},
        {"failed expression loses its =", QStringLiteral("=1+"), QStringLiteral("1+")},
        {"= inside is no expression", QStringLiteral("a=1+2"), QStringLiteral("a=1+2")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(header->calcPageheader(c.text), c.result);
    }
    // The footer reads the same workbook counters.
    EXPECT_EQ(book.pageFooterSheet()->calcPageheader(page + QLatin1Char('/') + count),
              QStringLiteral("3/10"));
}

TEST(HPageHeaderSheetTest, DateTagFollowsTheWorkbookFormat)
{
    FormatBook book;
    HPageHeaderSheet *header = book.pageHeaderSheet();
    // Fields of a date: Y year, y two-digit year, M and D unpadded month and
    // day, m and d padded ones.
    auto dateText = [](const QDate &date, const QString &shape) {
        auto padded = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
        QString text;
        for (const QChar c : shape) {
            switch (c.unicode()) {
            case 'Y': text += QString::number(date.year()); break;
            case 'y': text += padded(date.year() % 100); break;
            case 'M': text += QString::number(date.month()); break;
            case 'm': text += padded(date.month()); break;
            case 'D': text += QString::number(date.day()); break;
            case 'd': text += padded(date.day()); break;
            default: text += c;
            }
        }
        return text;
    };
    const struct {
        const char *name;
        int format;
        QString shape;
    } cases[] = {
        {"0 dashes", 0, QStringLiteral("Y-m-d")},
        {"3 slashes unpadded", 3, QStringLiteral("Y/M/D")},
        {"5 year and month", 5, QStringLiteral("Y/m")},
        {"7 short year", 7, QStringLiteral("m/D/y")},
        {"10 chinese", 10, QStringLiteral("Y年M月D日")},
        {"11 unknown", 11, QString()},
        {"-1 unknown", -1, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        book.dateFormat = c.format;
        // Read again should the date turn over during the call.
        QDate day;
        QString result;
        do {
            day = QDate::currentDate();
            result = header->calcPageheader(QStringLiteral("<") + tag("DateTag")
                                            + QStringLiteral(">"));
        } while (day != QDate::currentDate());
        EXPECT_EQ(result, QLatin1Char('<') + dateText(day, c.shape) + QLatin1Char('>'));
    }
}

TEST(HPageHeaderSheetTest, TimeTagFollowsTheWorkbookFormat)
{
    FormatBook book;
    HPageHeaderSheet *header = book.pageHeaderSheet();
    const struct {
        const char *name;
        int format;
        const char *pattern;
    } cases[] = {
        // Without an AM/PM marker Qt writes "hh" as 00 to 23 like "HH".
        {"0 seconds", 0, "^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d$"},
        {"1 seconds", 1, "^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d$"},
        {"2 minutes", 2, "^([01]\\d|2[0-3]):[0-5]\\d$"},
        {"3 minutes", 3, "^([01]\\d|2[0-3]):[0-5]\\d$"},
        {"4 unknown", 4, "^$"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        book.timeFormat = c.format;
        const QString result = header->calcPageheader(tag("TimeTag"));
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(result).hasMatch())
            << result.toStdString();
    }
}

TEST(HPageHeaderSheetTest, CellReferencesReadTheBoundSheetsShownTexts)
{
    HSpreadsheet book;
    HSheet *data = book.getSheetByIndex(0);
    // A1 holds 12.5 and shows it with two decimals: the shown text is used.
    data->setSingleCellText(1, 1, QStringLiteral("12.5"), QString());
    data->setSingleCellType(1, 1, HStyle::Number);
    data->setSingleCellProperty(1, 1, 14);
    data->setSingleCellText(2, 1, QStringLiteral("C1"), QString());
    data->setSingleCellText(3, 1, QStringLiteral("never"), QString());
    HPageHeaderSheet *header = book.pageHeaderSheet();
    header->setCurrSheet(data);
    ASSERT_EQ(header->currSheet(), data);

    const struct {
        const char *name;
        const char *text;
        const char *result;
    } cases[] = {
        {"brackets stay", "[A1]", "[12.50]"},
        {"absolute form is no reference", "$A$1", "$A$1"},
        {"adjacent references", "A1B1", "12.50C1"},
        // The scan goes on after an inserted text: B1 shows "C1", which
        // stays.
        {"inserted text is not scanned", "[B1]", "[C1]"},
        {"cell without record", "x ABC123 y", "x  y"},
        {"lower case", "a1", "a1"},
        {"row 0", "A0", "A0"},
        {"row beyond int", "A99999999999", "A99999999999"},
        {"expression over a reference", "=A1*2", "25"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(header->calcPageheader(QString::fromUtf8(c.text)), QString::fromUtf8(c.result));
    }
}

// ---- Loading a data sheet's header and footer ----

class HPageHeaderLoadTest : public ::testing::Test
{
protected:
    HPageHeaderLoadTest()
        : book(nullptr, 3)
    {
        first = book.getSheetByIndex(0);
        second = book.getSheetByIndex(1);
        plain = book.getSheetByIndex(2);
        first->m_pageHeaderText = bandText(QStringLiteral("left"), QStringLiteral("第[页码]页"),
                                           QStringLiteral("right"));
        first->m_pageFooterText = bandText(QString(), QStringLiteral("footer"), QString());
        second->m_pageHeaderText = bandText(QStringLiteral("second"), QString(), QString());
        header = book.pageHeaderSheet();
        footer = book.pageFooterSheet();
    }

    HSpreadsheet book;
    HSheet *first = nullptr;
    HSheet *second = nullptr;
    HSheet *plain = nullptr; // no header or footer text
    HPageHeaderSheet *header = nullptr;
    HPageFooterSheet *footer = nullptr;
};

TEST_F(HPageHeaderLoadTest, BindingLoadsTheHeaderAndTheFooterText)
{
    header->setCurrSheet(first);
    footer->setCurrSheet(first);
    EXPECT_EQ(rowOne(*header), QStringLiteral("left|第[页码]页|right"));
    EXPECT_EQ(rowOne(*footer), QStringLiteral("|footer|"));
    EXPECT_EQ(footer->currSheet(), first);

    // Another sheet replaces the content.
    header->setCurrSheet(second);
    EXPECT_EQ(rowOne(*header), QStringLiteral("second||"));

    // The bound sheet again reloads nothing, even with a new text.
    second->m_pageHeaderText = bandText(QStringLiteral("changed"), QString(), QString());
    header->setCurrSheet(second);
    EXPECT_EQ(rowOne(*header), QStringLiteral("second||"));
}

TEST_F(HPageHeaderLoadTest, TextsThatAreNoSheetObjectOnlyClearRowOne)
{
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"empty", QString()},
        {"no JSON", QStringLiteral("left|right")},
        {"array", QStringLiteral("[1,2]")},
        {"no sheet object", QStringLiteral("{\"ColumnCount\":\"4\"}")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        header->setCurrSheet(first);
        header->setSingleCellText(1, 2, QStringLiteral("kept"), QString());
        plain->m_pageHeaderText = c.text;
        header->setCurrSheet(plain);
        EXPECT_EQ(rowOne(*header), QStringLiteral("||"));
        EXPECT_EQ(header->getCellText(1, 2), QStringLiteral("kept"));
        EXPECT_EQ(header->columnCount(), 4);
        EXPECT_EQ(header->rowCount(), 3);
    }

    // A null sheet clears row 1 as well.
    header->setCurrSheet(first);
    header->setCurrSheet(nullptr);
    EXPECT_EQ(rowOne(*header), QStringLiteral("||"));
    EXPECT_EQ(header->currSheet(), nullptr);
}

// An empty header used to append three columns and one row to the shared
// header sheet on every binding, so the band grew with every printed sheet.
TEST_F(HPageHeaderLoadTest, EmptyHeadersDoNotGrowTheBand)
{
    const int height = header->getAllRowsHeight();
    for (int i = 0; i < 3; ++i) {
        header->setCurrSheet(plain);
        header->setCurrSheet(second);
        header->setCurrSheet(nullptr);
        footer->setCurrSheet(plain);
        footer->setCurrSheet(first);
    }
    header->setCurrSheet(plain);
    footer->setCurrSheet(plain);
    for (const HSheet *band : {static_cast<HSheet *>(header), static_cast<HSheet *>(footer)}) {
        EXPECT_EQ(band->columnCount(), 4);
        EXPECT_EQ(band->rowCount(), 3);
    }
    EXPECT_EQ(header->getAllRowsHeight(), height);
}

// The bound sheet used to be a raw pointer: after the sheet was deleted the
// header read freed memory, and a new sheet at the same address was taken
// for the old one, so its header was never loaded.
TEST_F(HPageHeaderLoadTest, ADeletedBoundSheetIsForgotten)
{
    alignas(HSheet) unsigned char storage[sizeof(HSheet)];
    HSheet *gone = new (storage) HSheet(&book);
    gone->m_pageHeaderText = bandText(QStringLiteral("gone"), QString(), QString());
    gone->setSingleCellText(1, 1, QStringLiteral("old value"), QString());
    header->setCurrSheet(gone);
    ASSERT_EQ(rowOne(*header), QStringLiteral("gone||"));
    gone->~HSheet();

    EXPECT_EQ(header->currSheet(), nullptr);
    EXPECT_EQ(header->calcPageheader(QStringLiteral("[A1]")), QStringLiteral("[A1]"));
    // The band keeps the last loaded content.
    EXPECT_EQ(rowOne(*header), QStringLiteral("gone||"));

    // A new sheet in the same place is a new binding.
    HSheet *reborn = new (storage) HSheet(&book);
    reborn->m_pageHeaderText = bandText(QStringLiteral("reborn"), QString(), QString());
    reborn->setSingleCellText(1, 1, QStringLiteral("new value"), QString());
    header->setCurrSheet(reborn);
    EXPECT_EQ(header->currSheet(), reborn);
    EXPECT_EQ(rowOne(*header), QStringLiteral("reborn||"));
    EXPECT_EQ(header->calcPageheader(QStringLiteral("A1")), QStringLiteral("new value"));
    reborn->~HSheet();
}

// A workbook's removeSheet deletes the data sheet; the header forgets it.
TEST_F(HPageHeaderLoadTest, RemovedSheetIsForgottenByHeaderAndFooter)
{
    header->setCurrSheet(first);
    footer->setCurrSheet(first);
    book.removeSheet(0);
    EXPECT_EQ(header->currSheet(), nullptr);
    EXPECT_EQ(footer->currSheet(), nullptr);
    EXPECT_EQ(header->calcPageheader(QStringLiteral("A1")), QStringLiteral("A1"));
}

// ---- Tabs of the workbook ----

TEST(HPageHeaderSheetTest, ShowingAndRemovingTheTabs)
{
    HSpreadsheet book(nullptr, 2);
    HSheet *header = book.pageHeaderSheet();
    HSheet *footer = book.pageFooterSheet();

    book.showPageFooterSheet();
    book.showPageFooterSheet();
    EXPECT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.getSheetByIndex(2), footer);
    EXPECT_EQ(book.getCurrentSheet(), 2);

    // The header tab names the data sheet the user is on.
    book.setCurrentSheet(1);
    book.showPageHeaderSheet();
    EXPECT_EQ(book.getSheetByIndex(3), header);
    EXPECT_EQ(book.getCurrentSheet(), 3);
    EXPECT_EQ(header->sheetName(), HSpreadsheet::tr("Pageheader") + QStringLiteral("(sheet2)"));
    book.setCurrentSheet(0);
    book.showPageHeaderSheet();
    EXPECT_EQ(book.sheetCount(), 4);
    EXPECT_EQ(book.getCurrentSheet(), 3);

    // The last tab goes: the current index moves back onto the list.
    book.removePageHeaderSheet();
    EXPECT_EQ(book.getAllSheetName(),
              QStringList({"sheet1", "sheet2", QObject::tr("Pagefooter")}));
    EXPECT_EQ(book.getCurrentSheet(), 2);
    book.removePageFooterSheet();
    EXPECT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.getCurrentSheet(), 1);
    // Still the workbook's; removing again changes nothing.
    EXPECT_EQ(book.pageHeaderSheet(), header);
    EXPECT_EQ(footer->sheetType(), HStyle::SheetType_PageFooter);
    book.removePageFooterSheet();
    EXPECT_EQ(book.sheetCount(), 2);

    // The only sheet left in the list stays.
    book.showPageFooterSheet();
    book.removeSheet_i(0);
    book.removeSheet_i(0);
    ASSERT_EQ(book.sheetCount(), 1);
    book.removePageFooterSheet();
    EXPECT_EQ(book.getSheetByIndex(0), footer);
}

// ---- Template files and binary streams ----

QByteArray templateWith(const QString &rootMembers)
{
    return QStringLiteral("{\"FileType\":\"Norvale.cel\",\"Version\":\"8.2\",\"SheetArray\":["
                          "{\"SheetName\":\"loaded\",\"SheetType\":1,\"ColumnCount\":3,"
                          "\"RowCount\":3}]%1}")
        .arg(rootMembers)
        .toUtf8();
}

TEST(HPageHeaderSheetTest, TemplateRootCarriesTheHeaderAndFooterSheets)
{
    HSpreadsheet book(nullptr, 2);
    book.showPageHeaderSheet();
    HPageHeaderSheet *header = book.pageHeaderSheet();
    QByteArray bytes = templateWith(QStringLiteral(",\"PageHeader\":%1,\"PageFooter\":%2")
                                        .arg(bandText(QStringLiteral("h"), QString(), QString()),
                                             bandText(QString(), QString(), QStringLiteral("f"))));
    ASSERT_EQ(HSheetModelJson(&book).loadFromStream(bytes), 0);
    // The shown header tab went before the earlier sheets were counted.
    EXPECT_EQ(book.getAllSheetName(), QStringList({"loaded"}));
    EXPECT_EQ(book.pageHeaderSheet(), header);
    EXPECT_EQ(rowOne(*header), QStringLiteral("h||"));
    EXPECT_EQ(rowOne(*book.pageFooterSheet()), QStringLiteral("||f"));
    EXPECT_EQ(header->sheetType(), HStyle::SheetType_PageHeader);

    // A root object that would make the header a data sheet is refused with
    // the document.
    QByteArray retyped = templateWith(QStringLiteral(",\"PageHeader\":{\"SheetType\":1,"
                                                     "\"ColumnCount\":4,\"RowCount\":3}"));
    EXPECT_EQ(HSheetModelJson(&book).loadFromStream(retyped), 3009);
    EXPECT_EQ(book.getAllSheetName(), QStringList({"loaded"}));
    EXPECT_EQ(header->sheetType(), HStyle::SheetType_PageHeader);
    EXPECT_EQ(rowOne(*header), QStringLiteral("h||"));
}

TEST(HPageHeaderSheetTest, DataSheetHeaderCannotRetypeTheHeaderSheet)
{
    HSpreadsheet book;
    HSheet *data = book.getSheetByIndex(0);
    data->m_pageHeaderText = QStringLiteral("{\"SheetType\":1,\"ColumnCount\":4,\"RowCount\":3}");
    book.pageHeaderSheet()->setCurrSheet(data);
    EXPECT_EQ(book.pageHeaderSheet()->sheetType(), HStyle::SheetType_PageHeader);
}

TEST(HPageHeaderSheetTest, WorkbookStreamCarriesTheHeaderAndFooterSheets)
{
    HSpreadsheet source;
    source.getSheetByIndex(0)->m_pageHeaderText
        = bandText(QStringLiteral("left"), QStringLiteral("middle"), QString());
    source.pageHeaderSheet()->setCurrSheet(source.getSheetByIndex(0));
    source.pageHeaderSheet()->setColumnWidth(2, 321);
    source.pageFooterSheet()->setSingleCellText(3, 1, QStringLiteral("页脚"), QString());
    QByteArray bytes;
    HSheetSaver(&source).saveToStream(bytes, -1);

    const qint64 before = mallocCount();
    {
        HSpreadsheet target(nullptr, 2);
        target.showPageHeaderSheet();
        QPointer<HSheet> oldHeader = target.pageHeaderSheet();
        QPointer<HSheet> oldFooter = target.pageFooterSheet();
        QDataStream in(bytes);
        QString head;
        in >> head;
        ASSERT_TRUE(HSheetLoader(&target).load(in, 0, 0, -1, -1, true));

        // Replaced and deleted; the shown tab went with the earlier sheets.
        EXPECT_TRUE(oldHeader.isNull());
        EXPECT_TRUE(oldFooter.isNull());
        EXPECT_EQ(target.getAllSheetName(), QStringList({"sheet1"}));
        HPageHeaderSheet *header = target.pageHeaderSheet();
        EXPECT_EQ(header->sheetType(), HStyle::SheetType_PageHeader);
        EXPECT_EQ(header->sheetName(), QObject::tr("Pageheader"));
        EXPECT_EQ(rowOne(*header), QStringLiteral("left|middle|"));
        EXPECT_EQ(header->getColumnWidth(2), 321);
        EXPECT_EQ(target.pageFooterSheet()->sheetType(), HStyle::SheetType_PageFooter);
        EXPECT_EQ(rowOne(*target.pageFooterSheet()), QStringLiteral("||页脚"));
        target.showPageHeaderSheet();
        EXPECT_EQ(target.getSheetByIndex(1), header);
    }
    EXPECT_EQ(mallocCount(), before);
}

// A workbook stream resets the pools; header and footer records left from
// before would index entries that are gone.
TEST(HPageHeaderSheetTest, WorkbookStreamWithoutBandsEmptiesThem)
{
    HSpreadsheet book;
    book.pageHeaderSheet()->setSingleCellText(1, 1, QStringLiteral("stale"), QString());
    book.pageFooterSheet()->setSingleCellText(2, 1, QStringLiteral("stale too"), QString());
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint16(1) << qint16(HSheetFile::SaveContentScope_Spreadsheet)
            << qint16(HSheetFile::Tag_Sheet) << QStringLiteral("only")
            << qint16(HStyle::SheetType_Data) << qint16(HSheetFile::Tag_EndOfSheet)
            << qint16(HSheetFile::Tag_CustomSpreadsheetData) << QByteArray();
    }
    ASSERT_TRUE(HSheetLoader(&book).loadFromStream(bytes, 0, 0, -1, -1, true));
    EXPECT_EQ(book.getAllSheetName(), QStringList({"only"}));
    EXPECT_EQ(rowOne(*book.pageHeaderSheet()), QStringLiteral("||"));
    EXPECT_TRUE(book.pageHeaderSheet()->cellDataMap().isEmpty());
    EXPECT_TRUE(book.pageFooterSheet()->cellDataMap().isEmpty());
    EXPECT_EQ(book.pageFooterSheet()->sheetName(), QObject::tr("Pagefooter"));
}

} // namespace
