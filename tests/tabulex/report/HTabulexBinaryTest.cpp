// The report object's members of binary templates: binding records in the
// cell blocks of the grid's binary sheet stream (files, clipboard, undo
// steps), data sources, parameters and options in the workbook block, the
// data-source XML slots, the connection map and the expression-error text.
#include "tabulex/report/HTabulex.h"

#include <QClipboard>
#include <QDataStream>
#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "spreadsheet/files/HSheetLoader.h"
#include "spreadsheet/files/HSheetSaver.h"
#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/support/TestSupport.h"

namespace {

// A record's binary form: two records that write the same bytes load the
// same, whatever fields the binary form leaves out.
QByteArray recordBytes(const HDBCellData &record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << record;
    return bytes;
}

qint handleOf(HDBCellData *record)
{
    return qint(reinterpret_cast<quintptr>(record));
}

HDBCellData *recordAt(qint p)
{
    return reinterpret_cast<HDBCellData *>(quintptr(p));
}

// Every binding of a design sheet, one "column,row hex-bytes" per line.
QString bindingsText(HDBSheet *sheet)
{
    QStringList lines;
    for (int y = 1; y <= sheet->getRowCount(); ++y) {
        for (int x = 1; x <= sheet->getColumnCount(); ++x) {
            if (const HDBCellData *d = sheet->getDBCellDataP(x, y))
                lines << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(
                    QString::fromLatin1(recordBytes(*d).toHex()));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString sourcesText(const HTabulex &report)
{
    QStringList out;
    for (const QString &name : report.dataSourceList()->dataSourceNames()) {
        const HDataSource *s = report.dataSourceList()->find(name);
        out << name + QLatin1Char('|') + s->connName() + QLatin1Char('|') + s->queryStr();
    }
    return out.join(QLatin1Char(';'));
}

QByteArray paramsBytes(const HTabulex &report)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    report.getReportParams()->saveToStream(out);
    return bytes;
}

QByteArray optionBytes(const HTabulex &report)
{
    QByteArray bytes;
    report.option().saveToStream(bytes);
    return bytes;
}

// The whole workbook as the stream a binary template file holds after its
// head; and loading such a stream into a report object.
QByteArray workbookStream(HTabulex &report)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    HSheetSaver(&report).saveFor2_1(out, -1, -1, -1, -1, -1);
    return bytes;
}

bool loadWorkbook(HTabulex &report, QByteArray bytes)
{
    QDataStream in(bytes);
    return HSheetLoader(&report).load(in, 0, 0, -1, -1, false);
}

HReportParam *addParam(HTabulex &report, const QString &name, int nodes)
{
    auto *p = new HReportParam(report.getReportParams());
    p->setName(name);
    p->setControlType(4);
    p->setComboDSType(1);
    p->setDefaultValue(QStringLiteral("默认"));
    if (nodes > 0) {
        auto *tree = new HComboTree(p);
        for (int i = 0; i < nodes; ++i) {
            auto *node = new HComboTreeNode(tree);
            node->setDsName(QStringLiteral("tree%1").arg(i));
            node->setActualFieldIndex(i + 1);
            node->setActualFieldName(QStringLiteral("id"));
            node->setShowFieldIndex(i + 2);
            node->setShowFieldName(QStringLiteral("name"));
            node->setRelatedFieldIndex(i);
            tree->addTreeNode(node);
        }
        p->setComboTree(tree);
    }
    report.getReportParams()->addReportParam(p);
    return p;
}

// A record with the optional blocks of the binary form present: sub-report,
// image field, retraction, repaint regions and the multi-column layout.
HDBCellData richRecord()
{
    HDBCellData d;
    d.setDataSourceName(QStringLiteral("sales"));
    d.setFieldName(QStringLiteral("月份"));
    d.setDataAttribution(HDBStyle::DataAttribution_List);
    d.setExpandOri(HDBStyle::ExpandOri_Horizontal);
    d.setLeftParentType(HDBStyle::DataParentType_Custom);
    d.setLeftParentCell(HCell(1, 2));
    d.setMinRecordCount(4);
    d.setFilterExpr(QStringLiteral("month > @{from}"));
    d.setFieldPaging(true);
    d.setPagingFieldRowCount(200);
    d.setMutliColumn(true);
    d.setMutliColCount(3);
    d.setColumnFirst(true);
    d.setImageField(true);
    d.setDBImageSource(HDBStyle::HDBImageSource(2));
    d.setImagePathStr(QStringLiteral("/pics/"));
    d.setRetractSubCell(true);
    d.setShowLastSubCell(true);
    d.setRepaintRegions(QStringLiteral("[{\"Name\":\"r\"}]"));
    d.setIntervalScrollV(6);
    return d;
}

// Two sheets with bindings of several kinds, three data sources, parameters
// with and without trees, and options away from their defaults.
void buildTemplate(HTabulex &report)
{
    HDBSheet *first = report.getDBSheetByIndex(0);
    first->setSingleDSName(HCell(1, 2), QStringLiteral("sales"));
    first->setSingleFieldName(HCell(1, 2), QStringLiteral("region"));
    first->setSingleDBCellData(HCell(2, 2), richRecord());
    HDBCellData sub;
    sub.setSubReportSheetNameList({QStringLiteral("detail")});
    sub.setSubReportBeginCell(HCell(1, 1));
    sub.setSubReportEndCell(HCell(3, 4));
    first->setSingleDBCellData(HCell(1, 4), sub);
    first->setCellText(HCellRanges {HCellRange(HCell(3, 1), HCell(3, 1))}, QStringLiteral("标题"),
                       QString());
    HDBSheet *second = report.getDBSheetByIndex(1);
    second->setSingleDSName(HCell(3, 5), QStringLiteral("staff"));
    second->setSingleFieldName(HCell(3, 5), QStringLiteral("name"));

    report.addDataSource(QStringLiteral("sales"), QStringLiteral("main"),
                         QStringLiteral("select * from sales where a<'x'"));
    report.addDataSource(QStringLiteral("staff"), QStringLiteral("hr"), QStringLiteral("select 1"));
    report.addDataSource(QStringLiteral("months"), QString(), QString());

    addParam(report, QStringLiteral("from"), 2);
    addParam(report, QStringLiteral("to"), 0);
    addParam(report, QStringLiteral("area"), 1);

    report.setExprErrorStr(QStringLiteral("#错误"));
    report.setParamCountByRow(7);
    report.setChartTheme(QStringLiteral("dark"));
    report.option().setSheetBKColor(0xFF102030);
    report.setModelJS(QStringLiteral("var a = 1;"));
}

class HTabulexBinaryTest : public ::testing::Test
{
protected:
    TestSupport::PlatformDir m_platform;
};

} // namespace

// ---- Cell blocks ----

// The cell hooks one at a time: what a record writes, and what each kind of
// block leaves in the cell. Every record a load replaces is deleted, so the
// live-object count ends where it started.
TEST_F(HTabulexBinaryTest, CellBlocks)
{
    HTabulex report;
    const HDBCellData rich = richRecord();
    const qint64 baseline = mallocCount();

    QByteArray block("stale");
    emit report.sig_saveCustomCellData(0, block);
    EXPECT_TRUE(block.isEmpty()) << "a cell without a record writes an empty block";
    HDBCellData source = rich;
    emit report.sig_saveCustomCellData(handleOf(&source), block);
    EXPECT_EQ(block, recordBytes(rich));

    const struct {
        const char *name;
        bool hadRecord;
        QByteArray block;
        bool bound;
    } cases[] = {
        {"block into an unbound cell", false, block, true},
        {"block replaces the record", true, block, true},
        {"empty block deletes the record", true, QByteArray(), false},
        {"empty block into an unbound cell", false, QByteArray(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qint p = 0;
        if (c.hadRecord) {
            auto *old = new HDBCellData;
            old->setFieldName(QStringLiteral("old"));
            addMallocCount();
            p = handleOf(old);
        }
        emit report.sig_loadCustomCellData(c.block, p);
        ASSERT_EQ(p != 0, c.bound);
        if (p) {
            EXPECT_EQ(recordBytes(*recordAt(p)), recordBytes(rich));
            EXPECT_EQ(mallocCount(), baseline + 1);
            report.destroyCustomData(recordAt(p));
        }
        EXPECT_EQ(mallocCount(), baseline);
    }
}

// Blocks from outside: every cut of a record's block, and blocks of random
// bytes, load without reading past their end (the sanitizers watch that),
// give a record for any non-empty block and leak none.
TEST_F(HTabulexBinaryTest, DamagedCellBlocksLoadWhatTheyHold)
{
    HTabulex report;
    HDBCellData sub = richRecord();
    sub.setSubReportSheetNameList({QStringLiteral("detail")});
    const QByteArray full = recordBytes(sub);
    const qint64 baseline = mallocCount();

    std::mt19937 random(20261214);
    QList<QByteArray> blocks;
    for (int n = 0; n <= full.size(); ++n)
        blocks << full.left(n);
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes = full;
        for (int e = 0; e < 4; ++e)
            bytes[int(random() % unsigned(bytes.size()))] = char(random());
        blocks << bytes;
    }
    for (const QByteArray &block : qAsConst(blocks)) {
        qint p = 0;
        emit report.sig_loadCustomCellData(block, p);
        ASSERT_EQ(p != 0, !block.isEmpty()) << block.size();
        if (p) {
            // What was let through can be written and read again.
            QByteArray again;
            emit report.sig_saveCustomCellData(p, again);
            emit report.sig_loadCustomCellData(again, p);
            ASSERT_NE(p, 0);
            report.destroyCustomData(recordAt(p));
        }
        ASSERT_EQ(mallocCount(), baseline);
    }
    // The whole block reads back whole.
    qint p = 0;
    emit report.sig_loadCustomCellData(full, p);
    ASSERT_NE(p, 0);
    EXPECT_EQ(recordBytes(*recordAt(p)), full);
    report.destroyCustomData(recordAt(p));
}

// Copy, paste, undo and redo carry bindings through cell blocks. Every
// binding made on the way is released again, also those of the cells the
// undo step clears, so the live-object count returns to where it was before
// the report object existed.
TEST_F(HTabulexBinaryTest, BindingsSurviveClipboardAndUndo)
{
    // The same steps without bindings first: the process-wide objects they
    // make on first use (the first report object's among them) stay.
    {
        HTabulex warmup;
        HSheet *sheet = warmup.getCurrSheet();
        sheet->setSingleCellText(2, 2, QStringLiteral("x"), QString());
        sheet->setSelBeginEndCell(HCell(2, 2), HCell(3, 2));
        warmup.copy();
        sheet->setSelBeginEndCell(HCell(5, 6), HCell(5, 6));
        warmup.paste(false, false);
        warmup.undo();
        warmup.comeback();
    }
    QGuiApplication::clipboard()->clear();
    const qint64 before = mallocCount();
    {
        HTabulex report;
        HDBSheet *sheet = report.getDBSheetByIndex(0);
        sheet->setSingleDBCellData(HCell(2, 2), richRecord());
        sheet->setSingleDSName(HCell(3, 2), QStringLiteral("staff"));
        sheet->setSingleFieldName(HCell(3, 2), QStringLiteral("name"));
        const QByteArray b2 = recordBytes(*sheet->getDBCellDataP(2, 2));
        const QByteArray c2 = recordBytes(*sheet->getDBCellDataP(3, 2));

        sheet->setSelBeginEndCell(HCell(2, 2), HCell(3, 2));
        report.copy();
        sheet->setSelBeginEndCell(HCell(5, 6), HCell(5, 6));
        report.paste(false, false);
        ASSERT_NE(sheet->getDBCellDataP(5, 6), nullptr);
        ASSERT_NE(sheet->getDBCellDataP(6, 6), nullptr);
        EXPECT_EQ(recordBytes(*sheet->getDBCellDataP(5, 6)), b2);
        EXPECT_EQ(recordBytes(*sheet->getDBCellDataP(6, 6)), c2);

        report.undo();
        EXPECT_EQ(sheet->getDBCellDataP(5, 6), nullptr);
        EXPECT_EQ(sheet->getDBCellDataP(6, 6), nullptr);
        ASSERT_NE(sheet->getDBCellDataP(2, 2), nullptr) << "the copied cells keep theirs";
        EXPECT_EQ(recordBytes(*sheet->getDBCellDataP(2, 2)), b2);
        EXPECT_EQ(recordBytes(*sheet->getDBCellDataP(3, 2)), c2);

        report.comeback();
        ASSERT_NE(sheet->getDBCellDataP(6, 6), nullptr);
        EXPECT_EQ(recordBytes(*sheet->getDBCellDataP(6, 6)), c2);
    }
    // The clipboard holds the copied stream as one counted object.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(mallocCount(), before);
}

// ---- Binary templates ----

// A whole binary template written by one report object and read by
// another: bindings, data sources, parameters with their trees and options
// arrive as written, and the texts of the grid with them.
TEST_F(HTabulexBinaryTest, TemplateLoadsEqualIntoAnotherReport)
{
    HTabulex original(nullptr, 2);
    buildTemplate(original);
    const QByteArray stream = workbookStream(original);

    HTabulex copy(nullptr, 1);
    copy.addDataSource(QStringLiteral("gone"), QString(), QString());
    ASSERT_TRUE(loadWorkbook(copy, stream));
    ASSERT_EQ(copy.getDBSheetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QString bindings = bindingsText(original.getDBSheetByIndex(i));
        EXPECT_FALSE(bindings.isEmpty());
        EXPECT_EQ(bindingsText(copy.getDBSheetByIndex(i)), bindings);
    }
    EXPECT_EQ(copy.getDBSheetByIndex(0)->getCellText(3, 1), QStringLiteral("标题"));
    EXPECT_EQ(sourcesText(copy), sourcesText(original));
    EXPECT_EQ(copy.reportParamCount(), 3);
    EXPECT_EQ(paramsBytes(copy), paramsBytes(original));
    ASSERT_NE(copy.getReportParams()->at(0)->getComboTree(), nullptr);
    EXPECT_EQ(copy.getReportParams()->at(0)->getComboTree()->count(), 2);
    EXPECT_EQ(optionBytes(copy), optionBytes(original));
    EXPECT_EQ(copy.exprErrorStr(), QStringLiteral("#错误"));

    // And through a file with its head, as the workbook's own writer and
    // reader of binary files do it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("template.bin"));
    HSheetSaver(&original).saveToFile(path);
    HTabulex fromFile(nullptr, 1);
    ASSERT_TRUE(HSheetLoader(&fromFile).loadFromFile(path));
    EXPECT_EQ(bindingsText(fromFile.getDBSheetByIndex(1)),
              bindingsText(original.getDBSheetByIndex(1)));
    EXPECT_EQ(paramsBytes(fromFile), paramsBytes(original));
}

// The workbook block keeps the report's data sources when it holds none, and
// its options when it ends after the parameters; the parameters are always
// those of the block.
TEST_F(HTabulexBinaryTest, WorkbookBlockWithoutSourcesOrOptions)
{
    HTabulex writer;
    addParam(writer, QStringLiteral("p"), 1);
    writer.setParamCountByRow(9);
    QByteArray full;
    emit writer.sig_saveCustomSpreadsheetData(full);
    {
        QDataStream in(full);
        qint32 count = -1;
        in >> count;
        EXPECT_EQ(count, 0) << "no data sources: N = 0 and no list";
    }
    QByteArray withoutOptions;
    {
        QDataStream out(&withoutOptions, QIODevice::WriteOnly);
        out << qint32(0);
        writer.getReportParams()->saveToStream(out);
    }

    const struct {
        const char *name;
        QByteArray block;
        int paramCountByRow;
    } cases[] = {
        {"no sources, with options", full, 9},
        {"no sources, no options", withoutOptions, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report;
        report.addDataSource(QStringLiteral("kept"), QStringLiteral("c"), QStringLiteral("q"));
        addParam(report, QStringLiteral("old1"), 0);
        addParam(report, QStringLiteral("old2"), 0);
        report.setParamCountByRow(2);
        emit report.sig_loadCustomSpreadsheetData(c.block);
        EXPECT_EQ(sourcesText(report), QStringLiteral("kept|c|q"));
        EXPECT_EQ(paramsBytes(report), paramsBytes(writer));
        EXPECT_EQ(report.paramCountByRow(), c.paramCountByRow);
    }
}

// Seeded damage to a binary template, loaded into a report object and, when
// it loads, written again: nothing may crash, hang or leak. Half the rounds
// change bytes anywhere in the stream, which the grid's reader mostly
// refuses; the other half change the bytes inside one custom block (the
// workbook block or a cell's), which the grid hands on as they are, so the
// report's readers see them.
TEST_F(HTabulexBinaryTest, MutatedBinaryTemplatesLoadSafely)
{
    QByteArray base;
    QList<QByteArray> blocks;
    {
        HTabulex original(nullptr, 2);
        buildTemplate(original);
        base = workbookStream(original);
        QByteArray workbookBlock;
        emit original.sig_saveCustomSpreadsheetData(workbookBlock);
        blocks << workbookBlock << recordBytes(*original.getDBSheetByIndex(0)->getDBCellDataP(2, 2))
               << recordBytes(*original.getDBSheetByIndex(0)->getDBCellDataP(1, 4));
    }
    for (const QByteArray &block : qAsConst(blocks))
        ASSERT_GE(base.indexOf(block), 4) << "each block is in the stream, after its length";

    const qint64 baseline = mallocCount();
    std::mt19937 random(20261214);
    int loaded = 0, refused = 0;
    const int rounds = 2000;
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes = base;
        const int edits = 1 + int(random() % 4);
        if (round % 2 == 0) {
            for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
                const int at = int(random() % unsigned(bytes.size()));
                switch (random() % 3) {
                case 0:
                    bytes[at] = char(random());
                    break;
                case 1:
                    bytes.remove(at, 1 + int(random() % 8));
                    break;
                default:
                    bytes.insert(at, char(random()));
                    break;
                }
            }
        } else {
            const QByteArray &block = blocks.at(int(random() % unsigned(blocks.size())));
            QByteArray damaged = block;
            for (int e = 0; e < edits && !damaged.isEmpty(); ++e) {
                const int at = int(random() % unsigned(damaged.size()));
                if (random() % 4 == 0)
                    damaged.truncate(at);
                else
                    damaged[at] = char(random());
            }
            // The block with its length in front, as the grid writes it.
            const int at = base.indexOf(block) - 4;
            QByteArray framed;
            {
                QDataStream out(&framed, QIODevice::WriteOnly);
                out << damaged;
            }
            bytes = base.left(at) + framed + base.mid(at + 4 + block.size());
        }
        {
            HTabulex report(nullptr, 1);
            if (loadWorkbook(report, bytes)) {
                ++loaded;
                (void)workbookStream(report);
            } else {
                ++refused;
            }
        }
        ASSERT_EQ(mallocCount(), baseline) << round;
    }
    // Damaged blocks inside an intact stream always load: the readers ran.
    EXPECT_GE(loaded, rounds / 2);
    EXPECT_GT(refused, 0);
}

// ---- Data-source XML file and connections ----

TEST_F(HTabulexBinaryTest, DataSourceXmlSlots)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ds.xml"));

