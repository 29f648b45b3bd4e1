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
#include <QJSValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <list>
#include <vector>

#include <rapidjson/fwd.h>

#include "spreadsheet/model/HCell.h"
#include "spreadsheet/model/HCellMap.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/engine/HLineTags.h"
#include "tabulex/engine/HRepeatedRowInfo.h"
#include "tabulex/engine/HReportVarible.h"
#include "tabulex/template/HCondPropertys.h"
#include "tabulex/data/HSqlReader.h"
#include "tabulex/template/HQueryLiteral.h"

class HCellData;
class HDBCellExpander;
class HDBCellModel;
class HDBSheet;
class HDataSource;
class HGraphicsRectItem;
class HReportSheet;
class HTabulex;
class HKeyValue;
struct HColumnAttribute;
struct HRowAttribute;
// A Java object reference, as jni.h declares it; the JNI header itself stays
// in the data-access sources (tabulex/data/HJni_p.h).
class _jobject;
typedef _jobject *jobject;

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

    // ---- Java database layer: process-wide, on the thread that created the
    //      virtual machine (tabulex/data) ----
    // Results of getJREConn.
    enum JREConnResult {
        JREConnOk = 0,         // dbObj is the object to run the query on
        JREConnUrlRefused = 1, // a parameter value or the mission's DynamicDataFile would
                               // have changed the URL's form: nothing connected or reported
        JREConnNoObject = 3027 // no Java object; 3027 already reported through the report
    };
    // Loads the Java runtime under g_platformPath once per process, whatever
    // the outcome; always 0.
    static int createJVM();
    // Disconnects and forgets every cached connection (the cache is emptied
    // even when the class cannot disconnect).
    static void closeAllJREConn();
    // Connects "demo" of <platform>/conn/1/conn.json and runs one query;
    // results ignored.
    static void testConn();
    // False when the Java script engine is not available (result unchanged).
    static bool judgeExpr1(const QString &expr, bool &result);
    // True when the text holds none of the forbidden statements.
    static bool checkSqlString(const QString &sql);
    // Does nothing; 0.
    static int copyTableToLocal(HDataSource &ds, HTabulex *report, QString str);
    // The connection step for a connection name. On JREConnOk dbObj is a new
    // local reference that the caller deletes (HJavaLocalRef); it is
    // connected when the connect succeeded. Otherwise dbObj is null.
    static int getJREConn(HTabulex *report, const QString &connName, jobject &dbObj);
    // Posts one statement to the server's SQL log from a thread of its own
    // when SaveSqlLog is on; the report object's address is copied here.
    static void saveSqlLog(HTabulex *report, const QString &templateName, const QString &userInfo,
                           const QString &pathId, const QString &params, const QString &sql);
    // The text with the user information of URLs and password, user and
    // similar settings masked as "***", for logs and error files.
    static QString maskCredentials(const QString &text);

    // ---- Loading data sources into the report object's tables
    //      (tabulex/data/HDBExpandEngine_load.cpp) ----
    // Runs the source's query and stores every column in dsDataMap and
    // dsFieldTypeMap, replacing its entries. 3027 when no Java object could
    // be made (tables unchanged); 3028, reported through the report object,
    // when the query failed or its connection URL was refused (stored as an
    // empty source); else 0.
    int copyTableToList(HDataSource &source, HTabulex *report);
    // The same for a copy of a source whose query has stretches its caller
    // resolved (placed: ascending, apart, positions in the query as written),
    // such as the placeholders of a parent's value.
    int copyTableToList(
        HDataSource &source, HTabulex *report, const QVector<HQueryInsert> &placed);
    // The query as the database gets it: the placed stretches, [source].[field]
    // references and report parameters replaced in one pass over the text as
    // written, so no value put in is read again for any of them. References
    // may load the sources they name; the parameters are report's. Every
    // value is bound (HBoundQuery), placed as the database of dialect reads
    // the text (null: as all three read it alike). Empty when a value was
    // refused (HReportParams::takeRefusal).
    QString queryText(HTabulex *report, const QString &query,
        const QVector<HQueryInsert> &placed = {}, const HSqlReader::Dialect *dialect = nullptr);
    // Error 3063 naming the reference whose value a query could not take,
    // and a warning naming both (what: "the query of data source ..."); its
    // id.
    static int reportValueRefused(
        HTabulex *report, const QString &what, const QString &reference);
    // A copy of the field's values, loading the source on first use; empty
    // for an unknown source or field. A source that is loading while its
    // own references are filled in gives no values and reports 3028: the
    // references lead back to it.
    QList<QVariant> findDataListValue(const QString &dsName, const QString &fieldName);
    // Loads every source not loaded yet, in name order; always 0.
    int copyAllTableToList(HTabulex *report);
    // Loads every plain source (no MERGE( and no [source].[field]) in one
    // Java call; sources it did not store are loaded one by one later.
    void copyTableToListByMT(HTabulex *report);
    // The same exchange on the demonstration sources of "demo"; kept nowhere.
    static void testConnMT();

    // ---- Output grid: lists, positions, indexes (HDBExpandEngine_grid.cpp) ----
    using ColumnPos = std::list<HColumnAttribute *>::iterator;
    using RowPos = std::list<HRowAttribute *>::iterator;
    // Copy the attribute (one live object), add the copy at the end or
    // before pos, record its position and raise the output count.
    HColumnAttribute *appendColumn(const HColumnAttribute &attr);
    HRowAttribute *appendRow(const HRowAttribute &attr);
    HColumnAttribute *insertColumn(ColumnPos pos, const HColumnAttribute &attr);
    HRowAttribute *insertRow(RowPos pos, const HRowAttribute &attr);
    // The list position count steps after (negative: before) the attribute,
    // clamped at both ends of the list. The attribute must be in the list.
    ColumnPos moveColumn1(HColumnAttribute *attr, int count);
    RowPos moveRow1(HRowAttribute *attr, int count);
    // The attribute at that position; count 0 gives attr itself.
    HColumnAttribute *moveColumn(HColumnAttribute *attr, int count);
    HRowAttribute *moveRow(HRowAttribute *attr, int count);
    // Signed number of list steps from a to b (0 when a is b). b without an
    // index counts as the design sheet's last column (row).
    int getColOffset(HColumnAttribute *a, HColumnAttribute *b);
    int getRowOffset(HRowAttribute *a, HRowAttribute *b);
    // The list position of entry n from the start; the end when n is past it.
    ColumnPos columnIndex(int n);
    RowPos rowIndex(int n);
    // Renumbers both lists from 0 (the header column and row).
    void updateColumnRowsIndexList();
    // Output column (row) count: raised by every append and insert.
    int outputColumnCount() const { return m_outputColumnCount; }
    int outputRowCount() const { return m_outputRowCount; }

    // ---- Output grid: areas, tags, overlaps, offsets, adaptive sizes
    //      (HDBExpandEngine_grid.cpp) ----
    // Bands are index ranges [tag begin, tag begin + span) of one level;
    // they assume the grid renumbered since its last insertion.
    //
    // The bounding box, in index order, of e and its sub-expander tree (only
    // e's own cell when its model keeps the same row area). With init the
    // four results start as e's cell; without, they are widened.
    void getDBCellExpanderArea(HDBCellExpander *e, bool init, HColumnAttribute *&firstCol,
                               HRowAttribute *&firstRow, HColumnAttribute *&lastCol,
                               HRowAttribute *&lastRow);
    // Record e as covering the column (row); only field expanders are tagged.
    void insertExpanderTagX(HColumnAttribute *col, HDBCellExpander *e);
    void insertExpanderTagY(HRowAttribute *row, HDBCellExpander *e);
    void clearExpanderTag();
    // Bands and tags of every expander of m_expanderList from its area.
    void generateExpandersTag();
    // Joins overlapping bands of the first-level list into the first
    // expander that reaches them, then takes the joined ones out of the list.
    void checkExpanderListOverlap();
    // One search over e's band; true when a join grew it (search again).
    bool checkExpanderOverlap(HDBCellExpander *e);
    // Joins q into e when their row (column) bands share a row (column);
    // true when e's band changed. False when q has joined e already.
    bool mergeExpanderCountV(HDBCellExpander *e, HDBCellExpander *q);
    bool mergeExpanderCountH(HDBCellExpander *e, HDBCellExpander *q);
    // Index distance from each first-level band's start to the first column
    // (row) of its expander and of everything joined into it.
    void setExpandersOffset();
    // Rows (columns) of height- (width-) adapting expanders grow to fit
    // their final texts, as the design sheet lays the texts out.
    void calcAllAdaptHeightExpander();
    void calcAllAdaptWidthExpander();

    // ---- Cell models (HDBExpandEngine_models.cpp) ----
    // One new model per stored cell record of the design sheet, keyed by the
    // record's own cell; the map and every model are counted. The caller
    // stores the map as m_cellModelMap.
    QMap<HCell, HDBCellModel *> *generateAllCellModel();
    // Builds the map (replacing one built before), resolves and links the
    // parents in cell-map order, and fills the root lists, the dependent
    // models, the largest parent-bound end cell and the report's sub-report
    // sheet names. Needs the write-back primary-key cells first.
    void generateCellModelList();
    // Filtered bindings that do not depend on their parent lose both parent
    // types, on the design sheet's own records.
    void checkAllFilterDependentParent();
    // Every model's sub-model set and root parent model.
    void generateCellModelsRelation();
    // Adds model's descendants to set; stops once parent is among them.
    void getAllSubCellModels(HDBCellModel *model, HDBCellModel *parent,
                             QSet<HDBCellModel *> &set);
    // Whether model (a model anchored at cell) is among parent's sub models.
    bool isSubCellModel(const HDBCellModel *model, const HDBCellModel *parent) const;
    bool isSubCellModel(const HCell &cell, const HDBCellModel *parent) const;
    // Whether every sub model spans exactly the model's rows (true without
    // sub models).
    bool checkCellModelRowAreaWithSon(const HDBCellModel *model) const;
    // Sets every model's same-row-area flag; all stay false once any
    // binding lays out over several columns. Always 0.
    int checkAllCellModelRowAreaWithSon();
    // True for a rejected model. checkCellModel walks the children that
    // have children of their own and rejects a model met twice since the
    // last reset (a cycle, or one model under two branches).
    bool checkCellModel(const HDBCellModel &model, bool reset);
    // A cross cell (both parent cells) whose left parent model has a top
    // parent cell, or whose top parent model has a left parent cell.
    bool checkCellModel1(const HDBCellModel &model) const;
    // The anchor of the first rejected model in cell-map order; the empty
    // cell when all pass.
    HCell checkCellModelList();
    // Some binding has an input control.
    bool hasControl() const;
    // Models, in cell-map order, of list-to-group bindings that own an
    // expander.
    QList<HDBCellModel *> getCellModelsOfListToGroup() const;
    // Write-back tables, from the design sheet's descriptors in list order.
    // The first also gives every item cell inside the sheet a binding.
    void generateUploadPrimaryKeyRawCellList();
    void generateAllUploadCellArray();
    void generateNoFieldUploadCellRelationList();
    void generateUploadTextCellRelationList();
    // For each descriptor with an item on cell, in list order: its item
    // cells that are not field cells, when there are any, become cell's
    // text-cell relation (the last such descriptor wins).
    void getUploadCellRelationByTextCell(const HCell &cell);
    // Output columns and rows copied from the design sheet (header
    // included), without the fixed foot rows, recorded in the raw maps.
    void generateRawRowCol();
    // Each bound cell's data type from its field's fetched column type (or,
    // without one, from the first fetched value, double for a null value);
    // a text field and a field not fetched leave the designer's type.
    void generateFieldDataType();
    // The same for one model over the named source (a derived source's copy).
    void applyFieldDataType(HDBCellModel *model, const QString &sourceName);
    // Gives the design cells back the types their designer set: the field's
    // types serve one generation, and a template saved after it keeps its own.
    void restoreDesignDataTypes();
    QVariant::Type fieldDataType(
        const QString &sourceName, const QString &fieldName, QVariant::Type design) const;
    // Warns (category "tabulex.template") about each bound cell whose data
    // source the template does not have, or whose field the fetched query
    // does not return; a source not fetched or fetched empty is passed over.
    void warnUnboundCells() const;
    // Warns about each cell that is no expression and whose text begins with
    // "=": it is written as that text, never computed.
    void warnFormulaTexts() const;
    // Warns about each formula cell whose parent is a group while the
    // formula names, outside SUM, a cell of a list under that group: made
    // once per group, it reads one row where one value per row was meant.
    void warnFormulaParents() const;
    // Warns about each parameter reference "@{name}" in a query of the
    // template that no declared parameter answers.
    void warnUndeclaredParams() const;
    // The fields of a fetched source: those its type table records (a source
    // without rows has no value lists but still its fields), else those of
    // its values; empty for a source not fetched.
    static QStringList fetchedFieldNames(HTabulex *report, const QString &source);
    // Links every primal expander to its parents' primal expanders and its
    // children's primal expanders.
    void generateExpanderRelationList();
    // Adds the data-row ids behind e (rowId for a list binding, the rows of
    // e's group key in its owner for a group binding: the value-list entry
    // when given, else e's value); nothing without sub-expanders.
    void generateExpanderIDID(HDBCellExpander *e, int rowId, const QString *groupKey = nullptr);
    // Appends "column,row;" texts of the expanders below current (output
    // cells to outCells, design anchors to designCells) and maps each output
    // cell to rootCell (rowOf) and to current's output cell (leftOf or
    // topOf). At the top level (current is root) the write-back text cells
    // of the root's model follow.
    void generateCellRelation(const HCell &rootCell, HDBCellExpander *root, QString &outCells,
                              QString &designCells, HDBCellExpander *current,
                              QMap<HCell, HCell> &rowOf, QMap<HCell, HCell> &leftOf,
                              QMap<HCell, HCell> &topOf);
    // Anchors that checkCellModel met since its last reset; one engine's
    // check, never shared between engines or runs.
    QSet<HCell> m_checkedModelCells;

    // ---- Cell expanders (HDBExpandEngine_expanders.cpp) ----
    // Primal expanders of every root model and, through them, of all models;
    // the raw grid must exist and be indexed. Models in a foot column and a
    // foot row at once get none.
    void generateAllPrimalExpander();
    // The model's primal expander, placed on the output column and row whose
    // indexes are its design coordinates (rows after the fixed foot rows
    // move up by the foot row count, as those rows have no output rows).
    // Recurses into the children; a cross child (both parent cells, this
    // model its top parent) is made once, from its left parent.
    HDBCellExpander *generateExpanderByCellModel(HDBCellModel *model, bool registerFixed);
    // Registers a new expander in every work list it belongs to and in the
    // list of all expanders, which owns it; counts one generated cell.
    void afterGenerateExpander(HDBCellExpander *e, bool registerFixed);
    // A new instance of t's model that owns itself (index 0, no area).
    HDBCellExpander *generateExpanderByPrimal(HDBCellExpander *t, bool registerFixed);
    // A new instance held by owner o (index 0, no area), entered in o's list
    // of the model's owner table; a dependent model's instance shares o's
    // derived source owner.
    HDBCellExpander *generateExpanderByOwner(HDBCellExpander *o, bool registerFixed);
    // A copy of template t under parent p on the given area, linked to p by
    // p's orientation (and to t's other parent when t has both).
    HDBCellExpander *generateSubExpander(HDBCellExpander *p, HDBCellExpander *t,
                                         HColumnAttribute *firstCol, HRowAttribute *firstRow,
                                         HColumnAttribute *lastCol, HRowAttribute *lastRow);
    // Copies t's sub-expander tree under p, placed relative to p as it lies
    // relative to t; the trees below come from the primal expanders. With
    // collect, copies ready to expand join the next level list. Expanders
    // added to t's sub-expanders meanwhile are not copied.
    void generateSubExpanders(HDBCellExpander *t, HDBCellExpander *p, bool collect);
    // Value, dictionary text (cleared when the dictionary has no entry) and
    // paragraph spaces.
    // A value-list entry (the NULL group key shows empty).
    void setExpanderValue(HDBCellExpander *e, const QString &value);
    // Fill m_expanderList with the parentless field expanders of the fixed
    // head rows (vertical ones), respectively of the body.
    void generateFirstLevelExpandListInFixedRow();
    void generateFirstLevelExpandListWithoutFixedRow();
    // Joins runs of equal values of a list ordered by output cell into their
    // first expander; the others move from the list of all expanders to the
    // grouped list (which then owns them), in one pass over the former.
    void convertExpandListToGroup(QList<HDBCellExpander *> &list);
    // Page-break rows of the paging expanders.
    void prepareAllExpanders();

    // ---- Expression tokenizer (HDBExpandEngine_tokens.cpp) ----
    // Kind codes of the items distillExprStr takes out of an expression
    // (9 and 11 are not used; the codes are stored as plain ints).
    enum ExprItemKind {
        ExprAmpRef = 1,         // &A1
        ExprBracketedCell = 2,  // A1[B2:-1], A1[B2:!-1]
        ExprOffsetCell = 3,     // A1:-1, A1:2, A1:!-1
        ExprCellRef = 4,        // A1, $A$1, A$1
        ExprSheetCell = 5,      // Sheet2!A1
        ExprDsGetData = 6,      // DSGETDATA(...)
        ExprDsGetDataArray = 7, // DSGETDATAARRAY(...)
        ExprDsGetAllData = 8,   // DSGETALLDATA(...)
        ExprTemplateCell = 10,  // [report2](p=1)Sheet1!A1
        ExprColIndex = 12,      // COLINDEX()
        ExprRowIndex = 13,      // ROWINDEX()
        ExprRange = 14,         // A1:B2
        ExprSqlGetData = 15     // SQLGETDATA(...)
    };
    // Replaces every reference the engine resolves itself by "!@n@!", n the
    // 1-based position of its text in items (cleared first); kinds gets one
    // code per item appended. cellRefsOnly limits the scan to cells of other
    // sheets, plain and "$" references; takeRefs false leaves references
    // alone (only the function calls, or with cellRefsOnly nothing at all).
    // Double-quoted texts are kept out of the reference scans. Thread-safe.
    static void distillExprStr(QString &expr, QStringList &items, QList<int> &kinds,
                               bool cellRefsOnly, bool takeRefs);
    // Appends the inner text of the innermost "$(" group of the first chain
    // of nested groups: b*2 for $(a+$(b*2))+$(c). False, with nothing
    // appended, when there is no complete group.
    static bool distillPriorityExprStr(const QString &expr, QStringList &parts);
    // Puts value in place of every placeholder in expr; a String, Date, Time
    // or DateTime value goes in as an escaped script string literal, any
    // other as it is.
    void replaceExpressionByDataType(QString &expr, const QString &placeholder,
                                     const QString &value, QVariant::Type type) const;
    // The text replaceExpressionByDataType puts in for value.
    static QString expressionValueByDataType(const QString &value, QVariant::Type type);

    // ---- Merged sources and cell-model queries (tabulex/data/HDBExpandEngine_merge.cpp) ----
    // Builds every source whose query is MERGE(a, b, ...) from the parts'
    // fetched rows, loading parts not fetched yet, and records the first
    // part's type codes for it. Parts with other fields, or a part after the
    // first without fetched data, leave the source unbuilt. Every part named
    // by a merge of two or more parts leaves both tables at the end, built or
    // not.
    void mergeDataSources(HTabulex *report);
    // Loads, per cell model in key order, what its binding needs and is not
    // in the report object's tables yet; the argument is not read. Always 0.
    int generateLocalDB(bool);
    // The three loads of one model: its source (unless the query depends on
    // a parent row), its dictionary, its control's effect-cell sources.
    // Each returns 1.
    int generateCellModelQuery(HDBCellModel *model);
    int generateDataDictQuery(HDBCellModel *model);
    int generateControlEffectCellTextQuery(HDBCellModel *model);
    // Runs the source's query and stores actual value (as Java's text) ->
    // shown field -> shown value in dsDictDataMap, replacing the entry; a
    // repeated actual value keeps the last row's shown value, as text. 3027
    // when no Java object could be made; else 0, also when a field is not in
    // the result (nothing stored).
    int copyTableToDictList(HDataSource &source, HTabulex *report, const QString &actualField,
                            const QString &showField);
    // Has no effect; 1.
    int generateControlDataDicQuery(HDBCellModel *model);

    // ---- Key look-ups and SQLGETDATA (tabulex/data/HDBExpandEngine_lookup.cpp) ----
    // The look-ups run their own query and touch none of the report object's
    // tables; each returns 3027 when no Java object could be made (reported
    // by the connection step), else 0.
    //
    // map[actualField] and map[showField] (one list when the names are
    // equal) become the two fields' values in row order. A result without
    // rows, or a source the report does not have, leaves the map untouched;
    // a field the result lacks ends the look-up with the lists made so far
    // empty.
    static int getDatasetByKey(HTabulex *report, QMap<QString, QList<QVariant>> &map,
                               const QString &dsName, const QString &actualField,
                               const QString &showField);
    // map["0"] and map["1"] become the actual and shown column's values, the
    // columns given by number from 1 or, when actualField is not empty, by
    // the two names. A column outside the result gives two empty lists,
    // with no row read.
    static int getDatasetByKey(HTabulex *report, QMap<QString, QList<QVariant>> &map,
                               const HDataSource &source, QVariant &, int actualColumn,
                               int showColumn, const QString &actualField,
                               const QString &showField, int);
    // The same for a source whose query has stretches its caller resolved
    // (placed, as for copyTableToList): the report parameters go in around
    // them in the same pass, so a value put in is never read again.
    // actualCode, when given, gets the actual column's field type code (0
    // for none).
    static int getDatasetByKey(HTabulex *report, QMap<QString, QList<QVariant>> &map,
                               const HDataSource &source, const QVector<HQueryInsert> &placed,
                               int actualColumn, int showColumn, const QString &actualField,
                               const QString &showField, qint64 *actualCode = nullptr);
    // Appends the field codes to types, and to data the field names (entry
    // 0) and one list of values per field (entry k for field k); at most
    // rowLimit rows when it is above 0.
    static int getTableData(HTabulex *report, const QString &connName, const QString &sql,
                            QList<int> &types, QList<QList<QVariant>> &data, int rowLimit);
    // The expression text of one SQLGETDATA call (HSqlGetDataCall); empty
    // for a malformed call, row -1 or no Java object. A query that fails has
    // no fields and so gives the default.
    static QString evaluateSql(HTabulex *report, QString call);
    // evaluateSql with the engine's report object; the expander is not read.
    QString sqlGetData(HDBCellExpander *, const QString &call);

    // ---- Expression evaluation (HDBExpandEngine_eval.cpp) ----
    // Resolves in expr what only the report engine knows (parameters, "$("
    // groups, data-set and SQL calls, references to cells of this and other
    // design sheets and templates, COLINDEX() and ROWINDEX()) and leaves a
    // text for the script engine. expander gives the data row (may be null);
    // index is only handed on to nested calls. evaluate false keeps a
    // formula: references become output addresses and a leading "=" stays.
    // cellRefsOnly and takeRefs choose what is taken (distillExprStr), and
    // cellRefsOnly also skips "$(" groups, ranges and the expression-cell
    // check. Returns 0 with expr resolved; 1 or 2 when a referenced value is
    // not computed yet (try again in a later pass), 3 when it nests deeper
    // than any pass follows (it fails); expr then unchanged.
    // Parameter values stay literals: they are never read as references or
    // calls, and enter the text as script literals.
    int parseExpression(HDBCellExpander *expander, QString &expr, int index, bool evaluate,
                        bool cellRefsOnly, bool takeRefs);
    // Reference resolver for cells of this design sheet.
    HReportVarible m_reportVarible{this};
    // Joined values of another sheet's cells, per model, as evaluated once.
    QMap<HDBCellModel *, QString> m_modelTexts;
    // Expression expanders whose final value is computed (filled by the
    // expression passes).
    QSet<HDBCellExpander *> m_calculatedExpanders;
    // Texts hidden from the tokenizer during one outermost evaluation
    // (parameter values): private-use character U+E000 + i stands for entry
    // i, which holds the text as written, as SQL text and as script literal.
    QList<QStringList> m_exprHidden;
    // text with the parameter values parseExpression holds back put in:
    // as the caller gave them (asValue) or as substitution writes them for
    // SQL. A data-set call is read apart with the values held back, so a
    // value can neither end its condition nor add one.
    QString putBackValues(const QString &text, bool asValue) const;
    int m_exprDepth = 0; // nesting of parseExpression calls on this engine
    // The expression expander a parseExpression that returned 1 or 2 waits
    // for, when it is known, and the engine it belongs to (this one, or the
    // engine of another sheet it names); null otherwise.
    HDBCellExpander *m_exprBlocker = nullptr;
    HDBExpandEngine *m_exprBlockerEngine = nullptr;

    // ---- Data-set functions (tabulex/data/HDBExpandEngine_dataset.cpp) ----
    // Call texts come from templates: DSGETDATA("source","field","f=v",...,default),
    // DSGETDATAARRAY(...) with the same arguments plus aggregate names, and
    // DSGETALLDATA("source","field"). Values are read from the report
    // object's fetched tables; conditions go through its value index.
    //
    // Aggregate codes of a DSGETDATAARRAY call.
    enum DsAggregate { DsNone = 0, DsSum = 1, DsAvg = 2, DsMin = 3, DsMax = 4, DsCount = 5 };
    // Evaluates a DSGETDATA (count 1: the first value) or DSGETDATAARRAY
    // (count -1: all values) call. values: the matching values in ascending
    // row order, each as the text it enters a script with (texts, dates and
    // date-times as escaped script strings); code: the aggregate; defaultText:
    // the call's default as written. For the average, minimum and maximum
    // the empty (null) values are left out, so they move none of the three.
    // 0, also for a malformed call or no match (no values); 1 when a
    // condition value is still a formula; or the non-zero status of an
    // evaluation it ran.
    int dsGetData(HDBCellExpander *expander, const QString &call, int &code, int count,
                  QStringList &values, QString &defaultText);
    // Every value of the field of a DSGETALLDATA call, quoted as dsGetData
    // quotes, empty numbers as "0"; empty for a malformed call, a missing
    // source or field, or a field name that cannot be resolved yet.
    QStringList dsGetAllData(HDBCellExpander *expander, const QString &call);
    // IFERROR(expression, alternative): the computed expression, or the
    // alternative exactly as written when the computation fails, gives
    // "#ERROR!" or the infinite text. The int is not read. 0, or the
    // non-zero status of resolving the expression (result unchanged).
    int ifError(const QString &call, HDBCellExpander *expander, int, QString &result);

    // ---- Expander data (HDBExpandEngine_data.cpp) ----
    // Fills e's data maps from the rows its parents leave to it, narrowed by
    // the binding's filter. A query holding "@{parent." gets a source of its
    // own for e, loaded with the parent values as SQL literals. False, with
    // no map filled, when e's data table or field cannot be found.
    bool generateExpanderDataMap(HDBCellExpander *e);
    // A filter as written with its cell references and parameters put in
    // for expander e (parseExpression), in one pass: its "@{field}"
    // placeholders of table's fields are those written, never one that a
    // value put in reads as.
    QString filterWithValues(HDBCellExpander *e, const QString &filter,
                             const QMap<QString, QList<QVariant>> &table);
    // Whether row rowId (1-based) of table passes filter, a rewritten
    // filter expression whose "@{field}" placeholders name the filter fields.
    // The row's values reach the script as arguments of a function compiled
    // once per filter text or, where the text allows no such function, as
    // escaped script literals. False when no script engine is at hand or the
    // filter cannot be evaluated.
    bool judgeFilterData(HDBCellExpander *e, QMap<QString, QList<QVariant>> &table,
                         QMap<QString, bool> &filterFields, const QString &filter, int rowId);
    // Statistic of type over values (row id -> value), taken in row order,
    // as SQL's sum, avg, max, min and count(field) give it: empty (null)
    // values take no part, and without other values a count is 0 and the
    // rest invalid. Integers and decimals add exactly (a sum of integers
    // that fits 64 bits is a LongLong, any other exact result the text of
    // its decimal; an average at the scale of a database's numeric
    // division); a column with doubles sums and averages as doubles.
    // Maximum and minimum order numbers exactly, NaN above all. Texts of a
    // DECIMAL/NUMERIC field (`decimalTexts`) are its exact numbers; other
    // texts add as the numbers they read as and order as texts.
    static QVariant calcStatistic(const QHash<int, QVariant> &values, HDBStyle::HStatisticsType type,
                                  bool decimalTexts = false);
    // The same over values already in row order (a floating sum or the pick
    // among equal extremes depends on the order).
    static QVariant calcStatistic(const QVector<QVariant> &inOrder, HDBStyle::HStatisticsType type,
                                  bool decimalTexts = false);

