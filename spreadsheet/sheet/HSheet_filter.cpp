// Filter expressions: the script condition of a JSON array of data-filter
// conditions, and the range covering a list of expanded cells.
#include "spreadsheet/sheet/HSheet.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <climits>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"

namespace {

namespace Key {
constexpr char Arr[] = "Arr";
constexpr char IsAnd[] = "IsAnd";
constexpr char Type[] = "Type";
constexpr char FieldName[] = "FieldName";
constexpr char Opt[] = "Opt";
constexpr char DataType[] = "DataType";
constexpr char Value[] = "Value";
} // namespace Key

// Groups nested deeper than this yield nothing: real filters nest a few
// levels, and the limit keeps hostile input from exhausting the stack.
constexpr int s_maxGroupDepth = 64;

bool hasMemberText(const rapidjson::Value &obj, const char *key)
{
    QString unused;
    return HJson::readString(obj, key, &unused);
}

void appendUnicodeEscape(QString &out, ushort code)
{
    out += QStringLiteral("\\u");
    out += QString::number(code, 16).rightJustified(4, QLatin1Char('0'));
}

// A double-quoted script string literal that evaluates to exactly `text`.
// Besides what the script language requires (backslash, quote, line breaks,
// U+2028/U+2029), quotes of both kinds, "@" and the other control characters
// are written as \u escapes: later stages find strings by pairing raw double
// quotes (and check for single quotes beside them), and replace "@{field}"
// placeholders anywhere in the text, so none of these may appear raw inside
// the literal.
QString scriptStringLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const ushort code = ch.unicode();
        if (code == '\\')
            out += QStringLiteral("\\\\");
        else if (code == '\n')
            out += QStringLiteral("\\n");
        else if (code == '\r')
            out += QStringLiteral("\\r");
        else if (code < 0x20 || code == 0x7F || code == '"' || code == '\'' || code == '@'
                 || code == 0x2028 || code == 0x2029)
            appendUnicodeEscape(out, code);
        else
            out += ch;
    }
    out += QLatin1Char('"');
    return out;
}

// The condition's value as the expression writes it; false when "Value" is
// not of the type its data type needs.
bool conditionValue(const rapidjson::Value &obj, int dataType, QString &value)
{
    if (dataType == 5) {
        bool flag = false;
        if (!HJson::readBool(obj, Key::Value, &flag))
            return false;
        value = flag ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    }
    QString text;
    if (!HJson::readString(obj, Key::Value, &text))
        return false;
    switch (dataType) {
    case 1: // text
    case 4: // date
        value = scriptStringLiteral(text);
        break;
    case 6: // another field
        value = text.contains(QLatin1String("@{"))
            ? text
            : QStringLiteral("@{") + text + QLatin1Char('}');
        break;
    default: // numbers
        value = text;
        break;
    }
    return true;
}

// The operator's text for field placeholder f and written value v.
QString conditionText(int opt, const QString &f, const QString &v)
{
    switch (opt) {
    case 0:
        return f + QStringLiteral(" == ") + v;
    case 1:
        return f + QStringLiteral(" != ") + v;
    case 2:
        return f + QStringLiteral(" > ") + v;
    case 3:
        return f + QStringLiteral(" >= ") + v;
    case 4:
        return f + QStringLiteral(" < ") + v;
    case 5:
        return f + QStringLiteral(" <= ") + v;
    case 6:
        return QStringLiteral(" ISHEADSTRING(") + f + QLatin1Char(',') + v + QLatin1Char(')');
    case 7:
        return QStringLiteral(" !ISHEADSTRING(") + f + QLatin1Char(',') + v + QLatin1Char(')');
    case 8:
        return QStringLiteral(" ISLASTSTRING(") + f + QLatin1Char(',') + v + QLatin1Char(')');
    case 9:
        return QStringLiteral(" !ISLASTSTRING(") + f + QLatin1Char(',') + v + QLatin1Char(')');
    case 10:
        return QStringLiteral(" CONTAINS(") + f + QLatin1Char(',') + v + QLatin1Char(')');
    case 11:
        return QStringLiteral(" !CONTAINS(") + f + QLatin1Char(',') + v + QLatin1Char(')');
    case 12:
        return QStringLiteral(" CONTAINS(") + v + QLatin1Char(',') + f + QLatin1Char(')');
    case 13:
        return QStringLiteral(" !CONTAINS(") + v + QLatin1Char(',') + f + QLatin1Char(')');
    case 14: // not empty; the value is not used
        return f + QStringLiteral(" != \"\"");
    case 15:
        return QStringLiteral(" ISCONTAINSTRARRAY(") + f + QLatin1Char(',') + v
            + QLatin1Char(')');
    case 16:
        return QStringLiteral(" !ISCONTAINSTRARRAY(") + f + QLatin1Char(',') + v
            + QLatin1Char(')');
    default:
        return QString();
    }
}

