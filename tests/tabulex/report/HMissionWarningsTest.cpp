/*
 * Checks an object that, while it lives, stands in front of the Qt message handler, puts the
 * template's name before warnings of the template categories, logs them to a file and passes
 * messages on. The fixture installs a recording handler first, so whatever is passed on lands in
 * one shared list. Each test emits its messages inside an inner block and compares the list and
 * the log file after the object is gone.
 */
#include "tabulex/report/HMissionWarnings.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include "spreadsheet/files/HTemplateFileLog.h"
#include "tabulex/template/HTemplateLog.h"
#include "tests/support/TestSupport.h"

namespace {

Q_LOGGING_CATEGORY(lcOther, "tabulex.other")

// What reaches the handler in force before the mission's.
QStringList s_passedOn;

void record(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_passedOn << message;
}

class HMissionWarningsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        s_passedOn.clear();
        // Has to come before a test builds its HMissionWarnings, so that the recorder is the
        // handler found in force; the one it displaces is kept for TearDown.
        m_previous = qInstallMessageHandler(record);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

    QStringList logLines() const
    {
        return QString::fromUtf8(TestSupport::readFile(logFile())).split(QLatin1Char('\n'),
                                                                          Qt::SkipEmptyParts);
    }
    QString logFile() const { return m_dir.filePath(QStringLiteral("warning.txt")); }

    QTemporaryDir m_dir;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(HMissionWarningsTest, AuthorsWarningsCarryTheTemplateAndAreLogged)
{
    {
        const HMissionWarnings warnings(QStringLiteral("/t/a.cel"), logFile());
        qCWarning(lcTemplate).noquote() << "cell B2: no field";
        qCWarning(lcTemplateFile).noquote() << "cell C3 dropped";
        qCWarning(lcOther).noquote() << "not the author's";
        qCInfo(lcTemplate).noquote() << "only information";
    }
    qCWarning(lcTemplate).noquote() << "after the mission";
    const QStringList author = {QStringLiteral("template /t/a.cel: cell B2: no field"),
                                QStringLiteral("template /t/a.cel: cell C3 dropped")};
    EXPECT_EQ(s_passedOn, author + QStringList({QStringLiteral("not the author's"),
                                                QStringLiteral("only information"),
                                                QStringLiteral("after the mission")}));
    EXPECT_EQ(logLines(), author);
}

// A template with a mistake in each of very many cells writes a bounded log.
TEST_F(HMissionWarningsTest, WarningsPastTheBoundAreCounted)
{
    {
        const HMissionWarnings warnings(QStringLiteral("a.cel"), logFile());
        for (int i = 0; i < 205; ++i)
            qCWarning(lcTemplate).noquote() << "cell" << i;
    }
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 201);
    EXPECT_EQ(lines.at(199), QStringLiteral("template a.cel: cell 199"));
    EXPECT_EQ(lines.at(200), QStringLiteral("template a.cel: 5 more warnings left out"));
    // The bound holds for the earlier handler too: it gets the same 201 lines, not 205.
    EXPECT_EQ(s_passedOn, lines);
}
