// The expression walker over a plug-in option document, the option data
// fillers and the options read from cells, and the control show condition
// reader, all over template text, with a data-source value that is outside
// input too. Layout: one byte of flags (bit 0: a "RichEditor" plug-in, bit
// 1: with an expander, bit 2: the whole option filling, bit 3: options from
// cells), the value of field f of source ds (field n holds numbers), a zero
// byte, then the JSON text, which serves as the option document and as the
// control description. Checks besides not crashing or hanging: the
// rewritten document is still a document (it writes out), a filled option
// is empty or a JSON object, and a hidden control row is only ever recorded
// under the row's root cell.
#include <QString>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
HTabulex *s_report = nullptr;
HDBExpandEngine *s_engine = nullptr;
HDBCellExpander *s_expander = nullptr;
HDBCellData *s_binding = nullptr;
const HCell s_root(1, 2);
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    g_scriptTimeoutMs = 1000;
    s_report = new HTabulex(nullptr, 1);
    auto *sheet = qobject_cast<HDBSheet *>(s_report->getSheetByIndex(0));
    sheet->setSheetName(QStringLiteral("Sheet1"));
    s_report->addDataSource(QStringLiteral("ds"), QStringLiteral("demo"), QStringLiteral("x"));
    s_engine = new HDBExpandEngine(sheet);
    s_engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    s_report->expandEngineList().append(s_engine);
    for (int i = 0; i < 4; ++i) {
        s_engine->appendColumn(HColumnAttribute());
        s_engine->appendRow(HRowAttribute());
    }
    s_engine->updateColumnRowsIndexList();
    s_binding = sheet->getDBCellDataP(HCell(2, 2), true);
    auto *model = new HDBCellModel(sheet, s_engine);
    model->m_anchorCell = model->m_endCell = HCell(2, 2);
    model->m_dbCellData = s_binding;
    s_engine->m_cellModelMap->insert(model->m_anchorCell, model);
    s_expander = new HDBCellExpander(model);
    s_engine->m_allExpanderList.append(s_expander);
    s_expander->m_firstColumn = s_expander->m_lastColumn = s_engine->m_columnByIndex.value(2);
    s_expander->m_firstRow = s_expander->m_lastRow = s_engine->m_rowByIndex.value(2);
    s_engine->m_controlRowRoots.insert(HCell(2, 2), s_root);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const QString value = QString::fromUtf8(input.chunk());
    const QByteArray json = input.rest();
    s_report->dsDataMap()[QStringLiteral("ds")]
        = { { QStringLiteral("f"), { value, value } }, { QStringLiteral("n"), { 1, -2.5 } } };
    s_report->dropDsGetDataIndex(QStringLiteral("ds"));

    const QString type = (flags & 1) ? QStringLiteral("RichEditor") : QStringLiteral("Chart");
    if (flags & 4) {
        s_binding->setPluginInfo(QString::fromUtf8(json));
        s_binding->setPluginType(type);
        const QString filled = s_engine->calcPluginInfo(s_expander);
        if (!filled.isEmpty()) {
            rapidjson::Document check;
            const QByteArray utf8 = filled.toUtf8();
            if (!HJson::parse(check, utf8) || !check.IsObject())
                abort();
        }
    }

    // Read as the library reads option texts before it walks them.
    rapidjson::Document doc;
    if (HJson::parse(doc, json) && doc.IsObject()) {
        if (flags & 8)
            s_engine->calcPluginDataByCell((flags & 2) ? s_expander : nullptr, doc,
                doc.GetAllocator(), "c", "s", "v");
        s_engine->parseElementOfJsonObj((flags & 2) ? s_expander : nullptr, doc,
            type, doc.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        if (!doc.Accept(writer))
            abort();
    }

    s_binding->setControlInfo(QString::fromUtf8(json));
    s_engine->m_controlExpanders.insert(s_expander, true);
    s_engine->m_hiddenControlRows.clear();
    s_engine->calcAllControlShowExpr();
    for (auto it = s_engine->m_hiddenControlRows.cbegin();
         it != s_engine->m_hiddenControlRows.cend(); ++it) {
        if (it.key() != s_root || it.value())
            abort();
    }
    return 0;
}
