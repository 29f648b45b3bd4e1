#include "spreadsheet/files/HXml.h"

#include <QByteArray>
#include <QDomDocument>
#include <QXmlStreamReader>

namespace {

// The line of the first start tag with more than `most` attributes, or 0.
// Counts the "=" of each text between "<" (not "</", "<!" or "<?") and ">"
// outside quoted values: a linear scan that errs, in comments and character
// data, only towards counting more.
int lineOfManyAttributes(const QByteArray &xml, int most)
{
    int line = 1;
    int count = 0;
    bool inTag = false;
    char quote = 0;
    for (int i = 0; i < xml.size(); ++i) {
        const char c = xml.at(i);
        if (c == '\n')
            ++line;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (!inTag) {
            if (c == '<' && i + 1 < xml.size() && xml.at(i + 1) != '/' && xml.at(i + 1) != '!'
                && xml.at(i + 1) != '?') {
                inTag = true;
                count = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=') {
            if (++count > most)
                return line;
        } else if (c == '>') {
            inTag = false;
        }
    }
    return 0;
}

} // namespace

namespace HXml {

bool setContent(QDomDocument &doc, const QByteArray &xml, QString *error, int maxDepth)
{
    doc.clear();
    // ---- attributes per element, before any reader ----
    if (const int line = lineOfManyAttributes(xml, MaxAttributes)) {
        if (error)
            *error = QStringLiteral("an XML element with more than %1 attributes (line %2)")
                         .arg(MaxAttributes)
                         .arg(line);
        return false;
    }
    // ---- depth, without recursion ----
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > maxDepth) {
            if (error)
                *error = QStringLiteral("XML elements nested deeper than %1 levels (line %2)")
                             .arg(maxDepth)
                             .arg(reader.lineNumber());
            return false;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("no well-formed XML: %1 (line %2)")
                         .arg(reader.errorString())
                         .arg(reader.lineNumber());
        return false;
    }

    // ---- the tree ----
    QString message;
    int line = 0;
    if (!doc.setContent(xml, &message, &line)) {
        if (error)
            *error = QStringLiteral("no well-formed XML: %1 (line %2)").arg(message).arg(line);
        doc.clear();
        return false;
    }
    return true;
}

} // namespace HXml
