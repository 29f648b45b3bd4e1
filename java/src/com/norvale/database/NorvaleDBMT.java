package com.norvale.database;

import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.BitSet;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

/**
 * Fetches the data sources of one request in one call, the connections in
 * parallel (the sources of one connection one after another on it), and
 * keeps every value until releaseData. A source whose connection or query
 * fails is left out of the reply and logged.
 *
 * Request: [{"connName","connURL","dsList":[{"sql","dsName"}]}]. Reply:
 * [{"dsName","count","index","data":[{"fn","index","ft"}]}] in request
 * order. Source indexes count from 0 and go on across requests until
 * releaseData; field indexes are the column numbers, from 1.
 *
 * Called through JNI: every public method catches Throwable and returns its
 * empty value.
 */
public class NorvaleDBMT {
    private static final int MAX_THREADS = 8;

    private final ConnFile connFile = new ConnFile();
    // Fetched sources by index (indexes are handed out densely from 0);
    // failed ones stay null.
    private final ArrayList<Source> sources = new ArrayList<>();
    private int nextIndex;

    public NorvaleDBMT() {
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

    public String getConnURL(String name) {
        try {
            ConnFile.Entry e = connFile.find(name);
            return e == null || e.refused ? null : e.url;
        } catch (Throwable t) {
            Log.error("getConnURL", t);
            return null;
        }
    }

    /** One requested source and, once fetched, its columns. */
    static final class Source {
        final int index;
        final String name;
        final String sql;
        Column[] columns; // by field index; [0] unused
        int count;
        boolean ok;

        Source(int index, String name, String sql) {
            this.index = index;
            this.name = name;
            this.sql = sql;
        }
    }

    /** One connection of a request with its sources. */
    private static final class Job {
        String name;
        String url;
        Properties props;
        boolean sqlite;
        final List<Source> sources = new ArrayList<>();
    }

    public String getDataByMultiThread(String request) {
        try {
            Object root = Json.parse(request);
            if (!(root instanceof List)) {
                Log.warn("getDataByMultiThread", "the request is not a JSON array");
                return null;
            }
            List<Job> jobs = new ArrayList<>();
            List<Source> all = new ArrayList<>();
            for (Object o : (List<?>) root) {
                if (!(o instanceof Map)) {
                    continue;
                }
                Map<?, ?> c = (Map<?, ?>) o;
                Job job = prepare(c);
                Object list = c.get("dsList");
                if (list instanceof List) {
                    for (Object d : (List<?>) list) {
                        if (!(d instanceof Map)) {
                            continue;
                        }
                        String name = Json.str((Map<?, ?>) d, "dsName");
                        String sql = Json.str((Map<?, ?>) d, "sql");
                        if (name == null || sql == null) {
                            continue;
                        }
                        Source s = new Source(nextIndex++, name, sql);
                        all.add(s);
                        if (job != null) {
                            job.sources.add(s);
                        }
                    }
                }
                if (job != null && !job.sources.isEmpty()) {
                    jobs.add(job);
                }
            }
            run(jobs);
            StringBuilder out = new StringBuilder("[");
            boolean first = true;
            for (Source s : all) {
                if (!s.ok) {
                    continue;
                }
                while (sources.size() <= s.index) {
                    sources.add(null);
                }
                sources.set(s.index, s);
                if (!first) {
                    out.append(',');
                }
                first = false;
                out.append("{\"dsName\":");
                Json.quote(out, s.name);
                out.append(",\"count\":").append(s.count);
                out.append(",\"index\":").append(s.index);
                out.append(",\"data\":[");
                for (int f = 1; f < s.columns.length; f++) {
                    if (f > 1) {
                        out.append(',');
                    }
                    out.append("{\"fn\":");
                    Json.quote(out, s.columns[f].name);
                    out.append(",\"index\":").append(f);
                    out.append(",\"ft\":").append(s.columns[f].code);
                    out.append('}');
                }
                out.append("]}");
            }
            return out.append(']').toString();
        } catch (Throwable t) {
            Log.error("getDataByMultiThread", t);
            return null;
        }
    }

    /** Resolves a connection on the calling thread; null when it cannot be used. */
    private Job prepare(Map<?, ?> c) {
        String name = Json.str(c, "connName");
        String url = Json.str(c, "connURL");
        ConnFile.Target t = connFile.resolve(name, url, "connection", ConnFile.Access.READ);
        if (t == null) {
            return null;
        }
        Job job = new Job();
        job.name = name;
        job.url = t.url;
        job.props = t.props;
        job.sqlite = t.url.startsWith("jdbc:sqlite:");
        return job;
    }

    private void run(List<Job> jobs) throws Exception {
        if (jobs.size() == 1) {
            fetch(jobs.get(0));
            return;
        }
        int threads = Math.min(jobs.size(), Math.min(MAX_THREADS, Runtime.getRuntime().availableProcessors()));
        if (threads <= 1) {
            for (Job j : jobs) {
                fetch(j);
            }
            return;
        }
        // Daemon threads: a JVM embedded in a native process must never be
        // kept alive by them.
        ExecutorService pool = Executors.newFixedThreadPool(threads, r -> {
            Thread t = new Thread(r, "NorvaleDBMT fetch");
            t.setDaemon(true);
            return t;
        });
        try {
            List<Future<?>> futures = new ArrayList<>();
            for (Job j : jobs) {
                futures.add(pool.submit(() -> fetch(j)));
            }
            for (Future<?> f : futures) {
                f.get(); // fetch logs its own failures; this only waits
            }
        } finally {
            pool.shutdown();
        }
    }

    private static void fetch(Job job) {
        try (Connection conn = DriverManager.getConnection(job.url, job.props)) {
            Drivers.boundSession(conn, job.url);
            for (Source s : job.sources) {
                try (BoundQuery.Ran ran = BoundQuery.execute(conn, s.sql, 0)) {
                    if (ran.result == null) {
                        s.columns = new Column[1];
                        s.ok = true;
                        continue;
                    }
                    read(conn, ran.result, s, job.sqlite);
                } catch (Throwable t) {
                    Log.error("data source " + s.name, t);
                }
            }
        } catch (Throwable t) {
            Log.error("connection " + job.name, t);
        }
    }

    private static void read(Connection conn, ResultSet rs, Source s, boolean sqlite) throws Exception {
        ResultSetMetaData md = rs.getMetaData();
        int n = md.getColumnCount();
        int[] codes = Values.columnCodes(conn, s.sql, md, sqlite);
        int[] forms = Values.columnForms(md, codes, sqlite);
        Column[] cols = new Column[n + 1];
        for (int i = 1; i <= n; i++) {
            String label = md.getColumnLabel(i);
            cols[i] = new Column(label != null ? label : md.getColumnName(i), codes[i], forms[i]);
        }
        int row = 0;
        while (rs.next()) {
            for (int i = 1; i <= n; i++) {
                cols[i].read(rs, i, row, sqlite);
            }
            row++;
        }
        s.columns = cols;
        s.count = row;
        s.ok = true;
    }

    /** Drops every fetched value; source indexes start again at 0. */
    public void releaseData() {
        try {
            sources.clear();
            nextIndex = 0;
        } catch (Throwable t) {
            Log.error("releaseData", t);
        }
    }

    private Source source(int ds) {
        return ds >= 0 && ds < sources.size() ? sources.get(ds) : null;
    }

    private Column column(int ds, int field, int row) {
        Source s = source(ds);
        if (s == null || s.columns == null || field < 1 || field >= s.columns.length
                || row < 0 || row >= s.count) {
            return null;
        }
        return s.columns[field];
    }

    public String getStringValueByIndex(int ds, int field, int row) {
        try {
            Column c = column(ds, field, row);
            return c == null ? null : c.text(row);
        } catch (Throwable t) {
            Log.error("getStringValueByIndex", t);
            return null;
        }
    }

    public byte[] getBytesValueByIndex(int ds, int field, int row) {
        try {
            Column c = column(ds, field, row);
            return c == null ? null : Values.utf8(c.text(row));
        } catch (Throwable t) {
            Log.error("getBytesValueByIndex", t);
            return null;
        }
    }

    public byte[] getClobValueByIndex(int ds, int field, int row) {
        return getBytesValueByIndex(ds, field, row);
    }

    public byte[] getBlobValueByIndex(int ds, int field, int row) {
        try {
            Column c = column(ds, field, row);
            return c == null ? null : c.bytes(row);
        } catch (Throwable t) {
            Log.error("getBlobValueByIndex", t);
            return null;
        }
    }

    public int getIntValueByIndex(int ds, int field, int row) {
        try {
            Column c = column(ds, field, row);
            return c == null ? 0 : (int) c.integer(row);
        } catch (Throwable t) {
            Log.error("getIntValueByIndex", t);
            return 0;
        }
    }

    public long getLongValueByIndex(int ds, int field, int row) {
        try {
            Column c = column(ds, field, row);
            return c == null ? 0 : c.integer(row);
        } catch (Throwable t) {
            Log.error("getLongValueByIndex", t);
            return 0;
        }
    }

    public long getDateValueByIndex(int ds, int field, int row) {
        return dayOrClock(ds, field, row, "getDateValueByIndex");
    }

    public long getDateTimeValueByIndex(int ds, int field, int row) {
        return dayOrClock(ds, field, row, "getDateTimeValueByIndex");
    }

    // A date's number as Values.dayOrClock gives it, NULL_MARK for NULL.
    private long dayOrClock(int ds, int field, int row, String where) {
        try {
            Column c = column(ds, field, row);
            if (c == null) {
                return Values.NULL_MARK;
            }
            long v = c.integer(row);
            return c.lastNull ? Values.NULL_MARK : v;
        } catch (Throwable t) {
            Log.error(where, t);
            return Values.NULL_MARK;
        }
    }

    public double getDoubleValueByIndex(int ds, int field, int row) {
        try {
            Column c = column(ds, field, row);
            return c == null ? 0 : c.real(row);
        } catch (Throwable t) {
            Log.error("getDoubleValueByIndex", t);
            return 0;
        }
    }

    public boolean getBooleanValueByIndex(int ds, int field, int row) {
        try {
            Column c = column(ds, field, row);
            return c != null && c.bool(row);
        } catch (Throwable t) {
            Log.error("getBooleanValueByIndex", t);
            return false;
        }
    }

    /**
     * The text of a number, date or date-time that its kind could not hold:
     * its read gave NaN or Values.TEXT_MARK. Null when the value was its own.
     */
    public String getSpecialTextByIndex(int ds, int field, int row) {
        try {
            Column c = column(ds, field, row);
            return c == null ? null : c.special(row);
        } catch (Throwable t) {
            Log.error("getSpecialTextByIndex", t);
            return null;
        }
    }

    /** Whether the last read of that field gave NULL. */
    public boolean getIsNullByIndex(int ds, int field, int code) {
        try {
            Source s = source(ds);
            return s != null && s.columns != null && field >= 1 && field < s.columns.length
                    && s.columns[field].lastNull;
        } catch (Throwable t) {
            Log.error("getIsNullByIndex", t);
            return false;
        }
    }

    /**
     * The values of one column, stored by its type code in primitive arrays
     * so a large fetch costs little more than the driver's own objects.
     */
    static final class Column {
        final String name;
        final int code;
        final int form;
        private int[] ints;
        private long[] longs;
        private double[] doubles;
        private boolean[] bools;
        private Object[] objects; // String, or byte[] for binary
        private final BitSet nulls = new BitSet();
        // Rows whose number or date only their text holds.
        private java.util.HashMap<Integer, String> specials;
        private final String[] textOut = new String[1];
        boolean lastNull;

        Column(String name, int code, int form) {
            this.name = name;
            this.code = code;
            this.form = form;
            switch (code) {
            case Values.INT: ints = new int[16]; break;
            case Values.LONG:
            case Values.DATE:
            case Values.DATETIME: longs = new long[16]; break;
            case Values.DOUBLE:
            case Values.FLOAT: doubles = new double[16]; break;
            case Values.BOOLEAN: bools = new boolean[16]; break;
            default: objects = new Object[16]; break;
            }
        }

        void read(ResultSet rs, int col, int row, boolean sqlite) throws Exception {
            switch (code) {
            case Values.INT:
                if (row == ints.length) {
                    ints = java.util.Arrays.copyOf(ints, row * 2);
                }
                ints[row] = rs.getInt(col);
                break;
            case Values.LONG:
                if (row == longs.length) {
                    longs = java.util.Arrays.copyOf(longs, row * 2);
                }
                longs[row] = rs.getLong(col);
                break;
            case Values.DATE:
            case Values.DATETIME:
                if (row == longs.length) {
                    longs = java.util.Arrays.copyOf(longs, row * 2);
                }
                textOut[0] = null;
                longs[row] = Values.dayOrClock(rs, col, code, form, sqlite, textOut);
                if (longs[row] == Values.NULL_MARK) {
                    nulls.set(row);
                    return;
                }
                special(row, textOut[0]);
                return;
            case Values.DOUBLE:
            case Values.FLOAT:
                if (row == doubles.length) {
                    doubles = java.util.Arrays.copyOf(doubles, row * 2);
                }
                textOut[0] = null;
                doubles[row] = Values.number(rs, col, form, textOut);
                if (textOut[0] != null) {
                    special(row, textOut[0]);
                    return;
                }
                break;
            case Values.BOOLEAN:
                if (row == bools.length) {
                    bools = java.util.Arrays.copyOf(bools, row * 2);
                }
                bools[row] = rs.getBoolean(col);
                break;
            case Values.BLOB:
                grow(row);
                objects[row] = rs.getBytes(col);
                break;
            case Values.BYTES:
                grow(row);
                objects[row] = Values.anyText(rs, col);
                break;
            default:
                grow(row);
                objects[row] = rs.getString(col);
                break;
            }
            if (rs.wasNull()) {
                nulls.set(row);
            }
        }

        private void special(int row, String text) {
            if (text == null) {
                return;
            }
            if (specials == null) {
                specials = new java.util.HashMap<>();
            }
            specials.put(row, text);
        }

        String special(int row) {
            return specials == null ? null : specials.get(row);
        }

        private void grow(int row) {
            if (row == objects.length) {
                objects = java.util.Arrays.copyOf(objects, row * 2);
            }
        }

        private boolean isNull(int row) {
            boolean n = nulls.get(row);
            lastNull = n;
            return n;
        }

        long integer(int row) {
            if (isNull(row)) {
                return 0;
            }
            if (ints != null) {
                return ints[row];
            }
            if (longs != null) {
                return longs[row];
            }
            if (doubles != null) {
                return (long) doubles[row];
            }
            if (bools != null) {
                return bools[row] ? 1 : 0;
            }
            Object o = objects[row];
            try {
                return o instanceof String ? Long.parseLong(((String) o).trim()) : 0;
            } catch (NumberFormatException e) {
                return 0;
            }
        }

        double real(int row) {
            if (isNull(row)) {
                return 0;
            }
            if (doubles != null) {
                return doubles[row];
            }
            if (objects != null) {
                Object o = objects[row];
                try {
                    return o instanceof String ? Double.parseDouble(((String) o).trim()) : 0;
                } catch (NumberFormatException e) {
                    return 0;
                }
            }
            return integer(row);
        }

        boolean bool(int row) {
            if (isNull(row)) {
                return false;
            }
            if (bools != null) {
                return bools[row];
            }
            if (objects != null) {
                Object o = objects[row];
                return o instanceof String && (o.equals("1") || ((String) o).equalsIgnoreCase("true"));
            }
            return real(row) != 0;
        }

        String text(int row) {
            if (isNull(row)) {
                return null;
            }
            if (objects != null) {
                Object o = objects[row];
                if (o instanceof byte[]) {
                    return Values.base64((byte[]) o);
                }
                return (String) o;
            }
            if (ints != null) {
                return Integer.toString(ints[row]);
            }
            if (longs != null) {
                return Long.toString(longs[row]);
            }
            if (doubles != null) {
                return Values.decimal(doubles[row]);
            }
            return bools[row] ? "1" : "0";
        }

        byte[] bytes(int row) {
            if (isNull(row)) {
                return null;
            }
            if (objects != null && objects[row] instanceof byte[]) {
                return (byte[]) objects[row];
            }
            return Values.utf8(text(row));
        }
    }
}