private:
    // The filter of the rows being judged, prepared once for all rows of an
    // expander (and kept while the next expander's filter reads the same):
    // a compiled script function of the filter fields' values when the text
    // allows one, else the text cut at its placeholders, whose rows are then
    // judged as texts with escaped literals; a filter without placeholders
    // is judged once.
    struct PreparedFilter {
        bool prepared = false;
        QString text;
        QStringList fields; // filter fields in name order: the arguments
        bool constant = false;
        bool constantResult = false;
        HPyExpr::Condition function; // callable when compiled
        QStringList pieces;     // text form: the text around the placeholders
        QList<int> pieceFields; // text form: the field of each placeholder
        QList<bool> pieceQuoted; // text form: whether it stands in a script string
        // A placeholder compared with a number literal, "@{id} > 5" or
        // "5 < @{id}", standing alone between "(", ")", "&&", "||", ";" and
        // the ends: an integer or decimal value is compared with the literal
        // exactly, where the script's doubles would round both. `before`
        // and `after` are the characters of the pieces around the
        // placeholder that belong to the comparison.
        struct Comparison {
            int placeholder = 0;
            int op = 0; // ExactOp, the placeholder on the left
            QString literal;
            int before = 0;
            int after = 0;
        };
        QVector<Comparison> comparisons;
        // The type codes of the fields, for the expander they were read for.
        const HDBCellExpander *codesOf = nullptr;
        QVector<qint64> codes;
    };
    void prepareFilter(const QString &filter, const QStringList &fields);
    // The "@{parent.<cell>}" placeholders of e's derived source's query,
    // each with the value of e's parent expander of that cell as an SQL
    // literal.
    QVector<HQueryInsert> derivedSourceInserts(HDBCellExpander *e, const QString &query) const;
    // The fetched value behind a parent expander (its first row's value in
    // the table it was loaded from) and the field's type code (-1 when the
    // table has none); an invalid value and code 0 when that value is not
    // known or is not the one the parent shows.
    QVariant parentValue(const HDBCellExpander *parent, qint64 *code) const;
    // The type code of the field e is bound to, in the table e's rows come
    // from (its own derived source, its owner's, or the bound source); 0
    // when not known.
    qint64 fieldTypeCode(const HDBCellExpander *e, const QString &field = QString()) const;
    // Declared before m_filter, so it goes after it: once the engine's
    // compiled filters are dropped, a garbage collection of the script
    // engine frees them (it outlives every engine).
    struct FilterFunctionsRelease {
        ~FilterFunctionsRelease();
    };
    FilterFunctionsRelease m_filterRelease;
    PreparedFilter m_filter;
    int m_derivedSourceCount = 0; // numbers the derived sources of the run
    // Whether a source of the report reads its parents' values, known while
    // a run expands (the run changes no source); -1 outside, where each data
    // map asks the source list.
    int m_dynamicSourcesInRun = -1;
    // Set while a level loads an expander's values: the value list of a
    // binding in source order reads only the ordered rows, so the per-row
    // text and number maps are left empty then, and no value list reads the
    // number maps (all are dropped right after the value list is made).
    bool m_valueListOnly = false;

