/*
 * Turns the JSON description of an input control into an object and writes it out again in two
 * forms. getControlInfoByJson picks the class by the control's number, sets the report and then
 * loads the shared members followed by the kind's own. Writing follows the same pattern: the
 * shared members, then addOwnMembers, which is told the wanted form. The stored form keeps a
 * button's script as written, while the front-end form puts the report's parameter values into
 * scripts and adds look-up tables from fetched data. That form therefore depends on the report
 * being set and its data being fetched beforehand.
 */
#include "tabulex/template/HControlInfo.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

namespace {

// Keys of the stored and the front-end form.
namespace ControlInfoKey {
    // Passed to rapidjson by reference in several places, so the arrays must outlive every
    // document. The loaders treat an unknown name as a missing member and keep the default, so a
    // changed spelling would silently lose values from texts already stored.
    constexpr char ControlType[] = "ControlType";
    constexpr char ControlName[] = "ControlName";
    constexpr char AllowNull[] = "AllowNull";
    constexpr char Hint[] = "Hint";
    constexpr char ControlShowExpr[] = "ControlShowExpr";
    constexpr char AffectRow[] = "AffectRow";
    constexpr char DefaultValue[] = "DefaultValue";
    constexpr char Events[] = "Events";
    constexpr char Type[] = "Type";
    constexpr char Code[] = "Code";
    constexpr char EffectCellTexts[] = "EffectCellTexts";
    constexpr char DSName[] = "DSName";
    constexpr char EffectCellX[] = "EffectCellX";
    constexpr char EffectCellY[] = "EffectCellY";
    constexpr char CurrCellFieldName[] = "CurrCellFieldName";
    constexpr char EffectCellFieldName[] = "EffectCellFieldName";
    constexpr char RawEffectCellX[] = "RawEffectCellX";
    constexpr char RawEffectCellY[] = "RawEffectCellY";
    constexpr char KVS[] = "KVS";
    constexpr char MaxLength[] = "MaxLength";
    constexpr char MinLength[] = "MinLength";
    constexpr char AllowDecimal[] = "AllowDecimal";
    // Begins with a small letter, unlike its neighbours. JSON names are case-sensitive, so the
    // spelling has to stay as it is.
    constexpr char DecimalPlace[] = "decimalPlace";
    constexpr char AllowNegative[] = "AllowNegative";
    constexpr char MaxValue[] = "MaxValue";
    constexpr char MinValue[] = "MinValue";
    constexpr char ButtonType[] = "ButtonType";
    constexpr char FirstCellX[] = "FirstCellX";
    constexpr char FirstCellY[] = "FirstCellY";
    constexpr char ButtonText[] = "ButtonText";
    constexpr char ButtonJS[] = "ButtonJS";
    constexpr char HasTime[] = "HasTime";
    constexpr char DateType[] = "DateType";
    constexpr char SizeLimit[] = "SizeLimit";
    constexpr char FileType[] = "FileType";
    constexpr char ComboDSType[] = "ComboDSType";
    constexpr char KeyFieldName[] = "KeyFieldName";
    constexpr char ShowFieldName[] = "ShowFieldName";
    constexpr char CustomComboTexts[] = "CustomComboTexts";
    constexpr char CKey[] = "Key";
    constexpr char CValue[] = "Value";
} // namespace Key

using Allocator = HControlInfo::Allocator;

// Shared by the setters: an equal value leaves the member untouched. For QString a null and an
// empty text compare equal, so setting one over the other changes nothing.
template <typename T>
void assign(T &member, const T &value)
{
    if (member != value)
        member = value;
}

// Strict JSON, iteratively, so a deeply nested text cannot exhaust the stack,
// its numbers read exactly, so a saved control reads back the same. The pool
// allocator frees the document without walking it.
bool parseObject(const QString &text, rapidjson::Document &doc)
{
    // These bytes are gone when the function returns, while the caller goes on reading doc. The
    // parse therefore has to copy its strings and must not be turned into one that points into the
    // buffer.
    const QByteArray utf8 = text.toUtf8();
    // Only known members are read, never written back: deeper values are
    // passed over.
    return HJson::parseExact(doc, utf8.constData(), size_t(utf8.size()), HJson::Unbounded)
        && doc.IsObject();
}

// A double the writer can put out: it writes nothing at all for NaN or an
// infinity, which would leave the document broken.
void addDouble(rapidjson::Value &obj, const char *key, double value, Allocator &allocator)
{
    obj.AddMember(rapidjson::StringRef(key), rapidjson::Value(std::isfinite(value) ? value : 0.0),
                  allocator);
}

// The literal a reference to `name` turns into inside browser script: the
// last parameter of that name as a script literal (a checked number,
// true/false, or a string), a name the map holds without a parameter as a
// string, and "null" for a name nobody knows. "<" is escaped inside strings
// too, so a value cannot close the page's script element.
QString scriptValue(HReportParams &params, const QMap<QString, QString> &map,
                    const QString &name)
{
    // Stays null until a parameter of that name supplies a literal; the check after the loop uses
    // this to tell whether the map must be asked. The loop runs backwards so that the last of
    // several parameters with one name wins.
    QString literal;
    for (int i = params.count() - 1; i >= 0; --i) {
        if (params.at(i)->name() == name) {
            literal = params.at(i)->scriptLiteral();
            break;
        }
    }
    if (literal.isNull()) {
        const auto it = map.constFind(name);
        if (it == map.cend())
            return QStringLiteral("null");
        literal = HParamValue::scriptString(it.value());
    }
    literal.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
    return literal;
}

// Puts the report's parameter values into a script for the front end. Every
// "@{name}" of the script as written is replaced in one pass, so a value is
// never scanned for references itself.
QString putParamValues(const QString &script, HTabulex *report)
{
    // Without a report or its parameters the script goes out with its references still in it.
    HReportParams *params = report ? report->getReportParams() : nullptr;
    if (!params)
        return script;
    // A name starts with a letter or "_" and may go on with digits, so "@{1a}" and "@{}" stay in
    // the script as plain text. Inside the brackets "|" is an ordinary character, not an
    // alternative, so it is accepted in names too. Being static, the pattern is built once.
    static const QRegularExpression reference(
        QStringLiteral("@\\{[A-Z|a-z|_]+[A-Z|a-z|0-9|_]*\\}"),
        QRegularExpression::InvertedGreedinessOption);
    const QMap<QString, QString> &map = params->getParamsList(false);
    QMap<QString, QString> literals; // one look-up per distinct reference
    QString out;
    out.reserve(script.size());
    // End of the last reference copied; the text between it and the next match is still to be
    // written.
    int done = 0;
    auto it = reference.globalMatch(script);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString ref = m.captured();
        auto literal = literals.constFind(ref);
        // Strips "@{" and "}": for "@{id}", five characters long, mid(2, 2) gives "id".
        if (literal == literals.cend())
            literal = literals.insert(ref, scriptValue(*params, map, ref.mid(2, ref.size() - 3)));
        // With "f(@{id});" and a literal of 5, the match spans 2 to 7: "f(" and "5" are appended,
        // done becomes 7, and the tail ");" follows after the loop.
        out += script.midRef(done, m.capturedStart() - done);
        out += literal.value();
        done = m.capturedEnd();
    }
    // Appends what follows the last reference, or the whole script when there was none.
    out += script.midRef(done);
    return out;
}

} // namespace

