package com.norvale.database;

import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Error lines on stderr. Every password the layer has read is registered
 * here and blanked out of each line, because driver messages may echo a
 * connection URL or a property; a line must never carry a credential.
 */
final class Log {
    private static final Set<String> SECRETS = ConcurrentHashMap.newKeySet();

    private Log() {
    }

    static void secret(String s) {
        // Very short secrets would blank out ordinary words of a message.
        if (s != null && s.length() >= 3) {
            SECRETS.add(s);
        }
    }

    static String scrub(String line) {
        if (line == null) {
            return "";
        }
        for (String s : SECRETS) {
            if (line.contains(s)) {
                line = line.replace(s, "******");
            }
        }
        return ConnFile.maskUrlCredentials(line);
    }

    static void error(String where, Throwable t) {
        StringBuilder sb = new StringBuilder("NorvaleDB: ").append(where).append(": ")
                .append(t.getClass().getName());
        if (t.getMessage() != null) {
            sb.append(": ").append(t.getMessage());
        }
        Throwable cause = t.getCause();
        if (cause != null && cause != t && cause.getMessage() != null) {
            sb.append(" (").append(cause.getMessage()).append(')');
        }
        System.err.println(scrub(sb.toString()));
    }

    static void warn(String where, String message) {
        System.err.println(scrub("NorvaleDB: " + where + ": " + message));
    }
}
