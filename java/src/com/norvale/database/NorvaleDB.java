package com.norvale.database;

import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

/**
 * One database connection and the result of its last query, read column by
 * column for the current row. Columns count from 1.
 *
 * Called through JNI: every public method catches Throwable, logs it on
 * stderr (credentials blanked out) and returns its empty value (false, 0,
 * null), because a Java exception left pending would poison the caller's
 * next call.
 */
public class NorvaleDB {
    private final ConnFile connFile = new ConnFile();
    private Connection conn;
    private String connUrl;
    private Properties connProps;
    private boolean sqlite;
    // An SQLite database whose texts are stored as UTF-8: a text's bytes as
    // the driver gives them (getBytes) are the ones getString decodes.
    private boolean sqliteUtf8;
    private long lastConnectTime;

    private Statement stmt;
    private ResultSet rs;
    private int fieldCount;
    private int[] codes = new int[0];
    private int[] forms = new int[0];
    private String[] names = new String[0];
    // Whether the last read of each column (index = column) was NULL.
    private boolean[] lastNull = new boolean[1];
    // The text of each column's last read when its kind could not hold the
    // value (see getSpecialTextByIndex); null otherwise.
    private String[] lastText = new String[1];
    private final String[] textOut = new String[1];

    // ---- block reads (see prepareBlock) ----
    private int[] blockKinds;
    private String[][] blockStrings;
    private byte[][][] blockBytes;
    private int[][] blockInts;
    private long[][] blockLongs;
    private double[][] blockDoubles;
    private boolean[][] blockBools;
    private boolean[][] blockNulls;
    private boolean[] blockNullSeen;
    private String[][] blockTexts;
    private boolean[] blockTextSeen;
    private int blockCapacity;
    // The result ended (or its next row failed): no more blocks.
    private boolean blockDone;

    public NorvaleDB() {
        Drivers.prepare();
    }

    public boolean setConnFileName(String path) {
        try {
            return connFile.setPath(path);
        } catch (Throwable t) {
            Log.error("setConnFileName", t);
            return false;
        }
    }

    /** Modification time of the connection file in ms; 0 without one. */
    public long getLastUpdateTime() {
        try {
            return connFile.lastModified();
        } catch (Throwable t) {
            Log.error("getLastUpdateTime", t);
            return 0;
        }
    }

    /** The connection's JDBC URL without credentials; null when unknown or refused. */
    public String getConnURL(String name) {
        try {
            ConnFile.Entry e = connFile.find(name);
            return e == null || e.refused ? null : e.url;
        } catch (Throwable t) {
            Log.error("getConnURL", t);
            return null;
        }
    }

    public long getLastConnectTime() {
        try {
            return lastConnectTime;
        } catch (Throwable t) {
            Log.error("getLastConnectTime", t);
            return 0;
        }
    }

    /** Closes the result and the connection; the object can connect again. */
    public boolean disConnect() {
        try {
            closeResult();
            if (conn != null) {
                Connection c = conn;
                conn = null;
                connUrl = null;
                connProps = null;
                c.close();
            }
            lastConnectTime = 0;
            return true;
        } catch (Throwable t) {
            Log.error("disConnect", t);
            conn = null;
            connUrl = null;
            connProps = null;
            lastConnectTime = 0;
            return false;
        }
    }

    /**
     * Connects to url (the named connection's URL when url is empty) with
     * the named connection's credentials. Cheap when already connected to
     * that URL.
     */
    public boolean connect(String name, String url) {
        try {
            // Uploads write through this connection.
            ConnFile.Target t = connFile.resolve(name, url, "connect", ConnFile.Access.READ_WRITE);
            if (t == null) {
                return false;
            }
            Properties props = t.props;
            // Same URL and credentials: the open connection serves.
            if (conn != null && t.url.equals(connUrl) && props.equals(connProps) && isAlive(conn)) {
                return true;
            }
            disConnect();
            attach(t.url, props);
            return true;
        } catch (Throwable t) {
            Log.error("connect " + name, t);
            conn = null;
            connUrl = null;
            connProps = null;
            return false;
        }
    }

    // Opens the ordinary connection to url.
    private void attach(String url, Properties props) throws SQLException {
        conn = DriverManager.getConnection(url, props);
        try {
            Drivers.boundSession(conn, url);
        } catch (SQLException e) {
            conn.close();
            conn = null;
            throw e;
        }
        connUrl = url;
        connProps = props;
        sqlite = url.startsWith("jdbc:sqlite:");
        sqliteUtf8 = sqlite && Values.sqliteUtf8(conn);
        lastConnectTime = System.currentTimeMillis();
    }

