#pragma once
// The expand engines of the current generation run, one per design sheet in
// sheet order. The list owns its engines; the report object is borrowed.
#include <QList>
#include <QString>
#include <QStringList>

class HDBExpandEngine;
class HReportSheetList;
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

    // ---- Page indexes and sheet expressions (HDBExpandEngine_texts.cpp) ----
    // Replaces "#PAGEINDEX(...)" and "#PAGECOUNT()" in the output cells.
    void generatePageIndexs(HReportSheetList &sheets);
    // Empties every output sheet's expression values, then computes them in
    // sweeps until one sweep computes nothing.
    void calcAllReportSheetExprCells();

    // Names of sheets that visible shapes show.
    QStringList sheetNameListOfShapes;

private:
    HTabulex *m_owner = nullptr;
};
