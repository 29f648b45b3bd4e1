#!/usr/bin/env python3
"""Makes the example SQLite database of the reference sales report.

    python3 scripts/make-example-db.py <database path> [sales count, default 100000]

One table `sales` (id, region, city, order_date 'YYYY-MM-DD', product,
customer, quantity, unit_price, amount) with an index in the report's read
order (region, city, order_date, id). The random generator has a fixed seed:
the same count always gives the same rows. Cities get very different shares
of the sales (rank r weighs 1 / r^1.1), so some groups run over many pages
and some hold a handful of rows. An existing file is replaced.
"""
import datetime
import os
import random
import sqlite3
import sys

SEED = 20260101

# Eight regions, each with its cities; names mix Chinese and Latin texts.
REGIONS = [
    ("华东 East", ["上海", "杭州", "南京", "苏州", "宁波", "合肥", "Wuxi", "福州"]),
    ("华北 North", ["北京", "天津", "石家庄", "太原", "Baoding", "呼和浩特", "唐山"]),
    ("华南 South", ["广州", "深圳", "厦门", "Dongguan", "南宁", "海口", "佛山", "珠海"]),
    ("华中 Central", ["武汉", "长沙", "郑州", "南昌", "Yichang", "洛阳"]),
    ("西南 Southwest", ["成都", "重庆", "昆明", "贵阳", "Lhasa", "绵阳", "大理"]),
    ("西北 Northwest", ["西安", "兰州", "乌鲁木齐", "Xining", "银川", "宝鸡"]),
    ("东北 Northeast", ["沈阳", "大连", "长春", "哈尔滨", "Jilin", "鞍山", "齐齐哈尔"]),
    ("Overseas 海外", ["Singapore", "Tokyo", "Seoul", "Berlin", "Paris", "London",
                      "New York", "São Paulo", "Sydney", "Dubai", "Toronto"]),
]

PRODUCTS = [
    ("笔记本电脑 Laptop 14\"", 5999.00), ("显示器 Monitor 27\"", 1899.00),
    ("机械键盘 Keyboard", 499.00), ("无线鼠标 Mouse", 129.90), ("打印机 Printer", 1299.00),
    ("Tablet 平板 11", 3299.00), ("USB-C Dock", 699.00), ("耳机 Headset", 399.00),
    ("Webcam 1080p", 259.00), ("移动硬盘 2TB", 549.00), ("路由器 Router AX3000", 459.00),
    ("Office chair 办公椅", 1280.00),
]

CUSTOMERS = [
    "张三贸易有限公司", "李四科技", "王五电子商行", "赵六文化传媒", "Acme Ltd.",
    "Globex Corporation", "Initech GmbH", "北方实业集团", "南方建设股份", "Umbrella Co.",
    "星辰网络", "Blue Ocean Trading", "华美家居", "Stark Supplies", "恒通物流",
    "Wayne Enterprises", "光明书店", "Cyberdyne Systems", "东方医药", "Soylent Foods",
]

FIRST_DAY = datetime.date(2024, 1, 1)
DAYS = (datetime.date(2025, 12, 31) - FIRST_DAY).days + 1


def cities():
    """(region, city) pairs, 60 of them, in a fixed order."""
    pairs = [(region, city) for region, names in REGIONS for city in names]
    assert len(pairs) == 60, len(pairs)
    return pairs


def city_weights(rng, count):
    """A Zipf-like share per city, the ranks shuffled over the regions."""
    ranks = list(range(1, count + 1))
    rng.shuffle(ranks)
    return [1.0 / (r ** 1.1) for r in ranks]


def rows(count):
    rng = random.Random(SEED)
    pairs = cities()
    weights = city_weights(rng, len(pairs))
    picks = rng.choices(range(len(pairs)), weights=weights, k=count)
    for i, pick in enumerate(picks, start=1):
        region, city = pairs[pick]
        day = FIRST_DAY + datetime.timedelta(days=rng.randrange(DAYS))
        product, list_price = PRODUCTS[rng.randrange(len(PRODUCTS))]
        customer = CUSTOMERS[rng.randrange(len(CUSTOMERS))]
        quantity = rng.randint(1, 40)
        # Prices move around the list price by whole cents.
        unit_price = round(list_price * rng.uniform(0.85, 1.05), 2)
        amount = round(quantity * unit_price, 2)
        yield (i, region, city, day.isoformat(), product, customer, quantity, unit_price,
               amount)


def make(path, count):
    if os.path.exists(path):
        os.remove(path)
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    con = sqlite3.connect(path)
    try:
        con.execute("PRAGMA journal_mode=OFF")
        con.execute("PRAGMA synchronous=OFF")
        con.execute(
            "CREATE TABLE sales ("
            " id INTEGER PRIMARY KEY,"
            " region TEXT NOT NULL,"
            " city TEXT NOT NULL,"
            " order_date TEXT NOT NULL,"
            " product TEXT NOT NULL,"
            " customer TEXT NOT NULL,"
            " quantity INTEGER NOT NULL,"
            " unit_price REAL NOT NULL,"
            " amount REAL NOT NULL)")
        con.executemany("INSERT INTO sales VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", rows(count))
        con.execute("CREATE INDEX sales_read_order ON sales (region, city, order_date, id)")
        con.commit()
    finally:
        con.close()


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        count = int(argv[2]) if len(argv) == 3 else 100000
    except ValueError:
        count = -1
    if count < 1:
        print("make-example-db: the sales count must be a positive whole number", file=sys.stderr)
        return 2
    make(argv[1], count)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
