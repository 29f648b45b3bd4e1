-- PostgreSQL's own kinds for the hand-over scenario: money beyond 999.99,
-- infinite and BC dates, timestamps with and without zone, binary, exact
-- decimals and NULL beside each.
CREATE TABLE pg_money (k INTEGER, m MONEY);
INSERT INTO pg_money VALUES (1, 999.99);
INSERT INTO pg_money VALUES (2, 1000.00);
INSERT INTO pg_money VALUES (3, -1234.56);
INSERT INTO pg_money VALUES (4, NULL);
CREATE TABLE pg_dates (k INTEGER, d DATE, ts TIMESTAMP, tz TIMESTAMPTZ);
INSERT INTO pg_dates VALUES (1, 'infinity', 'infinity', '2024-03-05 09:07:05+00');
INSERT INTO pg_dates VALUES (2, '-infinity', '-infinity', NULL);
INSERT INTO pg_dates VALUES (3, '0044-03-15 BC', '0044-03-15 12:00:00 BC', NULL);
INSERT INTO pg_dates VALUES (4, '1965-07-04', '1988-04-17 02:30:00', NULL);
INSERT INTO pg_dates VALUES (5, '1970-01-01', '2024-03-05 09:07:05.123', NULL);
INSERT INTO pg_dates VALUES (6, NULL, NULL, NULL);
CREATE TABLE pg_bin (k INTEGER, b BYTEA);
INSERT INTO pg_bin VALUES (1, '\x00ff41');
INSERT INTO pg_bin VALUES (2, '\x');
INSERT INTO pg_bin VALUES (3, NULL);
CREATE TABLE pg_decs (k INTEGER, m NUMERIC(38, 10), b BOOLEAN);
INSERT INTO pg_decs VALUES (1, 1234567890123456789.0123456789, TRUE);
INSERT INTO pg_decs VALUES (2, 0.0000000001, FALSE);
INSERT INTO pg_decs VALUES (3, NULL, NULL);