public:

    // ---- Level-by-level expansion and the run of one design sheet
    //      (HDBExpandEngine_level.cpp, HDBExpandEngine_run.cpp) ----
    // Expands the design sheet into the output grid: 0, or the error 3026
    // (head and foot rows overlap), 3007 (parent cycle) or 3016 (control
    // data), reported through the report object before it is returned. Only
    // firstSheet is read.
    int generateReport(bool firstSheet, bool, bool, bool);
    // Lets go of what only the expansion reads (HExpanderWork): among it the
    // stretchers of the parents and the data-row ids that the data loads of
    // a level narrow their rows by (no load comes after the levels). The
    // report driver calls it once generateReport has run.
    void releaseExpansionData();
    // The design sheet has foot rows and they begin above the end of the
    // fixed head rows.
    bool checkFixedHeadFootOverlap() const;
    // Expands one first-level expander together with those merged into it:
    // copies of its band next to the band, one instance per value, the
    // sub-expander shape under each; ready sub-expanders join the next level.
    void expandDBCellWithoutFixedRow(HDBCellExpander *e);
    // Instances of e along prepared columns (rows); stride is the band span
    // between two instances.
    void generateExpandDataH(HDBCellExpander *e, QList<HColumnAttribute *> &cols,
                             QList<QString> &values, QList<int> &ids, int count, int stride);
    void generateExpandDataV(HDBCellExpander *e, QList<HRowAttribute *> &rows,
                             QList<QString> &values, QList<int> &ids, int count, int stride);
    // The one body behind both: Axis is AlongRows or AlongColumns.
    struct AlongRows;
    struct AlongColumns;
    template <class Axis>
    void generateExpandDataAlong(HDBCellExpander *e, QList<typename Axis::Line *> &lines,
                                 QList<QString> &values, QList<int> &ids, int count,
                                 int stride);
    // colCount instances side by side per row band, column first or row first.
    void generateExpandDataByMutliCol(HDBCellExpander *e, int colCount,
                                      QList<HColumnAttribute *> &cols,
                                      QList<HRowAttribute *> &rows, QList<QString> &values,
                                      QList<int> &ids, int count, int colStride, int rowStride);
    // count - 1 copies of the head block (design rows 1 to lastBlockRow), one
    // instance of every first-level expander of m_expanderList per copy.
    void generateExpandDataVInFixedRow(QHash<HDBCellExpander *, QList<QString>> &values,
                                       QHash<HDBCellExpander *, QList<int>> &ids, int count,
                                       int lastBlockRow);
    // The value list and row-id list of e from its data maps, by its
    // binding's attribution and order (empty lists for anything else).
    void generateExpanderValueList(HDBCellExpander *e, QList<QString> &values, QList<int> &ids);
    // e's band of columns (rows) in list order, from its tag begin.
    QList<HColumnAttribute *> columnBand(const HDBCellExpander *e);
    QList<HRowAttribute *> rowBand(const HDBCellExpander *e);
    // Appends copies times a copy of every band entry right behind the band
    // (the first copy next to it), each inserted attribute also to out.
    void insertColumnCopies(const QList<HColumnAttribute *> &band, int copies,
                            QList<HColumnAttribute *> &out);
    void insertRowCopies(const QList<HRowAttribute *> &band, int copies,
                         QList<HRowAttribute *> &out);
    // x's top-parent (left-parent) ancestors that ended on the band's last
    // column (row) end on last, and so do their extending cells.
    void stretchTopChain(HDBCellExpander *x, HColumnAttribute *bandEnd, HColumnAttribute *last);
    void stretchLeftChain(HDBCellExpander *x, HRowAttribute *bandEnd, HRowAttribute *last);

    // First output rows of the repeated head blocks.
    QSet<HRowAttribute *> m_blockStartRows;
    // Control relation tables, keyed by output cell.
    QMap<HCell, QString> m_controlOutputCells;
    QMap<HCell, QString> m_controlDesignCells;
    QMap<HCell, QString> m_controlUploadNames;
    QMap<HCell, HCell> m_controlRowRoots;
    QMap<HCell, HCell> m_controlLeftParents;
    QMap<HCell, HCell> m_controlTopParents;
    // Output cell -> design cell of every expander.
    HCellMap<HCell> m_outputToDesignCells;
    // Per control root expander: its model's anchor and its sub models'
    // anchors -> the grid cell's data type.
    QList<QMap<HCell, QVariant::Type>> m_controlValueTypes;
    // Milliseconds summed over the process: the whole expansions, the data
    // maps in them and the vertical instances; written as timing lines.
    static qint64 s_expandInterval;
    static qint64 s_dataMapInterval;
    static qint64 s_expandVInterval;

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
    HLineTable<HColumnAttribute, int> m_columnIndexes;
    HLineTable<HRowAttribute, int> m_rowIndexes;
    QList<HDBCellExpander *> m_allExpanderList; // owned, in generation order
    QList<HDBCellExpander *> m_groupedExpanders; // owned

    // ---- Output grid tables ----
    HLineTable<HColumnAttribute, ColumnPos> m_columnPositions;
    HLineTable<HRowAttribute, RowPos> m_rowPositions;
    // Output index -> attribute; valid as of the last renumbering.
    HLinesByIndex<HColumnAttribute> m_columnByIndex;
    HLinesByIndex<HRowAttribute> m_rowByIndex;
    int m_outputColumnCount = 0;
    int m_outputRowCount = 0;
    // First-level field expanders covering an output column (row) in the
    // current level.
    HLineTags<HColumnAttribute> m_columnTags;
    HLineTags<HRowAttribute> m_rowTags;
    QList<HDBCellExpander *> m_adaptHeightExpanders;
    QList<HDBCellExpander *> m_adaptWidthExpanders;

    // ---- Cell-model tables ----
    // Model whose source query holds "@{parent." -> that source's name.
    QMap<HDBCellModel *, QString> m_dependentModels;
    // Largest end column (row) among models that store a parent cell.
    int m_maxParentEndColumn = 0;
    int m_maxParentEndRow = 0;
    // Design column (row) -> the output attribute made for it.
    QMap<int, HColumnAttribute *> m_rawColumnMap;
    QMap<int, HRowAttribute *> m_rawRowMap;
    // Write-back tables.
    QMap<HCell, QList<HCell>> m_uploadTextCellRelations; // root anchor -> non-field item cells
    QMap<HCell, QList<HCell>> m_noFieldUploadCells;      // first item cell -> the others
    QMap<HCell, QString> m_noFieldUploadNames;           // first item cell -> descriptor name
    QMap<HCell, bool> m_uploadPrimaryKeyCells;
    QMap<HCell, QString> m_uploadCellNames;              // item cell -> descriptor name

    // ---- Expander work lists (filled on registration) ----
    QList<HDBCellExpander *> m_expanderList;  // the first-level list of the current level
    QList<HDBCellExpander *> m_nextLevelList; // collected for the next level
    QList<HDBCellExpander *> m_noParentNonFieldExpanders;
    QList<HDBCellExpander *> m_exprExpanders;
    QMap<HDBCellExpander *, HCondPropertys> m_condPropertys;
    QMap<HDBCellExpander *, QString> m_commentExprs;
    QList<HDBCellExpander *> m_pagingExpanders;
    QList<HDBCellExpander *> m_completeRowEveryPageExpanders;
    HDBCellExpander *m_completeRowLastPageExpander = nullptr;
    // Plug-in expanders (binding of cell type plug-in) -> [plug-in type,
    // option text]: entered with two empty texts when the expander is made,
    // filled by calcAllPluginInfo.
    QMap<HDBCellExpander *, QStringList> m_expanderPlugins;
    QMap<HDBCellExpander *, bool> m_controlExpanders;
    QList<HDBCellExpander *> m_headRowExpanders;
    QList<HDBCellExpander *> m_headColumnExpanders;
    QSet<HRowAttribute *> m_pageBreakRows;
    // Per-parent derived sources: expander -> the expander owning its source.
    QMap<HDBCellExpander *, HDBCellExpander *> m_derivedSourceOwner;
    // ---- Expander data tables ----
    // Owner expander -> the name of its derived source in the fetched data.
    QMap<HDBCellExpander *, QString> m_derivedSourceNames;
    // Fixed row and column counts of the design sheet, saved before the run.
    int m_fixedRowCount = 0;
    int m_fixedColumnCount = 0;

    // ---- Run-time expression passes (HDBExpandEngine_exprs.cpp) ----
    // Rebuilds the table of expression expanders still to compute, by output
    // cell.
    void generateAllExprExpanderListByOrder();
    // One pass over that table; lowers remaining once per expander it marks
    // computed. Always 0.
    int parseAllExpressions(int &remaining, bool isExportXML, bool isExportPDF,
                            bool isExportXlsx, bool isExportDoc);
    // One expander of that pass: parseExpression's status, the expander marked
    // computed (and remaining lowered) when it is.
    int parseOneExpression(HDBCellExpander *e, int &remaining, bool evaluate, bool spread,
                           bool notCalc, const QString &infinite);
    // The expression expanders not computed yet.
    QSet<HDBCellExpander *> getAllNotCalcExpander() const;
    void calcAllCondExpr();
    void calcAllCommentExpr();
    void calcAllControlShowExpr();
    // Whether the condition holds for expander: false without a report
    // object, or when the script cannot judge the condition.
    bool judgeCondProperty(HDBCellExpander *expander, const QString &condition);
    // Rewrite in place, for one plug-in, the string members of its option
    // document that begin with "=" (any string member of a "RichEditor"):
    // field and data-set tokens, parameters and references, then the
    // computed value. expander may be null; allocator is the document's.
    void parseElementOfJsonObj(HDBCellExpander *expander, rapidjson::Value &object,
                               const QString &pluginType,
                               rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator);
    void parseArrayOfJsonObj(HDBCellExpander *expander, rapidjson::Value &array,
                             const QString &pluginType,
                             rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator);
    // Every occurrence of a "[source].[field]" token in text becomes the
    // field's values joined with ","; an unknown source or field, or a token
    // without ".", empties it. A source not fetched yet is loaded.
    void replaceFieldData(QString &text, const QString &token);
    // Every occurrence of a "[source]" token in text becomes the source's
    // rows as the JSON text {"fieldNames": ["a","b"],"datas": [["1","x"]]}
    // (spacing as shown; fields in name order, values as escaped JSON
    // strings; rows as many as the first field has values, a shorter field
    // reading empty texts); false, text unchanged, for an unknown source.
    bool replaceDSData(QString &text, const QString &token);
    // Expression expanders still to compute, keyed by output cell (row, then
    // column order); rebuilt before every pass.
    QMap<HCell, HDBCellExpander *> m_exprExpandersByCell;
    // Output cells (data-entry row roots) that a control show condition hid.
    QMap<HCell, bool> m_hiddenControlRows;
    // The designer's data type of each design cell applyFieldDataType changed.
    QHash<HCellData *, QVariant::Type> m_designDataTypes;
    // Results of conditional properties, applied when the output sheet is
    // written: background per expander, per output column and per output
    // row (ARGB); font and font colour (ARGB) per expander; frame width class
    // (HStyle::HLineWidthType) and frame colour (ARGB) per expander.
    QHash<HDBCellExpander *, unsigned> m_condBKColors;
    QHash<HColumnAttribute *, unsigned> m_condColumnBKColors;
    QHash<HRowAttribute *, unsigned> m_condRowBKColors;
    QHash<HDBCellExpander *, HFont> m_condFonts;
    QHash<HDBCellExpander *, unsigned> m_condFontColors;
    QHash<HDBCellExpander *, int> m_condFrameWidths;
    QHash<HDBCellExpander *, unsigned> m_condFrameColors;

