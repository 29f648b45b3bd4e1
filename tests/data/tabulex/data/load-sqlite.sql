-- A second connection for loads of many sources in one call.
CREATE TABLE items (k INTEGER, label TEXT, price REAL, day DATE);
INSERT INTO items VALUES (1, '苹果', 1.5, '2024-01-02');
INSERT INTO items VALUES (2, NULL, NULL, NULL);
