package com.norvale.database;

import java.io.File;
import java.sql.Connection;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Makes the JDBC drivers loadable in the embedded JVM. The report library
 * starts its JVM with java.library.path set to ".", which hides the system
 * JNI folder where Debian keeps the SQLite driver's native part; the driver
 * then fails every connection. Unless the driver's own path property is set
 * already, point it at the first folder that holds the library.
 */
public final class Drivers {
    private static final String SQLITE_PATH = "org.sqlite.lib.path";

    private Drivers() {
    }

    private static boolean done;

    /** Idempotent; every entry point calls it before its first connection. */
    public static synchronized void prepare() {
        if (done) {
            return;
        }
        done = true;
        try {
            if (System.getProperty(SQLITE_PATH) != null) {
                return;
            }
            String name = System.mapLibraryName("sqlitejdbc");
            for (String dir : candidates()) {
                if (!dir.isEmpty() && new File(dir, name).isFile()) {
                    System.setProperty(SQLITE_PATH, new File(dir).getAbsolutePath());
                    return;
                }
            }
        } catch (Throwable t) {
            Log.error("locating the SQLite driver's native library", t);
        }
    }

    /**
     * The environment variable through which the export manager hands its
     * workers the mission time-out, in ms.
     */
    static final String STATEMENT_TIMEOUT_ENV = "NORVALE_STATEMENT_TIMEOUT_MS";

    /**
     * Bounds every statement of a new report connection on the database's
     * side by the mission time-out (STATEMENT_TIMEOUT_ENV; none without it):
     * PostgreSQL's statement_timeout, H2's QUERY_TIMEOUT. Set before the
     * first statement, so that a server ends a report query also when the
     * worker that started it was killed at its mission's time-out and can
     * cancel nothing. SQLite runs in the worker and ends with it.
     */
    static void boundSession(Connection c, String url) throws SQLException {
        int ms = statementTimeoutMs();
        if (ms <= 0) {
            return;
        }
        String sql = url.startsWith("jdbc:postgresql:") ? "SET statement_timeout = " + ms
                : url.startsWith("jdbc:h2:") ? "SET QUERY_TIMEOUT " + ms : null;
        if (sql != null) {
            try (Statement s = c.createStatement()) {
                s.execute(sql);
            }
        }
    }

    private static int statementTimeoutMs() {
        String text = System.getenv(STATEMENT_TIMEOUT_ENV);
        if (text == null) {
            return 0;
        }
        try {
            return Math.max(0, Integer.parseInt(text.trim()));
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    private static List<String> candidates() {
        List<String> dirs = new ArrayList<>();
        String lp = System.getProperty("java.library.path", "");
        for (String d : lp.split(File.pathSeparator)) {
            dirs.add(d);
        }
        String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        String triplet = arch.equals("amd64") || arch.equals("x86_64") ? "x86_64-linux-gnu"
                : arch.equals("aarch64") ? "aarch64-linux-gnu" : arch + "-linux-gnu";
        dirs.add("/usr/lib/" + triplet + "/jni");
        dirs.add("/usr/lib/jni");
        dirs.add("/usr/lib/" + triplet);
        dirs.add("/usr/lib64");
        dirs.add("/usr/lib");
        return dirs;
    }
}