private:
    // Expression expanders not yet computed, in list order; computed ones are
    // pruned as the table above is rebuilt, so a rebuild costs what is open.
    QList<HDBCellExpander *> m_openExprExpanders;
    int m_openExprSeen = 0; // how much of m_exprExpanders has joined the list
    HDBCellExpander *m_lastSeenExpr = nullptr; // its last entry then
    // The text a field token ("[source].[field]") or a data-set token
    // ("[source]") stands for; the latter false for an unknown source.
    QString fieldDataText(const QString &token);
    bool sourceDataText(const QString &token, QString &json);

public:

    // ---- Fixed and repeated rows of paged output (HDBExpandEngine_pages.cpp) ----
    // Finds the repeated row groups of the output rows and files the owner
    // expanders of their head and foot rows.
    void prepareRepeatedRow();
    // Cuts the output rows and columns into pages and inserts the copies of
    // the title rows, fixed foot rows, group heads and feet and title columns
    // at every page start, each copied cell with a new expander.
    void insertFixedColRow();
    QList<HRepeatedRowInfo> m_repeatedRowInfos;
    // Output row of kind head (foot) -> owner expanders whose first row it is.
    QMap<HRowAttribute *, QList<HDBCellExpander *>> m_headRowGroups;
    QMap<HRowAttribute *, QList<HDBCellExpander *>> m_footRowGroups;
    // First output row (column) of every page after the first, in order.
    QList<HRowAttribute *> m_fixedRowList;
    QList<HColumnAttribute *> m_fixedColumnList;
    // Output index -> the same attributes, as of the end of the pagination.
    QMap<int, HRowAttribute *> m_fixedRowMap;
    QMap<int, HColumnAttribute *> m_fixedColumnMap;

