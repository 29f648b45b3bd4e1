package com.norvale.database;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.Statement;

/**
 * Runs an SQL script on a JDBC URL, one statement per ";" at a line end;
 * lines starting with "--" are comments. The build makes the demo database
 * with it, so no database shell is needed.
 *
 * Usage: java -cp norvaledb.jar:driver.jar com.norvale.database.SqlScript URL FILE
 */
public final class SqlScript {
    private SqlScript() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 2) {
            System.err.println("usage: SqlScript JDBC-URL SCRIPT");
            System.exit(2);
        }
        Drivers.prepare();
        String script = new String(Files.readAllBytes(Paths.get(args[1])), StandardCharsets.UTF_8);
        try (Connection c = DriverManager.getConnection(args[0]); Statement st = c.createStatement()) {
            StringBuilder stmt = new StringBuilder();
            for (String line : script.split("\n", -1)) {
                String t = line.trim();
                if (t.startsWith("--") || (t.isEmpty() && stmt.length() == 0)) {
                    continue;
                }
                stmt.append(line).append('\n');
                if (t.endsWith(";")) {
                    String sql = stmt.toString().trim();
                    st.execute(sql.substring(0, sql.length() - 1));
                    stmt.setLength(0);
                }
            }
            if (stmt.toString().trim().length() > 0) {
                st.execute(stmt.toString());
            }
        }
    }
}