    private static boolean isAlive(Connection c) {
        try {
            return !c.isClosed();
        } catch (SQLException e) {
            return false;
        }
    }

    /**
     * Runs sql after closing the previous result. fetchHint is a fetch-size
     * hint for the driver, never a row cap (0: the driver's default).
     */
    public boolean open(String sql, int fetchHint) {
        try {
            closeResult();
            if (conn == null) {
                Log.warn("open", "not connected");
                return false;
            }
            // A statement with values binds them (BoundQuery); a plain one
            // runs as it stands.
            BoundQuery.Ran ran = BoundQuery.execute(conn, sql, fetchHint);
            stmt = ran.statement;
            rs = ran.result;
            if (rs != null) {
                ResultSetMetaData md = rs.getMetaData();
                fieldCount = md.getColumnCount();
                names = new String[fieldCount + 1];
                for (int i = 1; i <= fieldCount; i++) {
                    String label = md.getColumnLabel(i);
                    names[i] = label != null ? label : md.getColumnName(i);
                }
                codes = Values.columnCodes(conn, sql, md, sqlite);
                forms = Values.columnForms(md, codes, sqlite);
                lastNull = new boolean[fieldCount + 1];
                lastText = new String[fieldCount + 1];
            }
            return true;
        } catch (Throwable t) {
            Log.error("open", t);
            closeResult();
            return false;
        }
    }

    /** Ends the current result; the connection stays. */
    public boolean close() {
        try {
            closeResult();
            return true;
        } catch (Throwable t) {
            Log.error("close", t);
            return false;
        }
    }

    private void closeResult() {
        ResultSet r = rs;
        Statement s = stmt;
        rs = null;
        stmt = null;
        fieldCount = 0;
        codes = new int[0];
        forms = new int[0];
        names = new String[0];
        lastNull = new boolean[1];
        lastText = new String[1];
        dropBlock();
        try {
            if (r != null) {
                r.close();
            }
        } catch (Throwable t) {
            Log.error("close result", t);
        }
        try {
            if (s != null) {
                s.close();
            }
        } catch (Throwable t) {
            Log.error("close statement", t);
        }
    }

    public int getFieldCount() {
        try {
            return fieldCount;
        } catch (Throwable t) {
            Log.error("getFieldCount", t);
            return 0;
        }
    }

    public int getFieldTypeByIndex(int col) {
        try {
            return col >= 1 && col <= fieldCount ? codes[col] : 0;
        } catch (Throwable t) {
            Log.error("getFieldTypeByIndex", t);
            return 0;
        }
    }

    public String getFieldNameByIndex(int col) {
        try {
            return col >= 1 && col <= fieldCount ? names[col] : null;
        } catch (Throwable t) {
            Log.error("getFieldNameByIndex", t);
            return null;
        }
    }

    public boolean next() {
        try {
            if (rs == null) {
                return false;
            }
            return rs.next();
        } catch (Throwable t) {
            Log.error("next", t);
            return false;
        }
    }

    private boolean readable(int col) {
        return rs != null && col >= 1 && col <= fieldCount;
    }

    private void mark(int col, boolean isNull) {
        lastNull[col] = isNull;
    }

    // A read that threw gave the empty value: it counts as NULL, never as
    // whatever the column's read before it was.
    private void failed(int col) {
        if (col >= 1 && col < lastNull.length) {
            lastNull[col] = true;
        }
    }

    public String getStringValueByIndex(int col) {
        try {
            if (!readable(col)) {
                return null;
            }
            String s = rs.getString(col);
            mark(col, s == null);
            return s;
        } catch (Throwable t) {
            Log.error("getStringValueByIndex", t);
            failed(col);
            return null;
        }
    }

    public byte[] getBytesValueByIndex(int col) {
        try {
            if (!readable(col)) {
                return null;
            }
            String s = Values.anyText(rs, col);
            mark(col, s == null);
            return Values.utf8(s);
        } catch (Throwable t) {
            Log.error("getBytesValueByIndex", t);
            failed(col);
            return null;
        }
    }

    public byte[] getBlobValueByIndex(int col) {
        try {
            if (!readable(col)) {
                return null;
            }
            byte[] b = rs.getBytes(col);
            mark(col, b == null);
            return b;
        } catch (Throwable t) {
            Log.error("getBlobValueByIndex", t);
            failed(col);
            return null;
        }
    }

    public byte[] getClobValueByIndex(int col) {
        try {
            if (!readable(col)) {
                return null;
            }
            String s = rs.getString(col);
            mark(col, s == null);
            return Values.utf8(s);
        } catch (Throwable t) {
            Log.error("getClobValueByIndex", t);
            failed(col);
            return null;
        }
    }