private:
    // One more expander of model for a copied row: registered like a primal
    // expander (a non-field model takes the design text) with an owner-table
    // entry of its own, but neither the model's primal expander nor a maker
    // of its child models, which stand where they are.
    HDBCellExpander *newPageCopy(HDBCellModel *model);
    // to, just made as a copy of from, takes from's value and shown text.
    void copyTexts(HDBCellExpander *to, HDBCellExpander *from);
    // The phases of insertFixedColRow; pageTops gets, per fixed row list
    // entry, the first row inserted in front of it (null when none), and
    // breakEntries maps each break position to its page's entry.
    void findRowPageStarts(double pageHeight, QHash<HRowAttribute *, int> &breakEntries);
    void findColumnPageStarts(double pageWidth);
    void insertTitleRows(QList<HRowAttribute *> &pageTops);
    void insertFootRows(QList<HRowAttribute *> &pageTops);
    void insertGroupHeadsAndFeet(const QList<HRowAttribute *> &pageTops,
                                 const QHash<HRowAttribute *, int> &breakEntries);
    void insertTitleColumns();

public:

    // ---- Writing the output sheet (HDBExpandEngine_export.cpp) ----
    // Copies the output grid and every expander into sheet. pictures: the
    // run writes PDF or XLSX.
    void exportToSheet(HReportSheet *sheet, bool isPaging, bool pictures);
    // Local path of a picture URL through the picture path service: the
    // workbook's picture path map first, else one POST bounded by
    // g_NvHttpToLocalTimeoutMs whose answer (or, after a failure, the URL
    // itself) is kept in the map. The URL when no service is configured.
    QString pictureLocalPath(const QString &url);
    // The file of a picture value under the image folder; empty (refused)
    // when the value is absolute or resolves outside the folder.
    static QString pictureFilePath(const QString &folder, const QString &value);
    // Rewritten hyperlink and repaint-region JSON per expander, and the
    // control info cells; filled by the link and control passes.
    QHash<HDBCellExpander *, QString> m_expanderHyperlinks;
    QHash<HDBCellExpander *, QString> m_expanderRepaintRegions;
    QMap<HCell, QString> m_controlInfoTexts;

    // ---- Links after expansion (HDBExpandEngine_links2.cpp) ----
    // Per expander of a cell whose design cell has a hyperlink: the model's
    // hyperlink text with the values of the cells its "Params" and "Url"
    // name, as they stand for that occurrence, and an expression "Templet"
    // computed; into m_expanderHyperlinks. Shapes take the named cells'
    // whole data sets. Runs once the expressions are computed and the
    // output index is renumbered.
    void replaceCellsHyperlink1();
    void replaceShapesHyperlink1();
    // Repaint regions, per expander (cells) and per shape: "Regions" mapped
    // to the output cells of their sheet's engine, so every engine of the
    // run must be renumbered first; conditions judged into "IsExec"; the
    // executed regions and shapes named in the report object's repaint
    // names; "Params" as for hyperlinks. Cells into m_expanderRepaintRegions.
    void replaceCellsRepaintRegion1();
    void replaceShapesRepaintRegion1();
    // The value design cell `cell` passes in a link of expander e: e's own
    // value for its own cell, the enclosing occurrence's value for a cell
    // above, else the plain values (script quoting undone) of the cell's
    // occurrences below e, or of all of them, joined with ",".
    QString linkCellValue(HDBCellExpander *e, const HCell &cell);
    // The whole data set of design cell `cell` as a shape's link passes it
    // (texts in their script quotes); empty without a model there.
    QString linkShapeValue(const HCell &cell);

