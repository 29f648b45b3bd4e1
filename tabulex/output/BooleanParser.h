#pragma once
// Splits a condition built from "||", "&&", "!" and parentheses into a tree
// without evaluating it. Leaves hold the operand texts exactly as written
// (blanks included, "!=" belongs to the operand), and every inner node's text
// is the concatenation of its children's, so the root's text is the part of
// the input that was consumed: a caller compares it with the input to tell a
// complete parse. Nothing is reported; what no rule consumes stays unread.
#include <QList>
#include <QString>

// One node of a parse tree. Owns its children; every node counts one live
// object (addMallocCount) from its creation until it is deleted.
class Node
{
public:
    enum Type {
        Root = 0,
        OrExpression = 1,
        AndExpression = 2,
        NotExpression = 3,
        Atom = 4,
        Identifier = 5,
        Operator = 6,
        Punctuator = 7,
    };

    Node(Type type, const QString &text);
    ~Node();
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    Type type() const { return m_type; }
    const QString &text() const { return m_text; }
    const QList<Node *> &children() const { return m_children; }
    Node *parent() const { return m_parent; }

private:
    friend class BooleanParser;

    Type m_type;
    QString m_text;
    QList<Node *> m_children;
    Node *m_parent = nullptr;
};

// Recursive descent over one text at a time; reusable. Precedence from
// loosest: "||", "&&", "!", then parentheses and operands. Nesting deeper
// than MaxDepth parentheses or "!" runs is left unconsumed, so a hostile
// text cannot exhaust the stack.
class BooleanParser
{
public:
    static constexpr int MaxDepth = 1000;

    // A new Root whose single child is the parsed expression (none for an
    // empty text or one that starts with nothing parseable). The caller owns
    // the tree and deletes it with delete.
    Node *parse(const QString &text);

    Node *parseOrExpression();
    Node *parseAndExpression();
    Node *parseNotExpression();
    Node *parseAtom();
    Node *parseIdentifier();

    // Whether the text at the current position starts with token; does not
    // move.
    bool matchToken(const QString &token) const;
    // When the token follows: a node of that type and text is added to the
    // parent and the position moves past it.
    void addToken(Node *parent, const QString &token, Node::Type type);
    // Appends child (ignored when null) and its text to parent.
    static void addChild(Node *parent, Node *child);

private:
    QString m_text;
    int m_position = 0;
    int m_depth = 0;
};
