#pragma once
// Expands one design sheet into its output sheet for one generation run.
// The engine owns its output sheet, its cell models (through the cell-model
// map), its cell expanders (the list of all expanders and the grouped list)
// and the attributes of its output grid; the design sheet and the report
// object are borrowed. The generation steps fill the public tables directly.
// One thread: the one that runs the generation. The output sheet is also a
// child of the report object, so an engine is deleted before its report
// object.
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>

#include <list>

#include "spreadsheet/model/HCell.h"

class HDBCellExpander;
class HDBCellModel;
class HDBSheet;
class HReportSheet;
class HTabulex;
struct HColumnAttribute;
struct HRowAttribute;

class HDBExpandEngine : public QObject {
    Q_OBJECT
public:
    // The creator counts the engine as a live object.
    explicit HDBExpandEngine(HDBSheet *sheet);
    // Deletes, in this order: the expanders, the output columns and rows, the
    // two root model lists (not their models), the models with their map,
    // and the output sheet.
    ~HDBExpandEngine() override;

    // Whether e can be expanded now: true when it lacks a left or a top
    // parent, otherwise when both parents' models have been expanded.
    bool needExpand(const HDBCellExpander *e) const;
    // Whether the design sheet's write-back (data-check) list holds any
    // description; false without a design sheet.
    bool hasUploadInfo() const;
    bool hasDataCheckInfo() const;

    HDBSheet *m_designSheet = nullptr;
    HTabulex *m_tabulex = nullptr;
    HReportSheet *m_reportSheet = nullptr; // owned; set by the generation driver
    QList<HDBCellModel *> *m_rootFieldModels = nullptr; // owned list, borrowed models
    QList<HDBCellModel *> *m_rootNonFieldModels = nullptr; // owned list, borrowed models
    QMap<HCell, HDBCellModel *> *m_cellModelMap = nullptr; // owns the map and the models
    // The output grid: linked lists, so inserting never moves an attribute
    // that an expander points to. Owned attributes.
    std::list<HColumnAttribute *> m_columns;
    std::list<HRowAttribute *> m_rows;
    // Attribute -> output index; an attribute not in the table has none yet.
    QHash<HColumnAttribute *, int> m_columnIndexes;
    QHash<HRowAttribute *, int> m_rowIndexes;
    QList<HDBCellExpander *> m_allExpanderList; // owned, in generation order
    QList<HDBCellExpander *> m_groupedExpanders; // owned
};
