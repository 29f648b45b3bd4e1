/*
 * Checks lookup by sheet name in the list a report holds: the match is exact and case-sensitive,
 * the earliest appended sheet wins, and a miss gives null. The list keeps raw pointers while the
 * test owns the sheets, so they must remain usable after it is cleared.
 */
#include "tabulex/output/HReportSheetList.h"

#include <gtest/gtest.h>

#include <memory>

#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"

TEST(HReportSheetList, FindsByExactNameAndBorrowsItsSheets)
{
    HTabulex report(nullptr, 0);
    HReportSheetList &list = report.reportSheetList();
    EXPECT_FALSE(list.contains("Sheet1"));
    EXPECT_EQ(list.find("Sheet1"), nullptr);

    auto first = std::make_unique<HReportSheet>(&report);
    auto second = std::make_unique<HReportSheet>(&report);
    first->setSheetName("Sales");
    second->setSheetName("Sales");
    list.append(first.get());
    list.append(second.get());

    EXPECT_EQ(list.find("Sales"), first.get()); // the first of two
    EXPECT_TRUE(list.contains("Sales"));
    EXPECT_FALSE(list.contains("sales"));
    EXPECT_EQ(list.find("Sale"), nullptr);

    list.clear(); // drops the pointers; the sheets stay with their owner
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(first->sheetName(), "Sales");
}
