#include "tests/examples/SalesReportTemplate.h"

#include <QColor>
#include <QPagedPaintDevice>

#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HStyle.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace SalesReportTemplate {

namespace {

enum Column { A = 1, B, C, D, E, F, G, H };
enum Row { TitleRow = 1, HeaderRow, SaleRow, CityRow, RegionRow, TotalRow };

// Column widths in pixels; the eight columns fill an A4 landscape page.
const int s_widths[] = { 0, 120, 100, 90, 190, 170, 85, 100, 150 };

struct Sheet {
    HDBSheet *s;

    void text(int x, int y, const QString &t) const { s->setSingleCellText(x, y, t, QString()); }
    void merge(int x1, int y1, int x2, int y2) const { s->mergeCells(HCell(x1, y1), HCell(x2, y2)); }
    void bordered(int x, int y) const
    {
        const double thin = getLineWidth(HStyle::LineWidthType1, int(g_logicalDpiX));
        s->setSingleCellLineStyle(x, y, HStyle::AllSide, HStyle::SolidLine, thin,
            QColor(Qt::black));
    }
    void bold(int x, int y, int pointSize = 0) const
    {
        HFont font(*s->getSingleCellFont(x, y));
        font.setBold(true);
        if (pointSize > 0)
            font.setPointSize(pointSize);
        s->setSingleCellFont(x, y, font);
    }
    void align(int x, int y, HStyle::HAlignFlags flags) const { s->setSingleCellAlign(x, y, flags); }
    // A number shown with one of the grid's number formats (3 "#,##0",
    // 4 "#,##0.00"), stored with the data type the XLSX writer keys on.
    void number(int x, int y, unsigned short format, QVariant::Type type) const
    {
        s->setSingleCellType(x, y, HStyle::Number);
        s->setSingleCellProperty(x, y, format);
        s->setSingleCellDataType(x, y, type);
        align(x, y, HStyle::AlignFlagRight | HStyle::AlignFlagVCenter);
    }
    HDBCellData *bind(int x, int y, const char *field, HDBStyle::HDataAttribution attr) const
    {
        HDBCellData *b = s->getDBCellDataP(HCell(x, y), true);
        b->setDataSourceName(QLatin1String(DataSource));
        b->setFieldName(QLatin1String(field));
        b->setDataAttribution(attr);
        b->setExpandOri(HDBStyle::ExpandOri_Vertical);
        b->setLeftParentType(HDBStyle::DataParentType_None);
        b->setTopParentType(HDBStyle::DataParentType_None);
        return b;
    }
    // A binding record without a field: the cell only follows its parent.
    HDBCellData *follower(int x, int y) const
    {
        HDBCellData *b = s->getDBCellDataP(HCell(x, y), true);
        b->setExpandOri(HDBStyle::ExpandOri_Vertical);
        b->setTopParentType(HDBStyle::DataParentType_None);
        return b;
    }
    HDBCellData *sum(int x, int y, const char *field) const
    {
        HDBCellData *b = bind(x, y, field, HDBStyle::DataAttribution_Statistics);
        b->setStatisticType(HDBStyle::StatisticsType_Sum);
        return b;
    }
    static void leftParent(HDBCellData *b, int x, int y)
    {
        b->setLeftParentType(HDBStyle::DataParentType_Custom);
        b->setLeftParentCell(HCell(x, y));
    }
};

// A labelled total row: the label merged over its columns, sums of quantity
// and amount under their columns, every cell bordered and bold. Inside a
// group's band every cell of the row names the group as its left parent,
// the label and the empty unit-price cell too: a cell without a parent is
// made once, so later copies of the band would lack it.
void totalRow(const Sheet &d, int row, int labelColumn, const QString &label, int parentRow)
{
    for (int x = labelColumn; x <= H; ++x) {
        d.bordered(x, row);
        d.bold(x, row);
    }
    d.text(labelColumn, row, label);
    d.align(labelColumn, row, HStyle::AlignFlagHCenter | HStyle::AlignFlagVCenter);
    HDBCellData *quantity = d.sum(F, row, "quantity");
    HDBCellData *amount = d.sum(H, row, "amount");
    if (parentRow > 0) {
        const int parentColumn = labelColumn - 1;
        for (HDBCellData *b : { d.follower(labelColumn, row), quantity, d.follower(G, row), amount })
            Sheet::leftParent(b, parentColumn, parentRow);
    }
    d.number(F, row, 3, QVariant::Double);
    d.number(H, row, 4, QVariant::Double);
    d.merge(labelColumn, row, E, row);
}

} // namespace

