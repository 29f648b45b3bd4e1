#pragma once
// Small design sheets with injected rows whose expansions are compared as
// text with golden files: the engine's own grid (tests/data/tabulex/engine)
// and the generated output sheets of the whole run (tests/data/tabulex/
// report). Each builder fills one design sheet of a report object.
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace ExpansionFixtures {

using Attr = HDBStyle::HDataAttribution;
constexpr Attr Group = HDBStyle::DataAttribution_Group;
constexpr Attr List = HDBStyle::DataAttribution_List;
constexpr Attr Stat = HDBStyle::DataAttribution_Statistics;
constexpr HDBStyle::HExpandOri Down = HDBStyle::ExpandOri_Vertical;
constexpr HDBStyle::HExpandOri Right = HDBStyle::ExpandOri_Horizontal;

// One design sheet of a report object and the report's fetched tables.
struct Design {
    HTabulex *report = nullptr;
    HDBSheet *sheet = nullptr;

    // A bound cell without parents.
    HDBCellData *bind(int x, int y, const QString &ds, const QString &field, Attr attr,
                      HDBStyle::HExpandOri ori = Down) const
    {
        HDBCellData *b = sheet->getDBCellDataP(HCell(x, y), true);
        b->setDataSourceName(ds);
        b->setFieldName(field);
        b->setDataAttribution(attr);
        b->setExpandOri(ori);
        b->setLeftParentType(HDBStyle::DataParentType_None);
        b->setTopParentType(HDBStyle::DataParentType_None);
        return b;
    }
    static void leftParent(HDBCellData *b, const HCell &cell)
    {
        b->setLeftParentType(HDBStyle::DataParentType_Custom);
        b->setLeftParentCell(cell);
    }
    static void topParent(HDBCellData *b, const HCell &cell)
    {
        b->setTopParentType(HDBStyle::DataParentType_Custom);
        b->setTopParentCell(cell);
    }
    void text(int x, int y, const QString &t) const
    {
        sheet->setSingleCellText(x, y, t, QString());
    }
    void numeric(int x, int y) const
    {
        sheet->getCellDataP(x, y, true)->setDataType(QVariant::Double);
    }
    // A source of that name with the given columns; one of the same name is
    // replaced.
    void source(const QString &name, const QMap<QString, QList<QVariant>> &fields) const
    {
        report->addDataSource(name, QStringLiteral("demo"), QStringLiteral("select 1"));
        report->dsDataMap()[name] = fields;
    }
};

inline void verticalList(const Design &d)
{
    d.text(1, 1, QStringLiteral("Name"));
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("name"), List);
    HDBCellData *amount = d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("amount"), List);
    Design::leftParent(amount, HCell(1, 2));
    d.text(1, 3, QStringLiteral("end"));
    d.source(QStringLiteral("ds"), { { QStringLiteral("name"), { "x", "y", "z" } },
                                     { QStringLiteral("amount"), { 10, 20, 30 } } });
}

// a, b, a: two groups; the list under a shows rows 1 and 3, under b row 2.
inline void groupListSum(const Design &d)
{
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("g"), Group);
    HDBCellData *item = d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("item"), List);
    Design::leftParent(item, HCell(1, 2));
    HDBCellData *sum = d.bind(3, 2, QStringLiteral("ds"), QStringLiteral("n"), Stat);
    sum->setStatisticType(HDBStyle::StatisticsType_Sum);
    Design::leftParent(sum, HCell(1, 2));
    d.text(1, 3, QStringLiteral("end"));
    d.source(QStringLiteral("ds"), { { QStringLiteral("g"), { "a", "b", "a" } },
                                     { QStringLiteral("item"), { "i1", "i2", "i3" } },
                                     { QStringLiteral("n"), { 1, 2, 4 } } });
}

// 3 and 5 values: five band copies, the first list fills three of them.
inline void mergedBand(const Design &d)
{
    d.bind(1, 2, QStringLiteral("s1"), QStringLiteral("a"), List);
    d.bind(2, 2, QStringLiteral("s2"), QStringLiteral("b"), List);
    d.text(1, 3, QStringLiteral("end"));
    d.source(QStringLiteral("s1"), { { QStringLiteral("a"), { "a1", "a2", "a3" } } });
    d.source(QStringLiteral("s2"), { { QStringLiteral("b"), { "b1", "b2", "b3", "b4", "b5" } } });
}

