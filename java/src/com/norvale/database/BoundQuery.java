package com.norvale.database;

import java.math.BigDecimal;
import java.sql.Connection;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.sql.Types;

/**
 * A statement with its values bound, as the report engine sends it: a text
 * "\u0001B", the statement's length in UTF-16 units, ":", the statement with
 * a "?" for each value, then for each value its kind letter, its length,
 * ":" and its text. A text without the mark is a plain statement. The
 * values are set by their kind on a PreparedStatement, so that none of
 * them is ever read as SQL:
 * T text, d date, t date-time, h time: as the text a literal would be (on
 * PostgreSQL of no declared type, so that it compares with a date, a
 * number or a uuid column as the quoted literal did; where nothing gives
 * it a type, as a text); I 64-bit integer; D exact decimal (on SQLite a
 * double, as SQLite reads such a literal); F double; B boolean; X bytes,
 * as their hex digits.
 */
final class BoundQuery {
    private static final String MARK = "\u0001B";

    final String sql;
    final char[] kinds;
    final String[] texts;

    private BoundQuery(String sql, char[] kinds, String[] texts) {
        this.sql = sql;
        this.kinds = kinds;
        this.texts = texts;
    }

    /** The statement of text; a damaged wrapped text is refused. */
    static BoundQuery parse(String text) throws SQLException {
        if (!text.startsWith(MARK)) {
            return new BoundQuery(text, new char[0], new String[0]);
        }
        int[] pos = {MARK.length()};
        int n = length(text, pos);
        String sql = text.substring(pos[0], pos[0] + n);
        pos[0] += n;
        java.util.ArrayList<Character> kinds = new java.util.ArrayList<>();
        java.util.ArrayList<String> texts = new java.util.ArrayList<>();
        while (pos[0] < text.length()) {
            char kind = text.charAt(pos[0]++);
            if ("TIDFBdthX".indexOf(kind) < 0) {
                throw new SQLException("bound statement: unknown value kind");
            }
            int len = length(text, pos);
            kinds.add(kind);
            texts.add(text.substring(pos[0], pos[0] + len));
            pos[0] += len;
        }
        char[] k = new char[kinds.size()];
        for (int i = 0; i < k.length; i++) {
            k[i] = kinds.get(i);
        }
        return new BoundQuery(sql, k, texts.toArray(new String[0]));
    }

    private static int length(String text, int[] pos) throws SQLException {
        long n = 0;
        int start = pos[0];
        while (pos[0] < text.length() && text.charAt(pos[0]) >= '0' && text.charAt(pos[0]) <= '9') {
            n = n * 10 + (text.charAt(pos[0]) - '0');
            if (n > text.length()) {
                throw new SQLException("bound statement: length past its end");
            }
            pos[0]++;
        }
        if (pos[0] == start || pos[0] >= text.length() || text.charAt(pos[0]) != ':') {
            throw new SQLException("bound statement: no length");
        }
        pos[0]++;
        if (pos[0] + n > text.length()) {
            throw new SQLException("bound statement: length past its end");
        }
        return (int) n;
    }

    /** The statement only, for the ones that read its text (logs, column kinds). */
    static String sqlOf(String text) {
        try {
            return parse(text).sql;
        } catch (SQLException e) {
            return "";
        }
    }

    /** A statement that has run, and its result (null: none). */
    static final class Ran implements AutoCloseable {
        final Statement statement;
        final ResultSet result;

        private Ran(Statement statement, boolean hasResult) throws SQLException {
            this.statement = statement;
            // Asked once: one driver gives the result set only once.
            this.result = hasResult ? statement.getResultSet() : null;
        }

        @Override
        public void close() throws SQLException {
            try {
                if (result != null) {
                    result.close();
                }
            } finally {
                statement.close();
            }
        }
    }

    /**
     * Runs text on c. fetchHint is the driver's fetch size (0: its
     * default). The caller closes what it gets.
     */
    static Ran execute(Connection c, String text, int fetchHint) throws SQLException {
        BoundQuery q = parse(text);
        if (q.kinds.length == 0) {
            Statement st = c.createStatement();
            try {
                if (fetchHint > 0) {
                    st.setFetchSize(fetchHint);
                }
                return new Ran(st, st.execute(q.sql));
            } catch (SQLException | RuntimeException e) {
                st.close();
                throw e;
            }
        }
        String url = c.getMetaData().getURL();
        boolean postgresql = url != null && url.startsWith("jdbc:postgresql:");
        boolean sqlite = url != null && url.startsWith("jdbc:sqlite:");
        try {
            return q.run(c, fetchHint, postgresql, sqlite, postgresql);
        } catch (SQLException e) {
            // 42P18: a text where nothing gives it a type ("select ? as x").
            // A quoted literal is a text there, and so is the value.
            if (postgresql && "42P18".equals(e.getSQLState()) && c.getAutoCommit()) {
                return q.run(c, fetchHint, postgresql, sqlite, false);
            }
            throw e;
        }
    }

    private static byte[] hexBytes(String hex) throws SQLException {
        if (hex.length() % 2 != 0) {
            throw new SQLException("bound statement: odd hex digits");
        }
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; i++) {
            int hi = Character.digit(hex.charAt(2 * i), 16);
            int lo = Character.digit(hex.charAt(2 * i + 1), 16);
            if (hi < 0 || lo < 0) {
                throw new SQLException("bound statement: no hex digit");
            }
            bytes[i] = (byte) (hi * 16 + lo);
        }
        return bytes;
    }

    private Ran run(Connection c, int fetchHint, boolean postgresql, boolean sqlite,
            boolean untypedTexts) throws SQLException {
        PreparedStatement ps = c.prepareStatement(sql);
        try {
            if (fetchHint > 0) {
                ps.setFetchSize(fetchHint);
            }
            for (int i = 0; i < kinds.length; i++) {
                int at = i + 1;
                String v = texts[i];
                switch (kinds[i]) {
                    case 'I':
                        ps.setLong(at, Long.parseLong(v));
                        break;
                    case 'D':
                        if (sqlite) {
                            ps.setDouble(at, Double.parseDouble(v));
                        } else {
                            ps.setBigDecimal(at, new BigDecimal(v));
                        }
                        break;
                    case 'F':
                        ps.setDouble(at, Double.parseDouble(v));
                        break;
                    case 'B':
                        ps.setBoolean(at, "true".equals(v));
                        break;
                    case 'X':
                        ps.setBytes(at, hexBytes(v));
                        break;
                    default:
                        if (untypedTexts) {
                            ps.setObject(at, v, Types.OTHER);
                        } else {
                            ps.setString(at, v);
                        }
                        break;
                }
            }
            return new Ran(ps, ps.execute());
        } catch (SQLException | RuntimeException e) {
            ps.close();
            if (e instanceof NumberFormatException) {
                throw new SQLException("bound statement: " + e.getMessage());
            }
            throw e;
        }
    }
}
