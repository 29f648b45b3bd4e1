#include <QByteArray>
#include <QDataStream>
#include <QStringList>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HReportWorkbookData.h"
#include "tests/support/TestSupport.h"

namespace {

QString treeText(const HComboTree *tree)
{
    if (!tree)
        return QStringLiteral("none");
    QStringList nodes;
    for (int i = 0; i < tree->count(); ++i) {
        const HComboTreeNode *n = tree->at(i);
        nodes.append(QStringLiteral("%1,%2,%3,%4,%5,%6")
                         .arg(n->dsName())
                         .arg(n->actualFieldIndex())
                         .arg(n->actualFieldName())
                         .arg(n->showFieldIndex())
                         .arg(n->showFieldName())
                         .arg(n->relatedFieldIndex()));
    }
    return QLatin1Char('[') + nodes.join(QLatin1Char(';')) + QLatin1Char(']');
}

// The fields of the binary record, in its order.
QString recordText(const HReportParam &p)
{
    return QStringList { p.name(), p.label().labelName(), QString::number(p.controlType()),
        p.defaultValue(), QString::number(p.dataType()), QString::number(p.width()),
        QString::number(p.height()), QString::number(p.wordwrap()), treeText(p.getComboTree()),
        QString::number(p.comboDSType()), p.comboCustomText(), p.showControlExprStr(),
        QString::number(p.dateType()), QString::number(p.isRequiredField()) }
        .join(QLatin1Char('|'));
}

// Every field the binary record leaves out.
QString outsideText(const HReportParam &p)
{
    const auto item = [](const HBaseReportParam &b) {
        return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
            .arg(b.x())
            .arg(b.y())
            .arg(b.width())
            .arg(b.height())
            .arg(b.isVisible())
            .arg(b.font().toString())
            .arg(b.fontColor(), 0, 16)
            .arg(b.bkColor(), 0, 16);
    };
    return QStringList { QStringLiteral("%1,%2").arg(p.x()).arg(p.y()),
        QString::number(p.isVisible()), p.font().toString(), QString::number(p.fontColor(), 16),
        QString::number(p.bkColor(), 16), item(p.label()), p.value(),
        QString::number(p.isValueChanged()), QString::number(p.doubleValue()),
        QString::number(p.isAllowMutliSel()), QString::number(p.isEnterSearch()),
        QString::number(p.isSystemParam()), QString::number(p.isAffectedParams()),
        p.dependentParams().join(QLatin1Char(',')), p.repaintParams().join(QLatin1Char(',')),
        p.infiniteComboTreeStr(), QString::number(p.isLocked()) }
        .join(QLatin1Char('|'));
}

// The values written one after another by a data stream.
template <typename... T> QByteArray streamed(const T &...values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    (out << ... << values);
    return bytes;
}

class HReportParamsStreamTest : public ::testing::Test {
protected:
    HReportParams *params() { return m_report.getReportParams(); }

    HReportParam *add(const QString &name, int controlType, int comboDSType = 1)
    {
        auto *p = new HReportParam(params());
        p->setName(name);
        p->setControlType(controlType);
        p->setComboDSType(comboDSType);
        params()->addReportParam(p);
        return p;
    }

    static void giveTree(HReportParam *p, int nodes)
    {
        auto *tree = new HComboTree(p);
        for (int i = 0; i < nodes; ++i) {
            auto *node = new HComboTreeNode(tree);
            node->setDsName(QStringLiteral("ds%1").arg(i));
            node->setActualFieldIndex(i + 1);
            node->setActualFieldName(QStringLiteral("id"));
            node->setShowFieldIndex(i + 2);
            node->setShowFieldName(QStringLiteral("name"));
            node->setRelatedFieldIndex(i + 3);
            tree->addTreeNode(node);
        }
        p->setComboTree(tree);
    }

    QByteArray saved()
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        params()->saveToStream(out);
        return bytes;
    }

    void load(const QByteArray &bytes)
    {
        QDataStream in(bytes);
        params()->loadFromStream(in);
    }

    HTabulex m_report;
};