    public int getIntValueByIndex(int col) {
        try {
            if (!readable(col)) {
                return 0;
            }
            int v = rs.getInt(col);
            mark(col, rs.wasNull());
            return v;
        } catch (Throwable t) {
            Log.error("getIntValueByIndex", t);
            failed(col);
            return 0;
        }
    }

    public long getLongValueByIndex(int col) {
        try {
            if (!readable(col)) {
                return 0;
            }
            long v = rs.getLong(col);
            mark(col, rs.wasNull());
            return v;
        } catch (Throwable t) {
            Log.error("getLongValueByIndex", t);
            failed(col);
            return 0;
        }
    }

    public double getDoubleValueByIndex(int col) {
        try {
            if (!readable(col)) {
                return 0;
            }
            textOut[0] = null;
            double v = Values.number(rs, col, forms[col], textOut);
            mark(col, textOut[0] == null && rs.wasNull());
            lastText[col] = textOut[0];
            return v;
        } catch (Throwable t) {
            Log.error("getDoubleValueByIndex", t);
            failed(col);
            return 0;
        }
    }

    public long getDateValueByIndex(int col) {
        return dateValue(col, Values.DATE, "getDateValueByIndex");
    }

    public long getDateTimeValueByIndex(int col) {
        return dateValue(col, Values.DATETIME, "getDateTimeValueByIndex");
    }

    private long dateValue(int col, int code, String where) {
        try {
            if (!readable(col)) {
                return 0;
            }
            textOut[0] = null;
            long v = Values.dayOrClock(rs, col, code, forms[col], sqlite, textOut);
            mark(col, v == Values.NULL_MARK);
            lastText[col] = textOut[0];
            return v;
        } catch (Throwable t) {
            Log.error(where, t);
            failed(col);
            return 0;
        }
    }

    /**
     * The text of the column's last read number, date or date-time when its
     * kind could not hold it: the read gave NaN (a number) or
     * Values.TEXT_MARK (a date or date-time). Null when the value was its
     * own.
     */
    public String getSpecialTextByIndex(int col) {
        try {
            return col >= 1 && col < lastText.length ? lastText[col] : null;
        } catch (Throwable t) {
            Log.error("getSpecialTextByIndex", t);
            return null;
        }
    }

    public boolean getBooleanValueByIndex(int col) {
        try {
            if (!readable(col)) {
                return false;
            }
            boolean v = rs.getBoolean(col);
            mark(col, rs.wasNull());
            return v;
        } catch (Throwable t) {
            Log.error("getBooleanValueByIndex", t);
            failed(col);
            return false;
        }
    }

    /** Whether the last read of the column gave NULL. */
    public boolean getIsNullByIndex(int col, int code) {
        try {
            return col >= 1 && col < lastNull.length && lastNull[col];
        } catch (Throwable t) {
            Log.error("getIsNullByIndex", t);
            return false;
        }
    }

    /**
     * The current value as text by type code: integers and floating values
     * in decimal (exact for decimal types), dates as yyyy-MM-dd and
     * timestamps as yyyy-MM-dd HH:mm:ss.SSS of their wall clock (a value no
     * date holds as the database's text), booleans "1"/"0", binary in the
     * database's hex form, texts as they are; null for NULL.
     */
    public String getValueByIndex(int col, int code) {
        try {
            if (!readable(col)) {
                return null;
            }
            String v = valueText(col, code);
            mark(col, v == null);
            return v;
        } catch (Throwable t) {
            Log.error("getValueByIndex", t);
            failed(col);
            return null;
        }
    }

    private String valueText(int col, int code) throws SQLException {
        switch (code) {
        case Values.INT:
        case Values.LONG: {
            long v = rs.getLong(col);
            return rs.wasNull() ? null : Long.toString(v);
        }
        case Values.DOUBLE:
        case Values.FLOAT: {
            Object o = rs.getObject(col);
            if (o == null) {
                return null;
            }
            if (o instanceof java.math.BigDecimal) {
                java.math.BigDecimal b = (java.math.BigDecimal) o;
                return b.signum() == 0 ? "0" : b.stripTrailingZeros().toPlainString();
            }
            textOut[0] = null;
            double d = Values.number(rs, col, forms[col], textOut);
            if (code == Values.FLOAT) {
                d = Double.parseDouble(Float.toString((float) d));
            }
            return textOut[0] != null ? textOut[0] : Values.decimal(d);
        }
        case Values.DATE:
        case Values.DATETIME: {
            textOut[0] = null;
            long v = Values.dayOrClock(rs, col, code, forms[col], sqlite, textOut);
            return v == Values.NULL_MARK ? null
                    : v == Values.TEXT_MARK ? textOut[0] : Values.dayOrClockText(v, code);
        }
        case Values.BOOLEAN: {
            boolean b = rs.getBoolean(col);
            return rs.wasNull() ? null : (b ? "1" : "0");
        }
        case Values.BLOB:
            return Values.hex(rs.getBytes(col));
        case Values.BYTES:
            return Values.anyText(rs, col);
        default:
            return rs.getString(col);
        }
    }