private:
    // All values of a model that is neither above nor below the linking
    // cell, joined once per pass (emptied when the pass ends).
    QHash<HDBCellModel *, QString> m_linkJoinedValues;
    // Whole data sets of referenced cells for shapes, once per pass
    // (emptied when the pass ends).
    QHash<HCell, QString> m_linkShapeValues;

public:
    // ---- end links after expansion ----

    // ---- Output texts and macros (HDBExpandEngine_texts.cpp) ----
    void setAllExpanderText();
    int convertNotFieldExpandersMacroText();

    // ---- Plug-in service requests of the output sheet
    //      (HDBExpandEngine_plugins.cpp) ----
    // Design shape -> [plug-in type, plug-in information], one entry per
    // rectangle shape of the design sheet, plug-in or not; recorded before
    // expansion and given the data-filled option of each visible plug-in
    // shape after it (the shape plug-in pass below).
    QMap<HGraphicsRectItem *, QStringList> m_shapePluginInfo;
    // The plug-in cells (sheet->pluginCells, in cell order) and shapes of a
    // sheet being written: with pictures, one picture per cell and per shape
    // with a type (a shape's background picture stands in until its own
    // arrives); always, the queued page (or data and page) request of every
    // cell. Geometry is the sheet's as written so far.
    void exportPluginCells(HReportSheet *sheet, bool isExportPicture);
    // The output sheet takes the shape plug-in table; without pictures, each
    // plug-in shape with an option gets its queued request.
    void exportPluginShapes(HReportSheet *sheet, bool isExportPicture);
    // ---- end plug-in service requests ----

    // ---- Shape plug-ins (HDBExpandEngine_shapes.cpp) ----
    // Before expansion: every rectangle shape of the design sheet into
    // m_shapePluginInfo with its design type and option, and its anchor into
    // m_shapeRowAnchors: [design row that holds its top, distance from that
    // top down to the row's bottom], or [-1, distance below the last row].
    // A top exactly on a boundary belongs to the row below it; hidden rows
    // count 0. Tops are measured from the top of row 1 (scene positions
    // count the header row, except on form sheets).
    void generateAllShapePluginList();
    // After the expressions and links of the run, per shape: a visibility
    // expression judged (one that cannot be judged hides the shape); for a
    // visible shape a "=" text computed, then the data-filled option of a
    // plug-in shape, or else the names of its sub-report sheets added once
    // to the engine list's sheetNameListOfShapes. Hidden shapes keep their
    // design option.
    void calcAllShapePluginInfo();
    // After the output sheet is written: every anchored shape moved down by
    // as much as the rows above its anchor row grew (nothing on form
    // sheets). The output sheet's copies of the shapes, made while it was
    // written, take the new positions too.
    void calcAllShapePluginLocation();
    void calcShapePluginLocation(HGraphicsRectItem *item, QList<int> &anchor);
    QMap<HGraphicsRectItem *, QList<int>> m_shapeRowAnchors;
    // calcShapePluginInfo: with the plug-in option data below.