QString filterStringOfArray(const rapidjson::Value &array, int depth);

// The body of one element's part; false when the element yields no part.
bool elementBody(const rapidjson::Value &element, int depth, QString &body)
{
    if (!element.IsObject())
        return false;

    // a group?
    if (const rapidjson::Value *arr = HJson::member(element, Key::Arr)) {
        if (!arr->IsArray())
            return false;
        if (!arr->Empty()) {
            if (!hasMemberText(element, Key::IsAnd) || depth >= s_maxGroupDepth)
                return false;
            body = QLatin1Char('(') + filterStringOfArray(*arr, depth + 1)
                + QLatin1Char(')');
            return true;
        }
        // an empty group counts as no group
    }

    QString type;
    if (!HJson::readString(element, Key::Type, &type) || !hasMemberText(element, Key::IsAnd))
        return false;
    if (type.toInt() == 1) // a ready expression, taken as it is
        return HJson::readString(element, Key::Value, &body);

    QString fieldName;
    QString opt;
    QString dataType;
    QString value;
    if (!HJson::readString(element, Key::FieldName, &fieldName)
        || !HJson::readString(element, Key::Opt, &opt)
        || !HJson::readString(element, Key::DataType, &dataType)
        || !conditionValue(element, dataType.toInt(), value))
        return false;
    const QString field = QStringLiteral("@{") + fieldName + QLatin1Char('}');
    body = QLatin1Char(' ') + conditionText(opt.toInt(), field, value);
    return true;
}

QString filterStringOfArray(const rapidjson::Value &array, int depth)
{
    QString result;
    bool first = true;
    for (const rapidjson::Value &element : array.GetArray()) {
        QString body;
        if (!elementBody(element, depth, body))
            continue;
        // The first part the array yields goes without its connector.
        if (!first) {
            QString isAnd;
            HJson::readString(element, Key::IsAnd, &isAnd);
            result += isAnd.toInt() == 1 ? QStringLiteral(" && ") : QStringLiteral(" || ");
        }
        result += body;
        first = false;
    }
    return result;
}

} // namespace

QString HSheet::getFilterStringByJson(const QString &json)
{
    const QByteArray utf8 = json.toUtf8();
    rapidjson::Document doc;
    // Groups deeper than the walk's limit are cut by the walk, not refused.
    if (!HJson::parse(doc, utf8, HJson::Unbounded) || !doc.IsArray())
        return QString();
    return filterStringOfArray(doc, 0);
}

QString HSheet::mergeExpandCellStr(const QString &text)
{
    if (!text.contains(QLatin1Char(',')))
        return text;
    int left = INT_MAX;
    int top = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MIN;
    const QStringList items = getStringListFromString(text, QLatin1Char(','));
    for (const QString &item : items) {
        const HCell cell = cellIndexToHCell(item);
        left = std::min(left, cell.x());
        top = std::min(top, cell.y());
        right = std::max(right, cell.x());
        bottom = std::max(bottom, cell.y());
    }
    return HCellToCellIndex(HCell(left, top)) + QLatin1Char(':')
        + HCellToCellIndex(HCell(right, bottom));
}
