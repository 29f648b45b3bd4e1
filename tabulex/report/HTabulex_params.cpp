// The report parameters and the parameter bar's two buttons as members of
// the JSON template's root object. The members come from outside: every one
// is checked for presence and type before it is read.
#include "tabulex/report/HTabulex.h"

#include <QByteArray>
#include <QStringList>

#include <utility>

#include "spreadsheet/files/HSheetModelJson.h"
#include "spreadsheet/model/HJson_p.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParamJson_p.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTemplateLog.h"

namespace {

namespace TabulexParamsKey {
    using namespace HReportParamKeys;
    // These arrays have static storage, and the writers below count on it: rapidjson's StringRef
    // keeps only a pointer to the key, so a key must outlive the document it is added to.
    constexpr char Params[] = "Params";
    constexpr char Name[] = "Name"; // the parameter's
    constexpr char ControlType[] = "ControlType";
    constexpr char ComboCustomText[] = "ComboCustomText";
    constexpr char ShowControlExprStr[] = "ShowControlExprStr";
    constexpr char ComboDSType[] = "ComboDSType";
    constexpr char TreeNodes[] = "TreeNodes";
    constexpr char InfiniteComboTree[] = "InfiniteComboTree";
    // Members of a tree node besides its source.
    constexpr char ActualFieldIndex[] = "ActualFieldIndex";
    constexpr char ShowFieldIndex[] = "ShowFieldIndex";
    constexpr char ActualFieldName[] = "ActualFieldName";
    constexpr char ShowFieldName[] = "ShowFieldName";
} // namespace Key

using HJson::addBool;
using HJson::addInt;
using HJson::addString;
using HReportParamJson::addNameList;
using HReportParamJson::buttonObject;
using HJson::Allocator;
using HJson::member;
using HJson::readBool;
using HJson::readInt;
using HJson::readString;
using HJson::readWord;
using rapidjson::Value;

// Colours are written as the signed reading of their 32 bits.
void addColor(Value &obj, const char *key, quint32 argb, Allocator &allocator)
{
    // For example 0xFFFF0000 is too large for a signed int and is written as -65536; the bits stay
    // the same.
    addInt(obj, key, int(qint32(argb)), allocator);
}

// ---- Writing ----

// The template writes the font colour as the signed reading of its bits.
void addFont(Value &obj, const HBaseReportParam &item, Allocator &allocator)
{
    // The shared font writer takes the colour as a ready JSON value, so the form of the number is
    // chosen here. The qualified call below is what reaches that writer instead of this function.
    Value color(int(qint32(item.fontColor())));
    HReportParamJson::addFont(obj, item, color, allocator);
}

// Writes one object per node in tree order, the order in which readTreeNodes adds them again. A
// tree without nodes still gives an empty array, from which the reader builds a tree with no
// nodes.
void addTreeNodes(Value &obj, const HComboTree &tree, Allocator &allocator)
{
    Value nodes(rapidjson::kArrayType);
    for (int i = 0; i < tree.count(); ++i) {
        const HComboTreeNode *node = tree.at(i);
        Value nodeObj(rapidjson::kObjectType);
        addString(nodeObj, TabulexParamsKey::DSName, node->dsName(), allocator);
        // An actual index of -1 stands for no index pair, and then the show index is left out too,
        // whatever it holds. Index 0 is a real one: actual 0 with show 1 writes both members. They
        // go out together because isWholeNode refuses an actual member without its partner.
        if (node->actualFieldIndex() != -1) {
            addInt(nodeObj, TabulexParamsKey::ActualFieldIndex, node->actualFieldIndex(), allocator);
            addInt(nodeObj, TabulexParamsKey::ShowFieldIndex, node->showFieldIndex(), allocator);
        }
        // Tested apart from the indexes, so a node can carry the names, the indexes, both pairs or
        // neither.
        if (!node->actualFieldName().isEmpty()) {
            addString(nodeObj, TabulexParamsKey::ActualFieldName, node->actualFieldName(), allocator);
            addString(nodeObj, TabulexParamsKey::ShowFieldName, node->showFieldName(), allocator);
        }
        // PushBack moves the object into the array and leaves nodeObj null, which is why each
        // round starts with a new one.
        nodes.PushBack(nodeObj, allocator);
    }
    obj.AddMember(rapidjson::StringRef(TabulexParamsKey::TreeNodes), nodes, allocator);
}

// The infinite tree's text embedded as the JSON value it holds. A text that
// is no JSON, or nests too deep for the recursive writer, cannot be embedded
// and is left out (the reader would skip it anyway).
void addInfiniteTree(Value &obj, const HReportParam &param, Allocator &allocator)
{
    // The parameter keeps this tree as text. It is parsed here so that the template holds it as
    // nested JSON and not as one escaped string.
    const QByteArray utf8 = param.infiniteComboTreeStr().toUtf8();
    rapidjson::Document doc;
    if (!HJson::parse(doc, utf8)) {
        qCWarning(lcTemplate).noquote()
            << "parameter" << param.name()
            << "holds an infinite combo tree that is no JSON; not saved";
        return;
    }
    // The parsed values live in the allocator of the local document and are gone when this
    // function returns. The deep copy into the target's allocator is what keeps the added member
    // valid.
    Value copy(static_cast<const Value &>(doc), allocator);
    obj.AddMember(rapidjson::StringRef(TabulexParamsKey::InfiniteComboTree), copy, allocator);
}

// Builds the whole object of one parameter. The members that missingRequiredMember asks for are
// written without a condition and must stay so, or a saved parameter would be skipped on loading.
// Optional members are left out when they have nothing to say, and the reader then leaves the new
// parameter's own value alone.
Value paramObject(const HReportParam &param, Allocator &allocator)
{
    const HReportParamLabel &label = param.label();
    Value obj(rapidjson::kObjectType);
    addString(obj, TabulexParamsKey::Name, param.name(), allocator);
    addInt(obj, TabulexParamsKey::ControlType, param.controlType(), allocator);
    addInt(obj, TabulexParamsKey::X, param.x(), allocator);
    addInt(obj, TabulexParamsKey::Y, param.y(), allocator);
    addInt(obj, TabulexParamsKey::Width, param.width(), allocator);
    addInt(obj, TabulexParamsKey::Height, param.height(), allocator);
    addBool(obj, TabulexParamsKey::Visible, param.isVisible(), allocator);
    addInt(obj, TabulexParamsKey::DateType, param.dateType(), allocator);
    addBool(obj, TabulexParamsKey::EnterSearch, param.isEnterSearch(), allocator);
    addBool(obj, TabulexParamsKey::AllowMutliSel, param.isAllowMutliSel(), allocator);
    addInt(obj, TabulexParamsKey::LabelX, label.x(), allocator);
    addInt(obj, TabulexParamsKey::LabelY, label.y(), allocator);
    addInt(obj, TabulexParamsKey::LabelWidth, label.width(), allocator);
    addInt(obj, TabulexParamsKey::LabelHeight, label.height(), allocator);
    addBool(obj, TabulexParamsKey::LabelVisible, label.isVisible(), allocator);
    addString(obj, TabulexParamsKey::LabelName, label.labelName(), allocator);
    addFont(obj, label, allocator);
    addColor(obj, TabulexParamsKey::BKColor, label.bkColor(), allocator);
    addString(obj, TabulexParamsKey::DefaultValue, param.defaultValue(), allocator);
    addInt(obj, TabulexParamsKey::DataType, param.dataType(), allocator);
    // Only a true flag is written. On loading, a missing member means the setter is not called.
    if (param.isRequiredField())
        addBool(obj, TabulexParamsKey::RequiredField, true, allocator);
    addBool(obj, TabulexParamsKey::IsAffectParams, param.isAffectedParams(), allocator);
    // The lists are written only for a set flag, so a parameter that affects no others carries
    // neither list.
    if (param.isAffectedParams()) {
        addNameList(obj, TabulexParamsKey::DependentParams, param.dependentParams(), allocator);
        addNameList(obj, TabulexParamsKey::RepaintParams, param.repaintParams(), allocator);
    }
    // Written for every source type, not just for custom text, since the reader demands both this
    // member and ComboDSType.
    addString(obj, TabulexParamsKey::ComboCustomText, param.comboCustomText(), allocator);
    if (!param.showControlExprStr().isEmpty())
        addString(obj, TabulexParamsKey::ShowControlExprStr, param.showControlExprStr(), allocator);
    addInt(obj, TabulexParamsKey::ComboDSType, param.comboDSType(), allocator);
    if (param.getComboTree())
        addTreeNodes(obj, *param.getComboTree(), allocator);
    if (!param.infiniteComboTreeStr().isEmpty())
        addInfiniteTree(obj, param, allocator);
    return obj;
}

// ---- Reading ----

// Applies the member to the setter when it is present with the type given.
template <typename Setter> void applyInt(const Value &obj, const char *key, Setter set)
{
    // The starting value never reaches the setter: when the member is absent or of another type
    // the setter is not called, and the target keeps what it had. The other apply helpers work the
    // same way.
    int v = 0;
    if (readInt(obj, key, &v))
        set(v);
}

template <typename Setter> void applyBool(const Value &obj, const char *key, Setter set)
{
    bool v = false;
    if (readBool(obj, key, &v))
        set(v);
}

template <typename Setter> void applyString(const Value &obj, const char *key, Setter set)
{
    QString v;
    if (readString(obj, key, &v))
        set(v);
}

template <typename Setter> void applyColor(const Value &obj, const char *key, Setter set)
{
    // Read as an unsigned 32-bit word and not through readInt, as the colour setters are handed a
    // quint32.
    quint32 v = 0;
    if (readWord(obj, key, &v))
        set(v);
}

// "Font" with its colour. A font object without a family or a positive
// point size is damaged and skipped whole; the item keeps its font.
void readFont(const Value &obj, HBaseReportParam &item)
{
    // No font object at all is an ordinary case and passes without a warning, unlike the damaged
    // one below.
    const Value *fontObj = member(obj, TabulexParamsKey::Font);
    if (!fontObj || !fontObj->IsObject())
        return;
    QString family;
    int size = 0;
    // Both members are read before the size is judged, so size holds a value from the file when it
    // is compared. A FontSize of 0 or -9 is refused just like a missing one.
    if (!readString(*fontObj, TabulexParamsKey::FontName, &family) || !readInt(*fontObj, TabulexParamsKey::FontSize, &size)
        || size <= 0) {
        qCWarning(lcTemplate) << "a parameter font without family or size is skipped";
        return;
    }
    // The font starts from a new HFont and not from the item's present one, so an absent Bold,
    // Italic or Underline gives the default of HFont and not the item's earlier setting.
    HFont font;
    font.setFamily(family);
    font.setPointSize(size);
    applyBool(
        *fontObj, TabulexParamsKey::Bold, [&](bool b) { font.setWeight(b ? QFont::Bold : QFont::Normal); });
    applyBool(*fontObj, TabulexParamsKey::Italic,
        [&](bool b) { font.setStyle(b ? QFont::StyleItalic : QFont::StyleNormal); });
    applyBool(*fontObj, TabulexParamsKey::Underline, [&](bool b) { font.setUnderline(b); });
    item.setFont(font);
    // The colour belongs to the item and not to the font, hence its own setter. A font skipped
    // above takes its colour with it, since this line is then not reached.
    applyColor(*fontObj, TabulexParamsKey::FontColor, [&](quint32 c) { item.setFontColor(c); });
}

// The names of a list of {"ParamName": ...}; entries without a name text are
// skipped.
QStringList readNameList(const Value &list)
{
    // GetArray needs an array, which the callers check first. Order and repeated names are kept as
    // they stand in the list.
    QStringList names;
    for (const Value &entry : list.GetArray()) {
        QString name;
        if (readString(entry, TabulexParamsKey::ParamName, &name))
            names.append(name);
    }
    return names;
}

// A node needs its data source name, and each field pair whole: the actual
// member without its show partner leaves the level half described.
bool isWholeNode(const Value &node)
{
    // Only the source name is demanded; a node with neither field pair passes.
    const Value *ds = member(node, TabulexParamsKey::DSName);
    if (!ds || !ds->IsString())
        return false;
    // The check starts from the actual member: ActualFieldName without ShowFieldName fails, while
    // a ShowFieldName alone passes and is later not read.
    if (const Value *actual = member(node, TabulexParamsKey::ActualFieldName)) {
        const Value *show = member(node, TabulexParamsKey::ShowFieldName);
        if (!actual->IsString() || !show || !show->IsString())
            return false;
    }
    if (const Value *actual = member(node, TabulexParamsKey::ActualFieldIndex)) {
        const Value *show = member(node, TabulexParamsKey::ShowFieldIndex);
        // IsInt is strict: 1.0 is stored as a double and 3000000000 does not fit an int, so either
        // one makes the node damaged.
        if (!actual->IsInt() || !show || !show->IsInt())
            return false;
    }
    return true;
}

// Builds a new tree from the array, which the caller has checked to be one, and hands it to the
// parameter once it is filled. A damaged node is dropped and the rest move up: of three nodes with
// a bad second, the tree gets the first and the third.
void readTreeNodes(const Value &nodes, HReportParam &param)
{
    auto *tree = new HComboTree(&param);
    for (const Value &nodeObj : nodes.GetArray()) {
        if (!isWholeNode(nodeObj)) {
            qCWarning(lcTemplate).noquote()
                << "a damaged combo tree node of parameter" << param.name() << "is skipped";
            continue;
        }
        auto *node = new HComboTreeNode(tree);
        applyString(nodeObj, TabulexParamsKey::DSName, [&](const QString &s) { node->setDsName(s); });
        // The actual member decides for the pair. isWholeNode has already checked the types of
        // both, so neither setter can be left out halfway.
        if (member(nodeObj, TabulexParamsKey::ActualFieldName)) {
            applyString(nodeObj, TabulexParamsKey::ActualFieldName,
                [&](const QString &s) { node->setActualFieldName(s); });
            applyString(
                nodeObj, TabulexParamsKey::ShowFieldName, [&](const QString &s) { node->setShowFieldName(s); });
        }
        if (member(nodeObj, TabulexParamsKey::ActualFieldIndex)) {
            applyInt(nodeObj, TabulexParamsKey::ActualFieldIndex, [&](int i) { node->setActualFieldIndex(i); });
            applyInt(nodeObj, TabulexParamsKey::ShowFieldIndex, [&](int i) { node->setShowFieldIndex(i); });
        }
        tree->addTreeNode(node);
    }
    param.setComboTree(tree);
}

// The first member a parameter cannot do without that is missing or not of
// its type; null when all are there.
const char *missingRequiredMember(const Value &obj)
{
    // The table's order decides which name is reported: with ControlType and DataType both
    // missing, the answer is ControlType. An empty text counts as present, as only the type is
    // tested. The result points at a static key and stays valid for the caller's message.
    static const std::pair<const char *, bool> required[] = {
        {TabulexParamsKey::Name, true},          {TabulexParamsKey::ControlType, false},
        {TabulexParamsKey::LabelName, true},     {TabulexParamsKey::DefaultValue, true},
        {TabulexParamsKey::DataType, false},     {TabulexParamsKey::ComboCustomText, true},
        {TabulexParamsKey::ComboDSType, false},
    };
    for (const auto &r : required) { // second: a text, else a whole number
        const Value *v = member(obj, r.first);
        if (!v || !(r.second ? v->IsString() : v->IsInt()))
            return r.first;
    }
    return nullptr;
}

// Fills a new parameter from its object, whose required members are checked.
void readParam(const Value &obj, HReportParam &param)
{
    // A reference into the parameter, so the label setters below change the parameter's own label.
    HReportParamLabel &label = param.label();
    applyString(obj, TabulexParamsKey::Name, [&](const QString &s) { param.setName(s); });
    applyInt(obj, TabulexParamsKey::ControlType, [&](int v) { param.setControlType(v); });
    applyInt(obj, TabulexParamsKey::X, [&](int v) { param.setX(v); });
    applyInt(obj, TabulexParamsKey::Y, [&](int v) { param.setY(v); });
    applyInt(obj, TabulexParamsKey::Width, [&](int v) { param.setWidth(v); });
    applyInt(obj, TabulexParamsKey::Height, [&](int v) { param.setHeight(v); });
    applyBool(obj, TabulexParamsKey::Visible, [&](bool b) { param.setVisible(b); });
    applyInt(obj, TabulexParamsKey::LabelX, [&](int v) { label.setX(v); });
    applyInt(obj, TabulexParamsKey::LabelY, [&](int v) { label.setY(v); });
    applyInt(obj, TabulexParamsKey::LabelWidth, [&](int v) { label.setWidth(v); });
    applyInt(obj, TabulexParamsKey::LabelHeight, [&](int v) { label.setHeight(v); });
    applyBool(obj, TabulexParamsKey::LabelVisible, [&](bool b) { label.setVisible(b); });
    applyString(obj, TabulexParamsKey::LabelName, [&](const QString &s) { label.setLabelName(s); });
    readFont(obj, label);
    applyColor(obj, TabulexParamsKey::BKColor, [&](quint32 c) { label.setBKColor(c); });
    applyInt(obj, TabulexParamsKey::DateType, [&](int v) { param.setDateType(v); });
    applyBool(obj, TabulexParamsKey::EnterSearch, [&](bool b) { param.setEnterSearch(b); });
    applyBool(obj, TabulexParamsKey::AllowMutliSel, [&](bool b) { param.setAllowMutliSel(b); });
    applyString(obj, TabulexParamsKey::DefaultValue, [&](const QString &s) { param.setDefaultValue(s); });
    // The two lists belong to the flag: without it they are not read.
    applyBool(obj, TabulexParamsKey::IsAffectParams, [&](bool b) {
        // The lists are looked up whenever the flag member is a boolean, whichever value it has. A
        // list that is absent or no array leaves the parameter's list untouched.
        param.setAffectParams(b);
        const Value *dependent = member(obj, TabulexParamsKey::DependentParams);
        if (dependent && dependent->IsArray())
            param.setDependentParams(readNameList(*dependent));
        const Value *repaint = member(obj, TabulexParamsKey::RepaintParams);
        if (repaint && repaint->IsArray())
            param.setRepaintParams(readNameList(*repaint));
    });
    applyInt(obj, TabulexParamsKey::DataType, [&](int v) { param.setDataType(v); });
    applyBool(obj, TabulexParamsKey::RequiredField, [&](bool b) { param.setRequiredField(b); });
    // Setting the custom text switches the type to 2; the type read after it
    // has the last word.
    applyString(obj, TabulexParamsKey::ComboCustomText, [&](const QString &s) { param.setComboCustomText(s); });
    applyString(
        obj, TabulexParamsKey::ShowControlExprStr, [&](const QString &s) { param.setShowControlExprStr(s); });
    // Must stay below the custom text. With a saved type of 0 the text setter first makes it 2,
    // and this line brings it back to 0. The member is a required one, so this always runs for a
    // checked object.
    applyInt(obj, TabulexParamsKey::ComboDSType, [&](int v) { param.setComboDSType(v); });
    // Without an array here no tree is built or set.
    const Value *nodes = member(obj, TabulexParamsKey::TreeNodes);
    if (nodes && nodes->IsArray())
        readTreeNodes(*nodes, param);
    // Bounded depth: the text is written by the recursive writer.
    const Value *infinite = member(obj, TabulexParamsKey::InfiniteComboTree);
    // Only an object is taken; an array or a plain value is ignored. The depth is tested before
    // toCompactJson runs, because that writer recurses once per level. The stored text is the
    // compact form, so the spacing of the source is not kept.
    if (infinite && infinite->IsObject()
        && HJson::isNestingWithin(*infinite, HSheetModelJson::MaxNestingDepth))
        param.setInfiniteComboTreeStr(QString::fromUtf8(HJson::toCompactJson(*infinite)));
}

// Both buttons are labels to this code, but their caption is stored under Text and not under
// LabelName. No member is required: what is missing leaves the button as it was, and so does a
// missing button object.
void readButton(const Value &root, const char *key, HReportParamLabel &button)
{
    const Value *obj = member(root, key);
    if (!obj || !obj->IsObject())
        return;
    applyInt(*obj, TabulexParamsKey::X, [&](int v) { button.setX(v); });
    applyInt(*obj, TabulexParamsKey::Y, [&](int v) { button.setY(v); });
    applyInt(*obj, TabulexParamsKey::Width, [&](int v) { button.setWidth(v); });
    applyInt(*obj, TabulexParamsKey::Height, [&](int v) { button.setHeight(v); });
    applyBool(*obj, TabulexParamsKey::Visible, [&](bool b) { button.setVisible(b); });
    applyString(*obj, TabulexParamsKey::Text, [&](const QString &s) { button.setLabelName(s); });
    readFont(*obj, button);
    applyColor(*obj, TabulexParamsKey::BKColor, [&](quint32 c) { button.setBKColor(c); });
}

} // namespace

