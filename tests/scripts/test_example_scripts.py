"""The example database maker and the report checker's workbook side.

Workbooks are written here with zipfile, the smallest form the checker must
read: the worksheet with its rows and merges, strings inline or shared (a
shared one may be a rich string of several runs).
"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import zipfile

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
MAKE_DB = os.path.join(SCRIPTS, "make-example-db.py")
CHECK = os.path.join(SCRIPTS, "check-report.py")
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def run(*args):
    return subprocess.run([sys.executable] + list(args), capture_output=True, text=True)


def make_db(path, count):
    result = run(MAKE_DB, path, str(count))
    assert result.returncode == 0, result.stderr
    return path


def figures(db):
    con = sqlite3.connect(db)
    try:
        n, total = con.execute("SELECT count(*), sum(amount) FROM sales").fetchone()
        cities = con.execute("SELECT count(*) FROM (SELECT DISTINCT region, city FROM sales)").fetchone()[0]
        regions = con.execute("SELECT count(DISTINCT region) FROM sales").fetchone()[0]
    finally:
        con.close()
    return n, cities, regions, total


def write_xlsx(path, rows, merges, total, shared):
    """A workbook whose last row holds "总计" in A and the total in H."""
    strings = []

    def string_cell(ref, text):
        if shared:
            strings.append(text)
            return '<c r="%s" t="s"><v>%d</v></c>' % (ref, len(strings) - 1)
        return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, text)

    body = []
    for r in range(1, rows):
        body.append('<row r="%d">%s<c r="F%d"><v>1</v></c></row>' % (r, string_cell("A%d" % r, "x"), r))
    body.append('<row r="%d">%s<c r="H%d"><v>%r</v></c></row>'
                % (rows, string_cell("A%d" % rows, "总计"), rows, total))
    merge_xml = "".join('<mergeCell ref="B%d:E%d"/>' % (i + 1, i + 1) for i in range(merges))
    sheet = ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData>%s</sheetData>'
             '<mergeCells count="%d">%s</mergeCells></worksheet>'
             % (MAIN, "".join(body), merges, merge_xml))
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("xl/worksheets/sheet1.xml", sheet)
        if shared:
            # The grand total label as a rich string of two runs.
            items = "".join("<si><r><t>总</t></r><r><t>计</t></r></si>" if s == "总计"
                            else "<si><t>%s</t></si>" % s for s in strings)
            z.writestr("xl/sharedStrings.xml", '<sst xmlns="%s">%s</sst>' % (MAIN, items))


class ExampleDatabase(unittest.TestCase):
    def test_fixed_seed_and_the_decided_shape(self):
        with tempfile.TemporaryDirectory() as tmp:
            a = make_db(os.path.join(tmp, "a.db"), 3000)
            b = make_db(os.path.join(tmp, "b.db"), 3000)
            con = sqlite3.connect(a)
            rows_a = con.execute("SELECT * FROM sales ORDER BY id").fetchall()
            self.assertEqual(rows_a, sqlite3.connect(b).execute(
                "SELECT * FROM sales ORDER BY id").fetchall(), "the same count gives the same rows")
            self.assertEqual(len(rows_a), 3000)
            self.assertEqual(con.execute("SELECT count(DISTINCT region) FROM sales").fetchone()[0], 8)
            sizes = [n for (n,) in con.execute("SELECT count(*) FROM sales GROUP BY city ORDER BY 1")]
            self.assertEqual(len(sizes), 60)
            self.assertGreater(sizes[-1], 20 * sizes[0], "city sizes differ widely")
            for (_, _, _, day, _, _, quantity, price, amount) in rows_a:
                self.assertRegex(day, r"^\d{4}-\d{2}-\d{2}$")
                self.assertEqual(amount, round(quantity * price, 2))
            plan = " ".join(str(r) for r in con.execute(
                "EXPLAIN QUERY PLAN SELECT * FROM sales ORDER BY region, city, order_date, id"))
            self.assertIn("sales_read_order", plan, "the read order needs no sort")
            self.assertNotIn("TEMP B-TREE", plan)

    def test_refuses_a_count_that_is_no_positive_number(self):
        with tempfile.TemporaryDirectory() as tmp:
            for count in ("0", "-5", "many"):
                result = run(MAKE_DB, os.path.join(tmp, "x.db"), count)
                self.assertEqual(result.returncode, 2, count)
                self.assertFalse(os.path.exists(os.path.join(tmp, "x.db")), count)


class CheckReportWorkbook(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.db = make_db(os.path.join(cls.tmp.name, "sales.db"), 500)
        n, cities, regions, cls.total = figures(cls.db)
        cls.rows = 2 + n + cities + regions + 1
        cls.merges = 2 * (cities + regions + 1)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_cases(self):
        cases = [
            # name, rows, merges, total, shared strings, expected status, message part
            ("inline strings", self.rows, self.merges, self.total, False, 0, ""),
            ("shared rich strings", self.rows, self.merges, self.total, True, 0, ""),
            ("total within a cent's rounding", self.rows, self.merges, self.total + 0.004, False, 0, ""),
            ("a row short", self.rows - 1, self.merges, self.total, False, 1, "rows"),
            ("a merge short", self.rows, self.merges - 1, self.total, True, 1, "merged ranges"),
            ("wrong total", self.rows, self.merges, self.total + 0.01, False, 1, "grand total"),
        ]
        for name, rows, merges, total, shared, status, message in cases:
            with self.subTest(name):
                path = os.path.join(self.tmp.name, "case.xlsx")
                write_xlsx(path, rows, merges, total, shared)
                result = run(CHECK, "--db", self.db, "--xlsx", path)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)

    def test_unreadable_workbook_fails(self):
        path = os.path.join(self.tmp.name, "broken.xlsx")
        with open(path, "wb") as f:
            f.write(b"not a zip file")
        result = run(CHECK, "--db", self.db, "--xlsx", path)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot be read", result.stderr)


# A worker that stands in for Jobrunner1: it decodes the mission, makes its
# export folder as the worker does, writes the file its export type asks for
# and prints the template and parameter items.
FAKE_WORKER = r"""#!/usr/bin/env python3
import base64, os, struct, sys
data = base64.b64decode(sys.argv[1])
items, i = [], 0
while i < len(data):
    n = struct.unpack(">I", data[i:i + 4])[0]
    items.append(data[i + 4:i + 4 + n].decode("utf-16-be"))
    i += 4 + n