// ---- HControlEvent ----

void HControlEvent::setEventType(int type) { assign(m_eventType, type); }
void HControlEvent::setEventCode(const QString &code) { assign(m_eventCode, code); }

bool HControlEvent::operator==(const HControlEvent &other) const
{
    // Reports are compared by pointer, so events with the same type and code still differ when
    // they belong to different reports.
    return m_tabulex == other.m_tabulex && m_eventType == other.m_eventType
        && m_eventCode == other.m_eventCode;
}

void HControlEvents::loadFromJsonData(const rapidjson::Value &value, HTabulex *report)
{
    if (!value.IsArray())
        return;
    // Entries are appended to those already held. An entry that is no object is skipped, while one
    // without a type or code still becomes an event, with type 0 or an empty code.
    for (const rapidjson::Value &entry : value.GetArray()) {
        if (!entry.IsObject())
            continue;
        HControlEvent event;
        event.setTabulex(report);
        int type = 0;
        HJson::readInt(entry, ControlInfoKey::Type, &type);
        event.setEventType(type);
        QString code;
        HJson::readString(entry, ControlInfoKey::Code, &code);
        event.setEventCode(code);
        append(event);
    }
}

void HControlEvents::saveToJsonData(rapidjson::Value &array, Allocator &allocator) const
{
    // The caller has to pass a value that is already an array; with another kind nothing is
    // written.
    if (!array.IsArray())
        return;
    for (const HControlEvent &event : *this) {
        rapidjson::Value entry(rapidjson::kObjectType);
        HJson::addInt(entry, ControlInfoKey::Type, event.eventType(), allocator);
        // A code without "@" holds no reference: written byte for byte.
        const QString &code = event.eventCode();
        // References are resolved here, at writing time, with the report stored in each event. The
        // event itself keeps its code with the references, so a later export can pick up other
        // parameter values.
        HJson::addString(entry, ControlInfoKey::Code,
                         code.contains(QLatin1Char('@')) ? putParamValues(code, event.getTabulex())
                                                         : code,
                         allocator);
        array.PushBack(entry, allocator);
    }
}