// Adds three members to the root object. AddMember does not look for an existing key, so a second
// call on the same object would leave each of them in it twice. The allocator has to be the one of
// the document that owns the object, since the values built here live in it.
void HTabulex::saveReportParamJsonData(
    rapidjson::Value &spreadsheetObj, HTabulexOption::Allocator &allocator)
{
    if (!spreadsheetObj.IsObject())
        return;
    Value params(rapidjson::kArrayType);
    for (int i = 0; i < m_reportParams->count(); ++i)
        params.PushBack(paramObject(*m_reportParams->at(i), allocator), allocator);
    // Written even with no parameters, as an empty array. The loader returns early when this
    // member is absent, so leaving it out would also lose the two buttons on loading.
    spreadsheetObj.AddMember(rapidjson::StringRef(TabulexParamsKey::Params), params, allocator);
    spreadsheetObj.AddMember(rapidjson::StringRef(TabulexParamsKey::SearchButton),
        buttonObject(m_reportParams->searchButton(), allocator), allocator);
    spreadsheetObj.AddMember(rapidjson::StringRef(TabulexParamsKey::ResetButton),
        buttonObject(m_reportParams->resetButton(), allocator), allocator);
}

// Replaces the present parameters and does not merge: the set is cleared before anything is looked
// at. A root without Params therefore ends with a cleared set, and its buttons are not read. A
// Params of the wrong type only costs the parameters; the buttons are still read.
void HTabulex::loadReportParamJsonData(const rapidjson::Value &spreadsheetObj)
{
    m_reportParams->clear();
    const Value *params = member(spreadsheetObj, TabulexParamsKey::Params);
    if (!params)
        return;
    if (params->IsArray()) {
        int number = 0;
        for (const Value &obj : params->GetArray()) {
            // Counted before the check, so skipped entries count too and the number is the
            // position in the array, starting at 1.
            ++number;
            // Checked before the parameter is created, so a refused entry leaves no half-filled
            // object behind.
            if (const char *missing = missingRequiredMember(obj)) {
                QString name;
                // The missing member may be the name itself, so the position stands in for it: a
                // third entry without a name is reported as number 3.
                const QString which = readString(obj, TabulexParamsKey::Name, &name)
                    ? QStringLiteral("\"%1\"").arg(name)
                    : QStringLiteral("number %1").arg(number);
                // Both texts go into one arg call on purpose. With two chained calls a parameter
                // name containing "%2" would itself be filled in by the second.
                qCWarning(lcTemplate).noquote()
                    << QStringLiteral("report parameter %1 is skipped: its member \"%2\" is "
                                      "missing or of the wrong kind")
                           .arg(which, QLatin1String(missing));
                continue;
            }
            // Filled before it is added, so the set receives a complete parameter.
            auto *param = new HReportParam(m_reportParams);
            readParam(obj, *param);
            m_reportParams->addReportParam(param);
        }
    } else {
        qCWarning(lcTemplate) << "report parameters that are no array are skipped";
    }
    readButton(spreadsheetObj, TabulexParamsKey::SearchButton, m_reportParams->searchButton());
    readButton(spreadsheetObj, TabulexParamsKey::ResetButton, m_reportParams->resetButton());
}
