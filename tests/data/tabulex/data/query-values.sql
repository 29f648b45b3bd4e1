-- Stock of two owners, one row of them secret. A query whose values stay
-- values finds alice's open row only; a value that could change what the
-- query does (a comment opened after "0-", a text read as SQL) finds more.
-- Run on SQLite and on H2.
CREATE TABLE stock (k INTEGER, qty INTEGER, owner VARCHAR(20), secret INTEGER);
INSERT INTO stock VALUES (1, 5, 'alice', 0);
INSERT INTO stock VALUES (2, 5, 'bob', 0);
INSERT INTO stock VALUES (3, 5, 'alice', 1);
