-- Limits that data-check rules look up, and sales for an exported page
-- whose amounts a rule bounds.
CREATE TABLE limits (name TEXT, lim INTEGER);
INSERT INTO limits VALUES ('max', 100);
INSERT INTO limits VALUES ('o''max', 5);
CREATE TABLE sales (k INTEGER, item TEXT, amount INTEGER);
INSERT INTO sales VALUES (1, 'n1', 100);
INSERT INTO sales VALUES (2, 's1', 300);
INSERT INTO sales VALUES (3, 'e1', 50);