    // ---- block reads ----
    //
    // The rows of the current result a block at a time, column by column,
    // so the caller crosses into Java once per block instead of once per
    // value. Each column is read as one kind, which names the per-value
    // getter whose values (and failures) it gives:
    public static final int KIND_STRING = 0;    // getStringValueByIndex: String[]
    public static final int KIND_ANY_TEXT = 1;  // getBytesValueByIndex: byte[][]
    public static final int KIND_CLOB = 2;      // getClobValueByIndex: byte[][]
    public static final int KIND_BLOB = 3;      // getBlobValueByIndex: byte[][]
    public static final int KIND_INT = 4;       // getIntValueByIndex: int[], NULL marks
    public static final int KIND_LONG = 5;      // getLongValueByIndex: long[], NULL marks
    public static final int KIND_DOUBLE = 6;    // getDoubleValueByIndex: double[], NULL marks, texts
    public static final int KIND_DATE = 7;      // getDateValueByIndex: long[] days, texts
    public static final int KIND_DATETIME = 8;  // getDateTimeValueByIndex: long[] wall clock, texts
    public static final int KIND_BOOLEAN = 9;   // getBooleanValueByIndex: boolean[], NULL marks
    // Given for KIND_STRING by an SQLite database storing UTF-8: the text's
    // UTF-8 bytes as getString would decode them, byte[][] (decoding them
    // here, interpreted, would cost more than the rest of the read).
    public static final int KIND_UTF8 = 10;

    private static final String[] KIND_GETTERS = {
        "getStringValueByIndex", "getBytesValueByIndex", "getClobValueByIndex",
        "getBlobValueByIndex", "getIntValueByIndex", "getLongValueByIndex",
        "getDoubleValueByIndex", "getDateValueByIndex", "getDateTimeValueByIndex",
        "getBooleanValueByIndex", "getStringValueByIndex",
    };

    /**
     * Readies block reads of the current result with one kind per column
     * (kinds[0] is column 1) and blocks of at most maxRows rows. Returns the
     * arrays every fetchBlock fills, kept for the life of the result: the
     * values of column c at [c]; its NULL marks at [fieldCount + c] (null
     * for kinds without them), written for a block only when the column had
     * a NULL in it; at [2 * fieldCount] the boolean[] of which columns had
     * one in the last block; at [2 * fieldCount + 1 + c] the String[] of
     * column c's special texts (null for kinds without them; see
     * getSpecialTextByIndex), written for a row only when its value is NaN
     * or Values.TEXT_MARK; and at [3 * fieldCount + 1] the boolean[] of
     * which columns had such a text in the last block. A kind this object reads otherwise is
     * changed in kinds (KIND_STRING to KIND_UTF8). Null without a result or
     * for kinds that do not fit it.
     */
    public Object[] prepareBlock(int[] kinds, int maxRows) {
        try {
            dropBlock();
            if (rs == null || kinds == null || kinds.length != fieldCount || maxRows < 1) {
                return null;
            }
            int n = fieldCount;
            int[] k = kinds.clone();
            blockStrings = new String[n][];
            blockBytes = new byte[n][][];
            blockInts = new int[n][];
            blockLongs = new long[n][];
            blockDoubles = new double[n][];
            blockBools = new boolean[n][];
            blockNulls = new boolean[n][];
            blockNullSeen = new boolean[n];
            blockTexts = new String[n][];
            blockTextSeen = new boolean[n];
            Object[] out = new Object[3 * n + 2];
            for (int c = 0; c < n; c++) {
                if (k[c] == KIND_STRING && sqliteUtf8) {
                    k[c] = KIND_UTF8;
                }
                switch (k[c]) {
                case KIND_STRING:
                    out[c] = blockStrings[c] = new String[maxRows];
                    break;
                case KIND_UTF8:
                case KIND_ANY_TEXT:
                case KIND_CLOB:
                case KIND_BLOB:
                    out[c] = blockBytes[c] = new byte[maxRows][];
                    break;
                case KIND_INT:
                    out[c] = blockInts[c] = new int[maxRows];
                    out[n + c] = blockNulls[c] = new boolean[maxRows];
                    break;
                case KIND_LONG:
                    out[c] = blockLongs[c] = new long[maxRows];
                    out[n + c] = blockNulls[c] = new boolean[maxRows];
                    break;
                case KIND_DOUBLE:
                    out[c] = blockDoubles[c] = new double[maxRows];
                    out[n + c] = blockNulls[c] = new boolean[maxRows];
                    out[2 * n + 1 + c] = blockTexts[c] = new String[maxRows];
                    break;
                case KIND_DATE:
                case KIND_DATETIME:
                    out[c] = blockLongs[c] = new long[maxRows];
                    out[2 * n + 1 + c] = blockTexts[c] = new String[maxRows];
                    break;
                case KIND_BOOLEAN:
                    out[c] = blockBools[c] = new boolean[maxRows];
                    out[n + c] = blockNulls[c] = new boolean[maxRows];
                    break;
                default:
                    dropBlock();
                    return null;
                }
            }
            out[2 * n] = blockNullSeen;
            out[3 * n + 1] = blockTextSeen;
            System.arraycopy(k, 0, kinds, 0, n);
            blockKinds = k;
            blockCapacity = maxRows;
            return out;
        } catch (Throwable t) {
            Log.error("prepareBlock", t);
            dropBlock();
            return null;
        }
    }

