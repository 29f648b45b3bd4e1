#pragma once
// The report's parameter set: the parameters in bar order (owned), the two
// substitution maps, the export list and the bar's search and reset buttons.
// Used on the thread of its report object; holds no lock.
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <rapidjson/fwd.h>

#include "tabulex/template/HBaseReportParam.h"
#include "tabulex/data/HSqlReader.h"
#include "tabulex/template/HQueryLiteral.h"

class HComboTreeNode;
class HReportParam;
class HTabulex;
class QByteArray;
class QDataStream;
class QRegularExpression;
class QDomDocument;
class QDomElement;

class HReportParams
{
public:
    // Error id of checkDependence: a parameter's own combo data refer to it.
    static constexpr int ErrorSelfDependence = 2001;

    explicit HReportParams(HTabulex *owner);
    virtual ~HReportParams();
    HReportParams(const HReportParams &) = delete;
    HReportParams &operator=(const HReportParams &) = delete;

    HTabulex *owner() const { return m_owner; }
    int count() const { return m_params.size(); }
    // Null for an index outside the list.
    HReportParam *at(int i) const
    {
        return (i >= 0 && i < m_params.size()) ? m_params.at(i) : nullptr;
    }
    // Appends and takes ownership; returns the index (-1 for null, which is
    // not stored).
    int addReportParam(HReportParam *param);
    // Drops the entry without deleting the parameter; an invalid index
    // changes nothing.
    void removeReportParam(int i);
    // Deletes every parameter; maps, export list and buttons stay.
    void clear();
    // Index of the first parameter of exactly that name, else -1.
    int containReportParam(const QString &name) const;
    // Whether every parameter holds a caller-set value (true when empty).
    bool isAllActualValue() const;

    // Fixes the value of every parameter not fixed before: computes its
    // default, then stores the text substituted for it (HReportParam::sqlText
    // of the caller's value or of the default; an empty date default is
    // today). A value set after the fixing is left as it is by later calls.
    void checkReportParams();
    // Refreshes and returns the map name -> substituted text: a caller-set
    // value as it stands, else the default as an SQL string (types 1 and 4)
    // or checked number (2 and 3). Entries of names no longer in the set
    // stay. The flag has no effect.
    QMap<QString, QString> &getParamsList(bool flag = false);
    // Refreshes and returns the map name -> unquoted text: a caller-set value
    // of type 1 or 4 without the quotes and escapes that fixing added (the
    // choices of a multi-select kind joined by "','"), any other value as it
    // stands, an unset parameter's default. Read after checkReportParams.
    QMap<QString, QString> &getParamsList1(bool flag = false);

    // Replaces every "@{name}" (a name of letters, digits, "_" and "|", not
    // starting with a digit) by the name's entry of getParamsList, or by the
    // empty text, then evaluates the inline expressions "(=...)" written in
    // the text. Only the text as written opens an expression: values are
    // inserted once and never scanned again, and a reference inside an
    // expression is inserted as a script literal (HReportParam::
    // scriptLiteral). An expression that fails stays, with its references
    // substituted as outside.
    void replaceParamsStr(QString &text, bool flag = false);
    // A query's values as bound values (HBoundQuery): every reference, every
    // insert (ascending, apart, within the text; none is fine) and every
    // inline expression's result becomes a placeholder "?" with its value
    // bound beside the statement, read where it stands by the SQL reader of
    // the query's database (dialect; null: each of the three must read the
    // place alike). A place inside a comment keeps what was written there
    // (nothing is filled or evaluated); one inside an author's quoted text
    // or name, or where the reader is not certain, refuses the query, as
    // does a number parameter whose value is no number or empty: the text
    // is emptied, a warning names the reference and false is returned
    // (takeRefusal says which). An inline expression that is a whole text
    // literal ('(=...)') gives that literal's value. A multi-select value is
    // one placeholder a choice ("?, ?"); an empty list and a NULL are
    // written as NULL, which matches nothing. Inserts are read neither for
    // references nor for the brackets of inline expressions, so no value
    // can open or close one. A text without values stays a plain statement.
    bool replaceParamsStr(QString &text, const QVector<HQueryInsert> &inserts,
                          const HSqlReader::Dialect *dialect = nullptr);
    // The reference that made the last query refusal (empty: none), cleared.
    QString takeRefusal();
    // The same pass for a text that is evaluated as a script (a sheet name
    // or plug-in option written as a formula): every reference becomes its
    // script literal (HReportParam::scriptLiteral), so a value stays one
    // operand of the script.
    void replaceParamsAsScript(QString &text);
    // The same pass for a text shown as it is: every reference becomes the
    // value as it stands (HReportParam::rawValue), with no quotes around it.
    void replaceParamsAsText(QString &text);
    // The value of a reference as replaceParamsAsText puts it in: the last
    // parameter of the name's HReportParam::rawValue, else the map's entry.
    QString textValueOf(const QString &name) const;
    // textValueOf of every name getParamsList holds, in one pass over the
    // parameters (a mission's user information can bring hundreds of
    // thousands).
    QMap<QString, QString> textValues();
    // The pattern of a reference as replaceParamsStr finds it, minimal
    // matching; compiled once per process and safe to share between
    // threads. Link texts use it too.
    static const QRegularExpression &referencePattern();

