-- Monthly sales for the plug-in option data: a month and a region per row,
-- an integer amount, a price with decimals and the moment of the sale. A
-- region name holds a quote and a backslash.
CREATE TABLE sales (k INTEGER, month TEXT, region TEXT, amount INTEGER, price REAL, sold DATETIME);
INSERT INTO sales VALUES (1, 'Jan', 'North', 10, 1.25, '2024-01-02 03:04:05');
INSERT INTO sales VALUES (2, 'Jan', 'South "S" \', 5, 2.5, '2024-01-03 04:05:06');
INSERT INTO sales VALUES (3, 'Feb', 'North', 7, 0, '2024-02-01 00:00:00');
