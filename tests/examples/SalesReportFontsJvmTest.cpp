// The reference report written by the built one-shot worker straight from
// the build's platform folder, as an installation runs it: the fonts its
// XLSX styles and its RTF font table name are fonts this machine has. The
// template names only the default font, by its placeholder; the
// installation's translation table says which font that is. The worker
// starts Java itself: ctest runs this suite apart (label "jvm").
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "tabulex/report/HMission.h"
#include "tests/examples/SalesReportTemplate.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::readFile;

constexpr char s_defaultFont[] = "WenQuanYi Micro Hei";

class JvmSalesReportFonts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString db = m_dir.path() + QStringLiteral("/example.db");
        const QString maker = QStringLiteral(NORVALE_SOURCE_DIR "/scripts/make-example-db.py");
        ASSERT_EQ(QProcess::execute(QStringLiteral("python3"), {maker, db, QStringLiteral("60")}),
                  0);
        m_connFile = m_dir.path() + QStringLiteral("/example-conn.json");
        const QJsonObject connection {{"IsEncoded", false},
                                      {"connType", "sqlite"},
                                      {"connName", SalesReportTemplate::Connection},
                                      {"hostName", ""},
                                      {"port", 0},
                                      {"dbName", "example.db"},
                                      {"userName", ""},
                                      {"password", ""}};
        QFile conn(m_connFile);
        ASSERT_TRUE(conn.open(QIODevice::WriteOnly));
        conn.write(QJsonDocument(QJsonArray {connection}).toJson(QJsonDocument::Compact));
    }

    // Runs one mission of the given export type into exportDir(); its exit
    // status, -1 when it did not end in time.
    int runMission(HMission::ExportType type)
    {
        m_missionId = 20000 + type;
        m_missionFolders << exportDir();
        QStringList items;
        for (int i = 0; i < HMission::ItemCount; ++i)
            items << QString();
        items[HMission::ExportTypeItem] = QString::number(type);
        items[HMission::TemplateFileItem] =
            QStringLiteral(NORVALE_SOURCE_DIR "/examples/reference/sales-report.cel");
        items[HMission::ExportDirItem] = exportDir();
        items[HMission::PagingFlagItem] = QStringLiteral("0");
        items[HMission::SecondFlagItem] = QStringLiteral("0");
        items[HMission::MissionIdItem] = QString::number(m_missionId);
        items[HMission::AskForParamsItem] = QStringLiteral("0");
        items[HMission::ParamFileFolderItem] = exportDir();
        items[HMission::ConnFileItem] = m_connFile;
        items[HMission::AdditionInfoItem] = QStringLiteral("{}");
        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        worker.setProcessEnvironment(env);
        worker.start(QStringLiteral(NORVALE_JOBRUNNER1),
                     {QString::fromLatin1(HMission::encode(items))});
        if (!worker.waitForFinished(300000) || worker.exitStatus() != QProcess::NormalExit) {
            worker.kill();
            worker.waitForFinished(5000);
            return -1;
        }
        return worker.exitCode();
    }

    // The worker writes a mission only into the folder of its id under its
    // export root, two levels above the build's platform folder.
    QString exportDir() const
    {
        return HMission::exportRoot(QFileInfo(QStringLiteral(NORVALE_JOBRUNNER1)).absolutePath())
            + QLatin1Char('/') + QString::number(m_missionId);
    }

    void TearDown() override
    {
        for (const QString &folder : m_missionFolders)
            QDir(folder).removeRecursively();
    }

    // Each name: not the placeholder, and a family of the font database.
    static void expectInstalled(const QStringList &names, const char *where)
    {
        const QStringList list = QFontDatabase().families();
        const QSet<QString> families(list.cbegin(), list.cend());
        for (const QString &name : names) {
            EXPECT_NE(name, QStringLiteral("DefaultFontName")) << where;
            EXPECT_TRUE(families.contains(name)) << where << ": " << name.toStdString();
        }
    }

    QTemporaryDir m_dir;
    QString m_connFile;
    int m_missionId = 0;
    QStringList m_missionFolders;
};

// The texts of every match's first group.
QStringList captured(const QString &text, const QString &pattern)
{
    QStringList out;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

} // namespace

TEST_F(JvmSalesReportFonts, XlsxStylesAndRtfFontTableNameInstalledFonts)
{
    ASSERT_TRUE(QFontDatabase().families().contains(QLatin1String(s_defaultFont)))
        << "the install script brings the CJK font";

    ASSERT_EQ(runMission(HMission::XlsxExport), 0)
        << readFile(exportDir() + "/error.json").constData();
    const QString styles = TestSupport::runTool(QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('xl/styles.xml')"
                        ".decode())"),
         exportDir() + QStringLiteral("/exportReport.xlsx")});
    ASSERT_FALSE(styles.isEmpty());
    EXPECT_FALSE(styles.contains(QLatin1String("DefaultFontName")));
    // Font 0 is the writer's own default of the workbook's Normal style;
    // the cells' fonts follow it.
    QStringList fonts = captured(styles, QStringLiteral("(?s)<font>.*?<name val=\"([^\"]*)\"/>"));
    ASSERT_GE(fonts.size(), 2) << styles.toStdString();
    fonts.removeFirst();
    EXPECT_TRUE(fonts.contains(QLatin1String(s_defaultFont))) << fonts.join(", ").toStdString();
    expectInstalled(fonts, "styles.xml");

    ASSERT_EQ(runMission(HMission::DocExport), 0)
        << readFile(exportDir() + "/error.json").constData();
    const QString rtf = QString::fromLatin1(readFile(exportDir() + "/exportReport.doc"));
    ASSERT_TRUE(rtf.startsWith(QLatin1String("{\\rtf1")));
    const QString table =
        captured(rtf, QStringLiteral("(\\{\\\\fonttbl(?:\\{[^}]*\\})*\\})")).value(0);
    const QStringList names =
        captured(table, QStringLiteral("\\{\\\\f\\d+(?:\\\\fcharset\\d+)? ([^;}]*);\\}"));
    ASSERT_FALSE(names.isEmpty()) << rtf.left(300).toStdString();
    EXPECT_TRUE(names.contains(QLatin1String(s_defaultFont))) << names.join(", ").toStdString();
    expectInstalled(names, "RTF font table");
}
