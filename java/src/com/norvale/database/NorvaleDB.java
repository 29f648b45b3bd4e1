package com.norvale.database;

import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;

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
    private long lastConnectTime;

    private Statement stmt;
    private ResultSet rs;
    private int fieldCount;
    private int[] codes = new int[0];
    private String[] names = new String[0];
    // Whether the last read of each column (index = column) was NULL.
    private boolean[] lastNull = new boolean[1];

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
            ConnFile.Target t = connFile.resolve(name, url, "connect");
            if (t == null) {
                return false;
            }
            Properties props = t.props;
            // Same URL and credentials: the open connection serves.
            if (conn != null && t.url.equals(connUrl) && props.equals(connProps) && isAlive(conn)) {
                return true;
            }
            disConnect();
            conn = DriverManager.getConnection(t.url, props);
            connUrl = t.url;
            connProps = props;
            sqlite = t.url.startsWith("jdbc:sqlite:");
            lastConnectTime = System.currentTimeMillis();
            return true;
        } catch (Throwable t) {
            Log.error("connect " + name, t);
            conn = null;
            connUrl = null;
            connProps = null;
            return false;
        }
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
            stmt = conn.createStatement();
            if (fetchHint > 0) {
                stmt.setFetchSize(fetchHint);
            }
            if (stmt.execute(sql)) {
                rs = stmt.getResultSet();
                ResultSetMetaData md = rs.getMetaData();
                fieldCount = md.getColumnCount();
                codes = new int[fieldCount + 1];
                names = new String[fieldCount + 1];
                for (int i = 1; i <= fieldCount; i++) {
                    codes[i] = Values.typeCode(md.getColumnType(i), md.getColumnTypeName(i), sqlite);
                    String label = md.getColumnLabel(i);
                    names[i] = label != null ? label : md.getColumnName(i);
                }
                lastNull = new boolean[fieldCount + 1];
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
        names = new String[0];
        lastNull = new boolean[1];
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
            return 0;
        }
    }

    public double getDoubleValueByIndex(int col) {
        try {
            if (!readable(col)) {
                return 0;
            }
            double v = rs.getDouble(col);
            mark(col, rs.wasNull());
            return v;
        } catch (Throwable t) {
            Log.error("getDoubleValueByIndex", t);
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
            long ms = Values.dateMs(rs, col, code, sqlite);
            mark(col, ms == 0 && rs.wasNull());
            return ms;
        } catch (Throwable t) {
            Log.error(where, t);
            return 0;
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
     * in decimal, dates and timestamps as epoch ms, booleans "1"/"0", binary
     * in Base64, texts as they are; null for NULL.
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
        case Values.DOUBLE: {
            Object o = rs.getObject(col);
            if (o == null) {
                return null;
            }
            if (o instanceof java.math.BigDecimal) {
                return ((java.math.BigDecimal) o).stripTrailingZeros().toPlainString();
            }
            return Values.decimal(rs.getDouble(col));
        }
        case Values.DATE:
        case Values.DATETIME: {
            long ms = Values.dateMs(rs, col, code, sqlite);
            return ms == 0 && rs.wasNull() ? null : Long.toString(ms);
        }
        case Values.BOOLEAN: {
            boolean b = rs.getBoolean(col);
            return rs.wasNull() ? null : (b ? "1" : "0");
        }
        case Values.BLOB:
            return Values.base64(rs.getBytes(col));
        case Values.BYTES:
            return Values.anyText(rs, col);
        default:
            return rs.getString(col);
        }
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
     * read-only where the driver allows it, so that it changes nothing.
     */
    public String[] getColumnValues(String sql, int col) {
        if (conn == null) {
            Log.warn("getColumnValues", "not connected");
            return null;
        }
        closeResult();
        boolean autoCommit = true;
        boolean readOnly = false;
        boolean marked = false;
        try {
            autoCommit = conn.getAutoCommit();
            readOnly = conn.isReadOnly();
            try {
                conn.setReadOnly(true);
                marked = true;
            } catch (SQLException e) {
                // Some drivers fix the flag when connecting; the rollback stays.
            }
            conn.setAutoCommit(false);
            List<String> values = new ArrayList<>();
            try (Statement s = conn.createStatement(); ResultSet r = s.executeQuery(sql)) {
                if (col < 1 || col > r.getMetaData().getColumnCount()) {
                    Log.warn("getColumnValues", "no column " + col);
                    return null;
                }
                while (r.next()) {
                    String v = r.getString(col);
                    values.add(v == null ? "" : v);
                }
            }
            return values.toArray(new String[0]);
        } catch (Throwable t) {
            Log.error("getColumnValues", t);
            return null;
        } finally {
            try {
                conn.rollback();
                conn.setAutoCommit(autoCommit);
                if (marked) {
                    conn.setReadOnly(readOnly);
                }
            } catch (Throwable t) {
                Log.error("getColumnValues rollback", t);
            }
        }
    }
}