// The tree travels with the kinds that draw their choices from it; the flag
// follows the kind and the combo data-source type, not whether a tree is held.
TEST_F(HReportParamsStreamTest, TreeFlagFollowsKindAndSourceType)
{
    const struct {
        const char *name;
        int controlType, comboDSType;
        bool holdsTree;
        int flag;
        const char *treeAfter;
    } cases[] = {
        { "combo from tree", 2, 1, true, 1, "[ds0,1,id,2,name,3]" },
        { "combo from custom text keeps no tree", 2, 2, true, 0, "none" },
        { "multi-select combo", 3, 1, true, 1, "[ds0,1,id,2,name,3]" },
        { "radio group", 10, 1, true, 1, "[ds0,1,id,2,name,3]" },
        { "custom-text combo from tree", 15, 1, true, 1, "[ds0,1,id,2,name,3]" },
        { "custom-text combo from text", 15, 2, true, 0, "none" },
        { "tree kind 4 whatever the type", 4, 2, true, 1, "[ds0,1,id,2,name,3]" },
        { "tree kind 5", 5, 1, true, 1, "[ds0,1,id,2,name,3]" },
        { "tree kind 16", 16, 2, true, 1, "[ds0,1,id,2,name,3]" },
        // Readers expect a tree after a set flag: an empty one is written.
        { "tree kind without a tree", 4, 1, false, 1, "[]" },
        { "text box", 1, 1, true, 0, "none" },
        { "date", 6, 1, true, 0, "none" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        params()->clear();
        HReportParam *p = add(QStringLiteral("p"), c.controlType, c.comboDSType);
        if (c.holdsTree)
            giveTree(p, 1);
        QByteArray bytes = saved();

        // Skip the set's count, open the record and read up to the flag.
        QDataStream outer(bytes);
        qint32 count = 0;
        QByteArray record;
        outer >> count >> record;
        QDataStream in(record);
        QString text;
        quint16 controlType = 0, flag = 0;
        qint32 number = 0;
        bool wrap = false;
        in >> text >> text >> controlType >> text >> number >> number >> number >> wrap >> flag;
        EXPECT_EQ(flag, c.flag);

        load(bytes);
        ASSERT_EQ(params()->count(), 1);
        EXPECT_EQ(treeText(params()->at(0)->getComboTree()), QString::fromLatin1(c.treeAfter));
    }
}

// The record's fields in their order and widths, read back with the stream
// primitives; the texts are Qt strings (UTF-16, 32-bit byte length).
TEST_F(HReportParamsStreamTest, RecordLayout)
{
    HReportParam *p = add(QStringLiteral("n"), 0xFFFE, 1);
    p->label().setLabelName(QStringLiteral("L"));
    p->setDefaultValue(QStringLiteral("d"));
    p->setDataType(4);
    p->setWidth(7);
    p->setHeight(8);
    p->setWordwrap(true);
    p->setComboCustomText(QStringLiteral("c"));
    p->setComboDSType(0xFFFF);
    p->setShowControlExprStr(QStringLiteral("e"));
    p->setDateType(3);
    p->setRequiredField(true);

    QDataStream outer(saved());
    qint32 count = 0;
    QByteArray record;
    outer >> count >> record;
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(outer.atEnd());
    EXPECT_EQ(TestSupport::hexBytes(record),
        "00 00 00 02 00 6e " // name
        "00 00 00 02 00 4c " // label text
        "ff fe " // control type, 16-bit
        "00 00 00 02 00 64 " // default
        "00 00 00 04 00 00 00 07 00 00 00 08 " // data type, width, height
        "01 " // word wrap
        "00 00 " // tree flag: kind 0xFFFE carries none
        "ff ff " // combo data-source type, 16-bit
        "00 00 00 02 00 63 " // custom text
        "00 00 00 02 00 65 " // show-control expression
        "00 00 00 03 01"); // date type, required

    // 16-bit kinds widen without sign; the custom text does not turn the
    // type read before it back to 2.
    load(saved());
    ASSERT_EQ(params()->count(), 1);
    EXPECT_EQ(params()->at(0)->controlType(), 0xFFFE);
    EXPECT_EQ(params()->at(0)->comboDSType(), 0xFFFF);
    EXPECT_EQ(params()->at(0)->comboCustomText(), "c");
}

// Everything the record holds comes back; everything it leaves out is a new
// parameter's, whatever the written parameter held. Buttons are untouched.
TEST_F(HReportParamsStreamTest, RoundTripKeepsRecordAndResetsTheRest)
{
    HReportParam *a = add(QStringLiteral("region"), 3, 1);
    a->label().setLabelName(QStringLiteral("地区"));
    a->setDefaultValue(QStringLiteral("east,west"));
    a->setDataType(1);
    a->setWidth(200);
    a->setHeight(30);
    a->setWordwrap(true);
    a->setShowControlExprStr(QStringLiteral("1==1"));
    a->setDateType(2);
    a->setRequiredField(true);
    giveTree(a, 2);
    // Outside the record:
    a->setX(5);
    a->setY(6);
    a->setVisible(false);
    a->setFont(HFont(QStringLiteral("DejaVu Sans"), 15, 75, true));
    a->setFontColor(0xFF112233);
    a->setBKColor(0xFF445566);
    a->label().setX(1);
    a->label().setWidth(77);
    a->label().setVisible(false);
    a->label().setFontColor(0xFF010203);
    a->setValue(QStringLiteral("x"));
    a->setDoubleValue(2.5);
    a->setAllowMutliSel(true);
    a->setEnterSearch(true);
    a->setSystemParam(true);
    a->setAffectParams(true);
    a->setDependentParams({ QStringLiteral("b") });
    a->setRepaintParams({ QStringLiteral("c") });
    a->setInfiniteComboTreeStr(QStringLiteral("{\"DSName\":\"t\"}"));
    a->setLocked(true);

    HReportParam *b = add(QStringLiteral("empty"), 1);
    b->setComboCustomText(QStringLiteral("[{\"ShowText\":\"a\",\"ActualText\":\"1\"}]"));
    b->setComboDSType(2);

    const QString recordA = recordText(*a);
    const QString recordB = recordText(*b);
    params()->searchButton().setX(42);
    params()->searchButton().setLabelName(QStringLiteral("Go"));

    load(saved());
    ASSERT_EQ(params()->count(), 2);
    EXPECT_EQ(recordText(*params()->at(0)), recordA);
    EXPECT_EQ(recordText(*params()->at(1)), recordB);
    HReportParam fresh(params());
    EXPECT_EQ(outsideText(*params()->at(0)), outsideText(fresh));
    EXPECT_EQ(params()->searchButton().x(), 42);
    EXPECT_EQ(params()->searchButton().labelName(), "Go");
}

// Counts come from the data and never drive the reader past it; a short
// record reads its missing fields as 0 or empty.
TEST_F(HReportParamsStreamTest, DamagedStreams)
{
    const auto record = [](const QByteArray &content) { return streamed(content); };
    const auto counted
        = [](qint32 count, const QByteArray &rest) { return streamed(count) + rest; };
    // A record holding a name, a label text and one byte of the control type.
    const QByteArray shortContent = streamed(QStringLiteral("s"), QStringLiteral("l")) + '\x00';
    // A tree kind whose tree claims a billion nodes and holds one.
    const QByteArray node = streamed(QStringLiteral("ds"), qint32(1), QStringLiteral("a"),
        qint32(2), QStringLiteral("b"), qint32(3));
    const QByteArray tree = streamed(qint32(1000000000), node);
    const QByteArray treeContent = streamed(QStringLiteral("t"), QString(), quint16(4), QString(),
        qint32(1), qint32(0), qint32(0), false, quint16(1), tree);
    const QByteArray one = record(shortContent);

    const struct {
        const char *name;
        QByteArray bytes;
        QString records; // one line per parameter read
    } cases[] = {
        { "empty data", QByteArray(), "" },
        { "negative count", counted(-5, one), "" },
        { "zero count ignores what follows", counted(0, one), "" },
        { "count beyond the data", counted(0x7FFFFFFF, one + one),
            "s|l|0||0|0|0|0|none|0|||0|0\ns|l|0||0|0|0|0|none|0|||0|0\n" },
        { "record length beyond the data", counted(2, one + QByteArray::fromHex("7fffffff00")),
            "s|l|0||0|0|0|0|none|0|||0|0\n" },
        { "count cut short", QByteArray::fromHex("0000"), "" },
        { "tree count beyond the data", counted(1, record(treeContent)),
            "t||4||1|0|0|0|[ds,1,a,2,b,3]|0|||0|0\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        add(QStringLiteral("old"), 1);
        load(c.bytes);
        QString text;
        for (int i = 0; i < params()->count(); ++i)
            text += recordText(*params()->at(i)) + QLatin1Char('\n');
        EXPECT_EQ(text, c.records);
    }
}

// Every prefix of a rich stream loads without harm, and the objects the
// reader made are released with the set.
TEST_F(HReportParamsStreamTest, EveryTruncationLoads)
{
    for (int i = 0; i < 3; ++i) {
        HReportParam *p = add(QStringLiteral("p%1").arg(i), 4);
        giveTree(p, 2);
    }
    const QByteArray bytes = saved();
    params()->clear();
    const qint64 before = mallocCount();
    for (int n = 0; n <= bytes.size(); ++n) {
        load(bytes.left(n));
        ASSERT_LE(params()->count(), 3) << n;
    }
    EXPECT_EQ(params()->count(), 3);
    params()->clear();
    EXPECT_EQ(mallocCount(), before);
}

// ---- The report's custom workbook block ----

class HReportWorkbookDataTest : public HReportParamsStreamTest {
protected:
    HDataSourceList &sources() { return *m_report.dataSourceList(); }
};

TEST_F(HReportWorkbookDataTest, BlockLayoutAndRoundTrip)
{
    sources().addDataSource(
        new HDataSource(QStringLiteral("ds1"), QStringLiteral("c"), QStringLiteral("select 1")));
    add(QStringLiteral("p"), 1);
    m_report.option().setParamCountByRow(9);
    QByteArray block;
    HReportWorkbookData::save(block, sources(), *params(), m_report.option());

    // Count, the list with its own count, the set, the options' array.
    QDataStream in(block);
    qint32 count = 0, listCount = 0;
    in >> count >> listCount;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(listCount, 1);

    HTabulex other;
    other.option().setParamCountByRow(1);
    HReportWorkbookData::load(
        block, *other.dataSourceList(), *other.getReportParams(), other.option());
    EXPECT_EQ(other.dataSourceList()->dataSourceNames(), QStringList { "ds1" });
    ASSERT_EQ(other.getReportParams()->count(), 1);
    EXPECT_EQ(other.getReportParams()->at(0)->name(), "p");
    EXPECT_EQ(other.option().paramCountByRow(), 9);
}

TEST_F(HReportWorkbookDataTest, BlocksWithoutSourcesOrOptions)
{
    add(QStringLiteral("p"), 1);
    // A block written without options ends after the set.
    QByteArray withoutOptions;
    {
        QDataStream out(&withoutOptions, QIODevice::WriteOnly);
        out << qint32(0);
        params()->saveToStream(out);
    }
    QByteArray full;
    HReportWorkbookData::save(full, sources(), *params(), m_report.option());
    EXPECT_EQ(TestSupport::hexBytes(full.left(4)), "00 00 00 00");

    const struct {
        const char *name;
        QByteArray block;
        int paramCountByRow;
    } cases[] = {
        { "without options keeps them", withoutOptions, 1 },
        { "with options reads them", full, 4 },
        { "options array cut short keeps them", full.left(full.size() - 10), 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex other;
        other.addDataSource(QStringLiteral("kept"), QString(), QString());
        other.option().setParamCountByRow(1);
        HReportWorkbookData::load(
            c.block, *other.dataSourceList(), *other.getReportParams(), other.option());
        // No sources in the block: the list stays as it was.
        EXPECT_EQ(other.dataSourceList()->dataSourceNames(), QStringList { "kept" });
        ASSERT_EQ(other.getReportParams()->count(), 1);
        EXPECT_EQ(other.option().paramCountByRow(), c.paramCountByRow);
    }
}

} // namespace
