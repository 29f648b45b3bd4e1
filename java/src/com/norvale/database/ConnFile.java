package com.norvale.database;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermission;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Properties;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * One connection file: a JSON array of connection descriptions ("connName",
 * "connType", "hostName", "port", "dbName", "userName", "password",
 * "IsEncoded") plus our own "url" (a JDBC URL, or a plain path meaning an
 * SQLite file) and "passwordEnv" (an environment variable that wins over
 * "password"). The file is read again whenever its modification time moves.
 *
 * URLs handed out never carry credentials: they travel through logs and
 * requests, while user and password go to the driver as properties only.
 */
final class ConnFile {
    static final class Entry {
        String name;
        String url;        // JDBC URL without credentials; null when none can be made
        String user;
        String password;
        boolean refused;   // encoded passwords cannot be read: never connect
    }

    /** The credentials taken out of a URL, and what is left of it. */
    static final class Split {
        String url;
        String user;
        String password;
    }

    private static final Pattern URL_PARAM =
            Pattern.compile("([?&;])(user|password)=([^&;]*)", Pattern.CASE_INSENSITIVE);
    private static final Pattern USER_INFO = Pattern.compile("//([^/@\\s]*)@");
    private static final Pattern MASK_PARAM =
            Pattern.compile("((?:password|pwd)\\s*=\\s*)([^&;\\s,)\"']*)", Pattern.CASE_INSENSITIVE);

    private String path;
    private long stamp = Long.MIN_VALUE;
    private Map<String, Entry> entries = new HashMap<>();

    /**
     * Points at a file; true when it exists. The caller names its file before
     * every connection, so the same path keeps what was read (a changed
     * file is read again through its modification time).
     */
    boolean setPath(String p) {
        if (p == null || !p.equals(path)) {
            path = p;
            stamp = Long.MIN_VALUE;
            entries = new HashMap<>();
        }
        return p != null && new File(p).isFile();
    }

    String path() {
        return path;
    }

    /** The file's modification time in ms, 0 when there is no file. */
    long lastModified() {
        return path == null ? 0 : new File(path).lastModified();
    }

    Path folder() {
        if (path == null) {
            return null;
        }
        Path parent = Paths.get(path).toAbsolutePath().getParent();
        return parent;
    }

    Entry find(String name) {
        if (path == null || name == null) {
            return null;
        }
        long now = lastModified();
        if (now != stamp) {
            stamp = now;
            entries = load();
        }
        return entries.get(name);
    }

    private Map<String, Entry> load() {
        Map<String, Entry> map = new HashMap<>();
        File f = new File(path);
        if (!f.isFile()) {
            return map;
        }
        Object root;
        try {
            root = Json.parse(new String(Files.readAllBytes(f.toPath()), StandardCharsets.UTF_8));
        } catch (Exception e) {
            Log.error("connection file " + path, e);
            return map;
        }
        if (!(root instanceof List)) {
            Log.warn("connection file " + path, "not a JSON array");
            return map;
        }
        boolean holdsPassword = false;
        for (Object o : (List<?>) root) {
            if (!(o instanceof Map)) {
                continue;
            }
            Map<?, ?> m = (Map<?, ?>) o;
            Entry e = new Entry();
            e.name = Json.str(m, "connName");
            if (e.name == null) {
                continue;
            }
            e.refused = Json.bool(m, "IsEncoded");
            e.user = Json.str(m, "userName");
            e.password = Json.str(m, "password");
            if (e.password != null && !e.password.isEmpty()) {
                holdsPassword = true;
            }
            String env = Json.str(m, "passwordEnv");
            if (env != null && !env.isEmpty()) {
                String v = System.getenv(env);
                if (v != null) {
                    e.password = v;
                }
            }
            Log.secret(e.password);
            if (e.refused) {
                Log.warn("connection " + e.name, "encoded passwords are not supported; connection refused");
            } else {
                String url = Json.str(m, "url");
                if (url == null || url.isEmpty()) {
                    url = buildUrl(m);
                }
                if (url != null) {
                    Split s = normalize(url);
                    e.url = s.url;
                    if (s.user != null) {
                        e.user = s.user;
                    }
                    if (s.password != null) {
                        e.password = s.password;
                        Log.secret(s.password);
                    }
                } else {
                    Log.warn("connection " + e.name, "no \"url\" and an unknown \"connType\"");
                }
            }
            if (e.user != null && e.user.isEmpty()) {
                e.user = null;
            }
            if (e.password != null && e.password.isEmpty()) {
                e.password = null;
            }
            map.put(e.name, e);
        }
        if (holdsPassword) {
            warnIfReadableByOthers(f.toPath());
        }
        return map;
    }

