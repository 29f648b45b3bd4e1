#pragma once
// The expand engines of the current generation run, one per design sheet in
// sheet order. The list owns its engines; the report object is borrowed.
#include <QList>
#include <QString>
#include <QStringList>

class HDBExpandEngine;
class HTabulex;

class HDBExpandEngineList : public QList<HDBExpandEngine *>
{
public:
    explicit HDBExpandEngineList(HTabulex *owner);
    ~HDBExpandEngineList();
    HDBExpandEngineList(const HDBExpandEngineList &) = delete;
    HDBExpandEngineList &operator=(const HDBExpandEngineList &) = delete;

    // The first engine whose design sheet has this name (case-sensitive), or
    // null.
    HDBExpandEngine *find(const QString &name) const;
    // Deletes every engine (each counted) and empties both lists.
    void clear();

    HTabulex *owner() const { return m_owner; }

    // Names of sheets that visible shapes show.
    QStringList sheetNameListOfShapes;

private:
    HTabulex *m_owner = nullptr;
};