// ---- HEffectCellText ----

void HEffectCellText::setDSName(const QString &name) { assign(m_dsName, name); }
void HEffectCellText::setCurrCellFieldName(const QString &name)
{
    assign(m_currCellFieldName, name);
}
void HEffectCellText::setEffectCell(const HCell &cell) { assign(m_effectCell, cell); }
void HEffectCellText::setEffectCellFieldName(const QString &name)
{
    assign(m_effectCellFieldName, name);
}

bool HEffectCellText::operator==(const HEffectCellText &other) const
{
    // Two entries are equal only if the report pointer, the dataset, both field names and the
    // target cell all agree.
    return m_tabulex == other.m_tabulex && m_dsName == other.m_dsName
        && m_currCellFieldName == other.m_currCellFieldName && m_effectCell == other.m_effectCell
        && m_effectCellFieldName == other.m_effectCellFieldName;
}

void HEffectCellTexts::loadFromJsonData(const rapidjson::Value &value, HTabulex *report)
{
    if (!value.IsArray())
        return;
    // Appends like the event loader. A missing coordinate counts as 0, so an entry without both
    // points at cell (0, 0); missing names stay at their defaults.
    for (const rapidjson::Value &entry : value.GetArray()) {
        if (!entry.IsObject())
            continue;
        HEffectCellText text;
        text.setTabulex(report);
        QString s;
        if (HJson::readString(entry, ControlInfoKey::DSName, &s))
            text.setDSName(s);
        if (HJson::readString(entry, ControlInfoKey::CurrCellFieldName, &s))
            text.setCurrCellFieldName(s);
        if (HJson::readString(entry, ControlInfoKey::EffectCellFieldName, &s))
            text.setEffectCellFieldName(s);
        int x = 0;
        int y = 0;
        HJson::readInt(entry, ControlInfoKey::EffectCellX, &x);
        HJson::readInt(entry, ControlInfoKey::EffectCellY, &y);
        text.setEffectCell(HCell(x, y));
        append(text);
    }
}

