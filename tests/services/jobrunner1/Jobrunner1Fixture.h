#pragma once
// What the one-shot worker's suites share: a throw-away installation whose
// platform folder links the built program (so its logs and outputs land
// there), the mission items every record carries, and a run of the program
// as a child process.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "spreadsheet/model/HSanitized.h"
#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"


class Jobrunner1Fixture : public ::testing::Test
{
protected:
    static constexpr bool IsSanitized = g_addressSanitized;

    // "sheet<TAB>cell" -> text of the workbook the mission wrote, shared and
    // inline strings resolved.
    QMap<QString, QString> cells() const
    {
        static constexpr const char s_workbookCellsScript[] = R"(import sys, zipfile
import xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
      'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'}
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
rels = {}
for rel in ET.fromstring(z.read('xl/_rels/workbook.xml.rels')):
    rels[rel.get('Id')] = rel.get('Target')
out = []
for sheet in ET.fromstring(z.read('xl/workbook.xml')).find('m:sheets', ns):
    target = rels[sheet.get('{%s}id' % ns['r'])].lstrip('/')
    if not target.startswith('xl/'):
        target = 'xl/' + target
    for c in ET.fromstring(z.read(target)).iter('{%s}c' % ns['m']):
        v = c.find('m:v', ns)
        t = c.get('t')
        if t == 's':
            text = shared[int(v.text)]
        elif t == 'inlineStr':
            text = ''.join(x.text or '' for x in c.iter('{%s}t' % ns['m']))
        else:
            text = v.text if v is not None else ''
        out.append(sheet.get('name') + '\t' + c.get('r') + '\t' + text.replace('\n', ' ').replace('\t', ' '))
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)";
        const QString lines = TestSupport::runTool(QStringLiteral("python3"),
            { QStringLiteral("-c"), QString::fromUtf8(s_workbookCellsScript),
              exportDir + QStringLiteral("/exportReport.xlsx") });
        QMap<QString, QString> out;
        for (const QString &line : lines.split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            if (parts.size() == 3)
                out.insert(parts.at(0) + QLatin1Char('\t') + parts.at(1), parts.at(2));
        }
        return out;
    }

    // Links the built program into the platform folder and makes the logs
    // folder it writes to. Call under ASSERT_NO_FATAL_FAILURE.
    void installProgram()
    {
        ASSERT_TRUE(m_platform.isValid());
        program = m_platform.platformPath() + QStringLiteral("/Jobrunner18.2");
        ASSERT_TRUE(QFile::link(QStringLiteral(NORVALE_JOBRUNNER1), program));
        ASSERT_TRUE(QDir().mkpath(m_platform.platformPath() + QStringLiteral("/logs")));
        exportDir = m_platform.root() + QStringLiteral("/export/10001");
    }

    // The program installed and an empty template saved: enough for a
    // mission that exports nothing or only what an empty report gives.
    void installWithEmptyTemplate()
    {
        ASSERT_NO_FATAL_FAILURE(installProgram());
        templateFile = m_platform.root() + QStringLiteral("/empty.cel");
        HTabulex design(nullptr, 1);
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    // What a real export needs besides: the build's Java runtime and
    // database drivers linked in, and the script library.
    void installJava()
    {
        const QString platform = m_platform.platformPath();
        const QString built = QStringLiteral(NORVALE_BUILT_PLATFORM);
        for (const char *folder : {"jre", "sqldrivers"})
            ASSERT_TRUE(QFile::link(built + QLatin1Char('/') + QLatin1String(folder),
                                    platform + QLatin1Char('/') + QLatin1String(folder)));
        ASSERT_TRUE(m_platform.installScriptLibrary());
    }

    // The program and Java installed, the build's demo database and the
    // connection file naming it ("demo") copied in; connFile receives the
    // connection file, templateFile becomes "sales.cel" in the root (not
    // yet written). Call under ASSERT_NO_FATAL_FAILURE.
    void installWithDemoDatabase(QString *connFile)
    {
        ASSERT_NO_FATAL_FAILURE(installProgram());
        ASSERT_NO_FATAL_FAILURE(installJava());
        templateFile = m_platform.root() + QStringLiteral("/sales.cel");
        const QString platform = m_platform.platformPath();
        const QString built = QStringLiteral(NORVALE_BUILT_PLATFORM);
        ASSERT_TRUE(QDir().mkpath(platform + QStringLiteral("/conn")));
        *connFile = platform + QStringLiteral("/conn/conn.json");
        ASSERT_TRUE(QFile::copy(built + QStringLiteral("/conn/conn.json"), *connFile));
        ASSERT_TRUE(QFile::copy(built + QStringLiteral("/conn/demo.db"),
                                platform + QStringLiteral("/conn/demo.db")));
    }

    // A record of blank items but the export type, the template, the export
    // folder and the mission id.
    QStringList missionItems(const QString &type) const
    {
        QStringList items;
        for (int i = 0; i < HMission::ItemCount; ++i)
            items << QString();
        items[HMission::ExportTypeItem] = type;
        items[HMission::TemplateFileItem] = templateFile;
        items[HMission::ExportDirItem] = exportDir;
        items[HMission::MissionIdItem] = QStringLiteral("10001");
        return items;
    }

    // Exit status of the program started with the arguments; given an
    // input, it is written to the program's standard input, which is then
    // closed. -1 when the program did not end normally within the time.
    // Given a bound in MiB, the program's address space is limited to it,
    // so a blow-up ends it by a signal instead of filling the machine; a
    // sanitizer build, which reserves far more address space, runs without.
    int run(const QStringList &arguments, const QByteArray *input = nullptr,
            int timeoutMs = 120000, int addressSpaceMB = 0)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        if (addressSpaceMB > 0 && !IsSanitized)
            process.start(QStringLiteral("/bin/sh"),
                          QStringList { QStringLiteral("-c"),
                                        QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"")
                                                .arg(qint64(addressSpaceMB) * 1024),
                                        program }
                                  + arguments);
        else
            process.start(program, arguments);
        if (input) {
            if (!process.waitForStarted(30000))
                return -1;
            process.write(*input);
            process.closeWriteChannel();
        }
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        standardError = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }

    // The record as the program's one argument.
    int runMission(const QStringList &items, int timeoutMs = 120000)
    {
        return run({QString::fromLatin1(HMission::encode(items))}, nullptr, timeoutMs);
    }

    QByteArray synLog() const
    {
        return TestSupport::readFile(m_platform.platformPath() + QStringLiteral("/logs/syn.txt"));
    }

    // Files below the installation's root outside the export and logs
    // folders, and an error file at the root of the file system with its
    // time: the same before and after a run that kept to its folders.
    QStringList filesOutsideExportFolder() const
    {
        QStringList files;
        const QString logs = m_platform.platformPath() + QStringLiteral("/logs/");
        QDirIterator it(m_platform.root(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(exportDir + QLatin1Char('/')) && !path.startsWith(logs))
                files << path;
        }
        files.sort();
        const QFileInfo rootError(QStringLiteral("/error.json"));
        if (rootError.exists())
            files << rootError.filePath() + QLatin1Char('@')
                    + QString::number(rootError.lastModified().toMSecsSinceEpoch());
        return files;
    }

    TestSupport::PlatformDir m_platform;
    QString standardError;  // of the last run
    QString program;
    QString exportDir;
    QString templateFile;
};

// The strings of a page JSON, keyed "x,y key" by their cell ("N": its column
// and row first), " key" for any other object.
inline void collectPageStrings(const QJsonValue &v, QMap<QString, QString> &out)
{
    if (v.isArray()) {
        for (const QJsonValue &item : v.toArray())
            collectPageStrings(item, out);
        return;
    }
    if (!v.isObject())
        return;
    const QJsonObject o = v.toObject();
    const QJsonArray n = o.value(QLatin1String("N")).toArray();
    const QString place = n.size() >= 2
        ? QString::number(n.at(0).toInt()) + QLatin1Char(',') + QString::number(n.at(1).toInt())
        : QString();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.value().isString())
            out.insert(place + QLatin1Char(' ') + it.key(), it.value().toString());
        else
            collectPageStrings(it.value(), out);
    }
}
