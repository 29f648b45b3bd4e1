package com.norvale.database;

// A database class without getConnURL and connect: the report library must
// skip those steps, cache nothing and still hand the object out.
public class NorvaleDB {
    private static final StringBuilder log = new StringBuilder();

    public NorvaleDB() { log.append("new\n"); }

    public static String takeLog() {
        String s = log.toString();
        log.setLength(0);
        return s;
    }

    public boolean setConnFileName(String file) {
        log.append("setConnFileName\n");
        return true;
    }

    public long getLastUpdateTime() {
        log.append("getLastUpdateTime\n");
        return 7;
    }

    public long getLastConnectTime() {
        log.append("getLastConnectTime\n");
        return 0;
    }

    public boolean disConnect() {
        log.append("disConnect\n");
        return true;
    }

    public boolean open(String sql, int hint) {
        log.append("open\n");
        return true;
    }
}
