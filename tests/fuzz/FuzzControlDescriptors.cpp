// Control descriptors over control texts read from a template: a few texts
// on cells of a small design sheet with merges, and choices from fetched keys
// with any values. Each control cell gets at most one
// descriptor, under its anchor cell, and each descriptor is a JSON object
// that starts with its place and carries "DataDict" only for dictionary
// controls. The report has no data sources, so no look-up reaches a database.
#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

#include <cstdlib>
#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HControlInfo.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzDesignSheet.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/tabulex/engine/EngineSteps.h"

namespace {

bool startsWithPlace(const rapidjson::Value &doc, const HCell &anchor)
{
    auto it = doc.MemberBegin();
    const auto is = [&](const char *name) {
        return it != doc.MemberEnd() && QByteArray(it->name.GetString()) == name;
    };
    if (!is("RawX") || !it->value.IsInt() || it->value.GetInt() != anchor.x())
        return false;
    ++it;
    if (!is("RawY") || !it->value.IsInt() || it->value.GetInt() != anchor.y())
        return false;
    ++it;
    return is("SheetName") && it->value.IsString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    HTabulex report(nullptr, 1);
    HDBSheet *sheet = fuzz::designSheet(in, report, 6, 2, 3, 1);

    // Choices the dictionary pairing sees: lists of any length and values.
    QMap<QString, QList<QVariant>> keys;
    const int rows = in.intInRange(0, 4);
    for (int i = 0; i < rows; ++i) {
        keys[QStringLiteral("k")].append(QString::fromUtf8(in.chunk()));
        if (in.byte() & 1)
            keys[QStringLiteral("s")].append(QString::fromUtf8(in.chunk()));
    }
    const QList<HKeyValue> choices =
        HDBExpandEngine::dictionaryChoices(keys, QStringLiteral("k"), QStringLiteral("s"));
    if (choices.size() > keys.value(QStringLiteral("k")).size()
        || choices.size() > keys.value(QStringLiteral("s")).size())
        std::abort();

    const int texts = in.intInRange(0, 4);
    for (int i = 0; i < texts; ++i) {
        const HCell cell(in.intInRange(1, 4), in.intInRange(1, 4));
        const QByteArray text = in.chunk();
        sheet->getDBCellDataP(cell, true)->setControlInfo(QString::fromUtf8(text));
        // A stored inner cell of a merged range, as a template may keep it.
        if (sheet->isCellGroup(cell))
            sheet->getCellDataP(cell)->setIsCellGroup(true);
    }

    HDBExpandEngine *engine = EngineSteps::newEngine(sheet);
    EngineSteps::buildModels(*engine);
    if (!engine->generateControlInfos())
        std::abort(); // nothing is read from a database here
    // Per anchor, whether the first control made there offers choices.
    QMap<HCell, bool> made;
    for (const HDBCellModel *model : qAsConst(*engine->m_cellModelMap)) {
        const HDBCellData *binding = model->m_dbCellData;
        if (!binding || made.contains(model->m_anchorCell))
            continue;
        const std::unique_ptr<HControlInfo> control(
            HControlInfo::getControlInfoByJson(binding->controlInfo(), &report));
        if (control)
            made.insert(model->m_anchorCell,
                        dynamic_cast<const HDataDictControl *>(control.get()) != nullptr);
    }
    if (engine->m_controlInfoTexts.keys() != made.keys())
        std::abort();
    for (auto it = made.constBegin(); it != made.constEnd(); ++it) {
        const QByteArray descriptor = engine->m_controlInfoTexts.value(it.key()).toUtf8();
        rapidjson::Document doc;
        doc.Parse(descriptor.constData(), size_t(descriptor.size()));
        if (doc.HasParseError() || !doc.IsObject() || !startsWithPlace(doc, it.key())
            || doc.HasMember("DataDict") != it.value())
            std::abort();
    }
    EngineSteps::deleteEngine(engine);
    return 0;
}
