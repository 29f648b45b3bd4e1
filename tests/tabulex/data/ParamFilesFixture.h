#pragma once
// The parameter-file fixture template: over the SQLite database of
// tests/data/tabulex/data/param-files.sql on the connection "lite", a
// two-level cascade region -> city on the parent value, a custom list, an
// infinite tree whose query reads the system parameter and whose root is
// computed, a hidden and a required parameter, fonts, buttons and linkage
// lists. Its files are the golden files under tabulex/data/param-files.
#include <QFont>
#include <QString>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

namespace ParamFilesFixture {

inline HComboTreeNode *addLevel(HComboTree *tree, const QString &ds)
{
    auto *node = new HComboTreeNode(tree);
    node->setDsName(ds);
    tree->addTreeNode(node);
    return node;
}

inline HFont plainFont()
{
    HFont font;
    font.setFamily(QStringLiteral("Sans"));
    font.setPointSize(9);
    return font;
}

inline HReportParam *addParam(HTabulex &report, const QString &name, int controlType, int dataType)
{
    HReportParams *params = report.getReportParams();
    auto *p = new HReportParam(params);
    p->setName(name);
    p->setControlType(controlType);
    p->setDataType(dataType);
    p->label().setLabelName(name + QStringLiteral("："));
    // A font of its own: the application's default depends on the fonts
    // installed. (The buttons keep it: templates do not store their fonts.)
    p->label().setFont(plainFont());
    params->addReportParam(p);
    return p;
}

// The fixture's parameters and sources; minId is what a mission's user
// information makes of it: a system parameter with a value.
inline void buildTemplate(HTabulex &report)
{
    report.addDataSource(QStringLiteral("regions"), QStringLiteral("lite"),
                         QStringLiteral("select code, name from region order by pos"));
    report.addDataSource(QStringLiteral("cities"), QStringLiteral("lite"),
                         QStringLiteral("select id, name from city where region = "
                                        "'@{parentNodeValue}' order by id"));
    report.addDataSource(QStringLiteral("org"), QStringLiteral("lite"),
                         QStringLiteral("select id, pid, name from org where id > @{minId} order by id"));
    report.option().setParamCountByRow(3);
    report.option().setParamInterval(6);

    HReportParam *region = addParam(report, QStringLiteral("region"), 2, HReportParam::Text);
    region->setX(80);
    region->setY(10);
    region->label().setX(10);
    region->label().setY(10);
    region->label().setWidth(60);
    HFont bold = region->label().font();
    bold.setFamily(QStringLiteral("Sans"));
    bold.setPointSize(10);
    bold.setWeight(75);
    bold.setItalic(true);
    region->label().setFont(bold);
    region->label().setFontColor(0xFF336699);
    region->label().setBKColor(0xFFEEEEEE);
    region->setAffectParams(true);
    region->setDependentParams({QStringLiteral("kind")});
    region->setRepaintParams({QStringLiteral("region"), QStringLiteral("kind")});
    auto *tree = new HComboTree(region);
    HComboTreeNode *top = addLevel(tree, QStringLiteral("regions"));
    top->setActualFieldName(QStringLiteral("code"));
    top->setShowFieldName(QStringLiteral("name"));
    HComboTreeNode *cities = addLevel(tree, QStringLiteral("cities"));
    cities->setActualFieldIndex(1);
    cities->setShowFieldIndex(2);
    region->setComboTree(tree);

    HReportParam *kind = addParam(report, QStringLiteral("kind"), 15, HReportParam::Text);
    kind->setX(300);
    kind->setY(10);
    kind->setRequiredField(true);
    kind->setComboCustomText(QStringLiteral(
            R"([{"ShowText":"全部","ActualText":"all"},{"ShowText":"零售","ActualText":"retail"}])"));

    HReportParam *unit = addParam(report, QStringLiteral("unit"), 14, HReportParam::Integer);
    unit->setX(80);
    unit->setY(40);
    unit->setInfiniteComboTreeStr(QStringLiteral(
            R"({"DSName":"org","IdColumn":"id","PidColumn":"pid","NameColumn":"name","RootId":"=@{base}*10"})"));
    unit->setShowControlExprStr(QStringLiteral("@{base} < 5"));

    HReportParam *base = addParam(report, QStringLiteral("base"), 1, HReportParam::Integer);
    base->setDefaultValue(QStringLiteral("=0.5+0.5"));
    base->setVisible(false);
    base->label().setVisible(false);
    base->setX(900);

    HReportParam *since = addParam(report, QStringLiteral("since"), 6, HReportParam::Date);
    since->setDefaultValue(QStringLiteral("2026-01-01"));
    since->setDateType(1);
    since->setX(300);
    since->setY(40);
    since->setShowControlExprStr(QStringLiteral("@{base} > 5"));

    report.getReportParams()->searchButton().setX(520);
    report.getReportParams()->searchButton().setY(10);
    report.getReportParams()->searchButton().setLabelName(QStringLiteral("查询"));
    report.getReportParams()->resetButton().setX(520);
    report.getReportParams()->resetButton().setY(40);
    report.getReportParams()->resetButton().setLabelName(QStringLiteral("重置"));
}

// Applies the system parameter as a mission does before each run.
inline void applySystemParam(HTabulex &report)
{
    HReportParams *params = report.getReportParams();
    HReportParam *minId = params->at(params->containReportParam(QStringLiteral("minId")));
    if (!minId)
        minId = addParam(report, QStringLiteral("minId"), 1, HReportParam::Integer);
    minId->setValue(QStringLiteral("0"));
    minId->setSystemParam(true);
}

// The tool-bar buttons carry the application's default font (templates
// keep no button font), which differs between machines: the golden JSON file
// names it with placeholders, and a written file is compared through this.
inline QString withDefaultFontNamed(const QByteArray &json)
{
    const QFont font;
    return QString::fromUtf8(json).replace(
        QStringLiteral("\"Name\":\"%1\",\"Size\":%2").arg(font.family()).arg(font.pointSize()),
        QStringLiteral("\"Name\":\"@DEFAULT_FAMILY@\",\"Size\":@DEFAULT_SIZE@"));
}

} // namespace ParamFilesFixture
