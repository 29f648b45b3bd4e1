/*
 * Keeps three texts and carries them to and from JSON: saving omits empty ones and loading skips
 * absent ones, so a saved set compares equal after loading only if the target started out empty,
 * while a filled target keeps its old text for each omitted key.
 */
#include "tabulex/template/HDBSheetOption.h"

#include "spreadsheet/model/HJson_p.h"

namespace {

namespace DBSheetOptionKey {
constexpr char IsPrintExpr[] = "IsPrintExpr";
constexpr char ReportBeforeEvent[] = "ReportBeforeEvent";
constexpr char ReportEvent[] = "ReportEvent";
} // namespace Key

// QString treats null and empty as equal, so a null text given to an empty field changes nothing.
void assign(QString &field, const QString &text)
{
    if (field != text)
        field = text;
}

void addIfAny(rapidjson::Value &obj, const char *key, const QString &text,
              HJson::Allocator &allocator)
{
    if (!text.isEmpty())
        HJson::addString(obj, key, text, allocator);
}

} // namespace

void HDBSheetOption::setPrintExpr(const QString &text) { assign(m_printExpr, text); }
void HDBSheetOption::setReportBeforeEvent(const QString &text) { assign(m_reportBeforeEvent, text); }
void HDBSheetOption::setReportEvent(const QString &text) { assign(m_reportEvent, text); }

bool HDBSheetOption::operator==(const HDBSheetOption &other) const
{
    return m_printExpr == other.m_printExpr && m_reportBeforeEvent == other.m_reportBeforeEvent
        && m_reportEvent == other.m_reportEvent;
}

void HDBSheetOption::saveSheetOptionToObj(rapidjson::Value &obj, Allocator &allocator) const
{
    // RapidJSON asserts when a member is added to a non-object value.
    if (!obj.IsObject())
        return;
    addIfAny(obj, DBSheetOptionKey::IsPrintExpr, m_printExpr, allocator);
    addIfAny(obj, DBSheetOptionKey::ReportBeforeEvent, m_reportBeforeEvent, allocator);
    addIfAny(obj, DBSheetOptionKey::ReportEvent, m_reportEvent, allocator);
}

void HDBSheetOption::loadSheetOptionFromObj(const rapidjson::Value &obj)
{
    // Shared by the three reads; a failed read skips its setter, so text left from an earlier key
    // is not stored under a later one.
    QString text;
    if (HJson::readString(obj, DBSheetOptionKey::IsPrintExpr, &text))
        setPrintExpr(text);
    if (HJson::readString(obj, DBSheetOptionKey::ReportBeforeEvent, &text))
        setReportBeforeEvent(text);
    if (HJson::readString(obj, DBSheetOptionKey::ReportEvent, &text))
        setReportEvent(text);
}
