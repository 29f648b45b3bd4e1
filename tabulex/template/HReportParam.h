#pragma once
// A report parameter: its input control (the base part), label, value and
// default, data type, combo data set and the front end's linkage. Owns its
// combo tree. A parameter is unset until setValue is called; then its value
// counts, otherwise its default.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "tabulex/template/HBaseReportParam.h"
#include "tabulex/template/HQueryLiteral.h"

class HComboTree;
class QDataStream;

class HReportParam : public HBaseReportParam
{
public:
    // Data types: 1 text and 4 date are substituted as SQL strings, 2
    // integer and 3 decimal as numbers, 5 boolean as true or false.
    enum DataType { Text = 1, Integer = 2, Decimal = 3, Date = 4, Boolean = 5 };

    explicit HReportParam(HReportParams *owner);
    ~HReportParam() override;
    HReportParam(const HReportParam &) = delete;
    HReportParam &operator=(const HReportParam &) = delete;

    // Control type 1, data type 1, combo data-source type 1, date type 0,
    // 120 x 24, no combo tree (a held one is deleted), every flag off but the
    // fixed one, double value 0, bool value false.
    void initialize();
    // Replaces an "=" default by its computed value. The default stays when
    // it holds a parameter reference or an SQL look-up, or when the
    // evaluation fails; such a default is tried again at the next call.
    void calcDefaultValue();

    HReportParamLabel &label() { return m_label; }
    const HReportParamLabel &label() const { return m_label; }

