#pragma once
// A report object with design sheets and an engine on its first sheet, for
// tests that make models and expanders the way the generation steps make
// them: counted by the creator on the live-object counter, owned by the
// engine. The engine's model map is made with it, as generateAllCellModel
// would make it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/tabulex/engine/EngineSteps.h"

class EngineFixture : public ::testing::Test
{
protected:
    explicit EngineFixture(int sheetCount) : m_sheetCount(sheetCount) { }

    // Makes the report object and takes its first sheet; no engine yet.
    void SetUp() override
    {
        report = std::make_unique<HTabulex>(nullptr, m_sheetCount);
        sheet = qobject_cast<HDBSheet *>(report->getSheetByIndex(0));
        ASSERT_NE(sheet, nullptr);
    }
    void TearDown() override
    {
        deleteEngine();
        report.reset();
    }

    // An engine with an empty model map in place of the one there was.
    void newEngine()
    {
        deleteEngine();
        engine = EngineSteps::newEngine(sheet);
    }
    void deleteEngine() { EngineSteps::deleteEngine(engine); }

    std::unique_ptr<HTabulex> report;
    HDBSheet *sheet = nullptr;
    HDBExpandEngine *engine = nullptr;

private:
    int m_sheetCount;
};

// What a generation run leaves behind, kept apart per test: error files go to
// a temporary folder of the test's own (read back with errorFile()), error
// ids start at 0, and the live-object count is taken after one report object
// has come and gone, so the one-time allocations of the first one stay
// outside it. Report tests and engine tests take it alike.
class GenerationRun
{
public:
    // settle, when given, runs after the throw-away report object and before
    // the count is taken. False when the temporary folder could not be made;
    // nothing is redirected then.
    bool begin(void (*settle)() = nullptr)
    {
        {
            HTabulex warmup(nullptr, 1);
        }
        if (settle)
            settle();
        m_baseline = mallocCount();
        if (!m_errorDir.isValid())
            return false;
        m_savedExportPath = g_currExportJsonPath;
        g_currExportJsonPath = m_errorDir.path();
        m_redirected = true;
        HTabulex::s_errorID = 0;
        return true;
    }
    // Puts the error folder back and the error id to 0.
    void end()
    {
        if (m_redirected)
            g_currExportJsonPath = m_savedExportPath;
        m_redirected = false;
        HTabulex::s_errorID = 0;
    }
    // The live-object count when begin() ran.
    qint64 baseline() const { return m_baseline; }

    // The text of an error file the run wrote, empty when there is none.
    QString errorFile() const
    {
        const QStringList found = QDir(m_errorDir.path()).entryList(QDir::Files);
        if (found.isEmpty())
            return QString();
        QFile any(m_errorDir.path() + QLatin1Char('/') + found.first());
        return any.open(QIODevice::ReadOnly) ? QString::fromUtf8(any.readAll()) : QString();
    }
    // Removes every error file written so far.
    void clearErrors() const
    {
        for (const QString &name : QDir(m_errorDir.path()).entryList(QDir::Files))
            QFile::remove(m_errorDir.path() + QLatin1Char('/') + name);
    }

private:
    qint64 m_baseline = 0;
    QTemporaryDir m_errorDir;
    QString m_savedExportPath;
    bool m_redirected = false;
};

// An engine fixture whose runs go through a GenerationRun; every test ends
// with the live-object counter where it started.
class EngineRunFixture : public EngineFixture
{
protected:
    explicit EngineRunFixture(int sheetCount) : EngineFixture(sheetCount) { }

    void SetUp() override
    {
        ASSERT_TRUE(m_run.begin());
        EngineFixture::SetUp();
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        m_run.end();
        EXPECT_EQ(mallocCount(), m_run.baseline()) << "every engine object is deleted";
    }
    QString errorFile() const { return m_run.errorFile(); }

    GenerationRun m_run;
};

// A report object of one design sheet whose output sheet (owned by the
// engine) the test writes. Every test ends with the live-object counter
// where it started.
class OutputSheetFixture : public EngineRunFixture
{
protected:
    OutputSheetFixture() : EngineRunFixture(1) { }

    // A new report object and sheet in place of the test's, for one row of a
    // table of cases.
    void fresh()
    {
        deleteEngine();
        out = nullptr;
        report.reset();
        HTabulex::s_errorID = 0;
        EngineFixture::SetUp();
    }
    void text(int x, int y, const QString &t) { sheet->setSingleCellText(x, y, t, QString()); }
    HDBCellExpander *expanderAt(int designX, int designY) const
    {
        HDBCellModel *m = engine->m_cellModelMap->value(HCell(designX, designY));
        return m ? m->m_primalExpander : nullptr;
    }

    HReportSheet *out = nullptr; // owned by the engine
};
