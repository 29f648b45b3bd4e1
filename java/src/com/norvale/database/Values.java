package com.norvale.database;

import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.sql.Connection;
import java.sql.Date;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.sql.Timestamp;
import java.sql.Types;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.OffsetDateTime;
import java.time.ZoneId;
import java.util.Base64;

/**
 * Type codes of result columns and the typed reads behind them, shared by
 * the one-connection object and the multi-source fetch so both hand out the
 * same values for the same column.
 *
 * Codes: 1 anything else (UTF-8 bytes), 2 32-bit integer, 3 floating and
 * decimal, 4 date, 5 timestamp, 6 boolean, 7 binary, 8 64-bit integer,
 * 9 short text and time, 10 long text, 11 character large object.
 */
public final class Values {
    public static final int BYTES = 1;
    public static final int INT = 2;
    public static final int DOUBLE = 3;
    public static final int DATE = 4;
    public static final int DATETIME = 5;
    public static final int BOOLEAN = 6;
    public static final int BLOB = 7;
    public static final int LONG = 8;
    public static final int STRING = 9;
    public static final int LONGSTRING = 10;
    public static final int CLOB = 11;

    private static final double JULIAN_EPOCH = 2440587.5;

    private Values() {
    }

    /**
     * The code of a column of java.sql.Types type and declared type name.
     * SQLite integers are all 64-bit, and its driver reports DATETIME
     * columns as dates, which would drop their time of day.
     */
    public static int typeCode(int sqlType, String typeName, boolean sqlite) {
        if (sqlite && typeName != null && !typeName.isEmpty()) {
            int code = sqliteCode(typeName.toUpperCase(java.util.Locale.ROOT));
            if (code != 0) {
                return code;
            }
        }
        switch (sqlType) {
        case Types.TINYINT:
        case Types.SMALLINT:
        case Types.INTEGER:
            return sqlite ? LONG : INT;
        case Types.BIGINT:
            return LONG;
        case Types.FLOAT:
        case Types.REAL:
        case Types.DOUBLE:
        case Types.DECIMAL:
        case Types.NUMERIC:
            return DOUBLE;
        case Types.DATE:
            return DATE;
        case Types.TIMESTAMP:
        case Types.TIMESTAMP_WITH_TIMEZONE:
            return DATETIME;
        case Types.BOOLEAN:
        case Types.BIT:
            return BOOLEAN;
        case Types.BINARY:
        case Types.VARBINARY:
        case Types.LONGVARBINARY:
        case Types.BLOB:
            return BLOB;
        case Types.CHAR:
        case Types.VARCHAR:
        case Types.NCHAR:
        case Types.NVARCHAR:
        case Types.TIME:
        case Types.TIME_WITH_TIMEZONE:
            return STRING;
        case Types.LONGVARCHAR:
        case Types.LONGNVARCHAR:
            return LONGSTRING;
        case Types.CLOB:
        case Types.NCLOB:
            return CLOB;
        default:
            return BYTES;
        }
    }

