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
// Most attributes one element may have: Qt's readers compare each attribute
// with those before it, so one element of many attributes costs their number
// squared. They are counted by a plain scan of the text before either reader
// sees it.
constexpr int MaxAttributes = 256;

// Fills doc from the text; false when the text is no well-formed XML, nests
// deeper than maxDepth or has an element of more than MaxAttributes
// attributes, doc then being empty and *error (when given) saying why, with
// the line of the fault.
bool setContent(QDomDocument &doc, const QByteArray &xml, QString *error = nullptr,
                int maxDepth = MaxDepth);

} // namespace HXml
