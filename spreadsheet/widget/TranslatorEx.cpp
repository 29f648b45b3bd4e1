#include "spreadsheet/widget/TranslatorEx.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QDebug>
#include <QFile>

#include "spreadsheet/files/HXml.h"

TranslatorEx::TranslatorEx(QObject *parent)
    : QTranslator(parent)
    , m_type(QStringLiteral("en"))
{
}

TranslatorEx::~TranslatorEx() = default;

bool TranslatorEx::load(const QString &fileName, const QString &directory,
                        const QString &searchDelimiters, const QString &suffix)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QTranslator::load(fileName, directory, searchDelimiters, suffix);

    QDomDocument doc;
    QString error;
    const bool parsed = HXml::setContent(doc, file.readAll(), &error);
    file.close();
    if (!parsed) {
        qWarning().noquote() << "translation file" << fileName << "not read:" << error;
        return QTranslator::load(fileName, directory, searchDelimiters, suffix);
    }

    // Text and comment nodes between the elements are skipped at both levels.
    const QDomElement root = doc.documentElement();
    for (QDomNode groupNode = root.firstChild(); !groupNode.isNull();
         groupNode = groupNode.nextSibling()) {
        if (!groupNode.isElement())
            continue;
        const QDomElement group = groupNode.toElement();
        const QString type = group.attribute(QStringLiteral("type"));
        m_type = type;
        for (QDomNode entryNode = group.firstChild(); !entryNode.isNull();
             entryNode = entryNode.nextSibling()) {
            if (!entryNode.isElement())
                continue;
            const QDomElement entry = entryNode.toElement();
            // A group without a type asks for the attribute with the empty
            // name, which no element has: its entries get empty values.
            m_table.insert(entry.attribute(QStringLiteral("text")), entry.attribute(type));
        }
    }
    return true;
}

QString TranslatorEx::translate(const char *context, const char *sourceText,
                                const char *disambiguation, int n) const
{
    // tr() source texts are UTF-8 whatever the system locale; decoding them
    // with the locale's codec would miss every non-ASCII key under a C locale.
    const QString key = QString::fromUtf8(sourceText);
    const auto it = m_table.constFind(key);
    if (it != m_table.constEnd() && !it.value().isEmpty())
        return it.value();
    return QTranslator::translate(context, sourceText, disambiguation, n);
}

bool TranslatorEx::isEmpty() const
{
    return m_table.isEmpty() && QTranslator::isEmpty();
}