void HEffectCellTexts::saveToJsonData(rapidjson::Value &array, Allocator &allocator) const
{
    if (!array.IsArray())
        return;
    // Each entry names two columns of one dataset. Their values are paired row by row into a table
    // from key to text, written together with the cell the text is meant for. An entry that cannot
    // be resolved is left out without an error, so the array may be shorter than the list.
    for (const HEffectCellText &text : *this) {
        HTabulex *report = text.getTabulex();
        if (!report)
            continue;
        // Only data the report already holds is consulted; nothing is fetched from here, so the
        // datasets must be loaded before the export.
        const auto &fetched = report->dsDataMap();
        const auto source = fetched.constFind(text.dsName());
        if (source == fetched.cend())
            continue; // not fetched
        const auto current = source->constFind(text.currCellFieldName());
        const auto effect = source->constFind(text.effectCellFieldName());
        if (current == source->cend() || effect == source->cend())
            continue;
        // One member per row; equal keys are written as often as they come,
        // the front end takes the one it meets last.
        rapidjson::Value kvs(rapidjson::kObjectType);
        const QList<QVariant> &keys = current.value();
        const QList<QVariant> &values = effect.value();
        // The key column sets the number of rows. Where the other column is shorter, value(row)
        // yields an empty variant: keys 1, 2 with the single value "A" give {"1":"A","2":""}.
        // Surplus values are ignored.
        for (int row = 0; row < keys.size(); ++row) {
            kvs.AddMember(HJson::stringValue(keys.at(row).toString(), allocator),
                          HJson::stringValue(values.value(row).toString(), allocator),
                          allocator);
        }
        // Has to be tested before the AddMember below, which moves the table into the entry and
        // leaves kvs null.
        if (kvs.MemberCount() == 0)
            continue;
        rapidjson::Value entry(rapidjson::kObjectType);
        HJson::addInt(entry, ControlInfoKey::RawEffectCellX, text.effectCell().x(), allocator);
        HJson::addInt(entry, ControlInfoKey::RawEffectCellY, text.effectCell().y(), allocator);
        entry.AddMember(rapidjson::StringRef(ControlInfoKey::KVS), kvs, allocator);
        array.PushBack(entry, allocator);
    }
}

// ---- HControlInfo ----

HControlInfo::~HControlInfo()
{
    // Gives back the count taken in getControlInfoByJson. A control constructed directly was not
    // counted there, so subtracting for it would put the total out of step.
    if (m_counted)
        minusMallocCount();
}

// Creates the control a JSON text describes, or returns null when the text does not parse to an
// object. The caller owns the result and has to delete it, which also lowers the live-object
// count.
HControlInfo *HControlInfo::getControlInfoByJson(const QString &text, HTabulex *report)
{
    rapidjson::Document doc;
    if (!parseObject(text, doc))
        return nullptr;
    // No "ControlType", or one that is no integer, falls to the text control
    // as every unlisted number does.
    int type = HDBStyle::ControlType_Text;
    HJson::readInt(doc, ControlInfoKey::ControlType, &type);
    HControlInfo *info = nullptr;
    // The number only selects the class here. It is stored in the control later, when
    // loadItemFromJson reads the same member again.
    switch (type) {
    case HDBStyle::ControlType_ComboBox:
        info = new HComboBoxControl;
        break;
    case HDBStyle::ControlType_MultiComboBox:
        info = new HComboBoxMutliSelControl;
        break;
    case HDBStyle::ControlType_Date:
        info = new HDateControl;
        break;
    case HDBStyle::ControlType_Bool:
        info = new HBoolControl;
        break;
    case HDBStyle::ControlType_Number:
        info = new HNumberControl;
        break;
    case HDBStyle::ControlType_Button:
        info = new HButtonControl;
        break;
    case HDBStyle::ControlType_RadioGroup:
        info = new HRadioGroupControl;
        break;
    case HDBStyle::ControlType_File:
        info = new HFileControl;
        break;
    case HDBStyle::ControlType_CustomTextComboBox:
        info = new HCustomTextComboBoxControl;
        break;
    case HDBStyle::ControlType_CustomRadioGroup:
        info = new HCustomRadioGroupControl;
        break;
    default:
        // A number without a case of its own gives a text control, yet loading still sets that
        // number as its type, so saving writes it back unchanged.
        info = new HTextControl;
        break;
    }
    // The flag and the count belong together: the destructor subtracts only when the flag is set.
    info->m_counted = true;
    addMallocCount();
    // Set before loading: the events and effect-cell texts take it over.
    info->setTabulex(report);
    // Runs the loader of the class chosen above, which calls the shared loader first and then
    // reads its own members.
    info->loadItemFromJson(doc);
    return info;
}