    private static void warnIfReadableByOthers(Path p) {
        try {
            Set<PosixFilePermission> perms = Files.getPosixFilePermissions(p);
            if (perms.contains(PosixFilePermission.GROUP_READ) || perms.contains(PosixFilePermission.OTHERS_READ)) {
                Log.warn("connection file " + p, "holds a password but is readable by others; make it 0600");
            }
        } catch (Exception ignored) {
            // Not a POSIX file system: nothing to check.
        }
    }

    private String buildUrl(Map<?, ?> m) {
        String type = Json.str(m, "connType");
        String db = Json.str(m, "dbName");
        if (type == null) {
            return null;
        }
        switch (type.toLowerCase(Locale.ROOT)) {
        case "sqlite":
            return db == null ? null : "jdbc:sqlite:" + db;
        case "h2":
            return db == null ? null : "jdbc:h2:" + db;
        case "postgresql": {
            String host = Json.str(m, "hostName");
            if (host == null || host.isEmpty()) {
                host = "localhost";
            }
            long port = Json.integer(m, "port", 0);
            return "jdbc:postgresql://" + host + (port > 0 ? ":" + port : "") + "/" + (db == null ? "" : db);
        }
        default:
            return null;
        }
    }

    /**
     * The JDBC URL for url: a plain path is an SQLite file, relative SQLite
     * and H2 paths resolve against the connection file's folder, and
     * credentials written into the URL are taken out of it.
     */
    Split normalize(String url) {
        String u = url.trim();
        if (!u.startsWith("jdbc:")) {
            u = "jdbc:sqlite:" + u;
        }
        Path base = folder();
        if (base != null) {
            if (u.startsWith("jdbc:sqlite:")) {
                u = "jdbc:sqlite:" + resolveSqlite(u.substring("jdbc:sqlite:".length()), base);
            } else if (u.startsWith("jdbc:h2:")) {
                u = "jdbc:h2:" + resolveH2(u.substring("jdbc:h2:".length()), base);
            }
        }
        return split(u);
    }

    private static String resolveSqlite(String rest, Path base) {
        if (rest.isEmpty() || rest.startsWith(":") || rest.startsWith("file:")) {
            return rest; // :memory:, :resource:, URI forms
        }
        int q = rest.indexOf('?');
        String file = q < 0 ? rest : rest.substring(0, q);
        String tail = q < 0 ? "" : rest.substring(q);
        if (file.isEmpty() || Paths.get(file).isAbsolute()) {
            return rest;
        }
        return base.resolve(file).normalize() + tail;
    }

    private static String resolveH2(String rest, Path base) {
        String prefix = "";
        String body = rest;
        if (body.startsWith("file:")) {
            prefix = "file:";
            body = body.substring(5);
        } else if (body.matches("^[a-zA-Z]+:.*")) {
            return rest; // mem:, tcp:, ssl:, zip: and the other special forms
        }
        int semi = body.indexOf(';');
        String file = semi < 0 ? body : body.substring(0, semi);
        String tail = semi < 0 ? "" : body.substring(semi);
        if (file.isEmpty() || file.startsWith("~") || Paths.get(file).isAbsolute()) {
            return rest;
        }
        return prefix + base.resolve(file).normalize() + tail;
    }

    static Split split(String url) {
        Split s = new Split();
        StringBuilder out = new StringBuilder();
        Matcher m = URL_PARAM.matcher(url);
        int last = 0;
        while (m.find()) {
            out.append(url, last, m.start());
            // Keep the separator that opened a query so what follows stays valid.
            if (m.group(1).equals("?")) {
                out.append('?');
            }
            if (m.group(2).equalsIgnoreCase("user")) {
                s.user = m.group(3);
            } else {
                s.password = m.group(3);
            }
            last = m.end();
        }
        out.append(url.substring(last));
        String u = out.toString().replace("?&", "?");
        if (u.endsWith("?")) {
            u = u.substring(0, u.length() - 1);
        }
        Matcher ui = USER_INFO.matcher(u);
        if (ui.find()) {
            String info = ui.group(1);
            int colon = info.indexOf(':');
            if (colon >= 0) {
                s.user = info.substring(0, colon);
                s.password = info.substring(colon + 1);
            } else {
                s.user = info;
            }
            u = u.substring(0, ui.start()) + "//" + u.substring(ui.end());
        }
        s.url = u;
        return s;
    }

    /** Blanks out passwords in any URL-like text: user info and password parameters. */
    static String maskUrlCredentials(String text) {
        String t = USER_INFO.matcher(text).replaceAll("//******@");
        return MASK_PARAM.matcher(t).replaceAll("$1******");
    }

    /** Driver properties with the credentials of the entry and of the URL. */
    static Properties credentials(Entry e, Split s) {
        Properties p = new Properties();
        String user = s.user != null ? s.user : (e != null ? e.user : null);
        String password = s.password != null ? s.password : (e != null ? e.password : null);
        if (user != null) {
            p.setProperty("user", user);
        }
        if (password != null) {
            Log.secret(password);
            p.setProperty("password", password);
        }
        return p;
    }

