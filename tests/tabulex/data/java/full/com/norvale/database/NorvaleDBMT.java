package com.norvale.database;

// Present so the report library finds both database classes; the tests of
// the connection step call nothing on it.
public class NorvaleDBMT {
    public NorvaleDBMT() {}
}
