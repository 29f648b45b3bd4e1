package com.norvale.database.bench;

import com.norvale.database.Drivers;
import com.norvale.database.Values;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.Statement;
import java.util.Properties;

/**
 * The floor for the data-loading benchmarks: plain JDBC reading every
 * column of every row the cheapest way that gives the value the report
 * reads, nothing kept. That is the typed getter of its type code, except
 * for the texts of an SQLite database storing UTF-8: their bytes, as the
 * report's block reads take them (getString would decode every text in
 * Java, which costs more than the rest of the read when Java interprets).
 * The checksum folds every value in (a text by its length) so the reads
 * cannot be optimised away.
 */
public final class JdbcFloor {
    private JdbcFloor() {
    }

    public static long readAll(String url, String sql) throws Exception {
        return readAll(url, null, null, sql);
    }

    /** As above with credentials for servers; null user or password sends none. */
    public static long readAll(String url, String user, String password, String sql) throws Exception {
        Drivers.prepare();
        Properties p = new Properties();
        if (user != null) {
            p.setProperty("user", user);
        }
        if (password != null) {
            p.setProperty("password", password);
        }
        boolean sqlite = url.startsWith("jdbc:sqlite:");
        long sum = 0;
        try (Connection c = DriverManager.getConnection(url, p);
             Statement st = c.createStatement();
             ResultSet rs = st.executeQuery(sql)) {
            boolean utf8 = sqlite && Values.sqliteUtf8(c);
            ResultSetMetaData md = rs.getMetaData();
            int n = md.getColumnCount();
            int[] codes = new int[n + 1];
            for (int i = 1; i <= n; i++) {
                codes[i] = Values.typeCode(md.getColumnType(i), md.getColumnTypeName(i), sqlite);
                if (utf8 && (codes[i] == Values.STRING || codes[i] == Values.LONGSTRING
                        || codes[i] == Values.CLOB)) {
                    codes[i] = UTF8_TEXT;
                }
            }
            // The common kinds in the loop, the rest through value(): a call
            // per value costs when Java interprets.
            while (rs.next()) {
                sum = sum * 31 + 1; // rows of NULLs count too
                for (int i = 1; i <= n; i++) {
                    long v;
                    switch (codes[i]) {
                    case UTF8_TEXT: {
                        byte[] b = rs.getBytes(i);
                        v = b == null ? 0 : b.length;
                        break;
                    }
                    case Values.INT:
                        v = rs.getInt(i);
                        break;
                    case Values.LONG:
                        v = rs.getLong(i);
                        break;
                    case Values.DOUBLE:
                    case Values.FLOAT:
                        v = Double.doubleToLongBits(rs.getDouble(i));
                        break;
                    default:
                        v = value(rs, i, codes[i], sqlite);
                        break;
                    }
                    sum = sum * 31 + v;
                }
            }
        }
        return sum;
    }

    // A text read as its UTF-8 bytes (SQLite databases storing UTF-8 only).
    private static final int UTF8_TEXT = -1;

    private static long value(ResultSet rs, int i, int code, boolean sqlite) throws Exception {
        switch (code) {
        case Values.DATE:
        case Values.DATETIME:
            return Values.dayOrClock(rs, i, code, Values.FORM_PLAIN, sqlite, new String[1]);
        case Values.BOOLEAN:
            return rs.getBoolean(i) ? 1 : 0;
        case Values.BLOB: {
            byte[] b = rs.getBytes(i);
            return b == null ? 0 : b.length;
        }
        default: {
            String s = rs.getString(i);
            return s == null ? 0 : s.length();
        }
        }
    }
}