void HControlInfo::saveItemToJson(rapidjson::Value &value, Allocator &allocator) const
{
    // Members can only be added to an object, so another kind of value is left as it is.
    if (!value.IsObject())
        return;
    // Members are added without looking for existing ones, so the object passed in should not
    // already hold these names; they would appear twice.
    HJson::addInt(value, ControlInfoKey::ControlType, m_controlType, allocator);
    HJson::addString(value, ControlInfoKey::ControlName, m_controlName, allocator);
    HJson::addBool(value, ControlInfoKey::AllowNull, m_allowNull, allocator);
    HJson::addString(value, ControlInfoKey::Hint, m_hint, allocator);
    HJson::addString(value, ControlInfoKey::ControlShowExpr, m_controlShowExpr, allocator);
    HJson::addBool(value, ControlInfoKey::AffectRow, m_affectRow, allocator);
    // An empty default is left out. Since a missing member leaves the field alone on loading, a
    // new control ends up with the default it was constructed with.
    if (!m_defaultValue.isEmpty())
        HJson::addString(value, ControlInfoKey::DefaultValue, m_defaultValue, allocator);
    // Asks the kind for its members in the stored form, in which a button's script keeps its
    // references and a choice list is included.
    addOwnMembers(value, allocator, Form::Stored);
}

// Overwrites just the fields whose members are present with the right type; the rest keep what
// they held. Loading into a used control therefore merges with its state and does not reset it.
void HControlInfo::loadItemFromJson(const rapidjson::Value &value)
{
    if (!value.IsObject())
        return;
    int i = 0;
    bool b = false;
    QString s;
    if (HJson::readInt(value, ControlInfoKey::ControlType, &i))
        setControlType(i);
    if (HJson::readString(value, ControlInfoKey::ControlName, &s))
        setControlName(s);
    if (HJson::readBool(value, ControlInfoKey::AllowNull, &b))
        setAllowNull(b);
    if (HJson::readString(value, ControlInfoKey::Hint, &s))
        setHint(s);
    if (HJson::readString(value, ControlInfoKey::ControlShowExpr, &s))
        setControlShowExpr(s);
    if (HJson::readBool(value, ControlInfoKey::AffectRow, &b))
        setAffectRow(b);
    if (HJson::readString(value, ControlInfoKey::DefaultValue, &s))
        setDefaultValue(s);
    // The report pointer is copied into each event as it is created, so a report set after loading
    // does not reach the events through this path. The same holds for the look-up entries below.
    if (const rapidjson::Value *events = HJson::member(value, ControlInfoKey::Events))
        m_events.loadFromJsonData(*events, m_tabulex);
    if (const rapidjson::Value *texts = HJson::member(value, ControlInfoKey::EffectCellTexts))
        m_effectCellTexts.loadFromJsonData(*texts, m_tabulex);
}

// Writes what the browser side needs: the shared members without "AffectRow", plus events and
// look-up tables with the report's values already put in. The result is not meant for loading
// back, because the parameter references in scripts are gone.
void HControlInfo::exportItemToJson(rapidjson::Value &value, Allocator &allocator) const
{
    if (!value.IsObject())
        return;
    HJson::addInt(value, ControlInfoKey::ControlType, m_controlType, allocator);
    HJson::addString(value, ControlInfoKey::ControlName, m_controlName, allocator);
    HJson::addBool(value, ControlInfoKey::AllowNull, m_allowNull, allocator);
    HJson::addString(value, ControlInfoKey::Hint, m_hint, allocator);
    HJson::addString(value, ControlInfoKey::ControlShowExpr, m_controlShowExpr, allocator);
    // Filled apart from the target, so that the member can be left out altogether when no event
    // was written.
    rapidjson::Value events(rapidjson::kArrayType);
    m_events.saveToJsonData(events, allocator);
    if (!events.Empty())
        value.AddMember(rapidjson::StringRef(ControlInfoKey::Events), events, allocator);
    if (!m_defaultValue.isEmpty())
        HJson::addString(value, ControlInfoKey::DefaultValue, m_defaultValue, allocator);
    // May stay empty although entries are held, for example when their dataset has not been
    // fetched; the member is then omitted.
    rapidjson::Value lookups(rapidjson::kArrayType);
    m_effectCellTexts.saveToJsonData(lookups, allocator);
    if (!lookups.Empty())
        value.AddMember(rapidjson::StringRef(ControlInfoKey::EffectCellTexts), lookups, allocator);
    addOwnMembers(value, allocator, Form::FrontEnd);
}

