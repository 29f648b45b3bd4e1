package com.norvale.database;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.security.SecureRandom;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.ZoneId;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

/**
 * Scenarios of the Java database layer against one database kind:
 *   sqlite      a file database in a temporary folder
 *   h2          an embedded H2 database with a password
 *   postgresql  the server named by NORVALE_PG_HOST, NORVALE_PG_PORT,
 *               NORVALE_PG_DB, NORVALE_PG_USER and NORVALE_PG_PASSWORD
 *   platform DIR  the demo connection of a built platform folder
 * H2 takes its password from NORVALE_TEST_PASSWORD (generated when unset).
 * Run with java -ea; prints "N passed, N failed" and exits 1 on a failure.
 */
public final class DbTestRunner {
    private static int passed;
    private static int failed;
    private static String scenario = "";

    private static final String CJK = "销量 数据 ✓ 𠀀𝄞"; // BMP and non-BMP characters

    /** What differs between the database kinds. */
    private static final class Kind {
        String name;
        String ddl;
        String binLiteral;
        int[] codes;            // expected type codes of the fixture columns
        List<String> secrets = new ArrayList<>();
        String goodEntry;       // connection "fix"
        String wrongEntry;      // connection "fix-wrong": bad credentials, or null
        String extraEntries = "";
    }

