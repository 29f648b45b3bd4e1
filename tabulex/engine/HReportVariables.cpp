#include "tabulex/engine/HReportVariables.h"

HReportVariables::HReportVariables(HTabulex *owner)
    : m_owner(owner)
{
}

void HReportVariables::loadFromJsonObj(rapidjson::Value &) {}

void HReportVariables::saveToJsonObj(rapidjson::Value &,
                                     rapidjson::Document::AllocatorType &) const
{
}

void HReportVariables::saveJsonToStr(QString &out) const { out = QStringLiteral("[]"); }

void HReportVariables::loadJsonfromStr(const QString &) { m_variables.clear(); }

void HReportVariables::calcReportVars(HDBExpandEngine *) {}

void HReportVariables::replaceReportVars(QString &) const {}
