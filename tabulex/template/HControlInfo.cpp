#include "tabulex/template/HControlInfo.h"

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"

namespace {

// Stored-form keys of a control text.
namespace Key {
    constexpr char ControlType[] = "ControlType";
    constexpr char EffectCellTexts[] = "EffectCellTexts";
    constexpr char DSName[] = "DSName";
    constexpr char EffectCellX[] = "EffectCellX";
    constexpr char EffectCellY[] = "EffectCellY";
    constexpr char CurrCellFieldName[] = "CurrCellFieldName";
    constexpr char EffectCellFieldName[] = "EffectCellFieldName";
} // namespace Key

// Strict JSON, iteratively, so a deeply nested text cannot exhaust the stack.
bool parseObject(const QString &text, rapidjson::Document &doc)
{
    const QByteArray utf8 = text.toUtf8();
    doc.Parse<rapidjson::kParseIterativeFlag>(utf8.constData(), size_t(utf8.size()));
    return !doc.HasParseError() && doc.IsObject();
}

} // namespace

void HEffectCellTexts::loadFromJsonData(const rapidjson::Value &value, HTabulex *report)
{
    if (!value.IsArray())
        return;
    for (const rapidjson::Value &entry : value.GetArray()) {
        if (!entry.IsObject())
            continue;
        HEffectCellText text;
        text.setTabulex(report);
        QString s;
        if (HJson::readString(entry, Key::DSName, &s))
            text.setDSName(s);
        if (HJson::readString(entry, Key::CurrCellFieldName, &s))
            text.setCurrCellFieldName(s);
        if (HJson::readString(entry, Key::EffectCellFieldName, &s))
            text.setEffectCellFieldName(s);
        int x = 0;
        int y = 0;
        HJson::readInt(entry, Key::EffectCellX, &x);
        HJson::readInt(entry, Key::EffectCellY, &y);
        text.setEffectCell(HCell(x, y));
        append(text);
    }
}

HControlInfo *HControlInfo::getControlInfoByJson(const QString &text, HTabulex *report)
{
    rapidjson::Document doc;
    if (!parseObject(text, doc))
        return nullptr;
    auto *info = new HControlInfo;
    addMallocCount();
    info->setTabulex(report);
    info->loadItemFromJson(doc);
    return info;
}

void HControlInfo::loadFromJson(const QString &text)
{
    rapidjson::Document doc;
    if (parseObject(text, doc))
        loadItemFromJson(doc);
}

void HControlInfo::loadItemFromJson(const rapidjson::Value &value)
{
    HJson::readInt(value, Key::ControlType, &m_controlType);
    if (const rapidjson::Value *texts = HJson::member(value, Key::EffectCellTexts))
        m_effectCellTexts.loadFromJsonData(*texts, m_tabulex);
}
