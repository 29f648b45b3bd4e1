#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

TEST(HTabulexTest, IsAWorkbookWithOneSheet)
{
    HTabulex report;
    EXPECT_EQ(report.sheetCount(), 1);
}