    /**
     * Moves on up to the prepared number of rows and fills the arrays with
     * them; returns how many. Fewer than that means the result has ended:
     * its last row was read, or moving to the next one failed (logged, as
     * next() does). A value whose read fails is logged and given as its
     * getter gives it then: null, 0 or false, marked NULL.
     */
    public int fetchBlock() {
        try {
            if (blockKinds == null || blockDone || rs == null) {
                return 0;
            }
            final ResultSet r = rs;
            final int[] kinds = blockKinds;
            final int n = kinds.length;
            final int cap = blockCapacity;
            final boolean[] seen = blockNullSeen;
            final int[] colForms = forms;
            final String[] text = textOut;
            for (int c = 0; c < n; c++) {
                seen[c] = false;
                blockTextSeen[c] = false;
            }
            int row = 0;
            while (row < cap) {
                try {
                    if (!r.next()) {
                        blockDone = true;
                        break;
                    }
                } catch (Throwable t) {
                    Log.error("next", t);
                    blockDone = true;
                    break;
                }
                for (int c = 0; c < n; c++) {
                    final int col = c + 1;
                    try {
                        switch (kinds[c]) {
                        case KIND_STRING:
                            blockStrings[c][row] = r.getString(col);
                            break;
                        case KIND_UTF8:
                            blockBytes[c][row] = r.getBytes(col);
                            break;
                        case KIND_ANY_TEXT:
                            blockBytes[c][row] = Values.utf8(Values.anyText(r, col));
                            break;
                        case KIND_CLOB:
                            blockBytes[c][row] = Values.utf8(r.getString(col));
                            break;
                        case KIND_BLOB:
                            blockBytes[c][row] = r.getBytes(col);
                            break;
                        case KIND_INT: {
                            int v = r.getInt(col);
                            blockInts[c][row] = v;
                            if (v == 0 && r.wasNull()) {
                                seenNull(c, row);
                            }
                            break;
                        }
                        case KIND_LONG: {
                            long v = r.getLong(col);
                            blockLongs[c][row] = v;
                            if (v == 0 && r.wasNull()) {
                                seenNull(c, row);
                            }
                            break;
                        }
                        case KIND_DOUBLE: {
                            text[0] = null;
                            double v = Values.number(r, col, colForms[col], text);
                            blockDoubles[c][row] = v;
                            if (text[0] != null) {
                                blockText(c, row, text[0]);
                            } else if (Double.isNaN(v)) {
                                // A NaN of its own: no text of an earlier block's row.
                                blockTexts[c][row] = null;
                            } else if (v < 1e-8 && v > -1e-8 && r.wasNull()) {
                                // NULL matters to the caller only below 1e-8.
                                seenNull(c, row);
                            }
                            break;
                        }
                        case KIND_DATE:
                        case KIND_DATETIME: {
                            text[0] = null;
                            long v = Values.dayOrClock(r, col,
                                    kinds[c] == KIND_DATE ? Values.DATE : Values.DATETIME,
                                    colForms[col], sqlite, text);
                            blockLongs[c][row] = v;
                            if (v == Values.TEXT_MARK) {
                                blockText(c, row, text[0]);
                            }
                            break;
                        }
                        default: {
                            boolean v = r.getBoolean(col);
                            blockBools[c][row] = v;
                            if (!v && r.wasNull()) {
                                seenNull(c, row);
                            }
                            break;
                        }
                        }
                    } catch (Throwable t) {
                        blockReadFailed(c, row, t);
                    }
                }
                row++;
            }
            return row;
        } catch (Throwable t) {
            Log.error("fetchBlock", t);
            blockDone = true;
            return 0;
        }
    }

