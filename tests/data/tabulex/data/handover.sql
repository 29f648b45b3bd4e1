-- Values of every kind for the hand-over scenario, on H2 and SQLite alike:
-- dates a time zone would move (before 1970, the epoch itself, a summer-time
-- gap in Asia/Shanghai), NULL beside each kind, numbers a rounding would
-- merge, texts under a number-designed cell, and NULL beside the empty text.
CREATE TABLE dates (k INTEGER, d DATE, ts TIMESTAMP);
INSERT INTO dates VALUES (1, '1965-07-04', '1965-07-04 12:00:00');
INSERT INTO dates VALUES (2, '1969-08-20', '1988-04-17 02:30:00');
INSERT INTO dates VALUES (3, '1900-01-01', '2024-03-05 09:07:05');
INSERT INTO dates VALUES (4, '1940-06-03', '1900-02-28 12:00:00');
INSERT INTO dates VALUES (5, '1970-01-01', '1970-01-01 00:00:00');
INSERT INTO dates VALUES (6, NULL, NULL);
CREATE TABLE flags (k INTEGER, b BOOLEAN, t VARCHAR(10));
INSERT INTO flags VALUES (1, TRUE, 'x');
INSERT INTO flags VALUES (2, FALSE, '7');
INSERT INTO flags VALUES (3, NULL, NULL);
INSERT INTO flags VALUES (4, TRUE, 'x');
CREATE TABLE nums (k INTEGER, x DOUBLE PRECISION);
INSERT INTO nums VALUES (1, 0.123456789);
INSERT INTO nums VALUES (2, 0.12345679);
INSERT INTO nums VALUES (3, 1e-10);
INSERT INTO nums VALUES (4, 1e-9);
INSERT INTO nums VALUES (5, NULL);
CREATE TABLE decs (k INTEGER, m DECIMAL(30, 10));
INSERT INTO decs VALUES (1, 12345678901234567890.1234567891);
INSERT INTO decs VALUES (2, 12345678901234567890.1234567892);
INSERT INTO decs VALUES (3, 0.0000000001);
INSERT INTO decs VALUES (4, NULL);
CREATE TABLE texts (k INTEGER, t VARCHAR(10));
INSERT INTO texts VALUES (1, NULL);
INSERT INTO texts VALUES (2, '');
INSERT INTO texts VALUES (3, 'a');
INSERT INTO texts VALUES (4, NULL);
INSERT INTO texts VALUES (5, '');
