#pragma once
// The server-side check of one submitted report page. A check loads the page
// file as the page export wrote it, applies the submitted changes (updated
// values, deleted and added records) and the report parameters, and then
// evaluates the data-check rules of the page's sheet once per record,
// checking sub-report pages recursively. Failed cells collect here until
// the check is destroyed; HTabulex::checkReportDataVaild writes them out.
//
// Coordinates are cells of the generated sheet (x column, y row, from 1). A
// cell text is "x,y"; a cell-list text is cell texts each followed by ";".
// Every table is ordered by HCell (row first), which fixes the order of every
// walk. Submitted values and parameters reach the script engine only as
// script literals and SQL look-ups only as SQL literals: no submitted text
// can add code or statements. Used on the report object's thread.
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <rapidjson/fwd.h>

#include "spreadsheet/model/HCell.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/template/HDataCheckInfo.h"

class HSheet;
class HTabulex;

// Why a cell failed: the failed rule's error type and its message.
class HInvaildCellInfo
{
public:
    HInvaildCellInfo() = default;
    HInvaildCellInfo(int errorType, const QString &message)
        : m_errorType(errorType)
        , m_message(message)
        , m_expression(message)
    {
    }
    // A message whose values went in as they stand, and the same message
    // with them as script literals, evaluated in case it is an expression.
    HInvaildCellInfo(int errorType, const QString &message, const QString &expression)
        : m_errorType(errorType)
        , m_message(message)
        , m_expression(expression)
    {
    }

    int errorType() const { return m_errorType; }
    void setErrorType(int type) { m_errorType = type; }
    const QString &message() const { return m_message; }
    // The expression becomes the message too.
    void setMessage(const QString &message)
    {
        m_message = message;
        m_expression = message;
    }
    // What is left to evaluate; empty once evaluated.
    const QString &expression() const { return m_expression; }
    // The message as evaluated: an evaluated message is not evaluated again,
    // so a result that reads as script never runs.
    void setEvaluated(const QString &message)
    {
        m_message = message;
        m_expression.clear();
    }

private:
    int m_errorType = 0;
    QString m_message;
    QString m_expression;
};

class HDataCheck : public QObject
{
public:
    // Error ids of generateCurrPageData.
    static constexpr int ErrorPageMissing = 4101;
    static constexpr int ErrorPageUnreadable = 4102;
    static constexpr int ErrorPageFormat = 4103;

    explicit HDataCheck(HTabulex *report);
    // Deletes the sub-report checks.
    ~HDataCheck() override;
    HDataCheck(const HDataCheck &) = delete;
    HDataCheck &operator=(const HDataCheck &) = delete;

    void setSheetName(const QString &name);
    const QString &sheetName() const { return m_sheetName; }
    void setPath(const QString &path);
    const QString &path() const { return m_path; }
    void setParams(const QString &params);
    const QString &params() const { return m_params; }
    void setUpdateData(const QString &update);
    const QString &updateData() const { return m_updateData; }
    void setMissionID(const QString &id);
    const QString &missionID() const { return m_missionID; }
    HSheet *sheet() const { return m_sheet; }

    // ---- Page data ----
    // Loads a page file: 0, or 4101 (missing), 4102 (unreadable), 4103 (no
    // JSON object, or no first "Pages" object), each also reported through
    // the report object's error file and error id; the tables then stay
    // empty. Cells, chains and rules with a member missing or of the wrong
    // type are skipped.
    int generateCurrPageData(const QString &fileName);
    // The raw cells that no chain contains (used when records are deleted).
    void generateCellsWithoutChain();
    // Applies the update objects naming this sheet; any other text changes
    // nothing but the recorded update text. Always 0.
    int updateCurrPageData(const QString &update);
    // Replaces the report object's parameters by those of the JSON array;
    // any other text clears them. Always 0.
    int generateParamInfos(const QString &params);
    // Appends the cell of every whole reference "[A-Z]+\d+" in the text.
    static void searchChangedCell(const QString &text, QList<HCell> &cells);

