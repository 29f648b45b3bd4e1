-- Look-ups and merged sources, run on an H2 and on an SQLite database.
-- A dictionary whose key 1 comes twice.
CREATE TABLE dict (k INTEGER, label VARCHAR(20), n INTEGER);
INSERT INTO dict VALUES (1, 'one', 10);
INSERT INTO dict VALUES (2, 'two', 20);
INSERT INTO dict VALUES (1, 'uno', 11);
-- A name that would end an unescaped literal and start a second statement.
CREATE TABLE guarded (name VARCHAR(40));
INSERT INTO guarded VALUES ('x''; DELETE FROM guarded; --');
INSERT INTO guarded VALUES ('y');
-- Parts of merged sources: two of the same fields, one with a field more.
CREATE TABLE s2019 (id INTEGER, region VARCHAR(20), sold DATE);
INSERT INTO s2019 VALUES (1, 'east', '2019-01-02');
INSERT INTO s2019 VALUES (2, 'west', '2019-03-04');
INSERT INTO s2019 VALUES (3, 'O''Neil', '2019-05-06');
CREATE TABLE s2020 (id INTEGER, region VARCHAR(20), sold DATE);
INSERT INTO s2020 VALUES (4, 'north', '2020-01-02');
INSERT INTO s2020 VALUES (5, 'south', '2020-03-04');
CREATE TABLE s2021 (id INTEGER, region VARCHAR(20), sold DATE, extra INTEGER);
INSERT INTO s2021 VALUES (6, 'east', '2021-01-02', 0);