    // Control types 3, 5, 10 and 16 are multi-select kinds whose value is a
    // ","-separated list of choices.
    int controlType() const { return m_controlType; }
    void setControlType(int type) { m_controlType = type; }
    bool isMultiSelectKind() const;
    const QString &defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QString &value) { m_defaultValue = value; }
    const QString &value() const { return m_value; }
    // Marks the parameter as set by the caller, also for an equal value.
    void setValue(const QString &value);
    // Assigns without touching the value-changed flag.
    void setValue_i(const QString &value) { m_value = value; }
    // Set once by HReportParams::checkReportParams, never cleared.
    bool isFixed() const { return m_isFixed; }
    int dataType() const { return m_dataType; }
    void setDataType(int type) { m_dataType = type; }
    bool wordwrap() const { return m_wordwrap; }
    void setWordwrap(bool b) { m_wordwrap = b; }
    double doubleValue() const { return m_doubleValue; }
    void setDoubleValue(double v) { m_doubleValue = v; }
    const QDateTime &dateTimeValue() const { return m_dateTimeValue; }
    void setDateTimeValue(const QDateTime &v) { m_dateTimeValue = v; }
    bool boolValue() const { return m_boolValue; }
    void setBoolValue(bool b) { m_boolValue = b; }
    bool isAllowMutliSel() const { return m_isAllowMutliSel; }
    void setAllowMutliSel(bool b) { m_isAllowMutliSel = b; }
    bool isEnterSearch() const { return m_isEnterSearch; }
    void setEnterSearch(bool b) { m_isEnterSearch = b; }
    bool isSystemParam() const { return m_isSystemParam; }
    void setSystemParam(bool b) { m_isSystemParam = b; }
    bool isValueChanged() const { return m_isValueChanged; }
    bool isAffectedParams() const { return m_isAffectParams; }
    void setAffectParams(bool b) { m_isAffectParams = b; }
    const QStringList &dependentParams() const { return m_dependentParams; }
    void setDependentParams(const QStringList &names) { m_dependentParams = names; }
    const QStringList &repaintParams() const { return m_repaintParams; }
    void setRepaintParams(const QStringList &names) { m_repaintParams = names; }
    HComboTree *getComboTree() const { return m_comboTree; }
    // Deletes the held tree and keeps the given one (never the held one).
    void setComboTree(HComboTree *tree);
    const QString &infiniteComboTreeStr() const { return m_infiniteComboTreeStr; }
    void setInfiniteComboTreeStr(const QString &text) { m_infiniteComboTreeStr = text; }
    // 1: choices from the combo tree; 2: from the custom text.
    int comboDSType() const { return m_comboDSType; }
    void setComboDSType(int type) { m_comboDSType = type; }
    const QString &comboCustomText() const { return m_comboCustomText; }
    // Also switches the choices to the custom text (type 2).
    void setComboCustomText(const QString &text);
    const QString &showControlExprStr() const { return m_showControlExprStr; }
    void setShowControlExprStr(const QString &text) { m_showControlExprStr = text; }
    int dateType() const { return m_dateType; }
    void setDateType(int type) { m_dateType = type; }
    bool isRequiredField() const { return m_isRequiredField; }
    void setRequiredField(bool b) { m_isRequiredField = b; }
    bool isLocked() const { return m_isLocked; }
    void setLocked(bool b) { m_isLocked = b; }

    // ---- Binary stream ----
    // The control kinds whose binary record carries the combo tree: 2, 3, 10
    // and 15 when their choices come from the tree (combo data-source type
    // 1), and 4, 5 and 16 always.
    bool hasTreeRecord() const;
    // Appends one byte array: name, label text, control type (16-bit),
    // default, data type, width, height, word wrap, the tree flag (16-bit,
    // hasTreeRecord) and then the tree, combo data-source type (16-bit),
    // combo custom text, show-control expression, date type, required flag.
    // A kind that carries a tree but holds none writes an empty tree.
    void saveToStream(QDataStream &stream) const;
    // Reads one byte array into the fields of the record; fields past the end
    // of a short record become 0, false or empty, and every field outside the
    // record keeps its value. A set tree flag replaces the held tree. False,
    // with the parameter unchanged, when the array itself is cut short.
    bool loadFromStream(QDataStream &stream);

    // ---- Substitution texts ----
    // The text substituted for a reference in SQL, from a raw caller value or
    // default: an SQL string (each choice of a multi-select kind on its own)
    // for types 1 and 4, true/false for 5, and for 2 and 3 the number (a
    // signed one within parentheses), or the empty text with a warning when
    // it is none. Any other type is a text, quoted as type 1 is.
    QString sqlText(const QString &raw) const;
    // The caller's value or the default as it was before fixing quoted it.
    QString rawValue() const;
    // The value as a script literal for an inline expression: a checked
    // number for types 2 and 3, true/false for 5, an escaped string
    // otherwise. A value can never add code to the expression.
    QString scriptLiteral() const;
    // The value (rawValue) as bound values for a query: the choices of a
    // multi-select kind one each (none when it is empty), a number for types
    // 2 and 3, a boolean for 5, a date for 4, a text otherwise. False when a
    // number parameter's value, or one of its choices, is no number, also
    // when it is empty or past HBoundValue::isBindableNumber.
    bool boundValues(QVector<HBoundValue> *out) const;

private:
    friend class HReportParams;

    HReportParamLabel m_label;
    int m_controlType = 1;
    QString m_defaultValue;
    QString m_value;
    bool m_isFixed = false;
    int m_dataType = Text;
    bool m_wordwrap = false;
    double m_doubleValue = 0;
    QDateTime m_dateTimeValue;
    bool m_boolValue = false;
    bool m_isAllowMutliSel = false;
    bool m_isEnterSearch = false;
    bool m_isSystemParam = false;
    bool m_isValueChanged = false;
    bool m_isAffectParams = false;
    QStringList m_dependentParams;
    QStringList m_repaintParams;
    HComboTree *m_comboTree = nullptr;
    QString m_infiniteComboTreeStr;
    int m_comboDSType = 1;
    QString m_comboCustomText;
    QString m_showControlExprStr;
    int m_dateType = 0;
    bool m_isRequiredField = false;
    bool m_isLocked = false;
    // The last text sqlText refused as a number, already warned about.
    mutable QString m_rejectedNumber;
};