name = "exportReport.xlsx" if items[0] == "4" else "exportReport.pdf"
os.makedirs(items[2], exist_ok=True)
with open(items[2] + "/" + name, "w") as f:
    f.write("x")
print("mission", items[0], items[1].rsplit("/", 1)[-1], repr(items[4]))
"""


class ExampleCommand(unittest.TestCase):
    """scripts/example.sh without the build: a platform folder laid out by
    hand with a stand-in worker, the tutorial template (no reference check)."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        build = self.dir.name
        self.platform = os.path.join(build, "platform", "server", "bin")
        for folder in ("conn", "jre/lib/amd64/server", "sqldrivers"):
            os.makedirs(os.path.join(self.platform, folder))
        os.makedirs(os.path.join(build, "platform", "wasm", "javascript"))
        for name in ("config.json", "conn/conn.json", "jre/lib/amd64/server/jvm.so",
                     "sqldrivers/norvaledb.jar", "sqldrivers/sqlite-jdbc.jar"):
            open(os.path.join(self.platform, name), "w").close()
        worker = os.path.join(self.platform, "Jobrunner18.2")
        with open(worker, "w") as f:
            f.write(FAKE_WORKER)
        os.chmod(worker, 0o755)
        self.env = dict(os.environ, NORVALE_EXAMPLE_SKIP_SETUP="1", NORVALE_BUILD_DIR=build,
                        NORVALE_EXAMPLE_TEMPLATE=os.path.join(
                            SCRIPTS, "..", "examples", "tutorial", "region-sales.cel"))

    def tearDown(self):
        self.dir.cleanup()

    def example(self, count, **env):
        return subprocess.run(["bash", os.path.join(SCRIPTS, "example.sh"), str(count)],
                              capture_output=True, text=True, env=dict(self.env, **env))

    def sales(self):
        return figures(os.path.join(self.platform, "conn", "example.db"))[0]

    def test_the_database_follows_the_count(self):
        for count, said in ((60, "60 sales into"), (60, "60 sales (kept)"),
                            (90, "held 60 sales, not 90: made again"), (40, "not 40: made again")):
            result = self.example(count)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn(said, result.stdout)
            self.assertEqual(self.sales(), count)
        self.assertTrue(os.path.isdir(os.path.join(self.platform, "logs")),
                        "the mission log folder is made")

    def test_parameters_reach_the_missions(self):
        result = self.example(30, NORVALE_EXAMPLE_PARAMS="region=华北 North")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("mission 4 region-sales.cel 'region=华北 North'", result.stdout)
        self.assertIn("mission 3 region-sales.cel 'region=华北 North'", result.stdout)

    def test_a_wrong_job_count_is_refused(self):
        for jobs in ("0", "x", "-1"):
            result = self.example(30, NORVALE_JOBS=jobs)
            self.assertNotEqual(result.returncode, 0, jobs)
            self.assertIn("NORVALE_JOBS must be a positive whole number", result.stderr)


if __name__ == "__main__":
    unittest.main()