// A kind without extra members inherits this and writes the shared ones alone.
void HControlInfo::addOwnMembers(rapidjson::Value &, Allocator &, Form) const {}

void HControlInfo::exportToJson(rapidjson::Value &value, Allocator &allocator) const
{
    exportItemToJson(value, allocator);
}

void HControlInfo::saveToJson(QString &text) const
{
    // Replaces the caller's text with the compact stored form. The document's own allocator is
    // passed along so that all nested values live as long as the document being written.
    rapidjson::Document doc;
    doc.SetObject();
    saveItemToJson(doc, doc.GetAllocator());
    text = QString::fromUtf8(HJson::toCompactJson(doc));
}

void HControlInfo::loadFromJson(const QString &text)
{
    rapidjson::Document doc;
    // A text that is no JSON object leaves the control unchanged, and the caller is not told. The
    // class is fixed at this point: a different "ControlType" changes the stored number, not the
    // kind of object.
    if (parseObject(text, doc))
        loadItemFromJson(doc);
}

void HControlInfo::setControlType(int type) { assign(m_controlType, type); }
void HControlInfo::setControlName(const QString &name) { assign(m_controlName, name); }
void HControlInfo::setAllowNull(bool allow) { assign(m_allowNull, allow); }
void HControlInfo::setHint(const QString &hint) { assign(m_hint, hint); }
void HControlInfo::setControlShowExpr(const QString &expr) { assign(m_controlShowExpr, expr); }
void HControlInfo::setAffectRow(bool affect) { assign(m_affectRow, affect); }
void HControlInfo::setDefaultValue(const QString &value) { assign(m_defaultValue, value); }

// ---- HTextControl ----

void HTextControl::addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form) const
{
    // Both lengths are written in either form, without checking that the minimum lies below the
    // maximum.
    HJson::addInt(value, ControlInfoKey::MaxLength, m_maxLength, allocator);
    HJson::addInt(value, ControlInfoKey::MinLength, m_minLength, allocator);
}

void HTextControl::loadItemFromJson(const rapidjson::Value &value)
{
    // The shared members come first, then the kind's own; the other kinds follow the same order.
    // Leaving out this call would lose the name, hint, events and the rest of the shared part.
    HControlInfo::loadItemFromJson(value);
    int i = 0;
    if (HJson::readInt(value, ControlInfoKey::MaxLength, &i))
        setMaxLength(i);
    if (HJson::readInt(value, ControlInfoKey::MinLength, &i))
        setMinLength(i);
}

void HTextControl::setMaxLength(int length) { assign(m_maxLength, length); }
void HTextControl::setMinLength(int length) { assign(m_minLength, length); }

// ---- HNumberControl ----

void HNumberControl::addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form) const
{
    HJson::addBool(value, ControlInfoKey::AllowDecimal, m_allowDecimal, allocator);
    HJson::addInt(value, ControlInfoKey::DecimalPlace, m_decimalPlace, allocator);
    HJson::addBool(value, ControlInfoKey::AllowNegative, m_allowNegative, allocator);
    // A limit that is NaN or infinite goes out as 0 and so reads back as 0, not as the value held.
    addDouble(value, ControlInfoKey::MaxValue, m_maxValue, allocator);
    addDouble(value, ControlInfoKey::MinValue, m_minValue, allocator);
}