void build(HTabulex &report)
{
    HDBSheet *sheet = report.getDBSheetByIndex(0);
    sheet->setSheetName(QStringLiteral("销售明细"));
    const Sheet d{ sheet };
    // Exactly the report's columns and rows, header line 0 included.
    sheet->setColumnCount(H + 1);
    sheet->setRowCount(TotalRow + 1);
    for (int x = A; x <= H; ++x)
        sheet->setColumnWidth(x, s_widths[x]);
    sheet->setRowHeight(TitleRow, 40);

    // ---- Title and header: the fixed rows, printed on every page ----
    d.text(A, TitleRow, QString::fromUtf8(Title));
    d.bold(A, TitleRow, 16);
    d.align(A, TitleRow, HStyle::AlignFlagCenter);
    d.merge(A, TitleRow, H, TitleRow);
    const char *const headers[] = { "大区", "城市", "订单日期", "产品", "客户", "数量", "单价", "金额" };
    for (int x = A; x <= H; ++x) {
        d.text(x, HeaderRow, QString::fromUtf8(headers[x - 1]));
        d.bold(x, HeaderRow);
        d.bordered(x, HeaderRow);
        sheet->setSingleCellBKColor(x, HeaderRow, qRgb(0xD9, 0xD9, 0xD9));
        d.align(x, HeaderRow, HStyle::AlignFlagCenter);
    }
    sheet->setFixedRowCount(HeaderRow + 1);

    // ---- One row per sale ----
    for (int y = SaleRow; y <= TotalRow; ++y)
        for (int x = A; x <= H; ++x)
            d.bordered(x, y);
    // Region and city at the top of their merged bands: a band that runs
    // over several pages shows its name where it begins.
    d.bind(A, SaleRow, "region", HDBStyle::DataAttribution_Group);
    d.align(A, SaleRow, HStyle::AlignFlagHCenter | HStyle::AlignFlagTop);
    HDBCellData *city = d.bind(B, SaleRow, "city", HDBStyle::DataAttribution_Group);
    Sheet::leftParent(city, A, SaleRow);
    d.align(B, SaleRow, HStyle::AlignFlagHCenter | HStyle::AlignFlagTop);
    // The date leads the row; the other fields follow its rows.
    HDBCellData *date = d.bind(C, SaleRow, "order_date", HDBStyle::DataAttribution_List);
    Sheet::leftParent(date, B, SaleRow);
    sheet->setSingleCellType(C, SaleRow, HStyle::DateType);
    sheet->setSingleCellDataType(C, SaleRow, QVariant::Date);
    d.align(C, SaleRow, HStyle::AlignFlagHCenter | HStyle::AlignFlagVCenter);
    const struct {
        int x;
        const char *field;
    } fields[] = { { D, "product" }, { E, "customer" }, { F, "quantity" }, { G, "unit_price" },
                   { H, "amount" } };
    for (const auto &f : fields) {
        HDBCellData *b = d.bind(f.x, SaleRow, f.field, HDBStyle::DataAttribution_List);
        Sheet::leftParent(b, C, SaleRow);
    }
    d.number(F, SaleRow, 3, QVariant::Int);
    d.number(G, SaleRow, 4, QVariant::Double);
    d.number(H, SaleRow, 4, QVariant::Double);

    // ---- Totals: per city, per region, over all ----
    totalRow(d, CityRow, C, QString::fromUtf8(CityTotal), SaleRow);
    totalRow(d, RegionRow, B, QString::fromUtf8(RegionTotal), SaleRow);
    totalRow(d, TotalRow, A, QString::fromUtf8(GrandTotal), 0);
    d.merge(B, SaleRow, B, CityRow);
    d.merge(A, SaleRow, A, RegionRow);

    // ---- Page: A4 landscape, fixed rows on every page ----
    HPageSetupInfo &page = sheet->pageSetupInfo();
    page.m_paperType = QPagedPaintDevice::A4;
    page.m_orientation = 1;
    page.m_leftMargin = 10;
    page.m_rightMargin = 10;
    page.m_topMargin = 12;
    page.m_bottomMargin = 12;
    page.m_isPrintFixedRows = true;
    report.option().setAutoPaperSize(false);

    report.addDataSource(QLatin1String(DataSource), QLatin1String(Connection),
        QStringLiteral("select region, city, order_date, product, customer, quantity, "
                       "unit_price, amount from sales order by region, city, order_date, id"));
}

} // namespace SalesReportTemplate