    // influence[Q] lists, in order and with repeats, the parameters whose
    // combo data sets query with Q's value. Locked parameters and, when the
    // export list is not empty, parameters outside it are skipped. Returns
    // ErrorSelfDependence when a parameter's own data set refers to it,
    // else 0.
    int checkDependence(QMap<QString, QStringList> &influence) const;
    const QStringList &needExportParamList() const { return m_needExportParamList; }
    void setNeedExportParamList(const QStringList &names) { m_needExportParamList = names; }

    // Performs no look-up: returns 1.
    int getDatasetByKey(QMap<QString, QList<QVariant>> &map, const QString &dsName,
                        QVariant &parentValue, int actualFieldIndex, int showFieldIndex,
                        int relatedFieldIndex);

    // ---- Binary stream ----
    // qint32 count, then each parameter's record in set order (system
    // parameters included). Values and buttons are not part of it.
    void saveToStream(QDataStream &stream) const;
    // Replaces the parameters with those read; a count of 0 or below gives
    // an empty set. Reading stops at the end of the data or at the first
    // record cut short, whatever the count claims. Buttons stay.
    void loadFromStream(QDataStream &stream);

    HReportParamLabel &searchButton() { return m_searchButton; }
    HReportParamLabel &resetButton() { return m_resetButton; }

