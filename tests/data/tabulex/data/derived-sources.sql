-- Orders per owner, for sources whose query holds a parent's value. One
-- owner's name holds a quote; no owner is named after the text that would
-- widen an unescaped condition.
CREATE TABLE orders (k INTEGER, owner TEXT, amount INTEGER);
INSERT INTO orders VALUES (1, 'O''Brien', 5);
INSERT INTO orders VALUES (2, 'O''Brien', 7);
INSERT INTO orders VALUES (3, 'west', 1);
INSERT INTO orders VALUES (4, 'east', 2);
