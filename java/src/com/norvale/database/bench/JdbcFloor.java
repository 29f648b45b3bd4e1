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
 * column of every row with the typed getter of its type code, nothing kept.
 * The checksum folds every value in so the reads cannot be optimised away.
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
            ResultSetMetaData md = rs.getMetaData();
            int n = md.getColumnCount();
            int[] codes = new int[n + 1];
            for (int i = 1; i <= n; i++) {
                codes[i] = Values.typeCode(md.getColumnType(i), md.getColumnTypeName(i), sqlite);
            }
            while (rs.next()) {
                sum = sum * 31 + 1; // rows of NULLs count too
                for (int i = 1; i <= n; i++) {
                    sum = sum * 31 + value(rs, i, codes[i], sqlite);
                }
            }
        }
        return sum;
    }

    private static long value(ResultSet rs, int i, int code, boolean sqlite) throws Exception {
        switch (code) {
        case Values.INT:
            return rs.getInt(i);
        case Values.LONG:
            return rs.getLong(i);
        case Values.DOUBLE:
            return Double.doubleToLongBits(rs.getDouble(i));
        case Values.DATE:
        case Values.DATETIME:
            if (sqlite) {
                Object o = rs.getObject(i);
                return o instanceof String ? Values.parseDateText((String) o)
                        : o instanceof Number ? ((Number) o).longValue() : 0;
            }
            java.util.Date d = code == Values.DATE ? rs.getDate(i) : rs.getTimestamp(i);
            return d == null ? 0 : d.getTime();
        case Values.BOOLEAN:
            return rs.getBoolean(i) ? 1 : 0;
        case Values.BLOB: {
            byte[] b = rs.getBytes(i);
            return b == null ? 0 : b.length;
        }
        default: {
            String s = rs.getString(i);
            return s == null ? 0 : s.hashCode();
        }
        }
    }
}
