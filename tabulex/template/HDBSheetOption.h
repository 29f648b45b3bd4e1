#pragma once
// The three option texts of one design sheet: a print expression (a sheet for
// which it holds is left out of the report), a script run before the sheet is
// expanded and one run after it is written. All empty in a new sheet; held
// by value by its design sheet.
#include <QString>

#include <rapidjson/fwd.h>

class HDBSheetOption
{
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Each setter assigns only a text that differs.
    const QString &isPrintExpr() const { return m_printExpr; }
    void setPrintExpr(const QString &text);
    const QString &reportBeforeEvent() const { return m_reportBeforeEvent; }
    void setReportBeforeEvent(const QString &text);
    const QString &reportEvent() const { return m_reportEvent; }
    void setReportEvent(const QString &text);

    bool operator==(const HDBSheetOption &other) const;
    bool operator!=(const HDBSheetOption &other) const { return !(*this == other); }

    // Adds "IsPrintExpr", "ReportBeforeEvent" and "ReportEvent" to a sheet
    // object, in this order, each only when its text is not empty; a value
    // that is not an object is left alone.
    void saveSheetOptionToObj(rapidjson::Value &obj, Allocator &allocator) const;
    // Sets each text whose member is a string; an absent member, or one of
    // another JSON type, leaves its text as it was.
    void loadSheetOptionFromObj(const rapidjson::Value &obj);

private:
    QString m_printExpr;
    QString m_reportBeforeEvent;
    QString m_reportEvent;
};
