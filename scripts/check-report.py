#!/usr/bin/env python3
"""Checks the reference sales report against its example database.

    python3 scripts/check-report.py --db <database> [--xlsx <file>] [--pdf <file>]

The expected figures come from SQL over the `sales` table: N sales in C cities
of R regions give 2 + N + C + R + 1 rows and 2 x (C + R + 1) merged ranges,
and the amount on the "总计" row is the sum of all amounts.

XLSX (read with zipfile and xml.etree only): the first worksheet's row count
and merge count, and the amount (column H) on the "总计" row.
PDF (pdftotext -layout): the title, the header on every page, every region
and city, and the grand total as the report shows it (#,##0.00).

Exit status 0 when every check passes; otherwise one line per failure on
stderr and status 1 (2 for a wrong command line or a file that cannot be read).
"""
import argparse
import re
import sqlite3
import subprocess
import sys
import unicodedata
import xml.etree.ElementTree as ET
import zipfile

TITLE = "销售明细报表"
HEADERS = ["大区", "城市", "订单日期", "产品", "客户", "数量", "单价", "金额"]
GRAND_TOTAL = "总计"
AMOUNT_COLUMN = "H"

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
CELL_REF = re.compile(r"^([A-Z]+)(\d+)$")


class Expected:
    def __init__(self, db):
        con = sqlite3.connect("file:%s?mode=ro" % db, uri=True)
        try:
            self.sales, self.total = con.execute(
                "SELECT count(*), coalesce(sum(amount), 0) FROM sales").fetchone()
            self.regions = [r for (r,) in con.execute(
                "SELECT DISTINCT region FROM sales ORDER BY region")]
            self.cities = [c for (c,) in con.execute(
                "SELECT DISTINCT city FROM (SELECT region, city FROM sales"
                " GROUP BY region, city) ORDER BY city")]
            self.city_groups = con.execute(
                "SELECT count(*) FROM (SELECT DISTINCT region, city FROM sales)").fetchone()[0]
        finally:
            con.close()
        groups = self.city_groups + len(self.regions) + 1
        self.rows = 2 + self.sales + groups
        self.merges = 2 * groups


def text_of(element):
    """All text below an element: a plain string or the runs of a rich one."""
    return "".join(t.text or "" for t in element.iter("{%s}t" % NS["m"]))


def check_xlsx(path, expected, failures):
    try:
        book = zipfile.ZipFile(path)
    except (OSError, zipfile.BadZipFile) as e:
        failures.append("XLSX %s cannot be read: %s" % (path, e))
        return
    with book:
        names = set(book.namelist())
        shared = []
        if "xl/sharedStrings.xml" in names:
            root = ET.fromstring(book.read("xl/sharedStrings.xml"))
            shared = [text_of(si) for si in root.findall("m:si", NS)]
        sheet_name = "xl/worksheets/sheet1.xml"
        if sheet_name not in names:
            failures.append("XLSX %s has no first worksheet" % path)
            return
        root = ET.fromstring(book.read(sheet_name))

    rows = root.findall("m:sheetData/m:row", NS)
    if len(rows) != expected.rows:
        failures.append("XLSX: %d rows, expected %d (2 + %d sales + %d cities + %d regions + 1)"
                        % (len(rows), expected.rows, expected.sales, expected.city_groups,
                           len(expected.regions)))
    merges = root.findall("m:mergeCells/m:mergeCell", NS)
    if len(merges) != expected.merges:
        failures.append("XLSX: %d merged ranges, expected %d" % (len(merges), expected.merges))

    def value(cell):
        kind = cell.get("t")
        if kind == "inlineStr":
            inline = cell.find("m:is", NS)
            return text_of(inline) if inline is not None else ""
        v = cell.find("m:v", NS)
        if v is None or v.text is None:
            return ""
        if kind == "s":
            index = int(v.text)
            return shared[index] if 0 <= index < len(shared) else ""
        return v.text

    total = None
    for row in rows:
        cells = {}
        for cell in row.findall("m:c", NS):
            match = CELL_REF.match(cell.get("r", ""))
            if match:
                cells[match.group(1)] = cell
        if any(value(c).strip() == GRAND_TOTAL for c in cells.values()):
            amount = cells.get(AMOUNT_COLUMN)
            total = value(amount) if amount is not None else ""
    if total is None:
        failures.append("XLSX: no row holds %s" % GRAND_TOTAL)
        return
    try:
        number = float(total)
    except ValueError:
        failures.append("XLSX: the amount on the %s row is %r, not a number" % (GRAND_TOTAL, total))
        return
    if abs(number - expected.total) > 0.005:
        failures.append("XLSX: grand total %.2f, SQL gives %.2f" % (number, expected.total))


