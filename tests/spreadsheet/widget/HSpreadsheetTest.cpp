#include <gtest/gtest.h>

#include "spreadsheet/model/HBarCodeLibrary.h"
#include "spreadsheet/model/HColumnLibrary.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/model/HRowLibrary.h"
#include "spreadsheet/model/HTextsLibrary.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

TEST(HSpreadsheetTest, CreatesItsPoolsWithTheirDefaults)
{
    HSpreadsheet book;
    ASSERT_NE(book.textsLibrary(), nullptr);
    EXPECT_EQ(book.textsLibrary()->count(), 1);
    EXPECT_EQ(book.penLibrary()->count(), 1);
    EXPECT_EQ(book.picLibrary()->count(), 1);
    EXPECT_EQ(book.fontLibrary()->count(), 1);
    EXPECT_EQ(book.columnLibrary()->count(), 3);
    EXPECT_EQ(book.rowLibrary()->count(), 3);
    EXPECT_EQ(book.barCodeLibrary()->count(), 1);
    EXPECT_EQ(book.fontLibrary()->at(0)->pointSize(), 9);
    EXPECT_NE(g_pScriptEngine, nullptr); // the first workbook brings the script engine
    EXPECT_TRUE(book.fileVerNo().isEmpty());
    book.setVerNo(QStringLiteral("5.7"));
    EXPECT_EQ(book.fileVerNo(), QStringLiteral("5.7"));
}

TEST(HSpreadsheetTest, RemoveAllLibStartsThePoolsAfresh)
{
    HSpreadsheet book;
    book.textsLibrary()->appendText(QStringLiteral("a"));
    book.penLibrary()->appendPen(HStyle::SolidLine, 1.6, Qt::red);
    book.barCodeLibrary()->find(HBarCodeInfo(58), true);
    const qint64 live = mallocCount();

    book.removeAllLib();
    EXPECT_EQ(book.textsLibrary()->count(), 1);
    EXPECT_EQ(book.penLibrary()->count(), 1);
    EXPECT_EQ(book.barCodeLibrary()->count(), 2); // the bar-code pool stays
    EXPECT_LE(mallocCount(), live);
}

TEST(HSpreadsheetTest, CountsItsObjectsOffAgain)
{
    { HSpreadsheet warmUp; } // once-per-process objects (script engine) come first
    const qint64 before = mallocCount();
    {
        HSpreadsheet book;
        book.textsLibrary()->appendText(QStringLiteral("x"));
        EXPECT_GT(mallocCount(), before);
    }
    EXPECT_EQ(mallocCount(), before);
}

TEST(HSpreadsheetTest, LoadsTheFontNameListOfTheInstallation)
{
    TestSupport::PlatformDir platform;
    ASSERT_TRUE(platform.writeFile(QStringLiteral("skin/normal/realfontname.txt"),
                                   QStringLiteral(R"({"工作簿测试字体":"DejaVu Sans"})").toUtf8()));
    HSpreadsheet book;
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("工作簿测试字体")), QStringLiteral("DejaVu Sans"));
    HFont font(QStringLiteral("工作簿测试字体"), 10, -1, false);
    EXPECT_EQ(font.QFont::family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.family(), QStringLiteral("工作簿测试字体"));

    // Leave the process-wide list empty for the other tests.
    ASSERT_TRUE(platform.writeFile(QStringLiteral("skin/normal/realfontname.txt"), "{}"));
    HSpreadsheet reload;
    EXPECT_EQ(HFont::getRealFontName(QStringLiteral("工作簿测试字体")), QStringLiteral("工作簿测试字体"));
}

TEST(HSpreadsheetTest, PlainWorkbookHooks)
{
    HSpreadsheet book;
    int data = 3;
    EXPECT_EQ(book.cloneCustomData(&data), nullptr);
    book.destroyCustomData(&data); // does nothing
    EXPECT_EQ(data, 3);
    EXPECT_TRUE(book.showInfiniteStr().isEmpty());
}
