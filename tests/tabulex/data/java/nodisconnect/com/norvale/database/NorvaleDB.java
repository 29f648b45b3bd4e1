package com.norvale.database;

// A database class without disConnect: a changed update stamp must still
// empty the report library's connection cache instead of sending it round
// and round. The stamp is whatever the test last set.
public class NorvaleDB {
    private static final StringBuilder log = new StringBuilder();
    private static long stamp = 1;
    private static int made = 0;
    private final int id;

    public NorvaleDB() {
        id = ++made;
        log.append('#').append(id).append(" new\n");
    }

    public static String takeLog() {
        String s = log.toString();
        log.setLength(0);
        return s;
    }

    public static void setStamp(long ms) { stamp = ms; }

    public long getLastUpdateTime() { return stamp; }

    public boolean connect(String name, String url) {
        log.append('#').append(id).append(" connect ").append(name).append('\n');
        return true;
    }
}
