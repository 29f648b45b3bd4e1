-- 150 sales in three regions of 70, 50 and 30 rows, ordered by id: enough
-- rows for several printed pages, with regions that run over page ends.
CREATE TABLE sales (id INTEGER PRIMARY KEY, region TEXT, customer TEXT, amount INTEGER);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)
INSERT INTO sales
SELECT i, CASE WHEN i <= 70 THEN 'North' WHEN i <= 120 THEN 'South' ELSE 'West' END,
       'C' || i, i * 10
FROM n;