    // ---- Parameter files (HReportParams_files.cpp) ----
    // The front end's parameter bar: an XML form into bytes and a compact
    // JSON form, each with every choice of every combo level read from the
    // data sources now. Results: 0, ErrorSelfDependence (nothing written),
    // ErrorLevelLoad (a combo level's source could not be loaded: the bytes
    // are made, no file), ErrorParamFile, ErrorInfiniteSource; above
    // WarningFloor a warning that goes on like 0 and is handed on.
    static constexpr int ErrorLevelLoad = 2002;
    static constexpr int ErrorParamFile = 3001;
    static constexpr int ErrorInfiniteSource = 3023;
    static constexpr int WarningFloor = 10000;
    using JsonAllocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Each replaces bytes with the file and computes the defaults of the
    // written parameters on the way. On a failure of the dependence check
    // bytes stay untouched.
    int saveXMLToStream(QByteArray &bytes);
    int saveJsonToStream(QByteArray &bytes);
    // The stream writer, then the file through QSaveFile: a failed writing
    // leaves no file and an older file whole. A file that cannot be written
    // gives ErrorParamFile, reported to the report object (error file and
    // error id).
    int saveXMLToFile(const QString &path);
    int saveJsonToFile(const QString &path);
    // One level of the combo cascade under parent, then the deeper ones under
    // each choice. The parent value goes into the level's query with every
    // "'" doubled, as text inside the author's quotes. A level whose source
    // does not exist, or whose look-up fails, writes nothing and gives 0.
    // parentCode is the field type code of the parent value's column.
    int saveDatasetToDomElement(QDomDocument &doc, QDomElement &parent,
                                QList<HComboTreeNode *> &levels, int level,
                                QVariant &parentValue, qint64 parentCode);
    // The JSON twin: entry is the parameter's object (it gets "Deepest" from
    // the first choice of every level when first holds), parent receives
    // this level's "Node".
    int saveDatasetToJson(HReportParam *param, rapidjson::Value &entry, bool first,
                          rapidjson::Value &parent, JsonAllocator &allocator,
                          QList<HComboTreeNode *> &levels, int level, QVariant &parentValue,
                          qint64 parentCode);
    // A custom choice list: a JSON array of {"ShowText", "ActualText"}. An
    // element that is no object is skipped; a missing or non-text member is
    // the empty text. Anything but a non-empty array gives an empty "Node".
    void saveCustomTextToDomElement(QDomDocument &doc, QDomElement &parent,
                                    const QString &customText);
    void saveCustomTextToJson(HReportParam *param, rapidjson::Value &entry,
                              JsonAllocator &allocator, const QString &customText);
    // "InfiniteComboTreeData" and "RootId" from the parameter's infinite
    // combo-tree text. 0 (also when the text is no object with the five text
    // members, which writes nothing), ErrorInfiniteSource or ErrorLevelLoad;
    // the result never enters the writer's.
    int saveInfiniteDatasetToJson(HReportParam *param, rapidjson::Value &entry,
                                  JsonAllocator &allocator);
    // Queries the last writing ran (loads and look-ups): a query text already
    // run in one writing is served from its rows.
    int lastWritingQueryCount() const { return m_queryCount; }
    // ---- end parameter files ----

private:
    // ---- parameter file members ----
    // The rows of one level query, kept for the rest of one writing.
    struct LevelRows
    {
        int loadResult = 0;
        int lookupResult = 0;
        qint64 actualCode = 0; // field type code of the actual column
        QMap<QString, QList<QVariant>> map;
    };
    // "1" or "0" for the parameter's show-control expression.
    QString showText(HReportParam &param);
    // The parameter references of text substituted as script literals, and
    // the inline expressions evaluated; false when text as written holds an
    // "@{" that is no reference.
    bool replaceParamsForScript(QString &text);
    // The choices of one level for a parent value (null: none) of a column
    // of field type parentCode, from the cache or two queries, and the
    // actual column's code; ErrorLevelLoad when the source cannot be
    // loaded, 1 with no choices when it does not exist or the look-up fails.
    int levelChoices(const HComboTreeNode &node, const QVariant &parentValue, qint64 parentCode,
                     QList<QVariant> &actual, QList<QVariant> &shown, qint64 &actualCode);
    void beginWriting();
    // What a text filled by substitute is.
    enum class Fill {
        Plain,  // SQL values outside inline expressions, results as they stand
        Script, // script literals outside inline expressions as well
        Text,   // values as they stand outside inline expressions
    };
    // How a reference's value is written.
    enum class ValueForm { Sql, Script, Text };
    // replaceParamsStr's pass.
    // false when the query's text was refused (replaceParamsStr).
    bool substitute(QString &text, Fill fill, const QVector<HQueryInsert> &inserts = {});
    // The Query fill: bound values in place of every value.
    bool substituteQuery(QString &text, const QVector<HQueryInsert> &inserts,
                         const HSqlReader::Dialect *dialect);
    // Refuses the query because of reference (its text as written): warns
    // with why, keeps it for takeRefusal, empties text; false.
    bool refuseQuery(QString &text, const QString &reference, const QString &why);
    QString m_refusal;
    QHash<QString, LevelRows> m_levelRows; // emptied at the start and end of each writing
    int m_queryCount = 0;
    // ---- end parameter file members ----

    // The substituted text of one reference inside an inline expression.
    QString scriptLiteralOf(const QString &name) const;
    // Appends text[from, to) to out with every reference replaced in the
    // form given.
    void appendSubstituted(const QString &text, int from, int to, ValueForm form,
                           QString &out) const;
    // The same around inserts: the stretches between them substituted, the
    // inserts put in as they are (their script form for ValueForm::Script).
    void appendSubstituted(const QString &text, int from, int to, ValueForm form,
                           const QVector<HQueryInsert> &inserts, QString &out) const;

    HTabulex *m_owner;
    QList<HReportParam *> m_params;
    QMap<QString, QString> m_paramsMap;
    QMap<QString, QString> m_paramsMap1;
    QStringList m_needExportParamList;
    HReportParamLabel m_searchButton;
    HReportParamLabel m_resetButton;
};
