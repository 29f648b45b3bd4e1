// The control descriptors of a generated sheet: one JSON text per design
// cell that carries an input control, with where the cell stood in the
// design, the control's front-end members and, for dictionary controls, the
// choices read now, so the front end needs no database to build the control.
#include "tabulex/engine/HDBExpandEngine.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <memory>

#include "spreadsheet/model/HJson_p.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/template/HControlInfo.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"

namespace {

namespace ExpandControlsKey {
    constexpr char RawX[] = "RawX";
    constexpr char RawY[] = "RawY";
    constexpr char SheetName[] = "SheetName";
    constexpr char DataDict[] = "DataDict";
    constexpr char Key[] = "Key";
    constexpr char Value[] = "Value";
}

// A stored choice text cannot hold a comma of its own: this marker stands
// for one.
const QString s_commaMarker = QStringLiteral("@#&");

// Choices from a data source; every other type lists the control's own.
constexpr int s_dataSourceChoices = 1;

void addChoices(rapidjson::Value &descriptor, const QList<HKeyValue> &choices,
                HJson::Allocator &allocator)
{
    rapidjson::Value dict(rapidjson::kArrayType);
    for (const HKeyValue &choice : choices) {
        rapidjson::Value entry(rapidjson::kObjectType);
        HJson::addString(entry, ExpandControlsKey::Key, choice.key(), allocator);
        HJson::addString(entry, ExpandControlsKey::Value,
                         QString(choice.value()).replace(s_commaMarker, QStringLiteral(",")),
                         allocator);
        dict.PushBack(entry, allocator);
    }
    descriptor.AddMember(rapidjson::StringRef(ExpandControlsKey::DataDict), dict, allocator);
}

} // namespace

QList<HKeyValue> HDBExpandEngine::dictionaryChoices(const QMap<QString, QList<QVariant>> &map,
                                                    const QString &keyField,
                                                    const QString &showField)
{
    const auto keys = map.constFind(keyField);
    const auto shows = map.constFind(showField);
    QList<HKeyValue> choices;
    if (keys == map.constEnd() || shows == map.constEnd())
        return choices;
    // Both lists come from the same records; should they still differ, a key
    // without a shown text is left out rather than shown empty.
    const int count = std::min(keys->size(), shows->size());
    choices.reserve(count);
    for (int i = 0; i < count; ++i)
        choices.append(HKeyValue(keys->at(i).toString(), shows->at(i).toString()));
    return choices;
}

bool HDBExpandEngine::generateControlInfos()
{
    if (!m_cellModelMap || !m_designSheet)
        return true;
    HTabulex *report = m_designSheet->getTabulex();
    const QString sheetName = m_designSheet->sheetName();

    for (const HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        const HDBCellData *binding = model->m_dbCellData;
        if (!binding || binding->controlInfo().isEmpty())
            continue;
        // Owned here: a failed look-up below leaves early and must not leak it.
        const std::unique_ptr<HControlInfo> control(
            HControlInfo::getControlInfoByJson(binding->controlInfo(), report));
        if (!control)
            continue;
        control->setTabulex(report);

        rapidjson::Document descriptor(rapidjson::kObjectType);
        HJson::Allocator &allocator = descriptor.GetAllocator();
        HJson::addInt(descriptor, ExpandControlsKey::RawX, model->m_anchorCell.x(), allocator);
        HJson::addInt(descriptor, ExpandControlsKey::RawY, model->m_anchorCell.y(), allocator);
        HJson::addString(descriptor, ExpandControlsKey::SheetName, sheetName, allocator);
        control->exportToJson(descriptor, allocator);

        if (const auto *dict = dynamic_cast<const HDataDictControl *>(control.get())) {
            if (dict->comboDSType() == s_dataSourceChoices) {
                QMap<QString, QList<QVariant>> map;
                if (getDatasetByKey(report, map, dict->dsName(), dict->keyFieldName(),
                                    dict->showFieldName())
                    != 0)
                    return false;
                addChoices(descriptor,
                           dictionaryChoices(map, dict->keyFieldName(), dict->showFieldName()),
                           allocator);
            } else {
                addChoices(descriptor, dict->customComboTexts(), allocator);
            }
        }

        if (!m_controlInfoTexts.contains(model->m_anchorCell))
            m_controlInfoTexts.insert(model->m_anchorCell,
                                      QString::fromUtf8(HJson::toCompactJson(descriptor)));
    }
    return true;
}
