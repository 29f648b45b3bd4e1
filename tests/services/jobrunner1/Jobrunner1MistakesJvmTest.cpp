// An author's usual mistakes, each run as a mission through the one-shot
// worker over the demo database: the exit status and error file stay what
// they were, the error file (if any) lies in the export folder and nothing
// is written outside it, and a warning on standard error and in the warning
// log names the template and the cell, member or parameter at fault. The
// program starts Java itself; ctest runs this suite apart (label "jvm").
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/services/jobrunner1/Jobrunner1Fixture.h"
#include "tests/support/TestSupport.h"
#include "tests/tabulex/engine/ExpansionFixtures.h"

namespace {

using ExpansionFixtures::Design;
using TestSupport::readFile;

// What a case changes in the sound template before it is saved.
struct Binding {
    QString source = QStringLiteral("ds");
    QString field = QStringLiteral("数量");
    QString query = QStringLiteral("select 地区, 数量 from 销量 order by 地区, id");
    bool declaresParam = false;
};

class JvmJobrunner1Mistakes : public Jobrunner1Fixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(installWithDemoDatabase(&connFile));
    }

    // Regions as groups with their quantities as a list beside them.
    void saveTemplate(const Binding &b) const
    {
        HTabulex design(nullptr, 1);
        const Design d{&design, design.getDBSheetByIndex(0)};
        d.text(1, 1, QStringLiteral("地区"));
        d.text(2, 1, QStringLiteral("数量"));
        d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("地区"), ExpansionFixtures::Group);
        HDBCellData *quantity = d.bind(2, 2, b.source, b.field, ExpansionFixtures::List);
        Design::leftParent(quantity, HCell(1, 2));
        design.addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), b.query);
        if (b.declaresParam) {
            HReportParams *params = design.getReportParams();
            auto *region = new HReportParam(params);
            region->setName(QStringLiteral("region"));
            params->addReportParam(region);
        }
        ASSERT_EQ(design.saveToFile(templateFile), 0);
    }

    // The saved template's root object, changed and written back.
    void editTemplate(const std::function<void(QJsonObject &)> &edit) const
    {
        const QJsonDocument doc = QJsonDocument::fromJson(readFile(templateFile));
        ASSERT_TRUE(doc.isObject()) << "the template is no plain JSON text";
        QJsonObject root = doc.object();
        edit(root);
        QFile file(templateFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
    }

    // The first sheet's object, changed in place.
    static void editSheet(QJsonObject &root, const std::function<void(QJsonObject &)> &edit)
    {
        QJsonArray sheets = root.value(QStringLiteral("SheetArray")).toArray();
        QJsonObject sheet = sheets.at(0).toObject();
        edit(sheet);
        sheets[0] = sheet;
        root[QStringLiteral("SheetArray")] = sheets;
    }

    // The "N" array of B2's cell record, changed in place.
    static void editB2Numbers(QJsonObject &root, const std::function<void(QJsonArray &)> &edit)
    {
        editSheet(root, [&](QJsonObject &sheet) {
            QJsonArray cells = sheet.value(QStringLiteral("Cells")).toArray();
            for (int i = 0; i < cells.size(); ++i) {
                QJsonObject cell = cells.at(i).toObject();
                QJsonArray n = cell.value(QStringLiteral("N")).toArray();
                if (n.size() > 1 && n.at(0).toInt() == 2 && n.at(1).toInt() == 2) {
                    edit(n);
                    cell[QStringLiteral("N")] = n;
                    cells[i] = cell;
                }
            }
            sheet[QStringLiteral("Cells")] = cells;
        });
    }

    QStringList record() const
    {
        QStringList items = missionItems(QStringLiteral("4"));
        items[HMission::ConnFileItem] = connFile;
        return items;
    }

    QString warningLog() const
    {
        return m_platform.platformPath() + QStringLiteral("/logs/warning_")
            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    }

    QString connFile;
};

} // namespace

