#include "spreadsheet/files/HXml.h"

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

// One element <e> with `count` attributes, each value holding `value`.
QByteArray element(int count, const QByteArray &value = "v")
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<root>\n<e";
    for (int i = 0; i < count; ++i)
        xml += " a" + QByteArray::number(i) + "=\"" + value + "\"";
    return xml + "/>\n</root>";
}

} // namespace

// Attributes are counted before Qt's readers, which take their number
// squared; a text of 200 000 attributes must be refused in moments.
TEST(HXmlTest, AttributesPerElementAreBounded)
{
    const struct {
        const char *name;
        QByteArray xml;
        bool ok;
        const char *error; // start of the error text
    } cases[] = {
        {"at the bound", element(HXml::MaxAttributes), true, ""},
        {"past the bound", element(HXml::MaxAttributes + 1), false,
         "an XML element with more than 256 attributes (line 3)"},
        {"far past the bound", element(200000), false, "an XML element with more than"},
        // "=" and ">" inside values are no attributes and end no tag.
        {"signs in values", element(HXml::MaxAttributes, "a=b>c='d'"), true, ""},
        // Many attributes over many elements are no fault of one element.
        {"spread over elements",
         "<r>" + QByteArray("<e a=\"1\" b=\"2\"/>").repeated(HXml::MaxAttributes) + "</r>", true,
         ""},
        {"still no XML", "<r a=\"1\">", false, "no well-formed XML"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDomDocument doc;
        QString error;
        EXPECT_EQ(HXml::setContent(doc, c.xml, &error), c.ok);
        EXPECT_EQ(error.left(int(qstrlen(c.error))), QLatin1String(c.error)) << error.toStdString();
        EXPECT_EQ(doc.documentElement().isNull(), !c.ok);
    }
}
