#include "spreadsheet/model/HFont.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QObject>

#include "spreadsheet/model/HJson_p.h"

// Display name -> installed family, and installed family -> display name.
static QMap<QString, QString> s_fontNames;
static QMap<QString, QString> s_fontNames1;

HFont::HFont(const QString &family, int pointSize, int weight, bool italic)
    : QFont(family, pointSize, weight, italic)
{
    setFamily(family);
}

HFont::HFont(const QFont &font)
{
    setFamily(getShowFontName(font.family()));
    // A pixel-sized source has no point size (-1), which QFont refuses with
    // a warning; the default size stays then.
    if (font.pointSizeF() > 0)
        setPointSizeF(font.pointSizeF());
    setItalic(font.style() != QFont::StyleNormal);
    setUnderline(font.underline());
    setWeight(font.weight());
    setWordSpacing(font.wordSpacing());
    setCapitalization(font.capitalization());
    setFixedPitch(font.fixedPitch());
    setKerning(font.kerning());
    setHintingPreference(font.hintingPreference());
    setOverline(font.overline());
}

QString HFont::family() const
{
    return getShowFontName(QFont::family());
}

void HFont::setFamily(const QString &name)
{
    QFont::setFamily(getRealFontName(name));
}

QString HFont::getRealFontName(const QString &name)
{
    return s_fontNames.value(name, name);
}

QString HFont::getShowFontName(const QString &name)
{
    return s_fontNames1.value(name, name);
}

void HFont::setRealFontNameList(QMap<QString, QString> names)
{
    s_fontNames = names;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        s_fontNames1.insert(it.value(), it.key());
}

QStringList HFont::getAllFontNameList()
{
    QStringList names;
    const QStringList families = QFontDatabase().families();
    names.reserve(families.size());
    for (const QString &family : families)
        names.append(getShowFontName(family));
    return names;
}

QString HFont::writtenFamily(const QString &family)
{
    static const char placeholder[] = "DefaultFontName";
    if (family != QLatin1String(placeholder))
        return family;
    const QString translated = QObject::tr(placeholder);
    if (!translated.isEmpty() && translated != family)
        return translated;
    // Font matching needs the GUI application.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QFontInfo(QFont(family)).family();
    return family;
}

void HFont::loadFontNameListFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    // A byte-order mark is not JSON, but rapidjson's sized parse would skip
    // it silently; such a file is refused like any other malformed one.
    if (content.startsWith("\xEF\xBB\xBF"))
        return;

    rapidjson::Document doc;
    if (!HJson::parse(doc, content) || !doc.IsObject())
        return;

    QMap<QString, QString> names;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        // Looked up by name, so a name given twice keeps its first value.
        const auto found = doc.FindMember(it->name);
        if (!found->value.IsString())
            continue;
        names.insert(HJson::toQString(it->name), HJson::toQString(found->value));
    }
    setRealFontNameList(names);
}
