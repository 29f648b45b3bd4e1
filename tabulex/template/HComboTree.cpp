#include "tabulex/template/HComboTree.h"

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
    qDeleteAll(m_nodes);
    m_nodes.clear();
}