    /**
     * The code of an SQLite column by its declared type, 0 when the name
     * says nothing. The driver's own answer follows the first row's value
     * for some names (a TIME column holding NULL reads as NUMERIC), so the
     * declared name decides, in the order of SQLite's affinity rules. A
     * column without a declared type gets the name of its first value's
     * kind; sqliteCodesByValues gives it the code of all its values.
     */
    private static int sqliteCode(String t) {
        if (t.contains("DATETIME") || t.contains("TIMESTAMP")) {
            return DATETIME;
        }
        if (t.equals("DATE")) {
            return DATE;
        }
        if (t.equals("TIME")) {
            return STRING;
        }
        if (t.startsWith("BOOL")) {
            return BOOLEAN;
        }
        if (t.contains("INT")) {
            return LONG;
        }
        if (t.contains("CLOB")) {
            return CLOB;
        }
        if (t.contains("CHAR") || t.contains("TEXT")) {
            return STRING;
        }
        if (t.contains("BLOB") || t.contains("BINARY")) {
            return BLOB;
        }
        if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("DEC") || t.contains("NUM")) {
            return DOUBLE;
        }
        return 0;
    }

    // Kinds of SQLite values met in a column, as bits.
    private static final int SEEN_INTEGER = 1;
    private static final int SEEN_REAL = 2;
    private static final int SEEN_TEXT = 4;
    private static final int SEEN_BLOB = 8;

    /**
     * The codes of the result columns of sql (by column number, entry 0
     * unused): typeCode of each, and for SQLite sqliteCodesByValues on top.
     */
    static int[] columnCodes(Connection conn, String sql, ResultSetMetaData md, boolean sqlite)
            throws SQLException {
        int n = md.getColumnCount();
        int[] codes = new int[n + 1];
        for (int i = 1; i <= n; i++) {
            codes[i] = typeCode(md.getColumnType(i), md.getColumnTypeName(i), sqlite);
        }
        if (sqlite) {
            sqliteCodesByValues(conn, sql, md, codes);
        }
        return codes;
    }

    /**
     * SQLite types values, not columns: a result column that is no table's
     * column (an expression, a literal, an aggregate, a union's NULL) has no
     * declared type, and for it the driver reports the kind of the value in
     * the row it stands on, a NULL as a number. The codes of such columns
     * (codes by column number, changed in place) come from all their values
     * instead: integers only LONG, numbers DOUBLE, binary only BLOB, and
     * text where text is met or kinds meet (every SQLite value reads as
     * text). A column of NULLs keeps the driver's code. A table's column of
     * a number, date or boolean type keeps its code while its values are of
     * that type, and is read as text (integers and reals as DOUBLE) where
     * they are not (see declaredCode).
     *
     * The values come from a second run of sql on conn while the result of
     * the first is open and unread, so both read the same snapshot. Writes
     * are refused to the second run, so a statement that writes is not run
     * twice: it fails there, and the codes stay as they were.
     */
    static void sqliteCodesByValues(Connection conn, String sql, ResultSetMetaData md, int[] codes) {
        int n = codes.length - 1;
        int[] seen = new int[n + 1];
        boolean[] open = new boolean[n + 1];
        boolean[] declared = new boolean[n + 1];
        int left = 0;
        try {
            for (int i = 1; i <= n; i++) {
                String table = md.getTableName(i);
                declared[i] = table != null && !table.isEmpty();
                // A text first is final: any value reads as text.
                open[i] = declared[i] ? checksDeclared(codes[i]) : codes[i] != STRING;
            }
        } catch (SQLException e) {
            Log.error("column tables", e);
            return;
        }
        tablesOfOtherKinds(conn, md, codes, declared, open);
        for (int i = 1; i <= n; i++) {
            left += open[i] ? 1 : 0;
        }
        if (left == 0) {
            return;
        }
        int queryOnly = -1;
        try (Statement s = conn.createStatement()) {
            try (ResultSet r = s.executeQuery("PRAGMA query_only")) {
                queryOnly = r.next() ? r.getInt(1) : 0;
            }
            s.execute("PRAGMA query_only = 1");
            try (ResultSet r = s.executeQuery(sql)) {
                while (left > 0 && r.next()) {
                    for (int i = 1; i <= n; i++) {
                        if (!open[i]) {
                            continue;
                        }
                        Object o = r.getObject(i);
                        if (o == null) {
                            continue;
                        }
                        int kind = o instanceof String ? SEEN_TEXT
                                : o instanceof byte[] ? SEEN_BLOB
                                : o instanceof Double || o instanceof Float ? SEEN_REAL
                                : SEEN_INTEGER;
                        if (declared[i]) {
                            kind = declaredKind(codes[i], kind, o);
                        }
                        seen[i] |= kind;
                        if ((seen[i] & SEEN_TEXT) != 0 || (seen[i] & SEEN_BLOB) != 0 && seen[i] != SEEN_BLOB) {
                            open[i] = false;
                            left--;
                        }
                    }
                }
            }
        } catch (SQLException e) {
            Log.error("column kinds", e);
            return;
        } finally {
            if (queryOnly >= 0) {
                try (Statement s = conn.createStatement()) {
                    s.execute("PRAGMA query_only = " + queryOnly);
                } catch (SQLException e) {
                    Log.error("query_only", e);
                }
            }
        }
        for (int i = 1; i <= n; i++) {
            if (declared[i]) {
                codes[i] = declaredCode(codes[i], seen[i], md, i);
                continue;
            }
            switch (seen[i]) {
            case 0:
                break;
            case SEEN_INTEGER:
                codes[i] = LONG;
                break;
            case SEEN_REAL:
            case SEEN_INTEGER | SEEN_REAL:
                codes[i] = DOUBLE;
                break;
            case SEEN_BLOB:
                codes[i] = BLOB;
                break;
            default:
                codes[i] = STRING;
                break;
            }
        }
    }

    /**
     * Closes the open table columns (open, by column number, changed in
     * place) whose table holds no value of another kind than the column's
     * type in any row: one scan of each table by SQLite, far cheaper than a
     * second run of the query through the driver, which is left to the
     * columns a table does hold such values in, and to those selected under
     * another name than the table's (they cannot be found in it).
     * A column that the scan fails on stays open.
     */
    private static void tablesOfOtherKinds(Connection conn, ResultSetMetaData md, int[] codes,
            boolean[] declared, boolean[] open) {
        java.util.Map<String, java.util.List<Integer>> byTable = new java.util.LinkedHashMap<>();
        try {
            for (int i = 1; i < codes.length; i++) {
                if (declared[i] && open[i]) {
                    byTable.computeIfAbsent(md.getTableName(i), t -> new java.util.ArrayList<>()).add(i);
                }
            }
        } catch (SQLException e) {
            Log.error("column tables", e);
            return;
        }
        for (java.util.Map.Entry<String, java.util.List<Integer>> entry : byTable.entrySet()) {
            String table = quoted(entry.getKey());
            java.util.Set<String> names = new java.util.HashSet<>();
            try (Statement s = conn.createStatement();
                    ResultSet r = s.executeQuery("PRAGMA table_info(" + table + ")")) {
                while (r.next()) {
                    names.add(r.getString("name").toLowerCase(java.util.Locale.ROOT));
                }
            } catch (SQLException e) {
                Log.error("table columns", e);
                continue;
            }
            java.util.List<Integer> cols = new java.util.ArrayList<>();
            StringBuilder sql = new StringBuilder("select ");
            try {
                for (int i : entry.getValue()) {
                    String name = md.getColumnName(i);
                    if (name == null || !names.contains(name.toLowerCase(java.util.Locale.ROOT))) {
                        continue;
                    }
                    String c = quoted(name);
                    sql.append(cols.isEmpty() ? "" : ", ").append("max(");
                    switch (codes[i]) {
                    case DOUBLE:
                        sql.append("typeof(").append(c).append(") in ('text', 'blob')");
                        break;
                    case DATE:
                    case DATETIME:
                        // A text SQLite reads as a day it does not change; the
                        // check of the driver's run decides about the rest.
                        String t = "trim(replace(" + c + ", '/', '-'))";
                        sql.append("typeof(").append(c).append(") = 'blob' or typeof(").append(c)
                                .append(") = 'text' and coalesce(date(").append(t).append(") <> substr(")
                                .append(t).append(", 1, 10), 1)");
                        break;
                    default:
                        sql.append("typeof(").append(c).append(") not in ('integer', 'null')");
                        break;
                    }
                    sql.append(')');
                    cols.add(i);
                }
            } catch (SQLException e) {
                Log.error("column names", e);
                continue;
            }
            if (cols.isEmpty()) {
                continue;
            }
            sql.append(" from ").append(table);
            try (Statement s = conn.createStatement(); ResultSet r = s.executeQuery(sql.toString())) {
                if (r.next()) {
                    for (int k = 0; k < cols.size(); k++) {
                        open[cols.get(k)] = r.getInt(k + 1) != 0;
                    }
                }
            } catch (SQLException e) {
                Log.error("column kinds of " + entry.getKey(), e);
            }
        }
    }

    /** An SQLite name in double quotes, its quotes doubled. */
    private static String quoted(String name) {
        return '"' + name.replace("\"", "\"\"") + '"';
    }

    /**
     * Whether the values of a table's column of the code are checked
     * against it: numbers, dates, date-times and booleans, which read a
     * value of another kind as something else (0, an empty date). Texts
     * and binary take any value as it is.
     */
    private static boolean checksDeclared(int code) {
        return code == LONG || code == DOUBLE || code == DATE || code == DATETIME || code == BOOLEAN;
    }

    /**
     * The kind a value of a table's column of the code counts as: the
     * value's own kind, except that a date column's text, integer or real
     * is its date while it reads as one, and a number column's integer or
     * real is a number (SEEN_INTEGER, or SEEN_REAL for a real under an
     * integer column); what the column's type cannot read is text.
     */
    private static int declaredKind(int code, int kind, Object value) {
        switch (code) {
        case DATE:
        case DATETIME:
            return kind != SEEN_TEXT || isDateText(value.toString()) ? SEEN_INTEGER : SEEN_TEXT;
        case DOUBLE:
            return kind == SEEN_REAL ? SEEN_INTEGER : kind;
        default:
            return kind;
        }
    }

    /**
     * The code a table's column keeps after its values were seen (kinds as
     * declaredKind counts them): its own while they are of its type, DOUBLE
     * for an integer column with reals, STRING where texts or binary meet
     * it, each value then shown as what it is. A column of mixed kinds is
     * named in a warning, once for the query.
     */
    private static int declaredCode(int code, int seen, ResultSetMetaData md, int col) {
        if ((seen & ~SEEN_INTEGER) == 0) {
            return code;
        }
        int changed = code == LONG && seen == (SEEN_INTEGER | SEEN_REAL) || seen == SEEN_REAL ? DOUBLE : STRING;
        String name;
        try {
            name = md.getColumnLabel(col);
        } catch (SQLException e) {
            name = "#" + col;
        }
        Log.warn("column " + name, "values of other kinds than its declared type; each is shown as it is stored");
        return changed;
    }

    /**
     * Whether an SQLite text reads as a date (yyyy-MM-dd, "/" too), a date
     * and time ("yyyy-MM-dd hh:mm[:ss[.f]]", " " or "T", an offset allowed)
     * or digits of epoch milliseconds, as dateMs reads them. An impossible
     * day (1900-02-29) and other forms (2024-3-5) do not.
     */
    static boolean isDateText(String text) {
        String s = text.trim().replace('/', '-');
        if (s.length() > 8 && s.chars().allMatch(Character::isDigit)) {
            return true;
        }
        try {
            if (s.length() == 10) {
                LocalDate.parse(s);
                return true;
            }
            if (s.length() > 10 && (s.charAt(10) == ' ' || s.charAt(10) == 'T')) {
                String t = s.substring(0, 10) + 'T' + s.substring(11).trim();
                if (t.endsWith("Z") || t.lastIndexOf('+') > 10 || t.lastIndexOf('-') > 10) {
                    OffsetDateTime.parse(t);
                } else {
                    LocalDateTime.parse(t);
                }
                return true;
            }
        } catch (RuntimeException e) {
            return false;
        }
        return false;
    }

    /**
     * Whether an SQLite connection's database stores its texts as UTF-8: a
     * text's bytes as the driver gives them (getBytes) are then the ones
     * getString decodes. False when the question fails (logged).
     */
    public static boolean sqliteUtf8(Connection c) {
        try (Statement s = c.createStatement(); ResultSet r = s.executeQuery("PRAGMA encoding")) {
            return r.next() && "UTF-8".equals(r.getString(1));
        } catch (Throwable t) {
            Log.error("PRAGMA encoding", t);
            return false;
        }
    }

    /**
     * Milliseconds since 1970 UTC of a date or timestamp column, 0 for NULL.
     * The SQLite driver throws on dates stored as text, so SQLite values are
     * read as they are stored: text is parsed, numbers are the driver's own
     * epoch milliseconds (or Julian days when real).
     */
    public static long dateMs(ResultSet rs, int col, int code, boolean sqlite) throws SQLException {
        if (sqlite) {
            Object o = rs.getObject(col);
            if (o == null) {
                return 0;
            }
            if (o instanceof Double || o instanceof Float) {
                return Math.round((((Number) o).doubleValue() - JULIAN_EPOCH) * 86400000.0);
            }
            if (o instanceof Number) {
                return ((Number) o).longValue();
            }
            return parseDateText(o.toString());
        }
        if (code == DATE) {
            Date d = rs.getDate(col);
            return d == null ? 0 : d.getTime();
        }
        Timestamp t = rs.getTimestamp(col);
        return t == null ? 0 : t.getTime();
    }

    /**
     * Date text in local time: "yyyy-MM-dd", with "/" too, optionally
     * followed by " " or "T" and a time with optional fraction and offset;
     * all digits are epoch milliseconds. Unreadable text gives 0.
     */
    public static long parseDateText(String text) {
        String s = text.trim();
        if (s.isEmpty()) {
            return 0;
        }
        long fast = parseCommonDate(s);
        if (fast != Long.MIN_VALUE) {
            return fast;
        }
        try {
            if (s.chars().allMatch(Character::isDigit) && s.length() > 8) {
                return Long.parseLong(s);
            }
            s = s.replace('/', '-');
            if (s.length() == 10) {
                return LocalDate.parse(s).atStartOfDay(ZoneId.systemDefault()).toInstant().toEpochMilli();
            }
            if (s.length() > 10 && (s.charAt(10) == ' ' || s.charAt(10) == 'T')) {
                s = s.substring(0, 10) + 'T' + s.substring(11).trim();
            }
            if (s.endsWith("Z") || s.lastIndexOf('+') > 10 || s.lastIndexOf('-') > 10) {
                return OffsetDateTime.parse(s).toInstant().toEpochMilli();
            }
            return LocalDateTime.parse(s).atZone(ZoneId.systemDefault()).toInstant().toEpochMilli();
        } catch (RuntimeException e) {
            return 0;
        }
    }

    private static int digits(String s, int from, int to) {
        int v = 0;
        for (int i = from; i < to; i++) {
            char c = s.charAt(i);
            if (c < '0' || c > '9') {
                return -1;
            }
            v = v * 10 + (c - '0');
        }
        return v;
    }

    /**
     * "yyyy-MM-dd" and "yyyy-MM-dd HH:mm[:ss[.f...]]" without a formatter:
     * SQLite dates are text, and formatter parsing would cost more than
     * the rest of reading the row. Long.MIN_VALUE for anything else.
     */
    private static long parseCommonDate(String s) {
        int n = s.length();
        if (n < 10 || (s.charAt(4) != '-' && s.charAt(4) != '/') || s.charAt(7) != s.charAt(4)) {
            return Long.MIN_VALUE;
        }
        int year = digits(s, 0, 4);
        int month = digits(s, 5, 7);
        int day = digits(s, 8, 10);
        int hour = 0;
        int minute = 0;
        int second = 0;
        int nanos = 0;
        if (year < 0 || month < 0 || day < 0) {
            return Long.MIN_VALUE;
        }
        if (n > 10) {
            char sep = s.charAt(10);
            if ((sep != ' ' && sep != 'T') || n < 16 || s.charAt(13) != ':') {
                return Long.MIN_VALUE;
            }
            hour = digits(s, 11, 13);
            minute = digits(s, 14, 16);
            int at = 16;
            if (n >= 19 && s.charAt(16) == ':') {
                second = digits(s, 17, 19);
                at = 19;
                if (n > 20 && s.charAt(19) == '.') {
                    int end = n;
                    if (end - 20 > 9) {
                        return Long.MIN_VALUE;
                    }
                    int frac = digits(s, 20, end);
                    if (frac < 0) {
                        return Long.MIN_VALUE;
                    }
                    for (int i = end - 20; i < 9; i++) {
                        frac *= 10;
                    }
                    nanos = frac;
                    at = n;
                }
            }
            if (at != n || hour < 0 || minute < 0 || second < 0) {
                return Long.MIN_VALUE; // offsets and odd forms take the general path
            }
        }
        try {
            return LocalDateTime.of(year, month, day, hour, minute, second, nanos)
                    .atZone(ZoneId.systemDefault()).toInstant().toEpochMilli();
        } catch (RuntimeException e) {
            return 0; // out-of-range fields: not a date
        }
    }

    static byte[] utf8(String s) {
        return s == null ? null : s.getBytes(StandardCharsets.UTF_8);
    }

    /** Text of anything the driver gives, for code 1 and the catch-all. */
    static String anyText(ResultSet rs, int col) throws SQLException {
        Object o = rs.getObject(col);
        if (o == null) {
            return null;
        }
        if (o instanceof byte[]) {
            return new String((byte[]) o, StandardCharsets.UTF_8);
        }
        return rs.getString(col);
    }

    /** Decimal text of a double without exponent; integral values lose ".0". */
    static String decimal(double d) {
        if (Double.isNaN(d) || Double.isInfinite(d)) {
            return Double.toString(d);
        }
        if (d == 0) {
            return "0";
        }
        return BigDecimal.valueOf(d).stripTrailingZeros().toPlainString();
    }

    static String base64(byte[] b) {
        return b == null ? null : Base64.getEncoder().encodeToString(b);
    }
}
