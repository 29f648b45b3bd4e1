/*
 * Turns a boolean condition into a tree by recursive descent: "||" binds loosest, then "&&", then
 * "!", then parentheses and plain operands. Each rule reads on from the shared m_position, which
 * only parseIdentifier and addToken advance. Operands are kept as raw text, spaces included, and
 * are not evaluated. Parsing ends at the first character no rule takes, so the root's text is
 * exactly the part of the input that was consumed.
 */
#include "tabulex/output/BooleanParser.h"

#include "spreadsheet/model/HCommon.h"

namespace {

const QString s_or = QStringLiteral("||");
const QString s_and = QStringLiteral("&&");
const QString s_not = QStringLiteral("!");
const QString s_open = QStringLiteral("(");
const QString s_close = QStringLiteral(")");

// Counts the nesting of one descent step while it runs.
class DepthGuard
{
public:
    explicit DepthGuard(int &depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    int &m_depth;
};

} // namespace

Node::Node(Type type, const QString &text)
    : m_type(type)
    , m_text(text)
{
    addMallocCount();
}

Node::~Node()
{
    // Children are deleted level by level from a work list rather than
    // recursively: a deep tree must not exhaust the stack here either.
    QList<Node *> pending = m_children;
    m_children.clear();
    while (!pending.isEmpty()) {
        Node *node = pending.takeLast();
        pending.append(node->m_children);
        // Emptied before the delete, so the node's own destructor finds no children and does not
        // free those now in pending.
        node->m_children.clear();
        delete node;
    }
    minusMallocCount();
}

// The caller owns the returned root, which is never null; for an empty text it has no children.
Node *BooleanParser::parse(const QString &text)
{
    m_text = text;
    m_position = 0;
    m_depth = 0;
    auto *root = new Node(Node::Root, QString());
    addChild(root, parseOrExpression());
    return root;
}

// A single operand is returned without a wrapper. A chain stays flat: "a||b||c" gives one node
// with the children a, ||, b, ||, c.
Node *BooleanParser::parseOrExpression()
{
    Node *first = parseAndExpression();
    if (!matchToken(s_or))
        return first;
    auto *node = new Node(Node::OrExpression, QString());
    addChild(node, first);
    while (matchToken(s_or)) {
        addToken(node, s_or, Node::Operator);
        addChild(node, parseAndExpression());
    }
    return node;
}

Node *BooleanParser::parseAndExpression()
{
    Node *first = parseNotExpression();
    if (!matchToken(s_and))
        return first;
    auto *node = new Node(Node::AndExpression, QString());
    addChild(node, first);
    while (matchToken(s_and)) {
        addToken(node, s_and, Node::Operator);
        addChild(node, parseNotExpression());
    }
    return node;
}

Node *BooleanParser::parseNotExpression()
{
    if (!matchToken(s_not))
        return parseAtom();
    auto *node = new Node(Node::NotExpression, QString());
    // Repeated "!" are gathered in a loop, not by recursion, so only parentheses add to m_depth.
    while (matchToken(s_not))
        addToken(node, s_not, Node::Operator);
    addChild(node, parseAtom());
    return node;
}

Node *BooleanParser::parseAtom()
{
    if (!matchToken(s_open))
        return parseIdentifier();
    // Too deep: the parenthesis stays unconsumed, as any text no rule takes.
    if (m_depth >= MaxDepth)
        return nullptr;
    DepthGuard guard(m_depth);
    auto *node = new Node(Node::Atom, QString());
    addToken(node, s_open, Node::Punctuator);
    addChild(node, parseOrExpression());
    // Adds nothing when the ")" is absent; the atom then ends without one.
    addToken(node, s_close, Node::Punctuator);
    return node;
}

Node *BooleanParser::parseIdentifier()
{
    const int n = m_text.size();
    int end = m_position;
    while (end < n) {
        const QChar c = m_text.at(end);
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('|')
            || c == QLatin1Char('&'))
            break;
        // "a!=b" is one operand, while "a!b" stops after "a". A "!" at the start never gets here,
        // since parseNotExpression takes it first.
        if (c == QLatin1Char('!') && !(end + 1 < n && m_text.at(end + 1) == QLatin1Char('=')))
            break;
        // "!=" is one comparison: both characters belong to the operand.
        end += c == QLatin1Char('!') ? 2 : 1;
    }
    if (end == m_position)
        return nullptr;
    auto *node = new Node(Node::Identifier, m_text.mid(m_position, end - m_position));
    m_position = end;
    return node;
}

// Only looks ahead; addToken does the consuming.
bool BooleanParser::matchToken(const QString &token) const
{
    return QStringRef(&m_text, m_position, m_text.size() - m_position).startsWith(token);
}

void BooleanParser::addToken(Node *parent, const QString &token, Node::Type type)
{
    if (!matchToken(token))
        return;
    addChild(parent, new Node(type, token));
    m_position += token.size();
}

// Copies the child's text as it is now, so a child must be complete before it is attached. A null
// child, from a rule that matched nothing, is skipped.
void BooleanParser::addChild(Node *parent, Node *child)
{
    if (!child)
        return;
    parent->m_children.append(child);
    parent->m_text += child->m_text;
    child->m_parent = parent;
}