inline void horizontalExtend(const Design &d)
{
    d.text(1, 1, QStringLiteral("Kind"));
    d.bind(2, 1, QStringLiteral("ds"), QStringLiteral("k"), Group, Right);
    d.text(2, 2, QStringLiteral("all kinds"));
    d.sheet->getCellDataP(2, 2)->setExtendH(true);
    d.text(3, 1, QStringLiteral("after"));
    d.source(QStringLiteral("ds"), { { QStringLiteral("k"), { "x", "y", "x", "z" } } });
}

// Regions down, months across, the sum where they cross. D1 groups another
// source, so the sum below it has no rows at all.
inline void crossTab(const Design &d)
{
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("region"), Group);
    d.bind(2, 1, QStringLiteral("ds"), QStringLiteral("month"), Group, Right);
    HDBCellData *sum = d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("amount"), Stat);
    Design::leftParent(sum, HCell(1, 2));
    Design::topParent(sum, HCell(2, 1));
    d.bind(4, 1, QStringLiteral("other"), QStringLiteral("k"), Group, Right);
    HDBCellData *none = d.bind(4, 2, QStringLiteral("ds"), QStringLiteral("amount"), Stat);
    Design::leftParent(none, HCell(1, 2));
    Design::topParent(none, HCell(4, 1));
    d.source(QStringLiteral("ds"),
             { { QStringLiteral("region"), { "east", "east", "west", "west" } },
               { QStringLiteral("month"), { "m1", "m2", "m1", "m1" } },
               { QStringLiteral("amount"), { 1, 2, 3, 4 } } });
    d.source(QStringLiteral("other"), { { QStringLiteral("k"), { "o" } } });
}

inline void multiColumn(const Design &d, bool columnFirst)
{
    d.text(1, 1, QStringLiteral("Name"));
    HDBCellData *list = d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("v"), List);
    list->setMutliColumn(true);
    list->setMutliColCount(3);
    list->setColumnFirst(columnFirst);
    d.source(QStringLiteral("ds"),
             { { QStringLiteral("v"), { "v1", "v2", "v3", "v4", "v5", "v6", "v7" } } });
}
// Column first: 1-3 in the first row band; row first: 3 rows per column band.
inline void multiColumnColumnFirst(const Design &d) { multiColumn(d, true); }
inline void multiColumnRowFirst(const Design &d) { multiColumn(d, false); }

inline void minRecordCount(const Design &d)
{
    HDBCellData *list = d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("name"), List);
    list->setMinRecordCount(5);
    HDBCellData *amount = d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("amount"), List);
    Design::leftParent(amount, HCell(1, 2));
    d.source(QStringLiteral("ds"), { { QStringLiteral("name"), { "x", "y" } },
                                     { QStringLiteral("amount"), { 1, 2 } } });
}

inline void pagingRowCount(const Design &d)
{
    HDBCellData *list = d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("v"), List);
    list->setPagingFieldRowCount(2);
    d.source(QStringLiteral("ds"),
             { { QStringLiteral("v"), { "v0", "v1", "v2", "v3", "v4", "v5", "v6" } } });
}

// Head rows 1 and 2: a title and a list over three values; the body row 3
// follows the copies.
inline void fixedHeadBlock(const Design &d)
{
    d.sheet->setFixedRowCount(3);
    d.text(1, 1, QStringLiteral("Title"));
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("v"), List);
    d.text(2, 2, QStringLiteral("label"));
    d.text(1, 3, QStringLiteral("Body"));
    d.source(QStringLiteral("ds"), { { QStringLiteral("v"), { "h1", "h2", "h3" } } });
}