private:
    // The new top of a shape for anchor, or false when its anchor row has no
    // output row. rowNumbers: sheetRowNumbers() as the output sheet is
    // written.
    bool shapeTop(const QList<int> &anchor, const QVector<int> &rowNumbers, double &top) const;
    // Gives the output sheet's copy of each relocated design shape the
    // design shape's vertical position.
    void moveShapeCopies();
public:
    // ---- end shape plug-ins ----

    // ---- Control descriptors (HDBExpandEngine_controls.cpp) ----
    // Fills m_controlInfoTexts: per design anchor cell, the first compact
    // descriptor made for it ({"RawX", "RawY", "SheetName", the control's
    // front-end members, and for dictionary controls "DataDict"}), cell
    // models in cell order. False when the choices of a data-source
    // dictionary cannot be read (the look-up has reported its error); the
    // models after that one get no descriptor. A control text that is no
    // JSON object is skipped, and so is a cell without one.
    [[nodiscard]] bool generateControlInfos();
    // The choices a key look-up put into map: one (key, value) per value of
    // keyField in order, as long as showField has a value at the same
    // position (a shorter show list pairs only its own values). Empty when
    // either field has no list. Values are the texts of the variants, "@#&"
    // kept.
    static QList<HKeyValue> dictionaryChoices(const QMap<QString, QList<QVariant>> &map,
                                              const QString &keyField,
                                              const QString &showField);
    // ---- end control descriptors ----

    // ---- Lines of the written sheet (HDBExpandEngine_export.cpp) ----
    // exportToSheet leaves out the zero-size columns and rows (hidden, or of
    // width or height 0) unless the sheet keeps them for write-back or the
    // report exports empty cells. Entry n is the written sheet's column
    // (row) of output column (row) n as numbered now, -1 for a line left
    // out; the writer places every cell and side table with these numbers.
    // Texts that name output cells by number (the "X" and "Y" of repaint
    // regions) go through them too. Valid while the lines and their sizes
    // stay as they are; rows that page filling inserts afterwards are not
    // covered.
    QVector<int> sheetColumnNumbers() const;
    QVector<int> sheetRowNumbers() const;
