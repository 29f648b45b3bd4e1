-- Choices of the dictionary controls: the query orders the regions by k,
-- which is neither the order of their codes nor of their names; one name
-- holds the marker that stands for a comma inside a choice.
CREATE TABLE regions (k INTEGER, code TEXT, name TEXT);
INSERT INTO regions VALUES (2, 'N', 'North@#&Upper');
INSERT INTO regions VALUES (1, 'S', 'South');
INSERT INTO regions VALUES (3, 'E', 'East');
-- Rows of a list whose region column carries a combo box.
CREATE TABLE sales (k INTEGER, region TEXT, amount INTEGER);
INSERT INTO sales VALUES (1, 'S', 10);
INSERT INTO sales VALUES (2, 'N', 20);
INSERT INTO sales VALUES (3, 'E', 30);
