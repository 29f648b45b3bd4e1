#pragma once
// Which cells of the report's main sheet a cell or shape repaints, with the
// parameters text of the repaint run. Travels as a compact JSON text
// ({"Params":…,"MainSheetName":…,"Regions":[{"X":c,"Y":r},…]}) in binding
// records, shapes and the report options. A plain value although it derives
// from QObject: a copy is parentless, an assignment keeps the target's parent.
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "spreadsheet/model/HCell.h"

class HRepaintRegionInfo : public QObject {
public:
    HRepaintRegionInfo() = default;
    HRepaintRegionInfo(const HRepaintRegionInfo &other);
    HRepaintRegionInfo &operator=(const HRepaintRegionInfo &other);
    ~HRepaintRegionInfo() override;

    // The parameters texts and the cells (same cells, same order); the main
    // sheet name does not take part.
    bool operator==(const HRepaintRegionInfo &other) const;
    bool operator!=(HRepaintRegionInfo other) const { return !(*this == other); }

    void setParams(const QString &params);
    const QString &params() const { return m_params; }
    void setMainSheetName(const QString &name);
    const QString &mainSheetName() const { return m_mainSheetName; }
    void setRepaintRegions(const QList<HCell> &cells);
    // The cells by design-sheet column and row, in order; open to change.
    QList<HCell> &repaintRegions() { return m_repaintRegions; }
    const QList<HCell> &constRepaintRegions() const { return m_repaintRegions; }

    QString saveToJson() const;
    // Reads the members present into the descriptor; cells are appended to
    // those already held, so reading a text twice doubles them. A text that
    // is empty, no JSON (trailing garbage included) or no object changes
    // nothing. Outside input: a member of another JSON type is ignored, and
    // so is a region that is no object or whose "X" or "Y" is no integer; a
    // missing "X" or "Y" counts as 0.
    void loadFromJson(const QString &json);

private:
    QString m_params;
    QString m_mainSheetName;
    QList<HCell> m_repaintRegions;
};

// Descriptors by the cell that carries them (the trigger cell), in HCell
// order. None of the operations below creates an entry; the map's own
// insertion does.
class HRepaintRegionList : public QMap<HCell, HRepaintRegionInfo> {
public:
    // A copy of the entry's cells; empty without an entry.
    QList<HCell> getRegionList(const HCell &trigger) const;
    // "" without an entry.
    QString repaintParams(const HCell &trigger) const;
    void setRepaintParams(const HCell &trigger, const QString &params);
    // Appends the cell unless the entry already lists it.
    void insertRegion(const HCell &trigger, const HCell &cell);
    // Removes the first occurrence of the cell.
    void removeRegion(const HCell &trigger, const HCell &cell);
    // Removes the entry.
    void removeRegion(const HCell &trigger);
};