private:
    bool dropsEmptyLines() const;
    // Per output line in list order: kept on the written sheet, and of a
    // size other than 0 there.
    void columnFlags(std::vector<char> &kept, std::vector<char> &visible) const;
    void rowFlags(std::vector<char> &kept, std::vector<char> &visible) const;
public:
    // ---- end lines of the written sheet ----

    // ---- Report parameters in links (HDBExpandEngine_links.cpp) ----
    // Before any data is fetched: the report parameters written into the
    // "Params" (and, for cells, "Url") members of hyperlink descriptors and
    // into the "Params" of repaint-region descriptors, the blanks of a
    // "Params" text taken out first (a value keeps its own). Cells keep
    // their results on their models (m_hyperlinkText, m_repaintRegionsText; the
    // design cell stays); shapes get theirs written back. A hyperlink that
    // is no JSON array gives a cell no text and leaves a shape's as it was;
    // a repaint region that is no JSON object becomes "{}". Elements that
    // are no objects and members that are no texts are carried over. A
    // cell's "Url" goes through linkUrl.
    void replaceCellsHyperlink();
    void replaceShapesHyperlink();
    void replaceCellsRepaintRegion();
    void replaceShapesRepaintRegion();
    // The parameter values as links take them: the characters the caller
    // gave (HReportParam::rawValue), never their SQL text ('O''Brien' reads
    // O'Brien, (-5) reads -5, 'a','b' reads a,b).
    QMap<QString, QString> linkParamValues() const;
    // Every "@{name}" of text (a name of letters, "_" and "|", then digits
    // too) becomes the name's value in the form of a "Params" entry
    // (HParamValue::listValue: "%", ";" and "=" percent-encoded), or "null"
    // when values has no such name. One pass over the text: a value holding
    // a reference stays that text. A text without "@" is left at once.
    static void replaceLinkParams(QString &text, const QMap<QString, QString> &values);
    // A cell link's "Url" with the parameters written in. Values placed
    // after the text's first "?" are percent-encoded, so each stays one
    // query value; values before it get "%", "?", "#", "=" and blanks
    // encoded (HParamValue::urlPathValue), so none brings a query or
    // fragment or moves the designed one. When the values give the link a
    // scheme the text lacked, other than http and https ("javascript:"), the
    // result is empty and a warning names cellName.
    static QString linkUrl(const QString &url, const QMap<QString, QString> &values,
                           const QString &cellName);
    // The scheme a link text opens with, lower case, as a browser reads it
    // (leading blanks and control characters, and tabs and line breaks
    // inside, skipped); empty without one.
    static QString linkScheme(const QString &text);
    // Whether values written into a link text gave it a scheme other than
    // the one its design text had (designScheme, from linkScheme) and other
    // than http or https: such a link is emptied by both link passes.
    static bool isRefusedLinkScheme(const QString &scheme, const QString &designScheme);
    // ---- end report parameters in links ----

    // ---- Chart types and row trees (HDBExpandEngine_charts.cpp) ----
    // A span of rows and the spans inside it, by start row.
    struct _HTreeNode {
        int y = 0;
        int endY = 0;
        bool isR = false;
        QMap<int, _HTreeNode> children;
    };
    // The chart type number (HDBStyle::HChartType) that a type text names
    // once the report parameters are written in (as replaceLinkParams
    // does): the first chart key equal to it, else the first regional map
    // key it contains, else 1 (a histogram). Keys are compared in their
    // translation (context "HDBExpandEngine") when one is installed.
    int convertChartTypeStr(const QString &text) const;
    // Inserts the span below node when y lies strictly inside node's span:
    // into the first child (by start row) that takes it, and directly
    // under node as well, replacing a child of the same start row. False,
    // nothing changed, otherwise.
    static bool insertTreeNode(_HTreeNode &node, int y, int endY, bool isR);
    // Adds node's "Y", "EndY" and "isR" to object and, when it has
    // children, "Sub" with those three of every child (not deeper).
    static void generateTreeNodeArray(rapidjson::Value &object,
                                      rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator,
                                      const _HTreeNode &node);
    // Chart data per expander: field name -> values. Nothing fills it yet;
    // calcAllChartsByCell hands every entry to calcChartByCell, which
    // empties the data it is given and returns true.
    QHash<HDBCellExpander *, QMap<QString, QList<QVariant>>> m_chartDataByExpander;
    void calcAllChartsByCell();
    bool calcChartByCell(HDBCellExpander *expander, QMap<QString, QList<QVariant>> &data);
    // ---- end chart types and row trees ----

    // ---- Plug-in option data (HDBExpandEngine_options.cpp) ----
    using JsonAllocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;
    // One cell of the grids of calcPluginDataByDs2 (x, y, value texts) and
    // calcPluginDataByDs3 (unused, second-series text, value text).
    struct _threeStr {
        QString first;
        QString second;
        QString third;
    };
    // Fills both texts of every m_expanderPlugins entry: the binding's
    // plug-in type and calcPluginInfo's option. The data of a design cell is
    // filled once and copied for each of its occurrences (the fillers do not
    // read the expander); the option walk runs per occurrence.
    void calcAllPluginInfo();
    // The option text of the expander's binding with its data filled in and
    // its "=" members evaluated, as compact JSON; "" when the option is no
    // JSON object (or is nested too deeply to be walked).
    QString calcPluginInfo(HDBCellExpander *expander);
    // The same for a shape's option and type, without expander; "" for null.
    QString calcShapePluginInfo(HGraphicsRectItem *item);
    // The fillers read the field names from the option's members named by
    // the keys and append their texts after all members (see the .cpp);
    // the expander is not read. A member of another JSON type than the
    // filler expects counts as missing.
    void calcPluginDataByDs(HDBCellExpander *expander, rapidjson::Value &option,
                            JsonAllocator &allocator, const QString &dsName,
                            const char *categoryKey, const char *seriesKey, const char *valueKey);
    void calcPluginDataByDs1(HDBCellExpander *expander, rapidjson::Value &option,
                             JsonAllocator &allocator, const QString &dsName,
                             const char *labelKey, const char *valueKey);
    void calcPluginDataByDs2(HDBCellExpander *expander, rapidjson::Value &option,
                             JsonAllocator &allocator, const QString &dsName,
                             const char *categoryKey, const char *seriesKey, const char *xKey,
                             const char *yKey, const char *valueKey);
    void calcPluginDataByDs3(HDBCellExpander *expander, rapidjson::Value &option,
                             JsonAllocator &allocator, const QString &dsName,
                             const char *categoryKey, const char *seriesKey,
                             const char *series1Key, const char *valueKey);
    // Options from cells: the three members hold cell references ("=B3",
    // "=Sheet2!C4"); the shown values of their occurrences are appended as
    // category, series and value texts. No step of a generation calls it.
    void calcPluginDataByCell(HDBCellExpander *expander, rapidjson::Value &option,
                              JsonAllocator &allocator, const char *categoryKey,
                              const char *seriesKey, const char *valueKey);

private:
    // Parses text into doc and fills its data (selection of the fillers);
    // false when the text is no JSON object or nests too deeply.
    bool fillPluginOption(const QString &text, const QString &type, HDBCellExpander *expander,
                          rapidjson::Document &doc);
    // The walk over a filled option, then its compact text.
    QString finishPluginOption(HDBCellExpander *expander, const QString &type,
                               rapidjson::Document &doc);
    // The fetched table of a source, loaded on first use; null when the
    // report has no such source or it cannot be loaded.
    const QMap<QString, QList<QVariant>> *fetchedTable(const QString &dsName);

public:
    // ---- end plug-in option data ----

private:
    QSet<QString> m_loadingSources; // sources whose references are being filled in
    QSet<QString> m_warnedFieldReferences; // unknown [source].[field] references said once
    // The [source].[field] references of text[from, to), each with the
    // field's values (positions in text).
    QVector<HQueryInsert> fieldInserts(const QString &text, int from, int to);
};
