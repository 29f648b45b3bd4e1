-- Choices of a region combo box beside the link fixture (links.sql): the
-- query orders the regions by k, which is neither the order of their codes
-- nor of their names; one name holds the marker that stands for a comma
-- inside a choice.
CREATE TABLE regions (k INTEGER, code TEXT, name TEXT);
INSERT INTO regions VALUES (2, 'N', 'North@#&Upper');
INSERT INTO regions VALUES (1, 'S', 'South');
INSERT INTO regions VALUES (3, 'E', 'East');