    HTabulex writer;
    writer.addDataSource(QStringLiteral("b"), QStringLiteral("c2"), QStringLiteral("q2"));
    writer.addDataSource(QStringLiteral("a"), QStringLiteral("c1"), QStringLiteral("q<1>"));
    writer.saveDataSourceToFile(path);
    const QByteArray text = TestSupport::readFile(path);
    EXPECT_LT(text.indexOf("DSName=\"a\""), text.indexOf("DSName=\"b\"")) << text.constData();

    HTabulex reader;
    reader.addDataSource(QStringLiteral("old"), QString(), QString());
    reader.loadDataSourceFromFile(path);
    EXPECT_EQ(sourcesText(reader), sourcesText(writer));

    // Elements in another order, a name to clean, a foreign element.
    const QString other = dir.filePath(QStringLiteral("other.xml"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<HDataSourceData>"
                "<DataSource DSName=\"z\" ConnName=\"c\" QueryString=\"q\"/>"
                "<Connection DSName=\"foreign\"/>"
                "<DataSource DSName=\"x-y.z:w@v\" QueryString=\"select 2\"/>"
                "</HDataSourceData>");
    }
    reader.loadDataSourceFromFile(other);
    EXPECT_EQ(sourcesText(reader), QStringLiteral("x_y_z_w_v||select 2;z|c|q"));

