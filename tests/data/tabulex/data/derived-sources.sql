-- Orders per owner, for sources whose query holds a parent's value. One
-- owner's name holds a quote; no owner is named after the text that would
-- widen an unescaped condition.
CREATE TABLE orders (k INTEGER, owner TEXT, amount INTEGER);
INSERT INTO orders VALUES (1, 'O''Brien', 5);
INSERT INTO orders VALUES (2, 'O''Brien', 7);
INSERT INTO orders VALUES (3, 'west', 1);
INSERT INTO orders VALUES (4, 'east', 2);
-- Rows a query finds only while every value put into it stays one value:
-- n holds texts that read as a reference or a parameter, m the text that,
-- read again unquoted, would widen the condition to every row.
CREATE TABLE pairs (k INTEGER, n TEXT, m TEXT);
INSERT INTO pairs VALUES (1, '[b].[y]', ') or 1=1 --');
INSERT INTO pairs VALUES (2, '@{dept}', ') or 1=1 --');
INSERT INTO pairs VALUES (3, 'p', 'q');