    // ---- Rules ----
    // Every item of every rule; true when all passed. Runs them all, so that
    // every failed cell is collected.
    bool checkExpressions();
    // Loads, updates and checks every sub-report page; true when all passed.
    bool checkSubReportData();
    bool checkExpression(const QString &expr, const QString &message,
                         HDBStyle::HDataCheckErrorType errorType);
    bool checkExpressionByRecord(const QString &expr, const QMap<HCell, QVariant::Type> &chain,
                                 const QMap<HCell, bool> &referenced, const QList<HCell> &mainCells,
                                 const QString &message, HDBStyle::HDataCheckErrorType errorType);
    bool checkExpressionByNoChain(const QString &expr, const QMap<HCell, bool> &referenced,
                                  const QString &message,
                                  HDBStyle::HDataCheckErrorType errorType);
    // The message of a failed evaluation with the substituted values (page
    // cell -> value and type) in place of their raw cells' references and
    // the report parameters' values in place of their placeholders, in one
    // pass: as they stand, and as script literals for a message that is an
    // expression.
    HInvaildCellInfo failedMessage(const QString &message,
                                   const QMap<HCell, QPair<QString, QVariant::Type>> &substituted,
                                   HDBStyle::HDataCheckErrorType errorType) const;
    // Parameters (as script literals; as SQL literals inside a SQLGETDATA
    // call) and SQL look-ups put into a condition. *written, when given, is
    // the condition as written with its calls blanked out.
    QString parseDataCheckExpr(const QString &expr, QString *written = nullptr);

    // Evaluates the messages of the failed cells; one that is no valid
    // expression keeps its text, with the values as they stand.
    void runInvaildCellErrorMessage();
    // Appends {"sheetName", "invaildCells"} when this page has failed cells,
    // then the objects of the sub-report checks, depth first.
    void exportInVaildCellToJson(rapidjson::Value &array,
                                 rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator);

    // ---- Tables (read by tests and the entry) ----
    const QMap<HCell, QList<HCell>> &rawCellToPageCells() const { return m_rawToPageCells; }
    const QMap<HCell, HCell> &pageCellToRawCell() const { return m_pageToRawCell; }
    const QMap<HCell, HCell> &cellRelations() const { return m_cellRelations; }
    const QMap<HCell, QString> &firstCellRelations() const { return m_firstCellRelations; }
    const QMap<HCell, QString> &values() const { return m_values; }
    const QList<QMap<HCell, QVariant::Type>> &chains() const { return m_chains; }
    const QMap<HCell, HInvaildCellInfo> &invaildCells() const { return m_invaildCells; }
    const QList<HDataCheckInfo> &rules() const { return m_rules; }
    const QList<HDataCheck *> &subReportChecks() const { return m_subReportChecks; }
    const QMap<HCell, QString> &subReportCells() const { return m_subReportCells; }
    const QMap<HCell, bool> &cellsWithoutChain() const { return m_cellsWithoutChain; }

private:
    void reportError(int id, const QString &message);
    void addPageCell(const HCell &raw, const HCell &cell);
    void readCell(const rapidjson::Value &cell);

    HTabulex *m_report;
    // The check whose page holds this sub-report page; null for the entry's.
    HDataCheck *m_parent = nullptr;
    // The page file name (without ".json") a sub-report check was loaded
    // from; empty for the entry's.
    QString m_subReportFile;
    QString m_sheetName;
    HSheet *m_sheet = nullptr;
    QString m_path;
    QString m_params;
    QString m_updateData;
    QString m_missionID;
    QMap<HCell, QList<HCell>> m_rawToPageCells;
    QMap<HCell, HCell> m_pageToRawCell;
    QMap<HCell, HCell> m_cellRelations;
    QMap<HCell, QString> m_firstCellRelations;
    QMap<HCell, QString> m_values;
    QList<QMap<HCell, QVariant::Type>> m_chains;
    QMap<HCell, HInvaildCellInfo> m_invaildCells;
    QList<HDataCheckInfo> m_rules;
    QList<HDataCheck *> m_subReportChecks;
    QMap<HCell, QString> m_subReportCells;
    QMap<HCell, bool> m_cellsWithoutChain;
};
