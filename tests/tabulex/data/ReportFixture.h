#pragma once
// A report object of two design sheets for each test, with an export folder
// of its own (the error file lands there) and the error id cleared before
// and after. Every test ends with the live-object counter where it started.
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"

class ReportFixture : public ::testing::Test
{
protected:
    // The first report object of a process makes process-wide objects that
    // stay counted: make them before any baseline is taken. A suite with a
    // set-up of its own calls this at its end.
    static void SetUpTestSuite() { HTabulex(nullptr, 1); }

    void SetUp() override
    {
        ASSERT_TRUE(m_exportDir.isValid());
        m_previousExportPath = g_currExportJsonPath;
        g_currExportJsonPath = m_exportDir.path();
        HTabulex::s_errorID = 0;
        m_baseline = mallocCount();
        report = std::make_unique<HTabulex>(nullptr, 2);
    }
    void TearDown() override
    {
        report.reset();
        EXPECT_EQ(mallocCount(), m_baseline) << "live objects left";
        HTabulex::s_errorID = 0;
        g_currExportJsonPath = m_previousExportPath;
    }

    std::unique_ptr<HTabulex> report;

private:
    QTemporaryDir m_exportDir;
    QString m_previousExportPath;
    qint64 m_baseline = 0;
};
