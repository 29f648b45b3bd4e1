#pragma once
// A parameter's combo data set: a cascade of levels, node 0 giving the first
// level's choices and each deeper node queried again per choice of the level
// above. The tree owns its nodes; nodes and trees count as live library
// objects while they exist.
#include <QList>
#include <QString>

class HComboTree;
class HReportParam;
class QDataStream;

// One level: the data source and its actual (chosen) and shown fields.
// Field indexes count the data set's columns from 1; -1 is unset.
class HComboTreeNode
{
public:
    explicit HComboTreeNode(HComboTree *owner);
    ~HComboTreeNode();
    HComboTreeNode(const HComboTreeNode &) = delete;
    HComboTreeNode &operator=(const HComboTreeNode &) = delete;

    HComboTree *owner() const { return m_owner; }
    const QString &dsName() const { return m_dsName; }
    void setDsName(const QString &name) { m_dsName = name; }
    int actualFieldIndex() const { return m_actualFieldIndex; }
    void setActualFieldIndex(int index) { m_actualFieldIndex = index; }
    const QString &actualFieldName() const { return m_actualFieldName; }
    void setActualFieldName(const QString &name) { m_actualFieldName = name; }
    int showFieldIndex() const { return m_showFieldIndex; }
    void setShowFieldIndex(int index) { m_showFieldIndex = index; }
    const QString &showFieldName() const { return m_showFieldName; }
    void setShowFieldName(const QString &name) { m_showFieldName = name; }
    // Stored and streamed only; the data-set look-up does not use it.
    int relatedFieldIndex() const { return m_relatedFieldIndex; }
    void setRelatedFieldIndex(int index) { m_relatedFieldIndex = index; }

    // ---- Binary stream ----
    // Appends one byte array: data source name, actual field index and name,
    // show field index and name, related field index.
    void saveToStream(QDataStream &stream) const;
    // Reads one byte array; fields past the end of a short record become 0 or
    // empty. False, with the node unchanged, when the array itself is cut short.
    bool loadFromStream(QDataStream &stream);

private:
    HComboTree *m_owner;
    QString m_dsName;
    int m_actualFieldIndex = -1;
    QString m_actualFieldName;
    int m_showFieldIndex = -1;
    QString m_showFieldName;
    int m_relatedFieldIndex = -1;
};

class HComboTree
{
public:
    explicit HComboTree(HReportParam *owner);
    virtual ~HComboTree();
    HComboTree(const HComboTree &) = delete;
    HComboTree &operator=(const HComboTree &) = delete;

    HReportParam *owner() const { return m_owner; }
    int count() const { return m_nodes.size(); }
    // Null for an index outside the list.
    HComboTreeNode *at(int i) const
    {
        return (i >= 0 && i < m_nodes.size()) ? m_nodes.at(i) : nullptr;
    }
    // Appends and takes ownership; returns the node's index (-1 for null,
    // which is not stored).
    int addTreeNode(HComboTreeNode *node);
    // Drops the entry without deleting the node (the caller takes it back);
    // an invalid index changes nothing.
    void removeTreeNode(int i);
    void clear();

    // ---- Binary stream ----
    // Appends one byte array: a qint32 node count, then each node's record.
    void saveToStream(QDataStream &stream) const;
    // Empties the tree and reads one byte array. The nodes read are at most
    // as many as the array holds records, whatever its count claims. False
    // when the array itself is cut short (the tree then stays empty).
    bool loadFromStream(QDataStream &stream);

private:
    HReportParam *m_owner;
    QList<HComboTreeNode *> m_nodes;
};
