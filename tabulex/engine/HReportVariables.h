#pragma once
// The report's named variables ("##name" -> plain text or an "=" expression).
// Stored in the template's root object as "ReportVars"; the expressions are
// computed once per generation run, and every cell expression then reads the
// computed values in place of the names. Owned by its report object.
//
// The table keeps the definitions as the template holds them; a run's
// computed values live beside them, so a template saved after a run still
// holds its expressions and the next run computes them afresh (with that
// run's parameters).
#include <QMap>
#include <QString>

#include <functional>

#include <rapidjson/document.h>

class HDBExpandEngine;
class HTabulex;

class HReportVariables {
public:
    explicit HReportVariables(HTabulex *owner);

    // Replaces the table from the object's "ReportVars" array. Damaged input
    // loses only what is damaged: a member that is no array gives an empty
    // table; an element that is no object, has no non-empty text "K", or has
    // a "V" that is no text is left out. A missing "V" is an empty text; a
    // later equal name replaces an earlier one.
    void loadFromJsonObj(rapidjson::Value &object);
    // Adds "ReportVars" (name order) when the table is not empty.
    void saveToJsonObj(rapidjson::Value &object,
                       rapidjson::Document::AllocatorType &allocator) const;
    // The same array on its own as compact JSON ("[]" when empty); reading
    // any text that is no JSON array leaves the table empty.
    void saveJsonToStr(QString &out) const;
    void loadJsonfromStr(const QString &text);

    // Computes the "=" variables with engine (the first design sheet's), in
    // name order. Report parameters in them stay literals; a variable that
    // cannot be computed takes its own name as value.
    void calcReportVars(HDBExpandEngine *engine);
    // Replaces every "##name" of text (name: ASCII letters, digits, "_") that
    // names a variable exactly by its value; other matches stay. A computed
    // value goes in escaped as the inside of a script string literal, so
    // that a data value can never end the string it is written into; a
    // plain-text definition goes in as written (it is the author's text).
    void replaceReportVars(QString &text) const;
    // The same; computed values are passed through wrapComputed after being
    // escaped (the evaluator keeps them from its reference scans this way).
    void replaceReportVars(QString &text,
                           const std::function<QString(const QString &)> &wrapComputed) const;

    // The value a name stands for now: the computed value of an "=" variable
    // after a run, else the definition; empty for an unknown name.
    QString value(const QString &name) const;
    // Whether the last run computed the variable (an "=" definition).
    bool isComputed(const QString &name) const;

    // The definitions, name -> text as defined. A computed value counts
    // only while its definition stays the one it was computed from.
    const QMap<QString, QString> &variables() const { return m_variables; }
    QMap<QString, QString> &variables() { return m_variables; }

private:
    void readArray(const rapidjson::Value &array);

    HTabulex *m_owner = nullptr;
    QMap<QString, QString> m_variables;
    struct Computed {
        QString definition; // the text it was computed from
        QString value;
    };
    // Name -> what the last run computed, for "=" definitions only.
    QMap<QString, Computed> m_computed;
};
