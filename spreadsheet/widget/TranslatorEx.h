#pragma once
// The library's translator: a QTranslator whose table comes from an XML file
// of the installation rather than from a compiled message file. The table is
// filled by load() on one thread and only read afterwards, so translate() may
// be called from any thread once loading is done.
//
// File layout: every element under the root is a language group whose
// attribute "type" names the language; every element inside a group is one
// entry with the source text in "text" and the translation in the attribute
// named after the group's type. All groups feed one table, so a later group
// replaces the values of an earlier one.
#include <QHash>
#include <QString>
#include <QTranslator>

class TranslatorEx : public QTranslator
{
    Q_OBJECT

public:
    explicit TranslatorEx(QObject *parent = nullptr);
    ~TranslatorEx() override;

    // Adds the entries of an XML table to the current ones (nothing is
    // cleared). A file that cannot be opened or is not well-formed XML is
    // handed to QTranslator::load with the same arguments, whose result is
    // returned; otherwise true.
    [[nodiscard]] bool load(const QString &fileName, const QString &directory = QString(),
                            const QString &searchDelimiters = QString(),
                            const QString &suffix = QString());

    // The table's value for sourceText (read as UTF-8) when it is non-empty,
    // whatever the context, disambiguation and count; otherwise QTranslator's
    // answer, which is empty without a compiled catalogue so Qt shows the
    // source text.
    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;

    // Neither the XML table nor a compiled catalogue holds an entry. Qt asks
    // this when the translator is installed: an empty one is not announced
    // with a language change and installTranslator reports false.
    bool isEmpty() const override;

    // Type of the last language group read; "en" before any load.
    QString &GetType() { return m_type; }

private:
    QHash<QString, QString> m_table;
    QString m_type;
};