    // A missing file still empties the list.
    reader.loadDataSourceFromFile(dir.filePath(QStringLiteral("missing.xml")));
    EXPECT_EQ(reader.dataSourceCount(), 0);
}

TEST_F(HTabulexBinaryTest, ConnectionMapIsRebuiltFromTheList)
{
    const QList<HConnectInfo> savedList = g_connInfoList;
    const QMap<QString, HConnectInfo> savedMap = g_connInfoList1;
    g_connInfoList = {
        HConnectInfo(QStringLiteral("mysql"), QStringLiteral("main"), QStringLiteral("h1"), 1,
                     QStringLiteral("d"), QStringLiteral("u"), QString()),
        HConnectInfo(QStringLiteral("oracle"), QStringLiteral("hr"), QStringLiteral("h2"), 2,
                     QStringLiteral("d"), QStringLiteral("u"), QString()),
        HConnectInfo(QStringLiteral("mysql"), QStringLiteral("main"), QStringLiteral("h3"), 3,
                     QStringLiteral("d"), QStringLiteral("u"), QString()),
    };
    const auto mapText = [] {
        QStringList out;
        for (auto it = g_connInfoList1.cbegin(); it != g_connInfoList1.cend(); ++it)
            out << it.key() + QLatin1Char('=') + it.value().hostName();
        return out.join(QLatin1Char(';'));
    };

    HTabulex report;
    const QString expected = QStringLiteral("hr=h2;main=h3"); // the later "main" wins
    const struct {
        const char *name;
        std::function<void()> load;
    } cases[] = {
        {"a file that exists nowhere",
         [&] { report.loadSqlConnectFromFile(QStringLiteral("/nowhere/conn.xml")); }},
        {"no file name", [&] { report.loadSqlConnectFromFile(QString()); }},
        {"a stream of anything", [&] { report.loadSqlConnectFromStream(QByteArray("\x01\x02")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_connInfoList1.clear();
        g_connInfoList1.insert(QStringLiteral("stale"), HConnectInfo());
        c.load();
        EXPECT_EQ(mapText(), expected);
    }
    g_connInfoList = savedList;
    g_connInfoList1 = savedMap;
}

// ---- Expression errors ----

// A failed cell expression shows the report's expression-error text, also
// in place of the grid's own "#REF!".
TEST_F(HTabulexBinaryTest, FailedExpressionShowsTheOptionText)
{
    const struct {
        const char *name;
        const char *option; // null: left at its default
        QString expected;
    } cases[] = {
        {"default", nullptr, QString()},
        {"set", "计算错误", QStringLiteral("计算错误")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTabulex report;
        if (c.option)
            report.setExprErrorStr(QString::fromUtf8(c.option));
        QString value = QStringLiteral("#REF!");
        emit report.sig_errorExpressionValue(value);
        EXPECT_EQ(value, c.expected);
    }
}