// Regions over cities over items, region and city merged down over their
// item row and their subtotal rows; a note beside each extends with the
// region's or the city's rows, one more without a parent with all regions,
// and a note under the region over fewer rows than the region keeps them.
// Groups of one item and of several, a region of one city and regions of
// several, so that a band's end is the end of its parent's band in some
// groups and not in others.
inline void nestedMergedGroups(const Design &d)
{
    d.text(1, 1, QStringLiteral("Region"));
    d.sheet->mergeCells(HCell(1, 2), HCell(1, 4));
    d.bind(1, 2, QStringLiteral("ds"), QStringLiteral("region"), Group);
    d.sheet->mergeCells(HCell(2, 2), HCell(2, 3));
    HDBCellData *city = d.bind(2, 2, QStringLiteral("ds"), QStringLiteral("city"), Group);
    Design::leftParent(city, HCell(1, 2));
    HDBCellData *item = d.bind(3, 2, QStringLiteral("ds"), QStringLiteral("item"), List);
    Design::leftParent(item, HCell(2, 2));
    HDBCellData *qty = d.bind(4, 2, QStringLiteral("ds"), QStringLiteral("n"), List);
    Design::leftParent(qty, HCell(3, 2));
    d.text(3, 3, QStringLiteral("city total"));
    Design::leftParent(d.sheet->getDBCellDataP(HCell(3, 3), true), HCell(2, 2));
    HDBCellData *citySum = d.bind(4, 3, QStringLiteral("ds"), QStringLiteral("n"), Stat);
    citySum->setStatisticType(HDBStyle::StatisticsType_Sum);
    Design::leftParent(citySum, HCell(2, 2));
    d.text(2, 4, QStringLiteral("region total"));
    Design::leftParent(d.sheet->getDBCellDataP(HCell(2, 4), true), HCell(1, 2));
    HDBCellData *regionSum = d.bind(4, 4, QStringLiteral("ds"), QStringLiteral("n"), Stat);
    regionSum->setStatisticType(HDBStyle::StatisticsType_Sum);
    Design::leftParent(regionSum, HCell(1, 2));
    d.sheet->mergeCells(HCell(5, 2), HCell(5, 4));
    d.text(5, 2, QStringLiteral("region note"));
    d.sheet->getCellDataP(5, 2)->setExtendV(true);
    Design::leftParent(d.sheet->getDBCellDataP(HCell(5, 2), true), HCell(1, 2));
    d.sheet->mergeCells(HCell(6, 2), HCell(6, 3));
    d.text(6, 2, QStringLiteral("city note"));
    d.sheet->getCellDataP(6, 2)->setExtendV(true);
    Design::leftParent(d.sheet->getDBCellDataP(HCell(6, 2), true), HCell(2, 2));
    d.sheet->mergeCells(HCell(7, 2), HCell(7, 4));
    d.text(7, 2, QStringLiteral("all regions"));
    d.sheet->getCellDataP(7, 2)->setExtendV(true);
    // Under the region and starting on its row, but ending a row before it:
    // it does not stretch to the region's last row.
    d.sheet->mergeCells(HCell(8, 2), HCell(8, 3));
    d.text(8, 2, QStringLiteral("short note"));
    d.sheet->getCellDataP(8, 2)->setExtendV(true);
    Design::leftParent(d.sheet->getDBCellDataP(HCell(8, 2), true), HCell(1, 2));
    d.text(1, 5, QStringLiteral("end"));
    // r1: c1 of one item, c2 of three; r2: c3 of two items, c4 of one; r3:
    // c5 of one item alone.
    d.source(QStringLiteral("ds"),
             { { QStringLiteral("region"), { "r1", "r1", "r1", "r1", "r2", "r2", "r2", "r3" } },
               { QStringLiteral("city"), { "c1", "c2", "c2", "c2", "c3", "c3", "c4", "c5" } },
               { QStringLiteral("item"), { "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8" } },
               { QStringLiteral("n"), { 1, 2, 4, 8, 16, 32, 64, 128 } } });
}

struct Fixture {
    const char *name; // also the golden file's base name
    void (*build)(const Design &);
};

// Every fixture above, in a stable order.
inline const std::vector<Fixture> &all()
{
    static const std::vector<Fixture> fixtures = {
        { "vertical-list", verticalList },
        { "group-list-sum", groupListSum },
        { "merged-band", mergedBand },
        { "horizontal-extend", horizontalExtend },
        { "cross-tab", crossTab },
        { "multi-column-column-first", multiColumnColumnFirst },
        { "multi-column-row-first", multiColumnRowFirst },
        { "min-record-count", minRecordCount },
        { "paging-row-count", pagingRowCount },
        { "fixed-head-block", fixedHeadBlock },
    };
    return fixtures;
}

} // namespace ExpansionFixtures
