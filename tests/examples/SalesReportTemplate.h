#pragma once
// The reference sales report as a template built in code, made of bindings
// only (no expressions): the source of examples/reference/sales-report.cel.
//
// Layout of the design sheet (columns A to H: region, city, order date,
// product, customer, quantity, unit price, amount):
//   1  title, merged over A:H
//   2  header: bold, grey, bordered          (rows 1-2 repeat on every page)
//   3  one row per sale                       A3:A5 region group, B3:B4 city
//   4  "小计" over C:E, sums of F and H per city
//   5  "合计" over B:E, sums of F and H per region
//   6  "总计" over A:E, sums of F and H over all sales
// The region and city cells are merged down in the design, so each city's
// band is its sales plus its subtotal, and each region's band its cities
// plus its total: N sales give 2 + N + cities + regions + 1 rows and
// 2 x (cities + regions + 1) merged ranges.
#include <QString>

class HTabulex;

namespace SalesReportTemplate {

// Name of the data source and of the connection the template reads from.
constexpr char DataSource[] = "sales";
constexpr char Connection[] = "example";
// Texts the checks look for.
constexpr char Title[] = "销售明细报表 Sales report";
constexpr char CityTotal[] = "小计";
constexpr char RegionTotal[] = "合计";
constexpr char GrandTotal[] = "总计";

// Fills sheet 0 of a fresh report object (one design sheet) with the
// reference report: texts, formats, merges, bindings, page set-up and the
// data source.
void build(HTabulex &report);

} // namespace SalesReportTemplate
