// The condition splitter: the trees of the conditions a caller hands it,
// texts it consumes only in part, and nesting far beyond the stack.
#include "tabulex/output/BooleanParser.h"

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "tests/support/TestSupport.h"

namespace {

// Inner nodes as Kind[children], leaves as Kind'text'.
QString treeText(const Node *node)
{
    // The node's type value is the index, so the names must stand in the order of Node's types,
    // counted from 0. A type added or moved there needs the same change here, or the read gives a
    // wrong name or runs past the eight entries.
    static const char *const names[] = {"Root", "Or", "And", "Not", "Atom", "Id", "Op", "P"};
    QString out = QString::fromLatin1(names[node->type()]);
    // Only these three kinds print their text. Every other kind prints its children instead, so a
    // wrong text() on an inner node doesn't show in the tree.
    if (node->type() == Node::Identifier || node->type() == Node::Operator
        || node->type() == Node::Punctuator)
        return out + QLatin1Char('\'') + node->text() + QLatin1Char('\'');
    QStringList children;
    for (const Node *child : node->children()) {
        EXPECT_EQ(child->parent(), node);
        children << treeText(child);
    }
    return out + QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
}

TEST(BooleanParserTest, Trees)
{
    // The consumed text is what the root must report as its own. It is shorter than the input
    // where parsing stops early: "a)b" gives "a", as does "a|b", since a single bar is no
    // operator.
    struct Case {
        const char *input;
        const char *tree;
        const char *consumed;
    };
    const Case cases[] = {
        {"A1>0&&B2<3||!C3=1", "Root[Or[And[Id'A1>0',Op'&&',Id'B2<3'],Op'||',Not[Op'!',Id'C3=1']]]",
         "A1>0&&B2<3||!C3=1"},
        {"a && b", "Root[And[Id'a ',Op'&&',Id' b']]", "a && b"},
        {"!!x", "Root[Not[Op'!',Op'!',Id'x']]", "!!x"},
        {"(a||b", "Root[Atom[P'(',Or[Id'a',Op'||',Id'b']]]", "(a||b"},
        {"a)b", "Root[Id'a']", "a"},
        {"", "Root[]", ""},
        {"x!=1&&y", "Root[And[Id'x!=1',Op'&&',Id'y']]", "x!=1&&y"},
        {"(a)&&(!b||c)", "Root[And[Atom[P'(',Id'a',P')'],Op'&&',Atom[P'(',Or[Not[Op'!',Id'b'],Op'||',Id'c'],P')']]]",
         "(a)&&(!b||c)"},
        {"a|b", "Root[Id'a']", "a"},
        {"a||", "Root[Or[Id'a',Op'||']]", "a||"},
    };
    // Taken before the parser exists and compared while it still lives, so neither a tree deleted
    // by its root nor the parser itself may leave a counted object behind.
    const qint64 before = mallocCount();
    BooleanParser parser;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        Node *root = parser.parse(QString::fromUtf8(c.input));
        EXPECT_EQ(treeText(root), QString::fromUtf8(c.tree));
        EXPECT_EQ(root->text(), QString::fromUtf8(c.consumed));
        EXPECT_EQ(root->parent(), nullptr);
        delete root;
    }
    EXPECT_EQ(mallocCount(), before);
}

TEST(BooleanParserTest, DeepNestingEndsCleanly)
{
    const qint64 before = mallocCount();
    BooleanParser parser;
    // In turn: parentheses never closed, the same depth properly closed around an x, and a long
    // run of negations.
    for (const QString &text : {QString(100000, QLatin1Char('(')),
                                QString(100000, QLatin1Char('(')) + QLatin1Char('x')
                                        + QString(100000, QLatin1Char(')')),
                                QString(100000, QLatin1Char('!')) + QLatin1Char('x')}) {
        Node *root = parser.parse(text);
        // Parentheses past the limit stay unread; a run of "!" is no nesting.
        EXPECT_LE(root->text().size(), text.size());
        EXPECT_TRUE(text.startsWith(root->text()));
        // Exactly MaxDepth opening parentheses are expected in the consumed text, whether or not
        // closing ones follow.
        if (text.startsWith(QLatin1Char('(')))
            EXPECT_EQ(root->text().count(QLatin1Char('(')), BooleanParser::MaxDepth);
        else
            EXPECT_EQ(root->text(), text);
        delete root;
    }
    EXPECT_EQ(mallocCount(), before);
}

} // namespace