    /** A connection as both database classes open it: its JDBC URL and driver properties. */
    static final class Target {
        String url;
        Properties props;
    }

    /** What a connection is opened for. */
    enum Access {
        READ,      // queries only
        READ_WRITE // the report writes back through it
    }

    // SQLite's open flags (open_mode): read-only, read-write; without
    // SQLITE_OPEN_CREATE (4), which the driver adds by default.
    private static final int SQLITE_READ_ONLY = 1;
    private static final int SQLITE_READ_WRITE = 2;
    // SQLITE_OPEN_URI: a "file:" name is read as a URI, as the driver reads
    // it when it sets the flags itself.
    private static final int SQLITE_OPEN_URI = 64;

    /**
     * The file of an SQLite URL (after normalize); null for a database in
     * memory, a resource or a URI form, which name no plain file.
     */
    static Path sqliteFile(String url) {
        if (!url.startsWith("jdbc:sqlite:")) {
            return null;
        }
        String rest = url.substring("jdbc:sqlite:".length());
        if (rest.startsWith("file:")) {
            return uriFile(rest.substring("file:".length()));
        }
        int q = rest.indexOf('?');
        String file = q < 0 ? rest : rest.substring(0, q);
        if (file.isEmpty() || file.startsWith(":")) {
            return null;
        }
        return Paths.get(file);
    }

    /**
     * The file an SQLite URI names ("file:" taken off): its path, after an
     * empty or "localhost" authority, percent escapes decoded; null for a
     * database in memory (":memory:", mode=memory) or a temporary one (no
     * path). Any other authority is kept in the path, which then names no
     * file that exists.
     */
    private static Path uriFile(String body) {
        int end = body.length();
        for (char c : new char[] {'?', '#'}) {
            int at = body.indexOf(c);
            if (at >= 0 && at < end) {
                end = at;
            }
        }
        String path = body.substring(0, end);
        String query = body.indexOf('?') == end ? body.substring(end + 1) : "";
        for (String pair : query.split("&")) {
            if (decode(pair).equalsIgnoreCase("mode=memory")) {
                return null;
            }
        }
        if (path.startsWith("//")) {
            int slash = path.indexOf('/', 2);
            String authority = slash < 0 ? path.substring(2) : path.substring(2, slash);
            if (authority.isEmpty() || authority.equalsIgnoreCase("localhost")) {
                path = slash < 0 ? "" : path.substring(slash);
            }
        }
        path = decode(path);
        if (path.isEmpty() || path.equals(":memory:")) {
            return null;
        }
        return Paths.get(path);
    }

    /** %XX escapes of a URI part decoded as UTF-8 bytes; a broken escape stays. */
    private static String decode(String text) {
        if (text.indexOf('%') < 0) {
            return text;
        }
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
        for (int i = 0; i < bytes.length; i++) {
            if (bytes[i] == '%' && i + 2 < bytes.length
                    && Character.digit(bytes[i + 1], 16) >= 0 && Character.digit(bytes[i + 2], 16) >= 0) {
                out.write(Character.digit(bytes[i + 1], 16) * 16 + Character.digit(bytes[i + 2], 16));
                i += 2;
            } else {
                out.write(bytes[i]);
            }
        }
        return new String(out.toByteArray(), StandardCharsets.UTF_8);
    }

    /**
     * The target of connection name at url (the named connection's URL when
     * url is empty); null, with a warning under context, when the connection
     * is refused (encoded password), has no URL, or names an SQLite file that
     * does not exist: a mistyped name would otherwise make an empty database
     * and fail later on a missing table. An SQLite file is opened read-only
     * unless access asks for writing, and never created.
     */
    Target resolve(String name, String url, String context, Access access) {
        Entry e = find(name);
        if (e != null && e.refused) {
            Log.warn(context + " " + name, "connection refused: encoded password");
            return null;
        }
        String target = url != null && !url.isEmpty() ? url : (e != null ? e.url : null);
        if (target == null || target.isEmpty()) {
            Log.warn(context + " " + name, "no URL for this connection");
            return null;
        }
        Split s = normalize(target);
        Target t = new Target();
        t.url = s.url;
        t.props = credentials(e, s);
        Path file = sqliteFile(t.url);
        if (file != null) {
            if (!Files.isRegularFile(file)) {
                Log.warn(context + " " + name, "the database file does not exist: " + file.toAbsolutePath());
                return null;
            }
            int flags = access == Access.READ_WRITE ? SQLITE_READ_WRITE : SQLITE_READ_ONLY;
            if (t.url.startsWith("jdbc:sqlite:file:")) {
                flags |= SQLITE_OPEN_URI;
            }
            t.props.setProperty("open_mode", Integer.toString(flags));
        }
        return t;
    }
}
