#include "spreadsheet/files/HXml.h"

#include <QByteArray>
#include <QDomDocument>
#include <QXmlStreamReader>

namespace HXml {

bool setContent(QDomDocument &doc, const QByteArray &xml, QString *error, int maxDepth)
{
    doc.clear();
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