    private static Path dir;
    private static Kind kind;
    private static ByteArrayOutputStream captured;

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("report-child")) {
            reportChild(args[1]);
            return;
        }
        if (args.length == 2 && args[0].equals("platform")) {
            platform(Path.of(args[1]));
            System.out.println(passed + " passed, " + failed + " failed");
            System.exit(failed == 0 ? 0 : 1);
        }
        if (args.length != 1) {
            System.err.println("usage: DbTestRunner sqlite|h2|postgresql | platform DIR");
            System.exit(2);
        }
        PrintStream realErr = System.err;
        captured = new ByteArrayOutputStream();
        System.setErr(new PrintStream(captured, true, StandardCharsets.UTF_8));
        dir = Files.createTempDirectory("norvaledb-test");
        try {
            kind = kind(args[0]);
            writeConnFile();
            run("fixture", DbTestRunner::createFixture);
            run("connection file", DbTestRunner::connectionFile);
            run("type codes and names", DbTestRunner::codesAndNames);
            run("values of a full row", DbTestRunner::fullRow);
            run("nulls and zeros", DbTestRunner::nullsAndZeros);
            run("texts", DbTestRunner::texts);
            run("SQL errors", DbTestRunner::sqlErrors);
            run("closed object", DbTestRunner::closedObject);
            run("reconnecting", DbTestRunner::reconnecting);
            run("credentials", DbTestRunner::credentials);
            run("multi-source fetch", DbTestRunner::multiSource);
            run("multi-source parallel connections", DbTestRunner::multiSourceParallel);
            run("benchmark floor", DbTestRunner::floor);
            run("date texts", DbTestRunner::dateTexts);
            run("date-times only their text holds", DbTestRunner::finerDateTimes);
            run("credentials out of URLs", DbTestRunner::urlCredentials);
            run("json", DbTestRunner::json);
            run("database names", DbTestRunner::databaseNames);
            if (kind.name.equals("sqlite")) {
                run("missing database files", DbTestRunner::missingDatabaseFiles);
            }
            if (kind.name.equals("postgresql")) {
                run("statement of a killed worker", DbTestRunner::killedWorkersStatement);
            }
        } finally {
            System.setErr(realErr);
            deleteTree(dir);
        }
        String log = captured.toString(StandardCharsets.UTF_8);
        scenario = "stderr";
        for (String s : kind.secrets) {
            check("no credential in stderr", !log.contains(s));
        }
        check("errors were logged", log.contains("NorvaleDB: "));
        System.out.println("--- stderr of the scenarios ---");
        System.out.print(log);
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }

    interface Body {
        void run() throws Exception;
    }

    private static void run(String name, Body body) {
        scenario = name;
        try {
            body.run();
        } catch (Throwable t) {
            failed++;
            System.out.println("FAIL " + name + ": threw " + t);
            t.printStackTrace(System.out);
        }
    }

    private static void check(String what, boolean ok) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAIL " + scenario + ": " + what);
        }
    }

    private static void eq(String what, Object expected, Object actual) {
        boolean ok = expected == null ? actual == null
                : expected instanceof byte[] ? actual instanceof byte[] && Arrays.equals((byte[]) expected, (byte[]) actual)
                : expected.equals(actual);
        if (!ok) {
            System.out.println("  expected <" + show(expected) + "> got <" + show(actual) + ">");
        }
        check(what, ok);
    }

    private static String show(Object o) {
        return o instanceof byte[] ? Arrays.toString((byte[]) o) : String.valueOf(o);
    }

    private static String password() {
        byte[] b = new byte[12];
        new SecureRandom().nextBytes(b);
        StringBuilder sb = new StringBuilder("pw");
        for (byte x : b) {
            sb.append(String.format("%02x", x));
        }
        return sb.toString();
    }

    private static Kind kind(String name) {
        Kind k = new Kind();
        k.name = name;
        String common = "id INTEGER, big BIGINT, d DOUBLE PRECISION, n DECIMAL(10,2), dt DATE, ts TIMESTAMP,"
                + " b BOOLEAN, bin %s, s VARCHAR(100), c %s, tm TIME";
        String wrong = password();
        k.secrets.add(wrong);
        switch (name) {
        case "sqlite":
            k.ddl = String.format(common, "BLOB", "CLOB");
            k.binLiteral = "X'616263'";
            k.codes = new int[] {8, 8, 3, 3, 4, 5, 6, 7, 9, 11, 9};
            k.goodEntry = "{\"connName\":\"fix\",\"connType\":\"sqlite\",\"dbName\":\"data/fixture.db\"}";
            k.wrongEntry = null;
            k.extraEntries = ",{\"connName\":\"fix-url\",\"url\":\"data/fixture.db\"}"
                    + ",{\"connName\":\"fix-jdbc\",\"url\":\"jdbc:sqlite:data/../data/fixture.db\"}";
            new File(dir.toFile(), "data").mkdirs();
            // Connections open existing files only; an empty file is an
            // empty database.
            try {
                Files.createFile(dir.resolve("data/fixture.db"));
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            break;
        case "h2": {
            String env = System.getenv("NORVALE_TEST_PASSWORD");
            String pw = env != null && !env.isEmpty() ? env : password();
            k.secrets.add(pw);
            k.ddl = String.format(common, "VARBINARY(16)", "CLOB");
            k.binLiteral = "X'616263'";
            k.codes = new int[] {2, 8, 3, 3, 4, 5, 6, 7, 9, 11, 9};
            // With the variable set, "password" holds a wrong one that it must win over.
            k.goodEntry = env != null && !env.isEmpty()
                    ? "{\"connName\":\"fix\",\"connType\":\"h2\",\"dbName\":\"data/fixture\",\"userName\":\"sa\","
                      + "\"password\":\"" + wrong + "\",\"passwordEnv\":\"NORVALE_TEST_PASSWORD\"}"
                    : "{\"connName\":\"fix\",\"connType\":\"h2\",\"dbName\":\"data/fixture\",\"userName\":\"sa\","
                      + "\"password\":\"" + pw + "\"}";
            k.wrongEntry = "{\"connName\":\"fix-wrong\",\"connType\":\"h2\",\"dbName\":\"data/fixture\","
                    + "\"userName\":\"sa\",\"password\":\"" + wrong + "\"}";
            k.extraEntries = ",{\"connName\":\"fix-url\",\"url\":\"jdbc:h2:./data/fixture;USER=sa;PASSWORD=" + pw + "\"}";
            break;
        }
        case "postgresql": {
            String host = need("NORVALE_PG_HOST");
            String port = need("NORVALE_PG_PORT");
            String db = need("NORVALE_PG_DB");
            String user = need("NORVALE_PG_USER");
            k.secrets.add(need("NORVALE_PG_PASSWORD"));
            k.ddl = String.format(common, "BYTEA", "TEXT");
            k.binLiteral = "'\\x616263'::bytea";
            k.codes = new int[] {2, 8, 3, 3, 4, 5, 6, 7, 9, 9, 9};
            String base = "\"connType\":\"postgresql\",\"hostName\":\"" + host + "\",\"port\":" + port
                    + ",\"dbName\":\"" + db + "\",\"userName\":\"" + user + "\"";
            k.goodEntry = "{\"connName\":\"fix\"," + base + ",\"password\":\"" + wrong
                    + "\",\"passwordEnv\":\"NORVALE_PG_PASSWORD\"}";
            k.wrongEntry = "{\"connName\":\"fix-wrong\"," + base + ",\"password\":\"" + wrong + "\"}";
            break;
        }
        default:
            throw new IllegalArgumentException("unknown kind " + name);
        }
        return k;
    }

    // A report query that would run for hours, started by a worker that is
    // then killed (SIGKILL: it cancels nothing): the server ends it by the
    // mission time-out the worker was given (Drivers.STATEMENT_TIMEOUT_ENV),
    // seen from a connection of this process. Waits with the suite's long
    // bounds, for events only.
    private static void killedWorkersStatement() throws Exception {
        String javaExe = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        ProcessBuilder pb = new ProcessBuilder(javaExe, "-cp", System.getProperty("java.class.path"),
                DbTestRunner.class.getName(), "report-child", connPath());
        pb.environment().put(Drivers.STATEMENT_TIMEOUT_ENV, "4000");
        pb.redirectErrorStream(true);
        pb.redirectOutput(dir.resolve("child.txt").toFile());
        String url = "jdbc:postgresql://" + need("NORVALE_PG_HOST") + ":" + need("NORVALE_PG_PORT") + "/"
                + need("NORVALE_PG_DB");
        String mark = "'%norvale-mark-report%'";
        try (java.sql.Connection c = java.sql.DriverManager.getConnection(url, need("NORVALE_PG_USER"),
                need("NORVALE_PG_PASSWORD")); java.sql.Statement s = c.createStatement()) {
            Process child = pb.start();
            try {
                // The text of a session's last statement stays when it ends.
                check("the worker's statement reached the server", waitFor(s, "select count(*) from pg_stat_activity"
                        + " where pid <> pg_backend_pid() and query like " + mark, 1));
            } finally {
                child.destroyForcibly();
                child.waitFor();
            }
            check("the server ends the statement of the killed worker", waitFor(s,
                    "select count(*) from pg_stat_activity where pid <> pg_backend_pid() and state = 'active'"
                    + " and query like " + mark, 0));
            s.execute("select pg_terminate_backend(pid) from pg_stat_activity where pid <> pg_backend_pid()"
                    + " and query like " + mark);
        }
    }

    // Whether the count of the query becomes want within 60 s.
    private static boolean waitFor(java.sql.Statement s, String sql, int want) throws Exception {
        long end = System.nanoTime() + 60_000_000_000L;
        do {
            try (java.sql.ResultSet r = s.executeQuery(sql)) {
                r.next();
                if (r.getInt(1) == want) {
                    return true;
                }
            }
            Thread.sleep(100);
        } while (System.nanoTime() < end);
        return false;
    }

    // The killed worker: connects as a report does and runs a statement of
    // some 10^15 rows, then waits to be killed.
    private static void reportChild(String connFile) throws Exception {
        NorvaleDB db = new NorvaleDB();
        db.setConnFileName(connFile);
        db.connect("fix", db.getConnURL("fix"));
        db.open("select count(*) /* norvale-mark-report */ from generate_series(1, 10000) a,"
                + " generate_series(1, 10000) b, generate_series(1, 10000) c", 0);
        Thread.sleep(Long.MAX_VALUE);
    }

    private static String need(String var) {
        String v = System.getenv(var);
        if (v == null || v.isEmpty()) {
            throw new IllegalStateException(var + " is not set");
        }
        return v;
    }

    private static String connPath() {
        return dir.resolve("conn.json").toString();
    }

    private static void writeConnFile() throws IOException {
        StringBuilder sb = new StringBuilder("[").append(kind.goodEntry);
        if (kind.wrongEntry != null) {
            sb.append(',').append(kind.wrongEntry);
        }
        sb.append(kind.extraEntries);
        sb.append(",{\"connName\":\"encoded\",\"IsEncoded\":true,\"connType\":\"sqlite\",\"dbName\":\"x.db\",\"password\":\"abc\"}");
        sb.append(",{\"connName\":\"odd\",\"connType\":\"nosuchdb\",\"dbName\":\"x\"}");
        sb.append(']');
        Path p = Path.of(connPath());
        Files.write(p, sb.toString().getBytes(StandardCharsets.UTF_8));
        try {
            Files.setPosixFilePermissions(p, java.nio.file.attribute.PosixFilePermissions.fromString("rw-------"));
        } catch (UnsupportedOperationException ignored) {
            // not POSIX
        }
    }

    private static NorvaleDB connected() {
        NorvaleDB db = new NorvaleDB();
        db.setConnFileName(connPath());
        check("connect fix", db.connect("fix", db.getConnURL("fix")));
        return db;
    }

    private static final String ROWS = "select id, big, d, n, dt, ts, b, bin, s, c, tm from t order by id";

    private static void createFixture() {
        NorvaleDB db = connected();
        check("drop", db.open("drop table if exists t", 0));
        check("create", db.open("create table t (" + kind.ddl + ")", 0));
        check("row 1", db.open("insert into t values (1, 9000000000, 1.5, 12.34, '2024-01-05',"
                + " '2024-01-05 09:30:15.250', TRUE, " + kind.binLiteral + ", '" + CJK + "', 'clob " + CJK + "', '10:11:12')", 0));
        check("row 2", db.open("insert into t values (0, 0, 0, 0, '1970-01-01', '1970-01-01 00:00:00', FALSE, "
                + kind.binLiteral.replace("616263", "") + ", '', '', '00:00:00')", 0));
        check("row 3", db.open("insert into t (id) values (NULL)", 0));
        check("row 4", db.open("insert into t (id, d) values (4, 0.000000005)", 0));
        db.disConnect();
    }

    private static void connectionFile() throws Exception {
        NorvaleDB db = new NorvaleDB();
        check("setConnFileName on a file", db.setConnFileName(connPath()));
        String url = db.getConnURL("fix");
        check("URL is JDBC", url != null && url.startsWith("jdbc:"));
        for (String s : kind.secrets) {
            check("URL has no password", !url.contains(s));
        }
        if (!kind.name.equals("postgresql")) {
            check("relative path resolved against the file's folder", url.contains(dir.resolve("data").toString()));
            String byUrl = db.getConnURL("fix-url");
            check("fix-url known", byUrl != null);
            if (byUrl != null) {
                for (String s : kind.secrets) {
                    check("credentials taken out of a file URL", !byUrl.contains(s) && !byUrl.contains("PASSWORD"));
                }
            }
        }
        if (kind.name.equals("sqlite")) {
            eq("plain path is an SQLite file", "jdbc:sqlite:" + dir.resolve("data/fixture.db"), db.getConnURL("fix-url"));
            eq("relative JDBC path normalised", "jdbc:sqlite:" + dir.resolve("data/fixture.db"), db.getConnURL("fix-jdbc"));
            check("a plain path connects", db.connect("fix-url", ""));
            db.disConnect();
        }
        if (kind.name.equals("h2")) {
            check("credentials of a URL still reach the driver", db.connect("fix-url", db.getConnURL("fix-url")));
            db.disConnect();
        }
        eq("unknown connection", null, db.getConnURL("nosuch"));
        eq("unknown type", null, db.getConnURL("odd"));
        eq("encoded password refused", null, db.getConnURL("encoded"));
        check("encoded password never connects", !db.connect("encoded", "jdbc:sqlite:" + dir.resolve("enc.db")));
        check("nothing connected", db.getLastConnectTime() == 0);

        long t = 1_600_000_000_000L;
        Files.setLastModifiedTime(Path.of(connPath()), FileTime.fromMillis(t));
        eq("update time is the file's", t, db.getLastUpdateTime());
        // A changed file is read again, also when the caller names it anew each time.
        eq("not there yet", null, db.getConnURL("added"));
        String text = new String(Files.readAllBytes(Path.of(connPath())), StandardCharsets.UTF_8);
        Files.write(Path.of(connPath()), text.replaceFirst("\\]$",
                ",{\"connName\":\"added\",\"url\":\"added.db\"}]").getBytes(StandardCharsets.UTF_8));
        Files.setLastModifiedTime(Path.of(connPath()), FileTime.fromMillis(t + 2000));
        check("same path named again", db.setConnFileName(connPath()));
        eq("changed file read again", "jdbc:sqlite:" + dir.resolve("added.db"), db.getConnURL("added"));
        eq("and its new stamp", t + 2000, db.getLastUpdateTime());
        writeConnFile();

        // A password in a file others can read is worth a warning, not a refusal.
        Path open = dir.resolve("open.json");
        Files.write(open, "[{\"connName\":\"o\",\"url\":\"o.db\",\"password\":\"pw-in-file\"}]"
                .getBytes(StandardCharsets.UTF_8));
        Files.setPosixFilePermissions(open, java.nio.file.attribute.PosixFilePermissions.fromString("rw-r--r--"));
        NorvaleDB reader = new NorvaleDB();
        reader.setConnFileName(open.toString());
        check("still read", reader.getConnURL("o") != null);
        check("warned about the mode", captured.toString(StandardCharsets.UTF_8).contains("make it 0600"));
        kind.secrets.add("pw-in-file");

        NorvaleDB none = new NorvaleDB();
        eq("no file, no update time", 0L, none.getLastUpdateTime());
        check("setConnFileName on a missing file", !none.setConnFileName(dir.resolve("missing.json").toString()));
        eq("no file, no URL", null, none.getConnURL("fix"));
    }

    private static void codesAndNames() {
        NorvaleDB db = connected();
        check("open", db.open(ROWS, 0));
        eq("field count", kind.codes.length, db.getFieldCount());
        String[] names = {"id", "big", "d", "n", "dt", "ts", "b", "bin", "s", "c", "tm"};
        for (int i = 1; i <= kind.codes.length; i++) {
            eq("code of " + names[i - 1], kind.codes[i - 1], db.getFieldTypeByIndex(i));
            eq("name of " + names[i - 1], names[i - 1], db.getFieldNameByIndex(i).toLowerCase());
        }
        eq("column 0", 0, db.getFieldTypeByIndex(0));
        eq("column past the end", null, db.getFieldNameByIndex(kind.codes.length + 1));
        db.disConnect();
    }

    /** A date-time's wall-clock fields as the getters hand them over. */
    private static long wallMs(LocalDateTime t) {
        return t.toEpochSecond(java.time.ZoneOffset.UTC) * 1000 + t.getNano() / 1_000_000;
    }

    /** The local wall clock of an instant. */
    private static LocalDateTime local(long epochMs) {
        return LocalDateTime.ofInstant(java.time.Instant.ofEpochMilli(epochMs), ZoneId.systemDefault());
    }

    /** Moves db to the row whose id column is id (rows in id order, NULL first or last). */
    private static void toRow(NorvaleDB db, Integer id) {
        check("open", db.open(ROWS, 2000));
        while (db.next()) {
            long v = db.getLongValueByIndex(1);
            boolean isNull = db.getIsNullByIndex(1, 8);
            if (id == null ? isNull : (!isNull && v == id)) {
                return;
            }
        }
        check("row " + id + " found", false);
    }

    private static void fullRow() {
        NorvaleDB db = connected();
        toRow(db, 1);
        eq("int", 1, db.getIntValueByIndex(1));
        eq("long", 9000000000L, db.getLongValueByIndex(2));
        eq("double", 1.5, db.getDoubleValueByIndex(3));
        // A decimal crosses as its exact text, never through a double; SQLite
        // stores 12.34 as a real, which crosses as itself.
        if (kind.name.equals("sqlite")) {
            eq("decimal stored as a real", 12.34, db.getDoubleValueByIndex(4));
        } else {
            check("decimal as its exact text",
                    Double.isNaN(db.getDoubleValueByIndex(4)) && "12.34".equals(db.getSpecialTextByIndex(4)));
        }
        long day = LocalDate.of(2024, 1, 5).toEpochDay();
        eq("date", day, db.getDateValueByIndex(5));
        eq("timestamp", wallMs(LocalDateTime.of(2024, 1, 5, 9, 30, 15, 250_000_000)), db.getDateTimeValueByIndex(6));
        check("boolean", db.getBooleanValueByIndex(7));
        eq("blob", "abc".getBytes(StandardCharsets.US_ASCII), db.getBlobValueByIndex(8));
        eq("clob", ("clob " + CJK).getBytes(StandardCharsets.UTF_8), db.getClobValueByIndex(10));
        eq("time as text", "10:11:12", db.getStringValueByIndex(11));

        Object[][] forms = {
            {1, Values.INT, "1"}, {2, Values.LONG, "9000000000"}, {3, Values.DOUBLE, "1.5"},
            {4, Values.DOUBLE, "12.34"}, {5, Values.DATE, "2024-01-05"},
            {6, Values.DATETIME, "2024-01-05 09:30:15.250"},
            {7, Values.BOOLEAN, "1"}, {8, Values.BLOB, "\\x616263"}, {9, Values.STRING, CJK},
            {10, Values.CLOB, "clob " + CJK},
        };
        for (Object[] f : forms) {
            eq("getValueByIndex of column " + f[0], f[2], db.getValueByIndex((Integer) f[0], (Integer) f[1]));
        }
        check("no further row after the last", skipToEnd(db));
        db.disConnect();
    }

    private static boolean skipToEnd(NorvaleDB db) {
        int guard = 0;
        while (db.next() && guard++ < 10) {
            // rows 2.. follow
        }
        return !db.next();
    }

    private static void nullsAndZeros() {
        NorvaleDB db = connected();
        // Zero values are not NULL.
        toRow(db, 0);
        eq("int 0", 0, db.getIntValueByIndex(1));
        check("int 0 is not null", !db.getIsNullByIndex(1, 2));
        eq("long 0", 0L, db.getLongValueByIndex(2));
        check("long 0 is not null", !db.getIsNullByIndex(2, 8));
        eq("double 0", 0.0, db.getDoubleValueByIndex(3));
        check("double 0 is not null", !db.getIsNullByIndex(3, 3));
        check("false", !db.getBooleanValueByIndex(7));
        eq("false as text", "0", db.getValueByIndex(7, Values.BOOLEAN));
        eq("empty text", "", db.getStringValueByIndex(9));
        eq("empty blob as text", "\\x", db.getValueByIndex(8, Values.BLOB));
        eq("epoch date as text", "1970-01-01", db.getValueByIndex(5, Values.DATE));
        eq("epoch date is day 0", 0L, db.getDateValueByIndex(5));
        check("epoch date is not null", !db.getIsNullByIndex(5, Values.DATE));

        // The NULL row: empty values, and getIsNullByIndex answers for each column's last read.
        toRow(db, null);
        eq("null int", 0, db.getIntValueByIndex(1));
        eq("null long", 0L, db.getLongValueByIndex(2));
        eq("null double", 0.0, db.getDoubleValueByIndex(3));
        check("null double is null", db.getIsNullByIndex(3, 3));
        check("null long is null", db.getIsNullByIndex(2, 8));
        check("column 1 still answers for its own last read", db.getIsNullByIndex(1, 2));
        eq("null date", Values.NULL_MARK, db.getDateValueByIndex(5));
        eq("null timestamp", Values.NULL_MARK, db.getDateTimeValueByIndex(6));
        check("null boolean reads false", !db.getBooleanValueByIndex(7));
        check("null boolean is null", db.getIsNullByIndex(7, Values.BOOLEAN));
        eq("null blob", null, db.getBlobValueByIndex(8));
        eq("null text", null, db.getStringValueByIndex(9));
        eq("null text bytes", null, db.getBytesValueByIndex(9));
        eq("null clob", null, db.getClobValueByIndex(10));
        for (int col = 1; col <= 10; col++) {
            eq("getValueByIndex of null column " + col, null, db.getValueByIndex(col, kind.codes[col - 1]));
        }

        // A tiny double is a value, not NULL.
        toRow(db, 4);
        eq("5e-9", 5e-9, db.getDoubleValueByIndex(3));
        check("5e-9 is not null", !db.getIsNullByIndex(3, 3));
        eq("5e-9 as text", "0.000000005", db.getValueByIndex(3, Values.DOUBLE));
        db.disConnect();
    }

    private static void texts() {
        NorvaleDB db = connected();
        toRow(db, 1);
        eq("CJK and non-BMP text", CJK, db.getStringValueByIndex(9));
        eq("as UTF-8 bytes", CJK.getBytes(StandardCharsets.UTF_8), db.getBytesValueByIndex(9));
        check("open a text query", db.open("select '" + CJK + "' as 名称", 0));
        eq("CJK column name", "名称", db.getFieldNameByIndex(1));
        check("row", db.next());
        eq("text literal", CJK, db.getStringValueByIndex(1));
        db.disConnect();
    }

    private static void sqlErrors() {
        NorvaleDB db = connected();
        check("good query first", db.open(ROWS, 0) && db.next());
        check("bad query fails", !db.open("select * from no_such_table", 0));
        eq("no fields after a failed open", 0, db.getFieldCount());
        check("no rows after a failed open", !db.next());
        eq("empty int", 0, db.getIntValueByIndex(1));
        eq("empty text", null, db.getStringValueByIndex(1));
        eq("empty value", null, db.getValueByIndex(1, 9));
        check("syntax error fails", !db.open("selec nonsense", 0));
        check("the object still works", db.open(ROWS, 0) && db.next());
        check("close ends the result", db.close() && !db.next() && db.getFieldCount() == 0);
        check("a statement without result runs", db.open("update t set s = s where 1 = 0", 0));
        eq("and has no fields", 0, db.getFieldCount());
        db.disConnect();
    }

    /** The entry of names that equals name ignoring case (databases fold unquoted names). */
    private static String folded(String[] names, String name) {
        if (names != null) {
            for (String n : names) {
                if (n.equalsIgnoreCase(name)) {
                    return n;
                }
            }
        }
        return null;
    }

    private static String lower(String[] names) {
        return names == null ? null : String.join(",", names).toLowerCase(java.util.Locale.ROOT);
    }

    private static void databaseNames() {
        NorvaleDB db = connected();
        check("drop a_b", db.open("drop table if exists a_b", 0));
        check("drop axb", db.open("drop table if exists axb", 0));
        check("create a_b", db.open("create table a_b (p int)", 0));
        check("create axb", db.open("create table axb (q int)", 0));
        String[] tables = db.getTableNames();
        String t = folded(tables, "t");
        check("tables hold t", t != null);
        check("tables hold a_b", folded(tables, "a_b") != null);
        eq("columns of t in order", "id,big,d,n,dt,ts,b,bin,s,c,tm", lower(db.getColumnNames(t)));
        // "_" names itself, not any character: axb's column stays out.
        eq("columns of a_b only", "p", lower(db.getColumnNames(folded(tables, "a_b"))));
        eq("no such table", null, db.getColumnNames("no_such_table"));
        eq("no table", null, db.getColumnNames(null));

        String[] texts = db.getColumnValues("select id, s from t where id is not null order by id", 2);
        eq("values of column 2, NULL empty", "[, " + CJK + ", ]", Arrays.toString(texts));
        eq("no column 3", null, db.getColumnValues("select id, s from t", 3));
        eq("no column 0", null, db.getColumnValues("select id, s from t", 0));
        eq("failing query", null, db.getColumnValues("select * from no_such_table", 1));
        // A statement that writes is refused or undone: nothing changes.
        eq("a write gives nothing", null, db.getColumnValues("update t set s = 'changed' where id = 1", 1));
        eq("and changed nothing", "[" + CJK + "]", Arrays.toString(db.getColumnValues("select s from t where id = 1", 1)));
        // A query that writes, in the forms each database has: refused by
        // the database itself (H2 opened read-only, PostgreSQL's read-only
        // transaction), not only undone.
        if (kind.name.equals("h2")) {
            eq("h2: insert inside a query", null,
                db.getColumnValues("select id from final table (insert into t (id) values (990))", 1));
        } else if (kind.name.equals("postgresql")) {
            eq("postgresql: delete inside a query", null,
                db.getColumnValues("with d as (delete from t where id = 1 returning id) select id from d", 1));
            // x.f is the call f(x) when f is a function, x.t a cast when t is
            // a type, the server's or a user's: refused by name.
            db.open("create function norvale_attr(t) returns text language sql as 'select current_user'", 0);
            String attr = "select t.s from t where id = 1";
            eq("postgresql: a column by its qualified name", "[" + CJK + "]",
                Arrays.toString(db.getColumnValues(attr, new String[] {"s"}, 1, 0, 0, 0)));
            String[][] refused = {{"row_to_json"}, {"s", "text"}, {"norvale_attr"}, {"int4"}, {"t"}};
            for (String[] names : refused) {
                eq("postgresql: attribute names " + Arrays.toString(names), null,
                    db.getColumnValues(attr, names, 1, 0, 0, 0));
            }
            check("postgresql: a user's function in attribute form runs",
                db.open("select t.norvale_attr from t where id = 1", 0) && db.next());
            db.open("drop function norvale_attr(t)", 0);
        }
        eq("nothing written", "[" + CJK + "]", Arrays.toString(db.getColumnValues("select s from t where id = 1", 1)));
        check("the connection still writes", db.open("drop table axb", 0) && db.open("drop table a_b", 0));
        check("and reads", db.open(ROWS, 0) && db.next());
        db.disConnect();
        NorvaleDB loose = new NorvaleDB();
        eq("not connected: tables", null, loose.getTableNames());
        eq("not connected: values", null, loose.getColumnValues("select 1", 1));
    }

    private static void closedObject() {
        NorvaleDB db = connected();
        check("open", db.open(ROWS, 0) && db.next());
        check("disConnect", db.disConnect());
        eq("no connect time after disConnect", 0L, db.getLastConnectTime());
        check("open fails when closed", !db.open(ROWS, 0));
        check("next fails when closed", !db.next());
        eq("count 0 when closed", 0, db.getFieldCount());
        eq("long 0 when closed", 0L, db.getLongValueByIndex(1));
        eq("blob none when closed", null, db.getBlobValueByIndex(8));
        check("disConnect twice is harmless", db.disConnect());
        check("the object connects again", db.connect("fix", db.getConnURL("fix")) && db.open(ROWS, 0) && db.next());
        db.disConnect();

        NorvaleDB fresh = new NorvaleDB();
        check("never connected: open fails", !fresh.open("select 1", 0));
        eq("never connected: connect time 0", 0L, fresh.getLastConnectTime());
        check("never connected: no file, no connect", !fresh.connect("fix", ""));
    }

    private static void reconnecting() throws Exception {
        NorvaleDB db = connected();
        long first = db.getLastConnectTime();
        check("connect time set", first > 0);
        Thread.sleep(5);
        check("same URL again", db.connect("fix", db.getConnURL("fix")));
        eq("same URL keeps the connection", first, db.getLastConnectTime());
        check("empty URL uses the file's", db.connect("fix", ""));
        eq("and is the same URL", first, db.getLastConnectTime());
        check("a failing URL", !db.connect("fix", "jdbc:nosuchdriver:x"));
        check("leaves no open result", !db.open("select 1", 0));
        db.disConnect();
    }

    // A mistyped file name neither makes an empty database nor connects; the
    // warning names the file as resolved against the connection file's folder.
    private static void missingDatabaseFiles() throws Exception {
        NorvaleDB db = new NorvaleDB();
        db.setConnFileName(connPath());
        NorvaleDBMT mt = new NorvaleDBMT();
        mt.setConnFileName(connPath());
        final String[][] cases = {
            // {name, URL as given, file it resolves to}
            {"a relative plain path", "data/fixtur.db", "data/fixtur.db"},
            {"a relative JDBC path", "jdbc:sqlite:data/../fixtur.db", "fixtur.db"},
            {"an absolute path", "jdbc:sqlite:" + dir.resolve("none/x.db"), "none/x.db"},
            {"a file: URI", "jdbc:sqlite:file:" + dir.resolve("librar.db"), "librar.db"},
            {"a file: URI asking to create", "jdbc:sqlite:file:" + dir.resolve("librar.db") + "?mode=rwc",
                "librar.db"},
            {"a file:// URI, escaped", "jdbc:sqlite:file://" + dir.resolve("lib%20rar.db"), "lib rar.db"},
        };
        for (String[] c : cases) {
            Path file = dir.resolve(c[2]);
            check(c[0] + ": no connection", !db.connect("fix", c[1]));
            String reply = mt.getDataByMultiThread("[{\"connName\":\"fix\",\"connURL\":\""
                    + c[1].replace("\\", "\\\\") + "\",\"dsList\":[{\"sql\":\"select 1\",\"dsName\":\"x\"}]}]");
            check(c[0] + ": no source fetched", reply == null || ((List<?>) Json.parse(reply)).isEmpty());
            check(c[0] + ": no file made", !Files.exists(file));
            check(c[0] + ": the warning names the file", captured.toString(StandardCharsets.UTF_8)
                    .contains("the database file does not exist: " + file));
        }
        check("an existing file still connects", db.connect("fix", "data/fixture.db"));
        check("and takes writes", db.open("create table if not exists w (a INTEGER)", 0)
                && db.open("drop table w", 0));
        db.disConnect();
        {
            String uri = "jdbc:sqlite:file:" + dir.resolve("data/fixture.db");
            check("an existing file through a URI connects", db.connect("fix", uri));
            db.disConnect();
            String reply = mt.getDataByMultiThread("[{\"connName\":\"fix\",\"connURL\":\""
                    + uri.replace("\\", "\\\\") + "\",\"dsList\":[{\"sql\":\"select 1 as one\",\"dsName\":\"x\"}]}]");
            check("and the multi-source fetch reads it", reply != null && byName((List<?>) Json.parse(reply), "x") != null);
        }
    }

    /**
     * A date-time finer than milliseconds crosses as its text, every digit,
     * on every path: the per-value read, the value text, the block read and
     * the multi-source fetch; one of whole milliseconds as its number.
     */
    private static void finerDateTimes() {
        NorvaleDB db = connected();
        String type = kind.name.equals("sqlite") ? "DATETIME" : "TIMESTAMP(6)";
        check("drop", db.open("drop table if exists ft", 0));
        check("create", db.open("create table ft (k INTEGER, ts " + type + ")", 0));
        check("rows", db.open("insert into ft values (1, '2024-03-05 09:07:05.123456'),"
                + " (2, '2024-03-05 09:07:05.120')", 0));
        String micro = "2024-03-05 09:07:05.123456";
        long ms = wallMs(LocalDateTime.of(2024, 3, 5, 9, 7, 5, 120_000_000));
        String sql = "select ts as \"ts\" from ft order by k";

        check("open", db.open(sql, 0));
        check("row 1", db.next());
        eq("per value", Values.TEXT_MARK, db.getDateTimeValueByIndex(1));
        eq("its text", micro, db.getSpecialTextByIndex(1));
        eq("value text", micro, db.getValueByIndex(1, Values.DATETIME));
        check("row 2", db.next());
        eq("milliseconds", ms, db.getDateTimeValueByIndex(1));
        eq("no text for milliseconds", null, db.getSpecialTextByIndex(1));

        check("open for blocks", db.open(sql, 0));
        Object[] block = db.prepareBlock(new int[] {NorvaleDB.KIND_DATETIME}, 10);
        check("block", block != null);
        eq("rows of the block", 2, db.fetchBlock());
        long[] clocks = (long[]) block[0];
        String[] texts = (String[]) block[3];
        eq("block value", Values.TEXT_MARK, clocks[0]);
        eq("block text", micro, texts[0]);
        eq("block milliseconds", ms, clocks[1]);

        // New York shows 01:30 twice on 2024-11-03: the offset tells the
        // instants apart.
        if (!kind.name.equals("sqlite") && ZoneId.systemDefault().getId().equals("America/New_York")) {
            check("zoned", db.open("select cast('2024-11-03 05:30:00+00' as timestamp with time zone) as \"a\","
                    + " cast('2024-11-03 06:30:00+00' as timestamp with time zone) as \"b\","
                    + " cast('2024-11-03 07:30:00+00' as timestamp with time zone) as \"c\"", 0));
            check("zoned row", db.next());
            eq("first 01:30", Values.TEXT_MARK, db.getDateTimeValueByIndex(1));
            eq("first 01:30 text", "2024-11-03 01:30:00-04", db.getSpecialTextByIndex(1));
            eq("second 01:30", Values.TEXT_MARK, db.getDateTimeValueByIndex(2));
            eq("second 01:30 text", "2024-11-03 01:30:00-05", db.getSpecialTextByIndex(2));
            eq("02:30 once", wallMs(LocalDateTime.of(2024, 11, 3, 2, 30)), db.getDateTimeValueByIndex(3));
        }
        db.disConnect();

        NorvaleDBMT mt = new NorvaleDBMT();
        check("setConnFileName", mt.setConnFileName(connPath()));
        String url = mt.getConnURL("fix");
        List<?> reply = (List<?>) Json.parse(mt.getDataByMultiThread("[{\"connName\":\"fix\",\"connURL\":\""
                + url.replace("\\", "\\\\") + "\",\"dsList\":[{\"sql\":\"" + sql.replace("\"", "\\\"")
                + "\",\"dsName\":\"ft\"}]}]"));
        Map<?, ?> ft = byName(reply, "ft");
        check("multi-source rows", ft != null);
        int ds = (int) (long) (Long) ft.get("index");
        int field = (int) fieldIndex(ft, "ts");
        eq("multi-source value", Values.TEXT_MARK, mt.getDateTimeValueByIndex(ds, field, 0));
        eq("multi-source text", micro, mt.getSpecialTextByIndex(ds, field, 0));
        eq("multi-source milliseconds", ms, mt.getDateTimeValueByIndex(ds, field, 1));
        mt.releaseData();
    }

    private static void credentials() {
        if (kind.wrongEntry == null) {
            return; // SQLite has no credentials
        }
        NorvaleDB db = new NorvaleDB();
        db.setConnFileName(connPath());
        check("wrong password refused", !db.connect("fix-wrong", db.getConnURL("fix-wrong")));
        check("passwordEnv wins over password", db.connect("fix", db.getConnURL("fix")));
        check("an open connection is no pass for other credentials",
                !db.connect("fix-wrong", db.getConnURL("fix-wrong")));
        db.disConnect();
    }

    private static Map<?, ?> byName(List<?> reply, String name) {
        for (Object o : reply) {
            Map<?, ?> m = (Map<?, ?>) o;
            if (name.equals(m.get("dsName"))) {
                return m;
            }
        }
        return null;
    }

    private static long fieldIndex(Map<?, ?> ds, String fn) {
        for (Object o : (List<?>) ds.get("data")) {
            Map<?, ?> f = (Map<?, ?>) o;
            if (fn.equalsIgnoreCase((String) f.get("fn"))) {
                return (Long) f.get("index");
            }
        }
        return -1;
    }

    private static void multiSource() {
        NorvaleDBMT mt = new NorvaleDBMT();
        check("setConnFileName", mt.setConnFileName(connPath()));
        String url = mt.getConnURL("fix");
        check("URL", url != null);
        String request = "[{\"connName\":\"broken\",\"connURL\":\"jdbc:nosuchdriver:x\",\"dsList\":"
                + "[{\"sql\":\"select 1\",\"dsName\":\"lost\"}]},"
                + "{\"connName\":\"fix\",\"connURL\":\"" + url.replace("\\", "\\\\") + "\",\"dsList\":["
                + "{\"sql\":\"" + ROWS + "\",\"dsName\":\"rows\"},"
                + "{\"sql\":\"select * from no_such_table\",\"dsName\":\"bad\"},"
                + "{\"sql\":\"select id from t where 1 = 0\",\"dsName\":\"空\"}]}]";
        String reply = mt.getDataByMultiThread(request);
        check("a reply", reply != null);
        List<?> list = (List<?>) Json.parse(reply);
        eq("failed sources left out", 2, list.size());
        check("no lost source", byName(list, "lost") == null && byName(list, "bad") == null);
        Map<?, ?> rows = byName(list, "rows");
        Map<?, ?> empty = byName(list, "空");
        check("both kept", rows != null && empty != null);
        eq("count", 4L, rows.get("count"));
        eq("count of an empty source", 0L, empty.get("count"));
        eq("fields of an empty source", 1, ((List<?>) empty.get("data")).size());
        check("distinct indexes", !rows.get("index").equals(empty.get("index")));
        List<?> fields = (List<?>) rows.get("data");
        eq("field count", kind.codes.length, fields.size());
        for (int i = 0; i < fields.size(); i++) {
            eq("ft of field " + (i + 1), (long) kind.codes[i], ((Map<?, ?>) fields.get(i)).get("ft"));
        }

        int ds = (int) (long) (Long) rows.get("index");
        int id = (int) fieldIndex(rows, "id");
        int d = (int) fieldIndex(rows, "d");
        int s = (int) fieldIndex(rows, "s");
        int bin = (int) fieldIndex(rows, "bin");
        int dt = (int) fieldIndex(rows, "dt");
        int b = (int) fieldIndex(rows, "b");
        // Which row is which depends on where the database sorts NULL.
        int row1 = -1;
        int rowNull = -1;
        for (int r = 0; r < 4; r++) {
            long v = mt.getLongValueByIndex(ds, id, r);
            boolean isNull = mt.getIsNullByIndex(ds, id, 8);
            if (isNull) {
                rowNull = r;
            } else if (v == 1) {
                row1 = r;
            }
        }
        check("rows found", row1 >= 0 && rowNull >= 0);
        eq("int", 1, mt.getIntValueByIndex(ds, id, row1));
        eq("double", 1.5, mt.getDoubleValueByIndex(ds, d, row1));
        eq("text", CJK, mt.getStringValueByIndex(ds, s, row1));
        eq("bytes", CJK.getBytes(StandardCharsets.UTF_8), mt.getBytesValueByIndex(ds, s, row1));
        eq("blob", "abc".getBytes(StandardCharsets.US_ASCII), mt.getBlobValueByIndex(ds, bin, row1));
        eq("date", LocalDate.of(2024, 1, 5).toEpochDay(), mt.getDateValueByIndex(ds, dt, row1));
        check("boolean", mt.getBooleanValueByIndex(ds, b, row1));
        check("not null", !mt.getIsNullByIndex(ds, d, 3));
        eq("null double", 0.0, mt.getDoubleValueByIndex(ds, d, rowNull));
        check("null double is null", mt.getIsNullByIndex(ds, d, 3));
        check("another field's last read is its own", !mt.getIsNullByIndex(ds, s, 9));
        eq("null text", null, mt.getStringValueByIndex(ds, s, rowNull));
        check("text field now null", mt.getIsNullByIndex(ds, s, 9));
        eq("row out of range", 0L, mt.getLongValueByIndex(ds, id, 4));
        eq("field out of range", null, mt.getStringValueByIndex(ds, 99, 0));
        eq("unknown source", null, mt.getStringValueByIndex(ds + 100, id, 0));

        String again = mt.getDataByMultiThread("[{\"connName\":\"fix\",\"connURL\":\"\",\"dsList\":"
                + "[{\"sql\":\"select 7 as seven\",\"dsName\":\"x\"}]}]");
        Map<?, ?> x = byName((List<?>) Json.parse(again), "x");
        check("a second request keeps the first's values", mt.getIntValueByIndex(ds, id, row1) == 1);
        check("and numbers its sources after them", x != null && !x.get("index").equals(rows.get("index")));
        eq("empty URL uses the file's", 7L, mt.getLongValueByIndex((int) (long) (Long) x.get("index"), 1, 0));

        mt.releaseData();
        eq("released", 0, mt.getIntValueByIndex(ds, id, row1));
        eq("released text", null, mt.getStringValueByIndex(ds, s, row1));
        eq("not an array", null, mt.getDataByMultiThread("{\"connName\":\"fix\"}"));
        eq("not JSON", null, mt.getDataByMultiThread("[{"));
        eq("empty request", "[]", mt.getDataByMultiThread("[]"));
        if (kind.wrongEntry != null) {
            eq("wrong password: source left out", "[]", mt.getDataByMultiThread(
                    "[{\"connName\":\"fix-wrong\",\"connURL\":\"\",\"dsList\":[{\"sql\":\"select 1\",\"dsName\":\"w\"}]}]"));
        }
        eq("encoded password refused", "[]", mt.getDataByMultiThread(
                "[{\"connName\":\"encoded\",\"connURL\":\"jdbc:sqlite::memory:\",\"dsList\":[{\"sql\":\"select 1\",\"dsName\":\"e\"}]}]"));
    }

    private static void multiSourceParallel() {
        NorvaleDBMT mt = new NorvaleDBMT();
        mt.setConnFileName(connPath());
        StringBuilder req = new StringBuilder("[");
        int conns = 6;
        for (int c = 0; c < conns; c++) {
            if (c > 0) {
                req.append(',');
            }
            req.append("{\"connName\":\"fix\",\"connURL\":\"\",\"dsList\":[");
            for (int k = 0; k < 3; k++) {
                if (k > 0) {
                    req.append(',');
                }
                req.append("{\"sql\":\"select id, s from t where id = 1 or id = ").append(c % 2)
                        .append("\",\"dsName\":\"c").append(c).append("s").append(k).append("\"}");
            }
            req.append("]}");
        }
        req.append(']');
        List<?> list = (List<?>) Json.parse(mt.getDataByMultiThread(req.toString()));
        eq("every source fetched", conns * 3, list.size());
        for (int i = 0; i < list.size(); i++) {
            Map<?, ?> m = (Map<?, ?>) list.get(i);
            int c = i / 3;
            eq("request order kept", "c" + c + "s" + (i % 3), m.get("dsName"));
            eq("rows of " + m.get("dsName"), c % 2 == 0 ? 2L : 1L, m.get("count"));
            int ds = (int) (long) (Long) m.get("index");
            boolean sawCjk = false;
            for (int r = 0; r < (Long) m.get("count"); r++) {
                sawCjk |= CJK.equals(mt.getStringValueByIndex(ds, 2, r));
            }
            check("values of " + m.get("dsName"), sawCjk);
        }
        mt.releaseData();
    }

    /** The plain-JDBC floor of the loading benchmarks reads every value. */
    private static void floor() throws Exception {
        NorvaleDB db = new NorvaleDB();
        db.setConnFileName(connPath());
        String url = db.getConnURL("fix");
        String user = kind.name.equals("sqlite") ? null : kind.name.equals("h2") ? "sa" : System.getenv("NORVALE_PG_USER");
        String pw = kind.name.equals("sqlite") ? null : kind.secrets.get(1);
        long all = com.norvale.database.bench.JdbcFloor.readAll(url, user, pw, ROWS);
        check("checksum is stable", all == com.norvale.database.bench.JdbcFloor.readAll(url, user, pw, ROWS));
        check("every row counts", all != com.norvale.database.bench.JdbcFloor.readAll(url, user, pw,
                ROWS.replace("order by", "where id is not null order by")));
        if (kind.name.equals("sqlite")) {
            check("two-argument form", all == com.norvale.database.bench.JdbcFloor.readAll(url, ROWS));
        }
    }

    private static void urlCredentials() {
        // URL in, URL out, user, password.
        String[][] cases = {
            {"jdbc:postgresql://h:5432/db?user=a&password=p1&ssl=true", "jdbc:postgresql://h:5432/db?ssl=true", "a", "p1"},
            {"jdbc:postgresql://h/db?ssl=true&PASSWORD=p2", "jdbc:postgresql://h/db?ssl=true", null, "p2"},
            {"jdbc:postgresql://h/db?password=p3", "jdbc:postgresql://h/db", null, "p3"},
            {"jdbc:h2:./x;USER=sa;PASSWORD=p4;MODE=PostgreSQL", "jdbc:h2:./x;MODE=PostgreSQL", "sa", "p4"},
            {"jdbc:postgresql://u:p5@h/db", "jdbc:postgresql://h/db", "u", "p5"},
            {"jdbc:postgresql://h/db?someuser=x", "jdbc:postgresql://h/db?someuser=x", null, null},
            {"jdbc:sqlite:/a/b.db", "jdbc:sqlite:/a/b.db", null, null},
        };
        for (String[] c : cases) {
            ConnFile.Split sp = ConnFile.split(c[0]);
            eq("URL of " + c[1], c[1], sp.url);
            eq("user of " + c[1], c[2], sp.user);
            eq("password of " + c[1], c[3], sp.password);
        }
        String masked = Log.scrub("failed for jdbc:x://u:secretA@h/db?password=secretB;Password = secretC&x=1");
        check("user info and password parameters masked in log lines",
                !masked.contains("secretA") && !masked.contains("secretB") && !masked.contains("secretC")
                && masked.contains("x=1"));
    }

    private static void dateTexts() {
        LocalDateTime day = LocalDate.of(2024, 3, 9).atStartOfDay();
        Object[][] cases = {
            {"2024-03-09", day},
            {"2024/03/09", day},
            {"2024-03-09 10:20:30", LocalDateTime.of(2024, 3, 9, 10, 20, 30)},
            {"2024-03-09T10:20", LocalDateTime.of(2024, 3, 9, 10, 20)},
            {"2024-03-09 10:20:30.125", LocalDateTime.of(2024, 3, 9, 10, 20, 30, 125_000_000)},
            {"2024-03-09T10:20:30Z", local(1709979630000L)},
            {"2024-03-09T10:20:30+08:00", local(1709950830000L)},
            {"1709979630000", local(1709979630000L)},
            {"2024-03-09 10:20:30.1", LocalDateTime.of(2024, 3, 9, 10, 20, 30, 100_000_000)},
            {" 2024-03-09 ", day},
            {"2024-02-30", null},
            {"2024-03-09 25:00:00", null},
            {"2024-3-9", null},
            {"not a date", null},
            {"", null},
        };
        for (Object[] c : cases) {
            eq("parse '" + c[0] + "'", c[1], Values.parseDateText((String) c[0]));
        }
    }

    private static void json() {
        Object v = Json.parse(" [ {\"a\" : \"x\\u00e9\\\"\", \"b\": [1, -2.5e3, true, null]} ] ");
        Map<?, ?> m = (Map<?, ?>) ((List<?>) v).get(0);
        eq("escapes", "xé\"", m.get("a"));
        eq("numbers and literals", Arrays.asList(1L, -2500.0, true, null), m.get("b"));
        String[] bad = {"", "[", "[1,]", "{\"a\"}", "[1] x", "\"\u0001\"", "[01x]", "nul"};
        for (String s : bad) {
            boolean threw = false;
            try {
                Json.parse(s);
            } catch (IllegalArgumentException e) {
                threw = true;
            }
            check("rejects " + s, threw);
        }
        boolean deep = false;
        try {
            Json.parse("[".repeat(100000));
        } catch (IllegalArgumentException e) {
            deep = true;
        }
        check("deep nesting refused without overflow", deep);

        // Damaged requests: any mutation of a valid one parses or is refused
        // with IllegalArgumentException, never another exception.
        String valid = "[{\"connName\":\"c\",\"connURL\":\"jdbc:x\",\"dsList\":[{\"sql\":\"select 1\",\"dsName\":\"销\"}]}]";
        java.util.Random random = new java.util.Random(7);
        String alphabet = "[]{}\",:\\u0aeE.-+ 1tfn";
        boolean robust = true;
        for (int i = 0; i < 20000 && robust; i++) {
            StringBuilder w = new StringBuilder(valid);
            for (int k = 1 + random.nextInt(3); k > 0; k--) {
                int at = random.nextInt(w.length());
                switch (random.nextInt(3)) {
                case 0: w.deleteCharAt(at); break;
                case 1: w.insert(at, alphabet.charAt(random.nextInt(alphabet.length()))); break;
                default: w.setCharAt(at, alphabet.charAt(random.nextInt(alphabet.length()))); break;
                }
                if (w.length() == 0) {
                    break;
                }
            }
            try {
                Json.parse(w.toString());
            } catch (IllegalArgumentException expected) {
                // refused cleanly
            } catch (RuntimeException e) {
                System.out.println("  " + w + " -> " + e);
                robust = false;
            }
        }
        check("damaged JSON parses or is refused cleanly", robust);
        NorvaleDBMT mt = new NorvaleDBMT();
        eq("damaged request gives no reply", null, mt.getDataByMultiThread(valid.substring(0, 30)));
        eq("wrongly typed members are skipped", "[]", mt.getDataByMultiThread(
                "[1,{\"connName\":5,\"dsList\":\"x\"},{\"connName\":\"c\",\"connURL\":\"\",\"dsList\":[3,{\"sql\":1}]}]"));
        StringBuilder sb = new StringBuilder();
        Json.quote(sb, "a\"b\\c\n\u0001销𠀀");
        eq("quote keeps non-ASCII", "\"a\\\"b\\\\c\\n\\u0001销𠀀\"", sb.toString());
        eq("round trip", "a\"b\\c\n\u0001销𠀀", Json.parse(sb.toString()));
    }

    /** The demo connection of both connection files of a platform folder. */
    private static void platform(Path root) {
        for (String file : new String[] {"conn/conn.json", "conn/1/conn.json"}) {
            run(file, () -> {
                NorvaleDB db = new NorvaleDB();
                check("file exists", db.setConnFileName(root.resolve(file).toString()));
                String url = db.getConnURL("demo");
                eq("demo database", "jdbc:sqlite:" + root.resolve("conn/demo.db").toRealPath(), url);
                check("connect", db.connect("demo", url));
                check("open", db.open("select * from 销量 limit 1", 2000));
                String[] names = {"id", "地区", "产品", "数量", "单价", "日期", "更新时间", "已结算", "备注"};
                int[] codes = {8, 9, 9, 8, 3, 4, 5, 6, 9};
                eq("fields", names.length, db.getFieldCount());
                for (int i = 1; i <= names.length; i++) {
                    eq("name " + i, names[i - 1], db.getFieldNameByIndex(i));
                    eq("code of " + names[i - 1], codes[i - 1], db.getFieldTypeByIndex(i));
                }
                check("one row", db.next());
                eq("地区", "华东", db.getStringValueByIndex(2));
                eq("日期", LocalDate.of(2024, 1, 5).toEpochDay(), db.getDateValueByIndex(6));
                eq("更新时间", wallMs(LocalDateTime.of(2024, 1, 5, 9, 30)), db.getDateTimeValueByIndex(7));
                check("limit 1", !db.next());
                check("close", db.close());
                db.disConnect();
            });
        }
        run("multi-source demo", () -> {
            NorvaleDBMT mt = new NorvaleDBMT();
            mt.setConnFileName(root.resolve("conn/1/conn.json").toString());
            String url = mt.getConnURL("demo");
            String reply = mt.getDataByMultiThread("[{\"connName\":\"demo\",\"connURL\":\"" + url
                    + "\",\"dsList\":[{\"sql\":\"select * from 销量 limit 1\",\"dsName\":\"ds1\"},"
                    + "{\"sql\":\"select * from 销量 limit 1\",\"dsName\":\"ds2\"}]}]");
            List<?> list = (List<?>) Json.parse(reply);
            eq("two sources", 2, list.size());
            for (Object o : list) {
                eq("one row each", 1L, ((Map<?, ?>) o).get("count"));
            }
            mt.releaseData();
        });
    }

    private static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) {
            return;
        }
        try (Stream<Path> walk = Files.walk(root)) {
            walk.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
    }
}
