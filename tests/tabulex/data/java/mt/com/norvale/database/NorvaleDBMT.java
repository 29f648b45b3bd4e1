package com.norvale.database;

// Stand-in for the multi-source class: hands out the reply the test set,
// answers value calls from their arguments and logs every call, one line
// each, for the test to compare.
public class NorvaleDBMT {
    private static final StringBuilder log = new StringBuilder();
    private static String reply;

    public NorvaleDBMT() {}

    public static void setReply(String r) { reply = r; }

    public static String takeLog() {
        String s = log.toString();
        log.setLength(0);
        return s;
    }

    private static void note(String s) { log.append(s).append('\n'); }

    public boolean setConnFileName(String path) {
        note("setConnFileName");
        return true;
    }

    // No URL for "nourl"; a report parameter in the one of "param"; the
    // others carry credentials, which logs must mask.
    public String getConnURL(String name) {
        if ("nourl".equals(name)) {
            return null;
        }
        if ("param".equals(name)) {
            return "jdbc:fake:/data/@{db}";
        }
        return "jdbc:fake://u:secret@host/" + name + "?password=secret";
    }

    public String getDataByMultiThread(String request) {
        note("request " + request);
        return reply;
    }

    public String getStringValueByIndex(int ds, int field, int row) {
        note("string " + ds + " " + field + " " + row);
        return "v" + row;
    }

    public byte[] getBytesValueByIndex(int ds, int field, int row) { return null; }
    public byte[] getBlobValueByIndex(int ds, int field, int row) { return null; }
    public byte[] getClobValueByIndex(int ds, int field, int row) { return null; }

    // Row numbers as values, so row 0 reads as 0 and asks whether it is null.
    public int getIntValueByIndex(int ds, int field, int row) {
        note("int " + ds + " " + field + " " + row);
        return row;
    }

    public long getLongValueByIndex(int ds, int field, int row) { return row; }
    public double getDoubleValueByIndex(int ds, int field, int row) { return row; }
    public long getDateValueByIndex(int ds, int field, int row) { return 0; }
    public long getDateTimeValueByIndex(int ds, int field, int row) { return 0; }
    public boolean getBooleanValueByIndex(int ds, int field, int row) { return false; }

    public boolean getIsNullByIndex(int ds, int field, int code) {
        note("isNull " + ds + " " + field + " " + code);
        return true;
    }

    public void releaseData() { note("releaseData"); }
}
