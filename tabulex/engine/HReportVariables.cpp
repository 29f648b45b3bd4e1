#include "tabulex/engine/HReportVariables.h"

#include <QRegularExpression>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HParamValue.h"

namespace {

namespace ReportVariablesKey {
constexpr char ReportVars[] = "ReportVars";
constexpr char Name[] = "K";
constexpr char Value[] = "V";
} // namespace Key

// "##" and a name of ASCII word characters, as long as it goes: "##ab" is
// one match, never "##a" followed by "b".
const QRegularExpression &variableExpr()
{
    static const QRegularExpression e(QStringLiteral("##[A-Za-z0-9_]+"));
    return e;
}

// The text as the inside of a script string literal of either quote: the
// escapes of a double-quoted literal, and single quotes as \u0027, so no
// character of it can close the literal it is written into.
QString literalInside(const QString &text)
{
    const QString quoted = HParamValue::scriptString(text);
    QString inside = quoted.mid(1, quoted.size() - 2);
    inside.replace(QLatin1Char('\''), QLatin1String("\\u0027"));
    return inside;
}

} // namespace

HReportVariables::HReportVariables(HTabulex *owner)
    : m_owner(owner)
{
}

// ---- JSON and string forms ----

void HReportVariables::readArray(const rapidjson::Value &array)
{
    if (!array.IsArray())
        return;
    for (const rapidjson::Value &entry : array.GetArray()) {
        if (!entry.IsObject())
            continue;
        QString name;
        if (!HJson::readString(entry, ReportVariablesKey::Name, &name) || name.isEmpty())
            continue;
        QString text;
        const rapidjson::Value *value = HJson::member(entry, ReportVariablesKey::Value);
        if (value) {
            // A value of another type is no definition: leave the entry out
            // rather than guess a text for it.
            if (!value->IsString())
                continue;
            text = HJson::toQString(*value);
        }
        m_variables.insert(name, text);
    }
}

void HReportVariables::loadFromJsonObj(rapidjson::Value &object)
{
    m_variables.clear();
    m_computed.clear();
    if (const rapidjson::Value *array = HJson::member(object, ReportVariablesKey::ReportVars))
        readArray(*array);
}

void HReportVariables::saveToJsonObj(rapidjson::Value &object,
                                     rapidjson::Document::AllocatorType &allocator) const
{
    if (!object.IsObject() || m_variables.isEmpty())
        return;
    rapidjson::Value array(rapidjson::kArrayType);
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it) {
        rapidjson::Value entry(rapidjson::kObjectType);
        HJson::addString(entry, ReportVariablesKey::Name, it.key(), allocator);
        HJson::addString(entry, ReportVariablesKey::Value, it.value(), allocator);
        array.PushBack(entry, allocator);
    }
    object.AddMember(rapidjson::StringRef(ReportVariablesKey::ReportVars), array, allocator);
}

void HReportVariables::saveJsonToStr(QString &out) const
{
    rapidjson::Document doc(rapidjson::kArrayType);
    auto &allocator = doc.GetAllocator();
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it) {
        rapidjson::Value entry(rapidjson::kObjectType);
        HJson::addString(entry, ReportVariablesKey::Name, it.key(), allocator);
        HJson::addString(entry, ReportVariablesKey::Value, it.value(), allocator);
        doc.PushBack(entry, allocator);
    }
    out = QString::fromUtf8(HJson::toCompactJson(doc));
}

void HReportVariables::loadJsonfromStr(const QString &text)
{
    m_variables.clear();
    m_computed.clear();
    const QByteArray utf8 = text.toUtf8();
    rapidjson::Document doc;
    if (HJson::parse(doc, utf8))
        readArray(doc);
}

// ---- Computing and substituting ----

void HReportVariables::calcReportVars(HDBExpandEngine *engine)
{
    const QString infinite = m_owner ? m_owner->showInfiniteStr() : QString();
    m_computed.clear();
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it) {
        const QString &definition = it.value();
        if (definition.isEmpty() || !definition.startsWith(QLatin1Char('=')))
            continue; // plain text keeps the text it has
        // The evaluator resolves the data-set and SQL calls and takes the
        // report parameters in as script literals: a parameter value is
        // never read as a reference or as code. Earlier variables (name
        // order) are read with their computed values.
        QString text = definition;
        if (engine)
            engine->parseExpression(nullptr, text, 0, true, false, false);
        QString result;
        if (HPyExpr::runCalcExpr(text, QString(), result, infinite))
            m_computed.insert(it.key(), { definition, result });
        else
            m_computed.insert(it.key(), { definition, it.key() });
    }
}

bool HReportVariables::isComputed(const QString &name) const
{
    const auto c = m_computed.constFind(name);
    return c != m_computed.cend() && c->definition == m_variables.value(name);
}

QString HReportVariables::value(const QString &name) const
{
    return isComputed(name) ? m_computed.value(name).value : m_variables.value(name);
}

void HReportVariables::replaceReportVars(QString &text) const
{
    replaceReportVars(text, nullptr);
}

void HReportVariables::replaceReportVars(
    QString &text, const std::function<QString(const QString &)> &wrapComputed) const
{
    if (m_variables.isEmpty() || !text.contains(QLatin1String("##")))
        return;
    // One pass from left to right: each match is replaced whole, and what a
    // value brings in is not searched again.
    QString out;
    int done = 0;
    QRegularExpressionMatchIterator it = variableExpr().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(0);
        const auto definition = m_variables.constFind(name);
        if (definition == m_variables.cend())
            continue;
        out += text.midRef(done, m.capturedStart(0) - done);
        if (isComputed(name)) {
            const QString inside = literalInside(m_computed.value(name).value);
            out += wrapComputed ? wrapComputed(inside) : inside;
        } else {
            out += *definition;
        }
        done = m.capturedEnd(0);
    }
    if (done == 0)
        return;
    out += text.midRef(done);
    text = out;
}