void HNumberControl::loadItemFromJson(const rapidjson::Value &value)
{
    HControlInfo::loadItemFromJson(value);
    // Scratch variables for the reads below. Each is passed to a setter only after its read
    // succeeded, so reusing them does not carry a value from one field to another.
    int i = 0;
    bool b = false;
    double d = 0;
    if (HJson::readBool(value, ControlInfoKey::AllowDecimal, &b))
        setAllowDecimal(b);
    if (HJson::readInt(value, ControlInfoKey::DecimalPlace, &i))
        setDecimalPlace(i);
    if (HJson::readBool(value, ControlInfoKey::AllowNegative, &b))
        setAllowNegative(b);
    if (HJson::readNumber(value, ControlInfoKey::MaxValue, &d))
        setMaxValue(d);
    if (HJson::readNumber(value, ControlInfoKey::MinValue, &d))
        setMinValue(d);
}

void HNumberControl::setAllowDecimal(bool allow) { assign(m_allowDecimal, allow); }
void HNumberControl::setDecimalPlace(int places) { assign(m_decimalPlace, places); }
void HNumberControl::setAllowNegative(bool allow) { assign(m_allowNegative, allow); }

// ---- HButtonControl ----

void HButtonControl::addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form form) const
{
    // Identical in both forms except for the script, whose references are resolved for the front
    // end and kept in the stored text. Resolving them in the stored form would freeze the values
    // of one run into the template.
    HJson::addInt(value, ControlInfoKey::ButtonType, m_buttonControlType, allocator);
    HJson::addInt(value, ControlInfoKey::FirstCellX, m_firstCellX, allocator);
    HJson::addInt(value, ControlInfoKey::FirstCellY, m_firstCellY, allocator);
    HJson::addString(value, ControlInfoKey::ButtonText, m_buttonText, allocator);
    // The front end gets the script with the parameter values put in.
    HJson::addString(value, ControlInfoKey::ButtonJS,
                     form == Form::FrontEnd ? putParamValues(m_buttonJS, getTabulex()) : m_buttonJS,
                     allocator);
}

void HButtonControl::loadItemFromJson(const rapidjson::Value &value)
{
    // Takes the script exactly as stored; parameter values are looked up on export, not here.
    HControlInfo::loadItemFromJson(value);
    int i = 0;
    QString s;
    if (HJson::readInt(value, ControlInfoKey::ButtonType, &i))
        setButtonControlType(i);
    if (HJson::readInt(value, ControlInfoKey::FirstCellX, &i))
        setFirstCellX(i);
    if (HJson::readInt(value, ControlInfoKey::FirstCellY, &i))
        setFirstCellY(i);
    if (HJson::readString(value, ControlInfoKey::ButtonText, &s))
        setButtonText(s);
    if (HJson::readString(value, ControlInfoKey::ButtonJS, &s))
        setButtonJS(s);
}

void HButtonControl::setButtonControlType(int type) { assign(m_buttonControlType, type); }
void HButtonControl::setFirstCellX(int x) { assign(m_firstCellX, x); }
void HButtonControl::setFirstCellY(int y) { assign(m_firstCellY, y); }
void HButtonControl::setButtonText(const QString &text) { assign(m_buttonText, text); }
void HButtonControl::setButtonJS(const QString &script) { assign(m_buttonJS, script); }

// ---- HDateControl ----

void HDateControl::addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form) const
{
    // The date type is passed on as a plain number, without a check of its range.
    HJson::addBool(value, ControlInfoKey::HasTime, m_hasTime, allocator);
    HJson::addInt(value, ControlInfoKey::DateType, m_dateType, allocator);
}

void HDateControl::loadItemFromJson(const rapidjson::Value &value)
{
    HControlInfo::loadItemFromJson(value);
    int i = 0;
    bool b = false;
    // A missing flag leaves the current setting, which is not the same as reading false.
    if (HJson::readBool(value, ControlInfoKey::HasTime, &b))
        setHasTime(b);
    if (HJson::readInt(value, ControlInfoKey::DateType, &i))
        setDateType(i);
}

void HDateControl::setHasTime(bool hasTime) { assign(m_hasTime, hasTime); }
void HDateControl::setDateType(int type) { assign(m_dateType, type); }

// ---- HFileControl ----

