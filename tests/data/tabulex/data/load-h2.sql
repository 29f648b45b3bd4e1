-- Every column kind of one-by-one loads, with zeros, tiny values, the epoch
-- (read back as 0, so as "no date") and NULLs in the second row.
CREATE TABLE t (id INT, name VARCHAR(20), n INT, x DOUBLE PRECISION, d DATE, ts TIMESTAMP,
                b BOOLEAN, bin VARBINARY(8), big BIGINT, memo CLOB);
INSERT INTO t VALUES (1, 'a', 0, 5e-9, DATE '1970-01-01', TIMESTAMP '1970-01-01 00:00:00',
                      TRUE, X'616263', 0, '长文本');
INSERT INTO t VALUES (2, 'O''Brien', NULL, NULL, DATE '2024-01-02',
                      TIMESTAMP '2024-01-02 03:04:05', FALSE, NULL, NULL, NULL);
-- Names a reference puts into another query, quotes included.
CREATE TABLE people (name VARCHAR(20), city VARCHAR(20));
INSERT INTO people VALUES ('O''Brien', '北京');
INSERT INTO people VALUES ('a', '上海');
INSERT INTO people VALUES ('zz', '广州');
