/*
 * Keeps a combo tree's owned nodes and moves them through a binary stream. Each node packs its
 * fields into a byte array of its own, and the tree wraps the node count and those arrays in one
 * outer array, so a reader takes exactly one record from the caller's stream. Constructors and
 * destructors keep the live object count balanced.
 */
#include "tabulex/template/HComboTree.h"

#include <QByteArray>
#include <QDataStream>

#include "spreadsheet/model/HCommon.h"

HComboTreeNode::HComboTreeNode(HComboTree *owner)
    : m_owner(owner)
{
    addMallocCount();
}

HComboTreeNode::~HComboTreeNode()
{
    minusMallocCount();
}

HComboTree::HComboTree(HReportParam *owner)
    : m_owner(owner)
{
    addMallocCount();
}

HComboTree::~HComboTree()
{
    clear();
    minusMallocCount();
}

int HComboTree::addTreeNode(HComboTreeNode *node)
{
    if (!node)
        return -1;
    m_nodes.append(node);
    return m_nodes.size() - 1;
}

void HComboTree::removeTreeNode(int i)
{
    if (i >= 0 && i < m_nodes.size())
        m_nodes.removeAt(i);
}

void HComboTree::clear()
{
    // Nodes dropped earlier by removeTreeNode are no longer in the list, so they are not deleted
    // here.
    qDeleteAll(m_nodes);
    m_nodes.clear();
}

// ---- Binary stream ----

void HComboTreeNode::saveToStream(QDataStream &stream) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The qint32 casts fix each index at four bytes; loadFromStream must read the same fields in
    // this order.
    out << m_dsName << qint32(m_actualFieldIndex) << m_actualFieldName << qint32(m_showFieldIndex)
        << m_showFieldName << qint32(m_relatedFieldIndex);
    stream << bytes;
}

bool HComboTreeNode::loadFromStream(QDataStream &stream)
{
    QByteArray bytes;
    stream >> bytes;
    if (stream.status() != QDataStream::Ok)
        return false;
    QDataStream in(bytes);
    qint32 actualIndex = 0;
    qint32 showIndex = 0;
    qint32 relatedIndex = 0;
    in >> m_dsName >> actualIndex >> m_actualFieldName >> showIndex >> m_showFieldName
            >> relatedIndex;
    m_actualFieldIndex = actualIndex;
    m_showFieldIndex = showIndex;
    m_relatedFieldIndex = relatedIndex;
    return true;
}

void HComboTree::saveToStream(QDataStream &stream) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(m_nodes.size());
    for (const HComboTreeNode *node : m_nodes)
        node->saveToStream(out);
    stream << bytes;
}

bool HComboTree::loadFromStream(QDataStream &stream)
{
    clear();
    QByteArray bytes;
    stream >> bytes;
    if (stream.status() != QDataStream::Ok)
        return false;
    QDataStream in(bytes);
    qint32 count = 0;
    in >> count;
    // Each node record takes four bytes at least, so the loop ends with the
    // array even when a forged count claims billions of nodes.
    for (qint32 i = 0; i < count && !in.atEnd(); ++i) {
        auto *node = new HComboTreeNode(this);
        if (!node->loadFromStream(in)) {
            // The failed node was not yet added to the tree, so nothing else would delete it;
            // nodes already read stay and the load still returns true.
            delete node;
            break;
        }
        addTreeNode(node);
    }
    return true;
}
