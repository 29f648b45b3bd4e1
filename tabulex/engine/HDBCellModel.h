#pragma once
// The engine's unit for one stored cell of a design sheet, bound or not.
// The engine's cell-model map owns the models; a model owns only its
// children list (not the children). Parents, children and sub models are
// relations between models of the same engine; the building steps fill the
// public members directly.
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QObject>
#include <QSet>

#include "spreadsheet/model/HCell.h"
#include "tabulex/engine/HOwnerTable.h"

class HCellData;
class HDBCellData;
class HDBCellExpander;
class HDBExpandEngine;
class HDBSheet;
struct HRowAttribute;

class HDBCellModel : public QObject {
    Q_OBJECT
public:
    HDBCellModel(HDBSheet *sheet, HDBExpandEngine *engine);
    ~HDBCellModel() override;

    HDBExpandEngine *getExpandEngine() const { return m_engine; }

    // A binding with both a data-source name and a field name.
    bool isFieldCellModel() const;
    // A binding of cell type 2 (chart), respectively 3 (sub-report).
    bool isChartCellModel() const;
    bool isSubReportCellModel() const;

    // Whether this model is on m's chain of left parents (which starts at m
    // itself when m has no left parent), respectively of top parents.
    bool isLeftParentDBCellModel(const HDBCellModel *m) const;
    bool isTopParentDBCellModel(const HDBCellModel *m) const;
    // Tops of the parent chains; a model that names itself as parent ends
    // its chain.
    HDBCellModel *getFirstParentCellModel();
    HDBCellModel *getFirstLeftParentCellModel();
    HDBCellModel *getFirstTopParentCellModel();
    // m is among this model's sub models, respectively this among m's.
    bool isParentDBCellModel(HDBCellModel *m) const;
    bool isSubDBCellModel(const HDBCellModel *m) const;
    // The parent model, along the top chain from this model and the left
    // chains branching off it, whose sub models contain m; null when none.
    HDBCellModel *isSubDBCellModelOfParent(HDBCellModel *m);
    // Grows [begin, end] over this model's area and its children's; with
    // init the range starts as this model's own.
    void getDBCellModelArea(bool init, HCell &begin, HCell &end) const;
    // Links child below this model as left (asLeft) or top parent. A child
    // whose other parent already has both parents of its own keeps only one
    // parent, so no model sits below two fully parented models.
    void addChildCellModel(HDBCellModel *child, bool asLeft);
    // The last row of the last expander in the owner table's last entry (the
    // owner made last); null when the table or that entry is empty.
    HRowAttribute *getLastEndCellYOfAllSubExpander() const;
    // The expanders of the first owner entry: the primal expander's when it
    // owns one (for a root model the only entry), else the first entry in
    // table order; null when the table is empty.
    const HExpanderGroup *firstOwnerGroup() const;

    HDBSheet *m_sheet = nullptr;
    HDBExpandEngine *m_engine = nullptr;
    HCell m_anchorCell;
    HCell m_endCell;
    QList<HDBCellModel *> *m_children = nullptr; // owned list, borrowed models
    HDBCellModel *m_leftParent = nullptr;
    HDBCellModel *m_topParent = nullptr;
    QSet<HDBCellModel *> m_subModels; // all descendants
    // Owner expander -> the expanders made from it, the owner first; owners
    // in the order they were made.
    HOwnerTable m_ownerTable;
    HCell m_leftParentCell;
    HCell m_topParentCell;
    HDBCellData *m_dbCellData = nullptr;
    HCellData *m_cellData = nullptr;
    HDBCellExpander *m_primalExpander = nullptr;
    bool m_isExpanded = false; // the model has produced expanders in some level
    // Fetched fields of the model's source and the bound field's values in
    // them; borrowed from the report object's tables.
    QMap<QString, QList<QVariant>> *m_dataTable = nullptr;
    QList<QVariant> *m_fieldValues = nullptr;
    int m_columnCount = 1; // of the merge
    int m_rowCount = 1;
    // Every sub model has the model's anchor and end row, so areas need not
    // visit the sub-expanders.
    bool m_sameRowArea = false;
    HDBCellModel *m_rootParent = nullptr;
    bool m_isExpression = false; // copied from the grid cell
    bool m_isPrimaryKey = false; // the anchor is a write-back primary-key cell
    // Of a root field model: primal expanders of unbound cells that stretch
    // with its horizontal (vertical) expansion.
    QList<HDBCellExpander *> m_hExtendList;
    QList<HDBCellExpander *> m_vExtendList;
    // The cell's hyperlink and repaint-region descriptors with the report
    // parameters written in (the first link pass); empty until then.
    QString m_hyperlinkText;
    QString m_repaintRegionsText;
};
