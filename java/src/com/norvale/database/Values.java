package com.norvale.database;

import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.sql.Connection;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.sql.Types;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.OffsetDateTime;
import java.time.ZoneId;
import java.time.ZoneOffset;
import java.util.Base64;

/**
 * Type codes of result columns and the typed reads behind them, shared by
 * the one-connection object and the multi-source fetch so both hand out the
 * same values for the same column.
 *
 * Codes: 1 anything else (UTF-8 bytes), 2 32-bit integer, 3 floating and
 * decimal, 4 date, 5 timestamp, 6 boolean, 7 binary, 8 64-bit integer,
 * 9 short text and time, 10 long text, 11 character large object,
 * 12 4-byte float (REAL, float4; SQLite's REAL is a double, code 3).
 * A 4-byte float reads as code 3 does; its own code tells the caller to
 * bind it back as the float it is, which the database widens to compare.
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
    public static final int FLOAT = 12;

    // 1970-01-01 00:00 as a Julian day in milliseconds.
    private static final long JULIAN_EPOCH_MS = 210866760000000L;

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
        case Types.REAL:
            return sqlite ? DOUBLE : FLOAT;
        case Types.FLOAT:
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
            // H2 gives its UUID as 16 bytes; the text is the value as its
            // shell prints it, and as a bound text it finds its rows.
            return "UUID".equalsIgnoreCase(typeName) ? STRING : BLOB;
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
            if (codes[i] == BOOLEAN && !sqlite && bitString(md, i)) {
                codes[i] = STRING;
            }
        }
        if (sqlite) {
            sqliteCodesByValues(conn, sql, md, codes);
        }
        return codes;
    }

    /**
     * Whether a column the driver reports as BIT is a string of bits: the
     * PostgreSQL driver reports boolean and bit(n) alike, by their type
     * names "bool" and "bit". A bit string, bit(1) too, is its 0/1 digits
     * as psql prints them, and goes into a child query as that text, which
     * the server reads as bits (a bit(1) bound as a boolean has no "=").
     */
    private static boolean bitString(ResultSetMetaData md, int col) throws SQLException {
        return md.getColumnType(col) == Types.BIT && "bit".equals(md.getColumnTypeName(col));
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
            try (BoundQuery.Ran ran = BoundQuery.execute(conn, sql, 0)) {
                ResultSet r = ran.result;
                while (r != null && left > 0 && r.next()) {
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

    // ---- Dates, date-times and exact numbers as they cross to the caller ----
    //
    // A DATE crosses as its calendar day (days since 1970-01-01, proleptic
    // Gregorian) and a DATETIME as its wall-clock fields (milliseconds since
    // 1970-01-01 00:00 counted as if every day had 24 hours), so no time
    // zone ever moves them. A timestamp with time zone is the wall clock of
    // its instant in this machine's zone. Two values stand apart:

    /** A date or date-time that is NULL. */
    public static final long NULL_MARK = Long.MIN_VALUE;
    /**
     * A date or date-time that only its text holds (infinity, a date before
     * year 1, digits finer than milliseconds, the wall clock of an hour the
     * zone repeats with its offset, an SQLite text in another form than
     * the one a date goes back in); the text comes with it, as the
     * database's client prints the value or as SQLite stores it.
     */
    public static final long TEXT_MARK = Long.MIN_VALUE + 1;

    // How a column of a code is read, beyond its code.
    public static final int FORM_PLAIN = 0;
    public static final int FORM_ZONED = 1; // timestamp with time zone
    public static final int FORM_EXACT = 2; // a decimal type: read exactly
    public static final int FORM_MONEY = 3; // a currency amount the server writes with signs
    public static final int FORM_STORED = 4; // an SQLite decimal column: read as each value is stored
    public static final int FORM_FLOAT = 5; // a 4-byte float (REAL, float4)

    /** The forms of the result columns (by column number, entry 0 unused). */
    static int[] columnForms(ResultSetMetaData md, int[] codes, boolean sqlite) throws SQLException {
        int[] forms = new int[codes.length];
        if (sqlite) {
            // A DECIMAL or NUMERIC column keeps whole numbers as 64-bit
            // integers, which a double would round past 2^53.
            for (int i = 1; i < codes.length; i++) {
                String name = md.getColumnTypeName(i);
                name = name == null ? "" : name.toUpperCase(java.util.Locale.ROOT);
                if (codes[i] == DOUBLE && (name.contains("DEC") || name.contains("NUM"))) {
                    forms[i] = FORM_STORED;
                }
            }
            return forms;
        }
        for (int i = 1; i < codes.length; i++) {
            int type = md.getColumnType(i);
            String name = md.getColumnTypeName(i);
            name = name == null ? "" : name.toLowerCase(java.util.Locale.ROOT);
            if (codes[i] == DATETIME && (type == Types.TIMESTAMP_WITH_TIMEZONE
                    || name.equals("timestamptz") || name.contains("with time zone"))) {
                forms[i] = FORM_ZONED;
            } else if (codes[i] == DOUBLE && name.equals("money")) {
                forms[i] = FORM_MONEY;
            } else if (codes[i] == DOUBLE && (type == Types.DECIMAL || type == Types.NUMERIC)) {
                forms[i] = FORM_EXACT;
            } else if (codes[i] == FLOAT) {
                forms[i] = FORM_FLOAT;
            }
        }
        return forms;
    }

    /**
     * The day (DATE) or wall-clock milliseconds (DATETIME) of a column's
     * value; NULL_MARK for NULL; TEXT_MARK with the database's text in
     * text[0] for a value that no date holds.
     */
    public static long dayOrClock(ResultSet rs, int col, int code, int form, boolean sqlite, String[] text)
            throws SQLException {
        LocalDateTime t;
        if (sqlite) {
            Object o = rs.getObject(col);
            if (o == null) {
                return NULL_MARK;
            }
            if (o instanceof Number) {
                t = sqliteNumberDate(((Number) o).doubleValue());
            } else {
                // SQLite has no date kind: a text in any other form than the
                // one a date (-time) is given back in is a text, shown and
                // bound as stored.
                String s = o.toString();
                t = parseDateText(s);
                if (t != null && !givenBackForm(s, code)) {
                    t = null;
                }
            }
            if (t == null) {
                text[0] = o.toString();
                return TEXT_MARK;
            }
        } else {
            try {
                if (code == DATE) {
                    LocalDate d = rs.getObject(col, LocalDate.class);
                    if (d == null) {
                        return NULL_MARK;
                    }
                    t = d.equals(LocalDate.MAX) || d.equals(LocalDate.MIN) ? null : d.atStartOfDay();
                } else if (form == FORM_ZONED) {
                    OffsetDateTime z = rs.getObject(col, OffsetDateTime.class);
                    if (z == null) {
                        return NULL_MARK;
                    }
                    if (z.equals(OffsetDateTime.MAX) || z.equals(OffsetDateTime.MIN)) {
                        t = null;
                    } else {
                        java.time.ZonedDateTime here = z.atZoneSameInstant(ZoneId.systemDefault());
                        t = here.toLocalDateTime();
                        // A wall clock the zone shows twice (the hour repeated in
                        // autumn) is two instants: its offset tells them apart.
                        if (t.getYear() >= 1 && t.getYear() <= 9999
                                && here.getZone().getRules().getValidOffsets(t).size() > 1) {
                            text[0] = dayOrClockText(t, 1) + offsetText(here.getOffset());
                            return TEXT_MARK;
                        }
                    }
                } else {
                    t = rs.getObject(col, LocalDateTime.class);
                    if (t == null) {
                        return NULL_MARK;
                    }
                    if (t.equals(LocalDateTime.MAX) || t.equals(LocalDateTime.MIN)) {
                        t = null;
                    }
                }
            } catch (SQLException | RuntimeException e) {
                t = null; // no date the driver can give: its text
            }
            if (t == null || t.getYear() < 1 || t.getYear() > 9999) {
                String s = rs.getString(col);
                if (s == null) {
                    return NULL_MARK;
                }
                text[0] = s;
                return TEXT_MARK;
            }
        }
        if (code == DATE) {
            return t.toLocalDate().toEpochDay();
        }
        // Milliseconds cross as a number; finer digits only as text.
        if (t.getNano() % 1_000_000 != 0) {
            text[0] = dayOrClockText(t, 3);
            return TEXT_MARK;
        }
        return wallMs(t);
    }

    /**
     * Whether a text parseDateText read is in the form a date (-time) goes
     * back into a query in: yyyy-MM-dd for a DATE; yyyy-MM-dd HH:mm:ss for
     * a DATETIME, with the fraction of the second, when it has one, in
     * three digits or more and without trailing zeros beyond them.
     */
    static boolean givenBackForm(String s, int code) {
        int n = s.length();
        if (n < 10 || s.charAt(4) != '-' || s.charAt(7) != '-') {
            return false;
        }
        if (code == DATE) {
            return n == 10;
        }
        if (n < 19 || s.charAt(10) != ' ' || s.charAt(13) != ':' || s.charAt(16) != ':') {
            return false;
        }
        if (n == 19) {
            return true;
        }
        if (s.charAt(19) != '.' || n < 23 || (n == 23 ? s.endsWith("000") : s.charAt(n - 1) == '0')) {
            return false;
        }
        for (int i = 20; i < n; i++) {
            if (s.charAt(i) < '0' || s.charAt(i) > '9') {
                return false; // an offset
            }
        }
        return true;
    }

    /**
     * The fields of a number in an SQLite date column, as SQLite's date
     * functions read it with the 'auto' modifier: 0 to 5373484.5 a Julian
     * day number, otherwise Unix seconds (UTC fields, as datetime() gives
     * them) up to 9999-12-31 23:59:59. Null for any other number.
     */
    static LocalDateTime sqliteNumberDate(double v) {
        if (v >= 0 && v < 5373484.5) {
            return ofWallMs(Math.round(v * 86400000.0) - JULIAN_EPOCH_MS);
        }
        if (v >= -210866760000.0 && v <= 253402300799.0) {
            return ofWallMs(Math.round(v * 1000.0));
        }
        return null; // NaN too
    }

    /**
     * A date-time as the database clients print it: yyyy-MM-dd HH:mm:ss and
     * the fraction of the second without its trailing zeros, at least
     * minDigits of it (3: milliseconds as the caller's own date-times
     * write them, the form SQLite stores them in).
     */
    static String dayOrClockText(LocalDateTime t, int minDigits) {
        String text = String.format(java.util.Locale.ROOT, "%04d-%02d-%02d %02d:%02d:%02d", t.getYear(),
                t.getMonthValue(), t.getDayOfMonth(), t.getHour(), t.getMinute(), t.getSecond());
        int nano = t.getNano();
        if (nano == 0) {
            return text;
        }
        String fraction = String.format(java.util.Locale.ROOT, "%09d", nano);
        int end = fraction.length();
        while (fraction.charAt(end - 1) == '0') {
            end--;
        }
        return text + '.' + fraction.substring(0, Math.max(end, minDigits));
    }

    /** An offset as PostgreSQL prints it: +hh, +hh:mm or +hh:mm:ss. */
    static String offsetText(ZoneOffset offset) {
        int total = offset.getTotalSeconds();
        int abs = Math.abs(total);
        String text = String.format(java.util.Locale.ROOT, "%c%02d", total < 0 ? '-' : '+', abs / 3600);
        if (abs % 3600 != 0) {
            text += String.format(java.util.Locale.ROOT, ":%02d", abs / 60 % 60);
        }
        if (abs % 60 != 0) {
            text += String.format(java.util.Locale.ROOT, ":%02d", abs % 60);
        }
        return text;
    }

    static long wallMs(LocalDateTime t) {
        return t.toEpochSecond(ZoneOffset.UTC) * 1000 + t.getNano() / 1_000_000;
    }

    static LocalDateTime ofWallMs(long ms) {
        return LocalDateTime.ofEpochSecond(Math.floorDiv(ms, 1000L),
                (int) Math.floorMod(ms, 1000L) * 1_000_000, ZoneOffset.UTC);
    }

    private static LocalDateTime ofInstant(long ms) {
        return LocalDateTime.ofInstant(java.time.Instant.ofEpochMilli(ms), ZoneId.systemDefault());
    }

    /** The text form of dayOrClock's number, as getValueByIndex gives it. */
    static String dayOrClockText(long v, int code) {
        if (code == DATE) {
            return LocalDate.ofEpochDay(v).toString();
        }
        LocalDateTime t = ofWallMs(v);
        return String.format(java.util.Locale.ROOT, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.getYear(),
                t.getMonthValue(), t.getDayOfMonth(), t.getHour(), t.getMinute(), t.getSecond(),
                t.getNano() / 1_000_000);
    }

    /**
     * A number of a DOUBLE or FLOAT column. Decimal types and currency amounts are
     * read exactly: a value gives NaN and its plain decimal text (no zeros
     * after the last significant decimal) in exact[0], so the caller never
     * sees it through a double. An SQLite decimal column gives a stored
     * integer the same way and a stored real as itself. A currency amount
     * the server writes with signs and group separators ($1,234.56,
     * ($5.00)) is read from that text. A 4-byte float is given as the
     * double it widens to (1.100000023841858 for 1.1), which the reader
     * shows by the float's shortest text. NULL gives 0 with wasNull set.
     */
    public static double number(ResultSet rs, int col, int form, String[] exact) throws SQLException {
        BigDecimal b;
        if (form == FORM_EXACT) {
            try {
                b = rs.getBigDecimal(col);
            } catch (SQLException e) {
                return rs.getDouble(col); // NaN and infinities of decimal types
            }
        } else if (form == FORM_STORED) {
            Object o = rs.getObject(col);
            if (o instanceof Integer || o instanceof Long) {
                exact[0] = Long.toString(((Number) o).longValue());
                return Double.NaN;
            }
            return rs.getDouble(col);
        } else if (form == FORM_MONEY) {
            String s = rs.getString(col);
            if (s == null) {
                return 0;
            }
            b = moneyValue(s);
            if (b == null) {
                exact[0] = s;
                return Double.NaN;
            }
        } else if (form == FORM_FLOAT) {
            // The float itself, widened exactly; the reader shows it by the
            // float's shortest text.
            float f = rs.getFloat(col);
            return rs.wasNull() ? 0 : (double) f;
        } else {
            return rs.getDouble(col);
        }
        if (b == null) {
            return 0;
        }
        exact[0] = exactText(b);
        return Double.NaN;
    }

    /** One text per value: 1.50 and 1.5 give "1.5", a zero "0". */
    static String exactText(BigDecimal b) {
        return b.signum() == 0 ? "0" : b.stripTrailingZeros().toPlainString();
    }

    // The amount of a currency text: its digits and decimal point, negative
    // with a minus sign or in parentheses; null when it holds no digits.
    static BigDecimal moneyValue(String s) {
        StringBuilder digits = new StringBuilder(s.length());
        boolean negative = false;
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c >= '0' && c <= '9' || c == '.') {
                digits.append(c);
            } else if (c == '-' || c == '(') {
                negative = true;
            }
        }
        try {
            BigDecimal b = new BigDecimal(digits.toString());
            return negative ? b.negate() : b;
        } catch (NumberFormatException e) {
            return null;
        }
    }

    /**
     * Date text as its fields: "yyyy-MM-dd", with "/" too, optionally
     * followed by " " or "T" and a time with optional fraction; a time with
     * an offset is the wall clock of its instant here; all digits are epoch
     * milliseconds. Null for text that is no date.
     */
    public static LocalDateTime parseDateText(String text) {
        String s = text.trim();
        if (s.isEmpty()) {
            return null;
        }
        LocalDateTime fast = parseCommonDate(s);
        if (fast != null) {
            return fast == NO_DATE ? null : fast;
        }
        try {
            if (s.chars().allMatch(Character::isDigit) && s.length() > 8) {
                return ofInstant(Long.parseLong(s));
            }
            s = s.replace('/', '-');
            if (s.length() == 10) {
                return LocalDate.parse(s).atStartOfDay();
            }
            if (s.length() > 10 && (s.charAt(10) == ' ' || s.charAt(10) == 'T')) {
                s = s.substring(0, 10) + 'T' + s.substring(11).trim();
            }
            if (s.endsWith("Z") || s.lastIndexOf('+') > 10 || s.lastIndexOf('-') > 10) {
                return OffsetDateTime.parse(s).atZoneSameInstant(ZoneId.systemDefault()).toLocalDateTime();
            }
            return LocalDateTime.parse(s);
        } catch (RuntimeException e) {
            return null;
        }
    }

    // parseCommonDate's answer for the common form with fields out of range.
    private static final LocalDateTime NO_DATE = LocalDateTime.MIN;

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
     * the rest of reading the row. Null for anything else, NO_DATE for
     * fields out of range.
     */
    private static LocalDateTime parseCommonDate(String s) {
        int n = s.length();
        if (n < 10 || (s.charAt(4) != '-' && s.charAt(4) != '/') || s.charAt(7) != s.charAt(4)) {
            return null;
        }
        int year = digits(s, 0, 4);
        int month = digits(s, 5, 7);
        int day = digits(s, 8, 10);
        int hour = 0;
        int minute = 0;
        int second = 0;
        int nanos = 0;
        if (year < 0 || month < 0 || day < 0) {
            return null;
        }
        if (n > 10) {
            char sep = s.charAt(10);
            if ((sep != ' ' && sep != 'T') || n < 16 || s.charAt(13) != ':') {
                return null;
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
                        return null;
                    }
                    int frac = digits(s, 20, end);
                    if (frac < 0) {
                        return null;
                    }
                    for (int i = end - 20; i < 9; i++) {
                        frac *= 10;
                    }
                    nanos = frac;
                    at = n;
                }
            }
            if (at != n || hour < 0 || minute < 0 || second < 0) {
                return null; // offsets and odd forms take the general path
            }
        }
        try {
            return LocalDateTime.of(year, month, day, hour, minute, second, nanos);
        } catch (RuntimeException e) {
            return NO_DATE; // out-of-range fields: not a date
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

    private static final char[] HEX = "0123456789abcdef".toCharArray();

    /** Binary as the database's own hex form, "\\x00ff41"; null for null. */
    static String hex(byte[] b) {
        if (b == null) {
            return null;
        }
        char[] out = new char[2 + 2 * b.length];
        out[0] = '\\';
        out[1] = 'x';
        for (int i = 0; i < b.length; i++) {
            out[2 + 2 * i] = HEX[(b[i] >> 4) & 15];
            out[3 + 2 * i] = HEX[b[i] & 15];
        }
        return new String(out);
    }
}
