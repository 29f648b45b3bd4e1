-- The demo database of the platform folder: the start-up connection test
-- reads one row of 销量, and example reports use the rest.
CREATE TABLE 销量 (
    id       INTEGER PRIMARY KEY,
    地区     VARCHAR(20) NOT NULL,
    产品     TEXT,
    数量     INTEGER,
    单价     DECIMAL(10, 2),
    日期     DATE,
    更新时间 TIMESTAMP,
    已结算   BOOLEAN,
    备注     TEXT
);
INSERT INTO 销量 VALUES (1, '华东', '笔记本', 120, 12.5, '2024-01-05', '2024-01-05 09:30:00', 1, '首批');
INSERT INTO 销量 VALUES (2, '华东', '钢笔', 80, 25.0, '2024-01-12', '2024-01-12 14:05:10', 0, NULL);
INSERT INTO 销量 VALUES (3, '华北', '笔记本', 95, 12.5, '2024-02-01', '2024-02-01 08:00:00', 1, 'Ünïcode ✓ 𠀀');
INSERT INTO 销量 VALUES (4, '华南', '墨水', NULL, 8.75, '2024-02-20', NULL, 0, '');
INSERT INTO 销量 VALUES (5, '华南', '钢笔', 60, 24.0, NULL, '2024-03-03 17:45:00', NULL, 'Pens, "fine"');
INSERT INTO 销量 VALUES (6, '西部', '笔记本', 0, 0, '2024-03-15', '2024-03-15 12:00:00', 1, '零');
