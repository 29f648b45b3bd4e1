-- Sales for the link and repaint-region runs: regions, their cities and
-- the cities' amounts and notes. South's city is a text that ends a script
-- string early when pasted; West's city is a script link; a note holds the
-- characters that end a query parameter.
CREATE TABLE sales (k INTEGER, region TEXT, city TEXT, amount INTEGER, note TEXT);
INSERT INTO sales VALUES (1, 'North', 'Oslo', 10, NULL);
INSERT INTO sales VALUES (2, 'North', 'Oslo', 20, 'n2');
INSERT INTO sales VALUES (3, 'North', 'Bergen', 5, 'a&b=c#d');
INSERT INTO sales VALUES (4, 'South', 'O''Brien \ "); hacked=1; ("' || char(10) || 'x', 7, 'x');
INSERT INTO sales VALUES (5, 'West', 'javascript:alert(1)', 1, 'w');
