#pragma once
// What a report parameter's entry and the parameter bar's buttons share
// between the template's own form and the front end's parameter file: the
// JSON member names, one spelling for both writers and the template reader,
// and the members both write alike.
#include <QFont>
#include <QStringList>

#include <rapidjson/document.h>

#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HJson_p.h"
#include "tabulex/template/HBaseReportParam.h"

namespace HReportParamKeys {
constexpr char ParamName[] = "ParamName";
constexpr char X[] = "X";
constexpr char Y[] = "Y";
constexpr char Width[] = "Width";
constexpr char Height[] = "Height";
constexpr char Visible[] = "Visible";
constexpr char DateType[] = "DateType";
constexpr char EnterSearch[] = "EnterSearch";
constexpr char AllowMutliSel[] = "AllowMutliSel";
constexpr char LabelX[] = "LabelX";
constexpr char LabelY[] = "LabelY";
constexpr char LabelWidth[] = "LabelWidth";
constexpr char LabelHeight[] = "LabelHeight";
constexpr char LabelVisible[] = "LabelVisible";
constexpr char LabelName[] = "LabelName";
constexpr char Font[] = "Font";
constexpr char BKColor[] = "BKColor";
constexpr char RequiredField[] = "RequiredField";
constexpr char DataType[] = "DataType";
constexpr char IsAffectParams[] = "IsAffectParams";
constexpr char DependentParams[] = "DependentParams";
constexpr char RepaintParams[] = "RepaintParams";
constexpr char DefaultValue[] = "DefaultValue";
// The parameter bar's buttons and their caption.
constexpr char SearchButton[] = "SearchButton";
constexpr char ResetButton[] = "ResetButton";
constexpr char Text[] = "Text";
// Members of a font object.
constexpr char FontName[] = "Name";
constexpr char FontSize[] = "Size";
constexpr char Bold[] = "Bold";
constexpr char Italic[] = "Italic";
constexpr char Underline[] = "Underline";
constexpr char FontColor[] = "FC";
// The data source of a tree node or an infinite combo tree.
constexpr char DSName[] = "DSName";
} // namespace HReportParamKeys

namespace HReportParamJson {

// A font is bold from this weight on: between normal (50) and bold (75).
constexpr int BoldWeight = 58;

// Adds "Font" with the item's font: name, size, the style flags only when
// set, and the colour as the caller's form writes it.
inline void addFont(rapidjson::Value &obj, const HBaseReportParam &item, rapidjson::Value &color,
                    HJson::Allocator &allocator)
{
    namespace Key = HReportParamKeys;
    const HFont &font = item.font();
    rapidjson::Value fontObj(rapidjson::kObjectType);
    HJson::addString(fontObj, Key::FontName, font.family(), allocator);
    HJson::addInt(fontObj, Key::FontSize, font.pointSize(), allocator);
    if (font.weight() >= BoldWeight)
        HJson::addBool(fontObj, Key::Bold, true, allocator);
    if (font.style() != QFont::StyleNormal)
        HJson::addBool(fontObj, Key::Italic, true, allocator);
    if (font.underline())
        HJson::addBool(fontObj, Key::Underline, true, allocator);
    fontObj.AddMember(rapidjson::StringRef(Key::FontColor), color, allocator);
    obj.AddMember(rapidjson::StringRef(Key::Font), fontObj, allocator);
}

// Adds the names under key as an array of {"ParamName": name}.
inline void addNameList(rapidjson::Value &obj, const char *key, const QStringList &names,
                        HJson::Allocator &allocator)
{
    rapidjson::Value list(rapidjson::kArrayType);
    for (const QString &name : names) {
        rapidjson::Value entry(rapidjson::kObjectType);
        HJson::addString(entry, HReportParamKeys::ParamName, name, allocator);
        list.PushBack(entry, allocator);
    }
    obj.AddMember(rapidjson::StringRef(key), list, allocator);
}

// A parameter bar button's place, visibility and caption: all the template
// keeps of it, and the start of its entry in the parameter file.
inline rapidjson::Value buttonObject(const HReportParamLabel &button, HJson::Allocator &allocator)
{
    namespace Key = HReportParamKeys;
    rapidjson::Value obj(rapidjson::kObjectType);
    HJson::addInt(obj, Key::X, button.x(), allocator);
    HJson::addInt(obj, Key::Y, button.y(), allocator);
    HJson::addInt(obj, Key::Width, button.width(), allocator);
    HJson::addInt(obj, Key::Height, button.height(), allocator);
    HJson::addBool(obj, Key::Visible, button.isVisible(), allocator);
    HJson::addString(obj, Key::Text, button.labelName(), allocator);
    return obj;
}

} // namespace HReportParamJson