def check_pdf(path, expected, failures):
    try:
        text = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", path, "-"],
                              check=True, capture_output=True).stdout.decode("utf-8")
    except FileNotFoundError:
        failures.append("PDF: pdftotext is missing (poppler-utils)")
        return
    except subprocess.CalledProcessError as e:
        failures.append("PDF %s cannot be read: %s" % (path, e.stderr.decode(errors="replace").strip()))
        return
    # Ligatures the PDF engine set ("ﬁ") read as their letters.
    text = unicodedata.normalize("NFKC", text)
    pages = text.split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    if not pages:
        failures.append("PDF: no page with text")
        return
    if TITLE not in text:
        failures.append("PDF: the title %s is missing" % TITLE)
    for number, page in enumerate(pages, start=1):
        missing = [h for h in HEADERS if h not in page]
        if missing:
            failures.append("PDF: page %d of %d lacks the header (%s)"
                            % (number, len(pages), " ".join(missing)))
            break
        # The title rows once atop every page: the title is the page's first
        # line and the header line is not printed twice.
        lines = [line for line in page.splitlines() if line.strip()]
        if not lines or TITLE not in lines[0] or page.count(TITLE) != 1:
            failures.append("PDF: page %d of %d does not begin with the title, once"
                            % (number, len(pages)))
            break
        if page.count(HEADERS[2]) != 1:
            failures.append("PDF: page %d of %d shows the header %d times"
                            % (number, len(pages), page.count(HEADERS[2])))
            break
    # A name of several words may be laid out over two lines of its cell:
    # each word is looked for.
    words = set(text.split())
    for kind, names in (("region", expected.regions), ("city", expected.cities)):
        for name in names:
            if not all(w in words or w in text for w in name.split()):
                failures.append("PDF: the %s %s is missing" % (kind, name))
    shown = "{:,.2f}".format(round(expected.total + 1e-9, 2))
    if GRAND_TOTAL not in text or shown not in text:
        failures.append("PDF: the grand total %s %s is missing" % (GRAND_TOTAL, shown))


def main(argv):
    parser = argparse.ArgumentParser(description="Checks the reference sales report.")
    parser.add_argument("--db", required=True, help="the example SQLite database")
    parser.add_argument("--xlsx", help="the exported workbook")
    parser.add_argument("--pdf", help="the exported PDF")
    args = parser.parse_args(argv)
    if not args.xlsx and not args.pdf:
        parser.error("give --xlsx, --pdf or both")
    try:
        expected = Expected(args.db)
    except sqlite3.Error as e:
        print("check-report: database %s: %s" % (args.db, e), file=sys.stderr)
        return 2
    failures = []
    if args.xlsx:
        check_xlsx(args.xlsx, expected, failures)
    if args.pdf:
        check_pdf(args.pdf, expected, failures)
    for failure in failures:
        print("check-report: " + failure, file=sys.stderr)
    if failures:
        return 1
    print("check-report: %d sales, %d cities, %d regions: %d rows, %d merges, total %.2f: %s"
          % (expected.sales, expected.city_groups, len(expected.regions), expected.rows,
             expected.merges, expected.total,
             " and ".join(k for k, v in (("XLSX", args.xlsx), ("PDF", args.pdf)) if v) + " ok"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
