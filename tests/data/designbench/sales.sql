-- The test program's report fixture: a few sales in three regions, each
-- region name a text that appears nowhere else in the report.
CREATE TABLE sales (id INTEGER, region VARCHAR(40), amount INTEGER);
INSERT INTO sales VALUES (1, 'Aldmoor', 120);
INSERT INTO sales VALUES (2, 'Aldmoor', 80);
INSERT INTO sales VALUES (3, 'Brackwater', 45);
INSERT INTO sales VALUES (4, 'Corriefell', 300);
INSERT INTO sales VALUES (5, 'Corriefell', 15);
INSERT INTO sales VALUES (6, 'Corriefell', 60);
