// The font and data-source descriptions that templates' scripts hand to the
// report script object, on a small current output sheet and engine: the
// input's first chunk is a font description, the rest a data-source
// description. Neither may end the process; the font written back must be a
// JSON object, a source reported as added must be registered under its name
// with the texts given, and nothing may stay alive after the report.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include <rapidjson/document.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/engine/HSpreadJSEngine.h"
#include "tabulex/output/HReportSheet.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    // The first report object of a process makes process-wide objects that
    // stay counted: make them before any input is counted.
    HTabulex warmup(nullptr, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const QString fontInfo = QString::fromUtf8(in.chunk());
    const QString dsInfo = QString::fromUtf8(in.rest());
    const qint64 before = mallocCount();
    {
        HTabulex report(nullptr, 1);
        auto *engine = new HDBExpandEngine(report.getDBSheetByIndex(0));
        addMallocCount();
        auto *sheet = new HReportSheet(&report);
        addMallocCount();
        sheet->setRowCount_i(4);
        sheet->setColumnCount_i(4);
        engine->m_reportSheet = sheet;
        {
            HSpreadJSEngine js(&report);
            js.setCurrExpandEngine(engine);

            js.setFont(1, 1, fontInfo);
            const QByteArray font = js.getFont(1, 1).toUtf8();
            rapidjson::Document doc;
            doc.Parse(font.constData(), font.size());
            if (doc.HasParseError() || !doc.IsObject())
                std::abort();

            if (js.addDataSource(dsInfo)) {
                const HDataSourceList *list = report.dataSourceList();
                if (list->count() != 1)
                    std::abort();
                // The texts given are the description's members as JSON
                // reads them: "\r" in the text is a carriage return in the
                // query, so the raw text is no measure.
                const QByteArray ds = dsInfo.toUtf8();
                rapidjson::Document given;
                given.Parse(ds.constData(), ds.size());
                if (given.HasParseError() || !given.IsObject())
                    std::abort();
                const auto text = [&given](const char *key) {
                    const auto it = given.FindMember(key);
                    if (it == given.MemberEnd() || !it->value.IsString())
                        std::abort();
                    return QString::fromUtf8(it->value.GetString(),
                                             int(it->value.GetStringLength()));
                };
                const QString name = list->dataSourceNames().first();
                const HDataSource *source = list->find(name);
                if (!source || name != text("dsName") || source->dataSourceName() != name
                    || source->connName() != text("connName")
                    || source->queryStr() != text("sqlStr"))
                    std::abort();
                if (!js.removeDataSource(name) || list->count() != 0)
                    std::abort();
            } else if (report.dataSourceList()->count() != 0) {
                std::abort();
            }
        }
        delete engine; // with its output sheet
        minusMallocCount();
    }
    if (mallocCount() != before)
        std::abort();
    return 0;
}
