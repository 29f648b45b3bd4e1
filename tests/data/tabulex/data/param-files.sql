-- The combo cascade, custom list and infinite tree of the parameter-file
-- fixture. Region codes hold a quote and a text that would end an unescaped
-- literal and start a second statement; their cities must still be found.
CREATE TABLE region (code VARCHAR(40), name VARCHAR(40), pos INTEGER);
INSERT INTO region VALUES ('E', '华东', 1);
INSERT INTO region VALUES ('O''Brien', 'O''Brien county', 2);
INSERT INTO region VALUES ('x''; DELETE FROM city; --', 'Second statement', 3);
CREATE TABLE city (id INTEGER, region VARCHAR(40), name VARCHAR(40));
INSERT INTO city VALUES (1, 'E', '上海');
INSERT INTO city VALUES (2, 'E', '杭州');
INSERT INTO city VALUES (3, 'O''Brien', 'Cork');
INSERT INTO city VALUES (4, 'x''; DELETE FROM city; --', 'Nowhere');
INSERT INTO city VALUES (5, 'E', '南京');
CREATE TABLE org (id INTEGER, pid INTEGER, name VARCHAR(40));
INSERT INTO org VALUES (10, 0, 'Head office');
INSERT INTO org VALUES (11, 10, 'Sales');
INSERT INTO org VALUES (12, 10, 'R&D <lab>');
-- Parent values that read as a field reference and as a parameter: a child
-- level finds only its own rows while each stays one value.
CREATE TABLE kept (code VARCHAR(40), name VARCHAR(40), pos INTEGER);
INSERT INTO kept VALUES ('[a].[b]', 'reference', 1);
INSERT INTO kept VALUES ('@{x}', 'parameter', 2);
CREATE TABLE kept_child (id INTEGER, parent VARCHAR(40), name VARCHAR(40));
INSERT INTO kept_child VALUES (1, '[a].[b]', 'under reference');
INSERT INTO kept_child VALUES (2, '@{x}', 'under parameter');
INSERT INTO kept_child VALUES (3, 'none', 'under neither');