    // Marks row as NULL in column c; the first NULL of a block clears the
    // marks of the rows before it, which were left as the last block had them.
    private void seenNull(int c, int row) {
        boolean[] marks = blockNulls[c];
        if (marks == null) {
            return;
        }
        if (!blockNullSeen[c]) {
            blockNullSeen[c] = true;
            java.util.Arrays.fill(marks, false);
        }
        marks[row] = true;
    }

    private void blockText(int c, int row, String text) {
        blockTexts[c][row] = text;
        blockTextSeen[c] = true;
    }

    private void blockReadFailed(int c, int row, Throwable t) {
        Log.error(KIND_GETTERS[blockKinds[c]], t);
        switch (blockKinds[c]) {
        case KIND_STRING:
            blockStrings[c][row] = null;
            break;
        case KIND_UTF8:
        case KIND_ANY_TEXT:
        case KIND_CLOB:
        case KIND_BLOB:
            blockBytes[c][row] = null;
            break;
        case KIND_INT:
            blockInts[c][row] = 0;
            break;
        case KIND_LONG:
            blockLongs[c][row] = 0;
            break;
        case KIND_DATE:
        case KIND_DATETIME:
            blockLongs[c][row] = Values.NULL_MARK;
            break;
        case KIND_DOUBLE:
            blockDoubles[c][row] = 0;
            break;
        default:
            blockBools[c][row] = false;
            break;
        }
        seenNull(c, row);
    }

    /** The text of UTF-8 bytes as the driver's getString makes it; null for null. */
    public String utf8Text(byte[] bytes) {
        try {
            return bytes == null ? null : new String(bytes, java.nio.charset.StandardCharsets.UTF_8);
        } catch (Throwable t) {
            Log.error("utf8Text", t);
            return null;
        }
    }

    private void dropBlock() {
        blockKinds = null;
        blockStrings = null;
        blockBytes = null;
        blockInts = null;
        blockLongs = null;
        blockDoubles = null;
        blockBools = null;
        blockNulls = null;
        blockNullSeen = null;
        blockTexts = null;
        blockTextSeen = null;
        blockCapacity = 0;
        blockDone = false;
    }

    // ---- database names ----

    /** Names of the tables and views of the connected database; null when that fails. */
    public String[] getTableNames() {
        try {
            if (conn == null) {
                Log.warn("getTableNames", "not connected");
                return null;
            }
            List<String> names = new ArrayList<>();
            try (ResultSet r = conn.getMetaData().getTables(null, null, "%", new String[] {"TABLE", "VIEW"})) {
                while (r.next()) {
                    names.add(r.getString("TABLE_NAME"));
                }
            }
            return names.toArray(new String[0]);
        } catch (Throwable t) {
            Log.error("getTableNames", t);
            return null;
        }
    }

    /**
     * Column names of one table in column order; null when that fails or the
     * database has no such table. The name is matched as it is: its "_" and
     * "%" are escaped, not patterns.
     */
    public String[] getColumnNames(String table) {
        try {
            if (conn == null) {
                Log.warn("getColumnNames", "not connected");
                return null;
            }
            DatabaseMetaData md = conn.getMetaData();
            String escape = md.getSearchStringEscape();
            String pattern = table;
            if (escape != null && !escape.isEmpty()) {
                pattern = table.replace(escape, escape + escape).replace("_", escape + "_").replace("%", escape + "%");
            }
            List<String> names = new ArrayList<>();
            try (ResultSet r = md.getColumns(null, null, pattern, "%")) {
                while (r.next()) {
                    // A driver that ignores the escape may match more tables.
                    if (table.equals(r.getString("TABLE_NAME"))) {
                        names.add(r.getString("COLUMN_NAME"));
                    }
                }
            }
            return names.isEmpty() ? null : names.toArray(new String[0]);
        } catch (Throwable t) {
            Log.error("getColumnNames", t);
            return null;
        }
    }

