/*
 * Exercises a report object as a workbook, as the owner of its data sources and parameters, and as
 * the source of the answers the workbook asks for through its base class. Parameters are built
 * against the report's own list, handed to it, and then substituted into text.
 */
#include "tabulex/report/HTabulex.h"

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

TEST(HTabulexTest, IsAWorkbookWithOneSheet)
{
    HTabulex report;
    EXPECT_EQ(report.sheetCount(), 1);
}

TEST(HTabulexTest, OwnsItsRecords)
{
    // The first workbook of a process makes once-per-process objects that
    // stay; make them before counting.
    { HTabulex warmUp; }
    const qint64 before = mallocCount();
    {
        HTabulex report;
        ASSERT_NE(report.dataSourceList(), nullptr);
        ASSERT_NE(report.getReportParams(), nullptr);
        EXPECT_EQ(report.getReportParams()->owner(), &report);
        // Nothing here deletes the parameter: the list takes it over, so it must go when the
        // report does.
        auto *p = new HReportParam(report.getReportParams());
        p->setName(QStringLiteral("p"));
        report.getReportParams()->addReportParam(p);
    }
    EXPECT_EQ(mallocCount(), before) << "the report object leaves live records behind";
}

TEST(HTabulexTest, AnswersTheWorkbookHooks)
{
    HTabulex report;
    HSpreadsheet &workbook = report;
    EXPECT_EQ(workbook.showInfiniteStr(), QString());
    report.option().setShowInfiniteStr(QStringLiteral("∞"));
    EXPECT_EQ(workbook.showInfiniteStr(), QStringLiteral("∞"));

    auto *p = new HReportParam(report.getReportParams());
    p->setName(QStringLiteral("year"));
    p->setDataType(HReportParam::Integer);
    p->setValue(QStringLiteral("2024"));
    report.getReportParams()->addReportParam(p);
    // A bare @{year} becomes 2024, while the bracketed formula is worked out, 2024+1, and its
    // brackets vanish.
    QString text = QStringLiteral("year=@{year}, next (=@{year}+1)");
    report.replaceParamsStr(text);
    EXPECT_EQ(text, QStringLiteral("year=2024, next 2025"));

    report.clearReportParams();
    EXPECT_EQ(report.getReportParams()->count(), 0);
}
