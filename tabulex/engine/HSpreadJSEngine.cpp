#include "tabulex/engine/HSpreadJSEngine.h"

#include "tabulex/engine/HDBExpandEngine.h"

HSpreadJSEngine::HSpreadJSEngine(HTabulex *report)
    : m_report(report)
{
}

void HSpreadJSEngine::setCurrExpandEngine(HDBExpandEngine *engine)
{
    m_engine = engine;
    m_reportSheet = engine->m_reportSheet;
    m_dbSheet = engine->m_designSheet;
}

void HSpreadJSEngine::setCurrReportSheet(HReportSheet *sheet) { m_reportSheet = sheet; }