    /**
     * The texts of column col (from 1) of every row of a query, NULL as an
     * empty text; null when the query fails or has no such column. The query
     * runs in a transaction that is rolled back, on a connection marked
     * read-only where the driver allows it, so that it changes nothing; an
     * SQLite database gets a connection of its own opened read-only, which
     * also keeps ATTACH from creating files, an H2 database in local files
     * one opened read-only (ACCESS_MODE_DATA=r), and PostgreSQL a
     * transaction set read-only. Which statements may run at all the caller
     * decides (HDBNames::isLookupQuery of the look-up program). More than maxRows rows fail the
     * look-up; timeoutMs bounds the statement on the database's side (0:
     * neither bound): PostgreSQL's statement_timeout, H2's QUERY_TIMEOUT,
     * both set before the statement runs, so that the server ends it also
     * when this process is gone. PostgreSQL also gets work_mem and, where
     * the role may lower it, temp_file_limit from maxMemoryMB (0: left as
     * they are). cancelRunning ends the statement from another thread.
     * attributeNames (PostgreSQL only; null as none) are the last parts of
     * the query's qualified names, as HLookupStatement::check gives them:
     * PostgreSQL runs x.f as the call f(x) when f is a function, and as a
     * cast when it is a type, so the query is refused when one of them
     * names a function or a type of the server, asked inside the look-up's
     * transaction; when that cannot be asked, it is refused too.
     */
    public String[] getColumnValues(String sql, String[] attributeNames, int col, int maxRows, int timeoutMs,
            int maxMemoryMB) {
        if (conn == null) {
            Log.warn("getColumnValues", "not connected");
            return null;
        }
        closeResult();
        if (sqlite && !sqliteInMemory(connUrl)) {
            Properties props = new Properties();
            props.putAll(connProps);
            // SQLITE_OPEN_READONLY, without SQLITE_OPEN_CREATE.
            props.setProperty("open_mode", "1");
            try (Connection readOnly = DriverManager.getConnection(connUrl, props)) {
                return columnValues(readOnly, sql, attributeNames, col, maxRows, timeoutMs, maxMemoryMB);
            } catch (Throwable t) {
                Log.error("getColumnValues", t);
                return null;
            }
        }
        if (h2LocalFile(connUrl)) {
            // An H2 database opened read-only at the database level; read-only
            // on the connection is only a hint there. One already open in this
            // process would be shared with its mode, so the ordinary connection
            // is closed for the look-up and opened again after it.
            String url = connUrl;
            Properties props = connProps;
            disConnect();
            try (Connection readOnly = DriverManager.getConnection(url + ";ACCESS_MODE_DATA=r", props)) {
                return columnValues(readOnly, sql, attributeNames, col, maxRows, timeoutMs, maxMemoryMB);
            } catch (Throwable t) {
                Log.error("getColumnValues", t);
                return null;
            } finally {
                try {
                    attach(url, props);
                } catch (Throwable t) {
                    Log.error("getColumnValues reconnect", t);
                }
            }
        }
        return columnValues(conn, sql, attributeNames, col, maxRows, timeoutMs, maxMemoryMB);
    }

    /** Without names to ask about. */
    public String[] getColumnValues(String sql, int col, int maxRows, int timeoutMs, int maxMemoryMB) {
        return getColumnValues(sql, new String[0], col, maxRows, timeoutMs, maxMemoryMB);
    }

    // Bounds of the look-up's transaction on a PostgreSQL server, set with
    // SET LOCAL so that they end with the rollback. temp_file_limit may be
    // lowered only by a superuser or a role granted SET on it: for another
    // role the limit the server gives it stays (docs/configuration.md says
    // how to give one).
    private static void boundPostgresql(Connection c, int timeoutMs, int maxMemoryMB) throws SQLException {
        try (Statement s = c.createStatement()) {
            if (timeoutMs > 0) {
                s.execute("SET LOCAL statement_timeout = " + timeoutMs);
            }
            if (maxMemoryMB > 0) {
                // Each sort or hash of the statement may use this much before
                // it spills to temporary files.
                s.execute("SET LOCAL work_mem = '" + Math.max(64, maxMemoryMB * 1024 / 16) + "kB'");
                s.execute("SAVEPOINT norvale_temp_file_limit");
                try {
                    s.execute("SET LOCAL temp_file_limit = '" + maxMemoryMB + "MB'");
                    s.execute("RELEASE SAVEPOINT norvale_temp_file_limit");
                } catch (SQLException e) {
                    s.execute("ROLLBACK TO SAVEPOINT norvale_temp_file_limit");
                }
            }
        }
    }

    // An H2 database in files of this machine, opened in this process: not
    // in memory, not through a server.
    private static boolean h2LocalFile(String url) {
        if (!url.startsWith("jdbc:h2:")) {
            return false;
        }
        String rest = url.substring("jdbc:h2:".length());
        return !(rest.startsWith("mem:") || rest.startsWith("tcp:") || rest.startsWith("ssl:")
                || rest.toUpperCase(java.util.Locale.ROOT).contains("AUTO_SERVER=TRUE"));
    }