void HFileControl::addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form) const
{
    // The limit and the file type are only carried along; neither is applied to a file here.
    HJson::addInt(value, ControlInfoKey::SizeLimit, m_sizeLimit, allocator);
    HJson::addString(value, ControlInfoKey::FileType, m_fileType, allocator);
}

void HFileControl::loadItemFromJson(const rapidjson::Value &value)
{
    HControlInfo::loadItemFromJson(value);
    int i = 0;
    QString s;
    if (HJson::readInt(value, ControlInfoKey::SizeLimit, &i))
        setSizeLimit(i);
    if (HJson::readString(value, ControlInfoKey::FileType, &s))
        setFileType(s);
}

void HFileControl::setSizeLimit(int limit) { assign(m_sizeLimit, limit); }
void HFileControl::setFileType(const QString &type) { assign(m_fileType, type); }

// ---- HDataDictControl ----

void HDataDictControl::addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form form) const
{
    // The source and field names go out in both forms; the list of custom texts is limited to the
    // stored one.
    HJson::addInt(value, ControlInfoKey::ComboDSType, m_comboDSType, allocator);
    HJson::addString(value, ControlInfoKey::DSName, m_dsName, allocator);
    HJson::addString(value, ControlInfoKey::KeyFieldName, m_keyFieldName, allocator);
    HJson::addString(value, ControlInfoKey::ShowFieldName, m_showFieldName, allocator);
    if (form == Form::FrontEnd)
        return; // the engine adds the choices
    // Written even when empty. On loading, an empty array counts like a missing one, so it does
    // not clear a list the control already holds.
    rapidjson::Value texts(rapidjson::kArrayType);
    for (const HKeyValue &kv : m_customComboTexts) {
        rapidjson::Value entry(rapidjson::kObjectType);
        HJson::addString(entry, ControlInfoKey::CKey, kv.key(), allocator);
        HJson::addString(entry, ControlInfoKey::CValue, kv.value(), allocator);
        texts.PushBack(entry, allocator);
    }
    value.AddMember(rapidjson::StringRef(ControlInfoKey::CustomComboTexts), texts, allocator);
}

void HDataDictControl::loadItemFromJson(const rapidjson::Value &value)
{
    HControlInfo::loadItemFromJson(value);
    int i = 0;
    QString s;
    // Sets where the choices come from, independent of the custom texts below: those are read
    // whatever the source type is.
    if (HJson::readInt(value, ControlInfoKey::ComboDSType, &i))
        setComboDSType(i);
    if (HJson::readString(value, ControlInfoKey::DSName, &s))
        setDSName(s);
    if (HJson::readString(value, ControlInfoKey::KeyFieldName, &s))
        setKeyFieldName(s);
    if (HJson::readString(value, ControlInfoKey::ShowFieldName, &s))
        setShowFieldName(s);
    const rapidjson::Value *texts = HJson::member(value, ControlInfoKey::CustomComboTexts);
    if (!texts || !texts->IsArray() || texts->Empty())
        return; // an empty list keeps the one held
    // Collected apart and handed over in one call, so the new list takes the place of the old one
    // and is not appended to it, unlike events. Order and repeated keys are kept as they come.
    QList<HKeyValue> list;
    for (const rapidjson::Value &entry : texts->GetArray()) {
        if (!entry.IsObject())
            continue;
        QString key;
        QString text;
        // An entry lacking its key or value is still added, with an empty text in that place.
        HJson::readString(entry, ControlInfoKey::CKey, &key);
        HJson::readString(entry, ControlInfoKey::CValue, &text);
        list.append(HKeyValue(key, text));
    }
    setCustomComboTexts(list);
}

// Changing the source type leaves the dataset name, the field names and the custom texts as they
// are, so the setters can be called in any order.
void HDataDictControl::setComboDSType(int type) { assign(m_comboDSType, type); }
void HDataDictControl::setDSName(const QString &name) { assign(m_dsName, name); }
void HDataDictControl::setKeyFieldName(const QString &name) { assign(m_keyFieldName, name); }
void HDataDictControl::setShowFieldName(const QString &name) { assign(m_showFieldName, name); }
