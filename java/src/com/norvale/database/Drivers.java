package com.norvale.database;

import java.io.File;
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