    // A database in memory exists only on its own connection.
    private static boolean sqliteInMemory(String url) {
        String rest = url.substring("jdbc:sqlite:".length());
        return rest.isEmpty() || rest.startsWith(":memory:") || rest.contains("mode=memory");
    }

    /** The unbounded form. */
    public String[] getColumnValues(String sql, int col) {
        return getColumnValues(sql, col, 0, 0, 0);
    }

    // The look-up statements running now; cancelRunning ends them.
    private static final Set<Statement> running = ConcurrentHashMap.newKeySet();

    /**
     * Cancels every look-up statement running in this process, on the
     * database's side (PostgreSQL and H2 end it on the server, SQLite
     * interrupts it). Called by the look-up program's watchdog, on its own
     * thread, before it ends the process: a process that is simply gone
     * leaves a server working on its statement.
     */
    public static void cancelRunning() {
        for (Statement s : running) {
            try {
                s.cancel();
            } catch (Throwable t) {
                Log.error("cancelRunning", t);
            }
        }
    }

    // Whether one of names is the name of a function or a type of the
    // server; true also when that cannot be asked.
    private static boolean namesRoutine(Connection c, String[] names) {
        if (names == null || names.length == 0) {
            return false;
        }
        try (PreparedStatement p = c.prepareStatement("SELECT 1 FROM pg_proc WHERE proname = ANY(?)"
                + " UNION ALL SELECT 1 FROM pg_type WHERE typname = ANY(?) LIMIT 1")) {
            java.sql.Array array = c.createArrayOf("text", names);
            p.setArray(1, array);
            p.setArray(2, array);
            try (ResultSet r = p.executeQuery()) {
                return r.next();
            }
        } catch (Throwable t) {
            Log.error("getColumnValues names", t);
            return true;
        }
    }

    private static String[] columnValues(Connection c, String sql, String[] attributeNames, int col, int maxRows,
            int timeoutMs, int maxMemoryMB) {
        boolean autoCommit = true;
        boolean readOnly = false;
        boolean marked = false;
        try {
            autoCommit = c.getAutoCommit();
            readOnly = c.isReadOnly();
            try {
                c.setReadOnly(true);
                marked = true;
            } catch (SQLException e) {
                // Some drivers fix the flag when connecting; the rollback stays.
            }
            c.setAutoCommit(false);
            String url = c.getMetaData().getURL();
            boolean postgresql = url.startsWith("jdbc:postgresql:");
            if (postgresql) {
                // The first statement of the transaction: whatever the
                // driver's read-only mode, nothing of it may write.
                try (Statement s = c.createStatement()) {
                    s.execute("SET TRANSACTION READ ONLY");
                }
                boundPostgresql(c, timeoutMs, maxMemoryMB);
                if (namesRoutine(c, attributeNames)) {
                    Log.warn("getColumnValues", "a qualified name calls a function or casts");
                    return null;
                }
            }
            List<String> values = new ArrayList<>();
            try (Statement s = c.createStatement()) {
                if (maxRows > 0) {
                    // One more than allowed, to tell a full result from a cut one.
                    s.setMaxRows(maxRows == Integer.MAX_VALUE ? maxRows : maxRows + 1);
                }
                if (timeoutMs > 0 && !postgresql) {
                    // H2 sets its session's QUERY_TIMEOUT from this, on the
                    // server for a server's database. In whole seconds,
                    // rounded down, so that it ends no later than the
                    // caller's bound.
                    s.setQueryTimeout(Math.max(1, timeoutMs / 1000));
                }
                running.add(s);
                try (ResultSet r = s.executeQuery(sql)) {
                    if (col < 1 || col > r.getMetaData().getColumnCount()) {
                        Log.warn("getColumnValues", "no column " + col);
                        return null;
                    }
                    while (r.next()) {
                        if (maxRows > 0 && values.size() >= maxRows) {
                            Log.warn("getColumnValues", "more than " + maxRows + " rows");
                            return null;
                        }
                        String v = r.getString(col);
                        values.add(v == null ? "" : v);
                    }
                } finally {
                    running.remove(s);
                }
            }
            return values.toArray(new String[0]);
        } catch (Throwable t) {
            Log.error("getColumnValues", t);
            return null;
        } finally {
            try {
                c.rollback();
                c.setAutoCommit(autoCommit);
                if (marked) {
                    c.setReadOnly(readOnly);
                }
            } catch (Throwable t) {
                Log.error("getColumnValues rollback", t);
            }
        }
    }
}
