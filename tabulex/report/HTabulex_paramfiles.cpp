// The report object's entry points for the parameter files of the front
// end's parameter bar; the writers are the parameter set's own.
#include "tabulex/report/HTabulex.h"

#include "tabulex/template/HReportParams.h"

int HTabulex::saveReportParamsToStream(QByteArray &bytes)
{
    bytes.clear();
    m_reportParams->checkReportParams();
    return m_reportParams->saveXMLToStream(bytes);
}

int HTabulex::saveReportParamsToFile(const QString &path)
{
    m_reportParams->checkReportParams();
    return m_reportParams->saveJsonToFile(path);
}
