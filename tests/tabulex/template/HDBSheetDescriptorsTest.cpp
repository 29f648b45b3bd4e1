/*
 * Checks that write-back and data-check descriptions are kept per sheet and that their two readers
 * draw the right conclusions from them. The tests fill lists of a two-sheet report and then ask
 * the report, which follows its current sheet for list access but looks across its sheets for
 * isUploadReport, and an HDBExpandEngine, which answers for the one sheet it was built on. A
 * report without sheets and an engine without a sheet must answer null or false.
 */
#include <gtest/gtest.h>

#include <functional>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/support/TestSupport.h"

namespace {

// Gives null when the sheet is not an HDBSheet, because qobject_cast checks the type at run time.
HDBSheet *sheetAt(HTabulex &report, int index)
{
    return qobject_cast<HDBSheet *>(report.getSheetByIndex(index));
}

} // namespace

// Each sheet keeps four lists of its own; the report's accessors follow the
// current sheet.
TEST(HDBSheetDescriptorsTest, ListsBelongToTheirSheet)
{
    HTabulex report(nullptr, 2);
    HDBSheet *first = sheetAt(report, 0);
    HDBSheet *second = sheetAt(report, 1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->uploadInfoListPtr()->isEmpty());
    EXPECT_TRUE(first->dataCheckInfoListPtr()->isEmpty());
    EXPECT_TRUE(first->customUploadInfoListPtr()->isEmpty());
    EXPECT_TRUE(first->customDataCheckInfoListPtr()->isEmpty());
    // Data checks and custom data checks share a type but not a list.
    EXPECT_NE(first->dataCheckInfoListPtr(), first->customDataCheckInfoListPtr());

    // Despite their names, the firstSheet accessors answer for the current sheet: with index 1
    // current they return the second sheet's lists, and index 0 brings back the first's.
    report.setCurrentSheet(1);
    ASSERT_EQ(report.getCurrDBSheet(), second);
    EXPECT_EQ(report.firstSheetUploadInfoListPtr(), second->uploadInfoListPtr());
    EXPECT_EQ(report.firstSheetDataCheckInfoListPtr(), second->dataCheckInfoListPtr());
    EXPECT_EQ(report.firstSheetCustomUploadInfoListPtr(), second->customUploadInfoListPtr());
    EXPECT_EQ(report.firstSheetCustomDataCheckInfoListPtr(), second->customDataCheckInfoListPtr());
    report.setCurrentSheet(0);
    EXPECT_EQ(report.firstSheetUploadInfoListPtr(), first->uploadInfoListPtr());

    // With no sheets there is no current sheet, so the accessors have to return null instead of
    // reaching through a missing one.
    HTabulex empty(nullptr, 0);
    ASSERT_EQ(empty.getCurrDBSheet(), nullptr);
    EXPECT_EQ(empty.firstSheetUploadInfoListPtr(), nullptr);
    EXPECT_EQ(empty.firstSheetDataCheckInfoListPtr(), nullptr);
    EXPECT_EQ(empty.firstSheetCustomUploadInfoListPtr(), nullptr);
    EXPECT_EQ(empty.firstSheetCustomDataCheckInfoListPtr(), nullptr);
    EXPECT_FALSE(empty.isUploadReport());
}

// Which lists make a write-back report, and which lists the engine of a
// sheet sees as write-back and data-check descriptions.
TEST(HDBSheetDescriptorsTest, UploadReportAndEngineFlags)
{
    using Fill = std::function<void(HDBSheet * first, HDBSheet * second)>;
    const struct {
        const char *name;
        Fill fill;
        // uploadReport is asked of the whole report, the two engine flags of the first sheet
        // alone. A write-back on the second sheet therefore gives true, false, false.
        bool uploadReport, engineUpload, engineCheck;
    } cases[] = {
        { "nothing", [](HDBSheet *, HDBSheet *) {}, false, false, false },
        { "write-back on the first sheet",
            [](HDBSheet *s, HDBSheet *) { s->uploadInfoListPtr()->append(HUploadSqlInfo()); }, true,
            true, false },
        { "write-back on the second sheet only",
            [](HDBSheet *, HDBSheet *s) { s->uploadInfoListPtr()->append(HUploadSqlInfo()); }, true,
            false, false },
        { "custom write-back",
            [](HDBSheet *s, HDBSheet *) {
                // Custom write-back makes this a write-back report, yet hasUploadInfo stays false
                // because the engine counts the plain list only.
                s->customUploadInfoListPtr()->append(HCustomUploadSqlInfo());
            },
            true, false, false },
        { "data check",
            [](HDBSheet *s, HDBSheet *) { s->dataCheckInfoListPtr()->append(HDataCheckInfo()); },
            false, false, true },
        // The engine looks at the data checks proper only.
        { "custom data check",
            [](HDBSheet *s, HDBSheet *) {
                s->customDataCheckInfoListPtr()->append(HDataCheckInfo());
            },
            false, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report(nullptr, 2);
        HDBSheet *first = sheetAt(report, 0);
        c.fill(first, sheetAt(report, 1));
        EXPECT_EQ(report.isUploadReport(), c.uploadReport);
        HDBExpandEngine engine(first);
        EXPECT_EQ(engine.hasUploadInfo(), c.engineUpload);
        EXPECT_EQ(engine.hasDataCheckInfo(), c.engineCheck);
    }
    // An engine without a sheet has no lists to look at and must answer false to both questions.
    const HDBExpandEngine orphan(nullptr);
    EXPECT_FALSE(orphan.hasUploadInfo());
    EXPECT_FALSE(orphan.hasDataCheckInfo());
}
