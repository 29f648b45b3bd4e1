package com.norvale.database;

import java.io.File;
import java.util.HashMap;
import java.util.Map;

// A stand-in for the database class that records every call the report
// library makes, so a test reads back what reached Java, in order. Objects
// are numbered from 1 in the order they are made; the static settings let a
// test choose what the next calls answer.
public class NorvaleDB {
    private static final StringBuilder log = new StringBuilder();
    private static final Map<String, String> urls = new HashMap<>();
    private static int made = 0;
    private static long lastConnectTime = 0;
    private static boolean connectResult = true;

    private final int id;
    private String connFile = "";

    public NorvaleDB() {
        id = ++made;
        record("new");
    }

    public static String takeLog() {
        String s = log.toString();
        log.setLength(0);
        return s;
    }

    public static void reset() {
        log.setLength(0);
        urls.clear();
        made = 0;
        lastConnectTime = 0;
        connectResult = true;
    }

    public static void setUrl(String name, String url) { urls.put(name, url); }
    public static void setLastConnectTime(long ms) { lastConnectTime = ms; }
    public static void setConnectResult(boolean ok) { connectResult = ok; }

    private void record(String call) { log.append('#').append(id).append(' ').append(call).append('\n'); }

    public boolean setConnFileName(String file) {
        record("setConnFileName " + file);
        connFile = file;
        return true;
    }

    public long getLastUpdateTime() {
        record("getLastUpdateTime");
        return new File(connFile).lastModified();
    }

    public String getConnURL(String name) {
        record("getConnURL " + name);
        if (name.equals("throws"))
            throw new IllegalStateException("no such connection");
        if (name.equals("none"))
            return null;
        String url = urls.get(name);
        return url != null ? url : "jdbc:fake:" + name;
    }

    public long getLastConnectTime() {
        record("getLastConnectTime");
        return lastConnectTime;
    }

    public boolean disConnect() {
        record("disConnect");
        return true;
    }

    public boolean connect(String name, String url) {
        record("connect " + name + " " + url);
        return connectResult;
    }

    public boolean open(String sql, int hint) {
        record("open " + sql + " " + hint);
        return true;
    }

    public boolean close() {
        record("close");
        return true;
    }
}