TEST_F(JvmJobrunner1Mistakes, EachMistakeIsNamed)
{
    using Edit = std::function<void(QJsonObject &)>;
    struct Case {
        const char *name;
        Binding binding;
        Edit edit;            // of the saved text; null keeps it
        QString brokenText;   // replaces the saved text when not empty
        QString params;       // the mission's parameter text
        int status;           // exit status: the result's low byte
        int errorId;          // of the export folder's error file, 0 for none
        QStringList named;    // what the warning line holds
    };
    const auto field = [](const char *name) {
        Binding b;
        b.field = QString::fromUtf8(name);
        return b;
    };
    const auto source = [](const char *name) {
        Binding b;
        b.source = QString::fromUtf8(name);
        return b;
    };
    Binding undeclared;
    undeclared.query = QStringLiteral("select 地区, 数量 from 销量 where 地区 = @{region}");
    Binding declared;
    declared.declaresParam = true;
    const Edit none;
    const QString sound;
    const QString noParams;

    const Case cases[] = {
        // ---- silent mistakes: the report is made, the warning says why it
        // lacks what the author expected ----
        {"field the query does not return", field("数目"), none, sound, noParams, 0, 0,
         {QStringLiteral("cell B2"), QStringLiteral("\"数目\""), QStringLiteral("\"ds\"")}},
        {"source the template lacks", source("sales"), none, sound, noParams, 0, 0,
         {QStringLiteral("cell B2"), QStringLiteral("\"sales\"")}},
        {"cell numbers too few", {},
         [](QJsonObject &r) { editB2Numbers(r, [](QJsonArray &n) { n = QJsonArray({2, 2, 0}); }); },
         sound, noParams, 0, 0,
         {QStringLiteral("cell B2"), QStringLiteral("3 numbers in \"N\"")}},
        {"cell numbers too many", {},
         [](QJsonObject &r) { editB2Numbers(r, [](QJsonArray &n) { n << 0 << 0 << 0; }); }, sound,
         noParams, 0, 0, {QStringLiteral("cell B2"), QStringLiteral("numbers in \"N\"")}},
        {"cell outside the column count", {},
         [](QJsonObject &r) { editB2Numbers(r, [](QJsonArray &n) { n[0] = 40; }); }, sound,
         noParams, 0, 0, {QStringLiteral("cell AN2"), QStringLiteral("\"ColumnCount\"")}},
        {"mission parameter not declared", {}, none, sound, QStringLiteral("year=2020;"), 0, 0,
         {QStringLiteral("parameter \"year\""), QStringLiteral("not declared")}},
        {"parameter text without =", declared, none, sound, QStringLiteral("region"), 0, 0,
         {QStringLiteral("\"region\" without \"=\"")}},
        {"query parameter not declared", undeclared, none, sound, noParams, 3063 & 0xFF, 3063,
         {QStringLiteral("data source \"ds\""), QStringLiteral("@{region}")}},
        {"damaged report parameter", declared,
         [](QJsonObject &r) {
             QJsonArray params = r.value(QStringLiteral("Params")).toArray();
             QJsonObject p = params.at(0).toObject();
             p.remove(QStringLiteral("DataType"));
             params[0] = p;
             r[QStringLiteral("Params")] = params;
         },
         sound, noParams, 0, 0,
         {QStringLiteral("parameter \"region\""), QStringLiteral("\"DataType\"")}},
        // ---- templates that do not load: 3009 with its own text, the
        // reason beside it ----
        {"JSON syntax error", {}, none,
         QStringLiteral("{\n  \"Version\": \"8.2\",\n  \"FileType\" \"Norvale\"\n}"), noParams,
         3009 & 0xFF, 3009, {QStringLiteral("line 3,"), QStringLiteral("syntax error")}},
        {"text cut short", {}, none, QStringLiteral("{\"Version\": \"8.2\", \"File"), noParams,
         3009 & 0xFF, 3009, {QStringLiteral("line 1,"), QStringLiteral("syntax error")}},
        {"wrong file type", {},
         [](QJsonObject &r) { r[QStringLiteral("FileType")] = QStringLiteral("Sheet"); }, sound,
         noParams, 3009 & 0xFF, 3009, {QStringLiteral("\"FileType\" is \"Sheet\"")}},
        {"no version", {}, [](QJsonObject &r) { r.remove(QStringLiteral("Version")); }, sound,
         noParams, 3009 & 0xFF, 3009, {QStringLiteral("\"Version\"")}},
        {"page set-up member missing", {},
         [](QJsonObject &r) {
             editSheet(r, [](QJsonObject &sheet) {
                 QJsonObject setup = sheet.value(QStringLiteral("PageSetupInfo")).toObject();
                 setup.remove(QStringLiteral("Ori"));
                 sheet[QStringLiteral("PageSetupInfo")] = setup;
             });
         },
         sound, noParams, 3009 & 0xFF, 3009,
         {QStringLiteral("sheet \""), QStringLiteral("\"PageSetupInfo\" member \"Ori\"")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(exportDir).removeRecursively();
        QFile::remove(warningLog());
        ASSERT_NO_FATAL_FAILURE(saveTemplate(c.binding));
        if (c.edit) {
            ASSERT_NO_FATAL_FAILURE(editTemplate(c.edit));
        }
        if (!c.brokenText.isEmpty()) {
            QFile file(templateFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.brokenText.toUtf8());
        }
        QStringList items = record();
        items[HMission::ParamTextItem] = c.params;
        const QStringList before = filesOutsideExportFolder();

        EXPECT_EQ(runMission(items, 300000), c.status) << standardError.toStdString();
        EXPECT_EQ(TestSupport::errorFileId(exportDir), c.errorId);
        EXPECT_EQ(filesOutsideExportFolder(), before);
        const QString log = QString::fromUtf8(readFile(warningLog()));
        for (const QString &text : {standardError, log}) {
            const QString prefix = QStringLiteral("template ") + templateFile + QStringLiteral(": ");
            // One line names the template and everything the case expects.
            bool found = false;
            for (const QString &line : text.split(QLatin1Char('\n'))) {
                bool all = line.contains(prefix);
                for (const QString &part : c.named)
                    all = all && line.contains(part);
                found = found || all;
            }
            EXPECT_TRUE(found) << c.named.join(QStringLiteral(" | ")).toStdString() << "\nin:\n"
                               << text.toStdString();
        }
    }
}
