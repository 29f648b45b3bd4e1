-- Sales rows for a whole generation run: regions in the order they first
-- appear, items under them, amounts to sum per region.
CREATE TABLE sales (k INTEGER, region TEXT, item TEXT, amount INTEGER);
INSERT INTO sales VALUES (1, 'North', 'n1', 100);
INSERT INTO sales VALUES (2, 'South', 's1', 300);
INSERT INTO sales VALUES (3, 'North', 'n2', 200);
INSERT INTO sales VALUES (4, 'East', 'e1', 400);
INSERT INTO sales VALUES (5, 'South', 's2', 50);
