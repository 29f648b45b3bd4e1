#pragma once
// The rules by which outside input may enter a connection URL in the
// connection step. Pure text work, no Java: the URL comes from the trusted
// connection file, but report parameters and a mission's additional
// information come from the caller, and must not change what the URL
// connects to beyond a name or a file.
#include <QString>

class HTabulex;

class HConnUrl {
public:
    // Letters A-Z and a-z, digits, "_", "-" and "." without "..": a value that
    // can add no setting, host, folder or quote to a URL. Empty is fine.
    static bool isSafeParamValue(const QString &value);
    // A file path with no scheme, query, setting, placeholder, quote or
    // control character; not empty or blank.
    static bool isPlainFilePath(const QString &path);

    // Substitutes the report's parameters into url (HTabulex::
    // replaceParamsStr); false, with url unchanged, when a parameter the URL
    // refers to has a value that is not safe. A null report changes nothing.
    [[nodiscard]] static bool substituteParams(HTabulex *report, QString &url);
    // Resolves the placeholder "$DynamicDataFile": the whole URL becomes the
    // "DynamicDataFile" member of the additional information (a JSON object
    // text) when there is one, and then, while the URL still holds a "$", the
    // configured file. False, with url unchanged, when the member is not a
    // plain file path.
    [[nodiscard]] static bool resolveDynamicDataFile(const QString &additionInfo,
                                                     const QString &configured, QString &url);
};
