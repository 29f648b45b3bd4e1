#pragma once
// A cell font. Templates and the designer name fonts by a display name (for
// example a Chinese name) while drawing needs the family installed on the
// machine; two process-wide maps, loaded from the installation's name file,
// translate between them. Without a mapping both names are the same.
//
// HFont adds no members: it copies, compares and streams as a QFont. The maps
// are not locked; they are written while a workbook is constructed and read
// on the same thread.
#include <QFont>
#include <QMap>
#include <QString>
#include <QStringList>

class HFont : public QFont
{
public:
    HFont() = default;
    // `family` may be a display name; the installed family is stored.
    HFont(const QString &family, int pointSize, int weight, bool italic);
    // Copies family, point size, italic (an oblique source becomes italic),
    // underline, weight, word spacing, capitalization, fixed pitch, kerning,
    // hinting preference and overline; not letter spacing, strike-out,
    // stretch or pixel size.
    HFont(const QFont &font);

    // The display name of the installed family. Hides QFont::family().
    QString family() const;
    // Stores the installed family of a display name. Hides QFont::setFamily().
    void setFamily(const QString &name);

    // Installed family of a display name; `name` itself when it has none.
    static QString getRealFontName(const QString &name);
    // Display name of an installed family; `name` itself when it has none.
    static QString getShowFontName(const QString &name);
    // Replaces the display -> installed map. The reverse map is only added
    // to, never emptied: an earlier list's entries stay, and of several
    // display names of one family the last in key order wins.
    static void setRealFontNameList(QMap<QString, QString> names);
    // The font database's families, in its order, under their display names.
    static QStringList getAllFontNameList();
    // The family a written document (XLSX, RTF) names for `family`. Fonts of
    // templates and pools may carry the default font's placeholder, the
    // translation key "DefaultFontName", which no machine has: it becomes
    // the translation table's default font, or without one the family the
    // placeholder is drawn with. Any other family is returned as it is.
    static QString writtenFamily(const QString &family);
    // Installs the map held in a UTF-8 JSON object file (display name ->
    // installed family). A file that cannot be read, is not JSON (a leading
    // byte-order mark included) or is not an object changes nothing; members
    // whose value is not a string are skipped.
    static void loadFontNameListFromFile(const QString &path);
};
