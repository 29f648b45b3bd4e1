#pragma once
// The report's named variables ("##name" -> plain text or an "=" expression).
// Stored in the template's root object as "ReportVars"; the expressions are
// computed once per generation run, and every cell expression then reads the
// computed values in place of the names. Owned by its report object.
#include <QMap>
#include <QString>

#include <rapidjson/document.h>

class HDBExpandEngine;
class HTabulex;

class HReportVariables {
public:
    explicit HReportVariables(HTabulex *owner);

    // Replaces the table from the object's "ReportVars" array.
    void loadFromJsonObj(rapidjson::Value &object);
    // Adds "ReportVars" (name order) when the table is not empty.
    void saveToJsonObj(rapidjson::Value &object,
                       rapidjson::Document::AllocatorType &allocator) const;
    // The same array on its own as compact JSON ("[]" when empty).
    void saveJsonToStr(QString &out) const;
    void loadJsonfromStr(const QString &text);

    // Computes the "=" variables with engine (the first design sheet's).
    void calcReportVars(HDBExpandEngine *engine);
    // Replaces every "##name" of text that names a variable by its value.
    void replaceReportVars(QString &text) const;

    const QMap<QString, QString> &variables() const { return m_variables; }
    QMap<QString, QString> &variables() { return m_variables; }

private:
    HTabulex *m_owner = nullptr;
    QMap<QString, QString> m_variables;
};
