package com.norvale.database;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.List;

/**
 * The SQL reader of the report library against the database itself: each
 * statement of a file that HSqlReaderProbes.Write made holds one parameter
 * (the probe), and the reader said whether it stands in code. The database
 * counts the statement's parameters: one exactly where the reader said
 * code. A statement the database does not prepare says nothing, except one
 * made by hand (marked "h"), which must be answered.
 *   h2 FILE          an H2 database in memory, default mode
 *   postgresql FILE  the server named by NORVALE_PG_HOST, NORVALE_PG_PORT,
 *                    NORVALE_PG_DB, NORVALE_PG_USER and NORVALE_PG_PASSWORD
 * Prints the count and every disagreement; exits 1 on one.
 */
public final class SqlReaderProbe {
    private SqlReaderProbe() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 2 || !(args[0].equals("h2") || args[0].equals("postgresql"))) {
            System.err.println("usage: SqlReaderProbe h2|postgresql FILE");
            System.exit(2);
        }
        boolean h2 = args[0].equals("h2");
        List<String> lines = Files.readAllLines(Path.of(args[1]), StandardCharsets.US_ASCII);
        int answered = 0;
        int failed = 0;
        try (Connection c = connect(h2)) {
            for (String line : lines) {
                boolean hand = line.startsWith("h");
                String rest = hand ? line.substring(1) : line;
                int tab = rest.indexOf('\t');
                boolean code = rest.substring(0, tab).equals("1");
                String sql = unescaped(rest.substring(tab + 1));
                int count = h2 ? h2Parameters(c, sql) : postgresqlParameters(c, sql);
                if (count < 0) {
                    if (hand) {
                        System.out.println("not prepared: " + shown(sql));
                        ++failed;
                    }
                    continue;
                }
                ++answered;
                if ((count > 0) != code) {
                    System.out.println("reader says " + (code ? "code" : "not code") + ", " + args[0] + " counts "
                            + count + ": " + shown(sql));
                    ++failed;
                }
            }
        }
        System.out.println(args[0] + ": " + lines.size() + " statements, " + answered + " answered, " + failed
                + " failed");
        // Most statements are prepared: the comparison is not vacuous.
        System.exit(failed == 0 && answered * 2 > lines.size() ? 0 : 1);
    }

    private static Connection connect(boolean h2) throws SQLException {
        if (h2) {
            return DriverManager.getConnection("jdbc:h2:mem:probe", "sa", "");
        }
        String url = "jdbc:postgresql://" + System.getenv("NORVALE_PG_HOST") + ":" + System.getenv("NORVALE_PG_PORT")
                + "/" + System.getenv("NORVALE_PG_DB");
        Connection c = DriverManager.getConnection(url, System.getenv("NORVALE_PG_USER"),
                System.getenv("NORVALE_PG_PASSWORD"));
        // The statement goes to the server as a value, so that the driver's
        // own reading of quotes and "?" never touches it: the server
        // prepares it and tells its parameter count.
        try (Statement s = c.createStatement()) {
            s.execute("CREATE FUNCTION pg_temp.probe(q text) RETURNS int LANGUAGE plpgsql AS $f$"
                    + " DECLARE n int;"
                    + " BEGIN"
                    + "   BEGIN"
                    + "     EXECUTE 'PREPARE norvale_probe AS ' || q;"
                    + "   EXCEPTION WHEN others THEN RETURN -1;"
                    + "   END;"
                    + "   SELECT cardinality(parameter_types) INTO n FROM pg_prepared_statements"
                    + "     WHERE name = 'norvale_probe';"
                    + "   EXECUTE 'DEALLOCATE norvale_probe';"
                    + "   RETURN n;"
                    + " END $f$");
        }
        return c;
    }

    private static int h2Parameters(Connection c, String sql) {
        try (PreparedStatement p = c.prepareStatement(sql)) {
            return p.getParameterMetaData().getParameterCount();
        } catch (SQLException e) {
            return -1;
        }
    }

    private static int postgresqlParameters(Connection c, String sql) throws SQLException {
        try (PreparedStatement p = c.prepareStatement("SELECT pg_temp.probe(?)")) {
            p.setString(1, sql);
            try (ResultSet r = p.executeQuery()) {
                r.next();
                return r.getInt(1);
            }
        }
    }

    private static String unescaped(String text) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < text.length(); ++i) {
            char ch = text.charAt(i);
            if (ch == '\\' && i + 5 < text.length() && text.charAt(i + 1) == 'u') {
                b.append((char) Integer.parseInt(text.substring(i + 2, i + 6), 16));
                i += 5;
            } else {
                b.append(ch);
            }
        }
        return b.toString();
    }

    private static String shown(String sql) {
        StringBuilder b = new StringBuilder();
        for (char ch : sql.toCharArray()) {
            b.append(ch < 0x20 || ch > 0x7e ? String.format("\\u%04x", (int) ch) : String.valueOf(ch));
        }
        return b.toString();
    }
}
