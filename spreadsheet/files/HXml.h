#pragma once
// Reading XML texts from outside (translation files, data-source lists) into
// a QDomDocument. QDomDocument's parser, its copies and its destructor all
// recurse once per element level, so a text nests no deeper than MaxDepth
// before it gets there; the check itself reads with QXmlStreamReader, which
// keeps its element stack on the heap.
#include <QString>

class QByteArray;
class QDomDocument;

namespace HXml {

// Deepest element nesting accepted, the document element being level 1.
constexpr int MaxDepth = 128;

// Fills doc from the text; false when the text is no well-formed XML or nests
// deeper than maxDepth, doc then being empty and *error (when given) saying
// why, with the line of the fault.
bool setContent(QDomDocument &doc, const QByteArray &xml, QString *error = nullptr,
                int maxDepth = MaxDepth);

} // namespace HXml
