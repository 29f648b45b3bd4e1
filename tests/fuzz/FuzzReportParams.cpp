// The report parameters of a template: the first byte picks the binary
// custom workbook block (data sources, parameters, options) or the JSON root
// members; the rest is the input. What loaded is written out again in the
// same form, so the writers see whatever the readers let through.
#include <QByteArray>
#include <QDataStream>

#include <rapidjson/document.h>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportWorkbookData.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray bytes = input.rest();

    HTabulex report(nullptr, 1);
    if (mode & 1) {
        HReportWorkbookData::load(bytes, *report.dataSourceList(), *report.getReportParams(),
                                  report.option());
        QByteArray saved;
        HReportWorkbookData::save(saved, *report.dataSourceList(), *report.getReportParams(),
                                  report.option());
    } else {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseIterativeFlag>(bytes.constData(), size_t(bytes.size()));
        if (doc.HasParseError())
            return 0;
        report.loadReportParamJsonData(doc);
        rapidjson::Document out(rapidjson::kObjectType);
        report.saveReportParamJsonData(out, out.GetAllocator());
    }
    return 0;
}
