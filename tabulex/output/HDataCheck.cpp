/*
 * Checks the values of one exported report page against the rules stored with it and collects the
 * cells that break them. generateCurrPageData loads cells, chains and rules; updateCurrPageData
 * then lays the submitted edits over the loaded values, and generateParamInfos fills the report's
 * parameters, which the rules read. checkExpressions judges the rules against this shared state
 * and fills m_invaildCells, while checkSubReportData repeats load, update and check in child
 * objects for embedded pages. exportInVaildCellToJson comes last: it evaluates the messages and
 * writes the tree's findings into one array.
 */
#include "tabulex/output/HDataCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <rapidjson/document.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HFileName.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HSheet.h"
#include "tabulex/data/HSqlGetDataCall.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTemplateLog.h"

using rapidjson::Value;

namespace {

namespace DataCheckKey {
// Page file
constexpr char Pages[] = "Pages";
constexpr char SheetName[] = "SheetName";
constexpr char Cells[] = "Cells";
// The cell's position on the page, as an integer array; readCell skips a cell without it.
constexpr char N[] = "N";
constexpr char SubReportSheetNames[] = "SubReportSheetNames";
constexpr char V[] = "V";
// The raw cell as a text "x,y", whereas RawCell below is an integer array.
constexpr char R[] = "R";
constexpr char CellRelation[] = "CellRelation";
constexpr char FirstCellRelation[] = "FirstCellRelation";
// An array of chains, each an array of objects with RawCell and DataType.
constexpr char RawCellChains[] = "RawCellChains";
constexpr char RawCell[] = "RawCell";
constexpr char DataType[] = "DataType";
constexpr char SheetDataCheckInfos[] = "SheetDataCheckInfos";
constexpr char DataCheckInfos[] = "DataCheckInfos";
constexpr char DataCheckItems[] = "DataCheckItems";
constexpr char DataCheckExpr[] = "DataCheckExpr";
constexpr char ErrorMessage[] = "ErrorMessage";
constexpr char ErrorType[] = "ErrorType";
// Update text
constexpr char UpdateSheetName[] = "sheetName";
// An update entry serves one sheet: updateData holds objects with x, y, v, r and pkValueFlag,
// deleteData the x and y of a record's first cell, and addRowCellRelation texts such as
// "3,7;4,7;".
constexpr char UpdateData[] = "updateData";
constexpr char DeleteData[] = "deleteData";
constexpr char AddRowCellRelation[] = "addRowCellRelation";
constexpr char X[] = "x";
constexpr char Y[] = "y";
constexpr char UpdateValue[] = "v";
constexpr char Raw[] = "r";
constexpr char PkValueFlag[] = "pkValueFlag";
// Parameter text
constexpr char ParamKey[] = "key";
// String, Int, Double, DateTime or Bool; generateParamInfos maps them to the parameter's data
// type.
constexpr char ParamDataType[] = "dataType";
constexpr char ParamValue[] = "value";
// Result
constexpr char InvaildCells[] = "invaildCells";
constexpr char Error[] = "error";
constexpr char Type[] = "type";
} // namespace Key

// The script's empty string literal, two quote marks, not an empty text: a condition like A1==''
// stays complete as ''=='' when A1 has no value.
const QString s_noValue = QStringLiteral("''");
const QString s_subReportSuffix = QStringLiteral(".json");

// Built once; matching on a shared const expression is thread-safe.
const QRegularExpression &referenceExpr()
{
    // A whole reference only: B3 is not part of AB3, B30 or a name like x_B3.
    static const QRegularExpression s_expr(
            QStringLiteral("(?<![A-Za-z0-9_])[A-Z]+\\d+(?![A-Za-z0-9_])"));
    return s_expr;
}

// The digit guards on both sides keep numbers whole: "3,7;13,7" gives 3,7 and 13,7, and no 3,7 is
// found inside 13,7.
const QRegularExpression &cellTextExpr()
{
    static const QRegularExpression s_expr(QStringLiteral("(?<!\\d)(\\d+),(\\d+)(?!\\d)"));
    return s_expr;
}

// The name cannot start with a digit, so @{1a} stays plain text. Users of a match cut the name out
// by dropping two characters in front and one behind, so a change to the delimiters must be
// carried there too.
const QRegularExpression &placeholderExpr()
{
    static const QRegularExpression s_expr(
            QStringLiteral("@\\{[A-Z|a-z|_]+[A-Z|a-z|0-9|_]*\\}"));
    return s_expr;
}

// A SQLGETDATA call as the designer wrote it; a number may also be a
// parameter placeholder, which becomes a checked number inside the call.
const QRegularExpression &sqlGetDataExpr()
{
    // Inverted greediness makes each quantifier take as little as it can, so two calls in one
    // expression match separately instead of as one long call. The dot also matches line breaks
    // because a query may span several lines.
    static const QRegularExpression s_expr = [] {
        const QString number = QStringLiteral("(?:\\d+|@\\{[A-Z|a-z|_]+[A-Z|a-z|0-9|_]*\\})");
        QRegularExpression re(QStringLiteral("SQLGETDATA\\(\\s*\".+\"\\s*,\\s*\".+\"\\s*,\\s*")
                                      + number + QStringLiteral("\\s*,\\s*") + number
                                      + QStringLiteral("\\s*,\\s*\\S+\\s*\\)"),
                              QRegularExpression::InvertedGreedinessOption
                                      | QRegularExpression::DotMatchesEverythingOption);
        // Compiles the pattern here, inside the one-time initialisation, rather than at its first
        // match.
        re.optimize();
        return re;
    }();
    return s_expr;
}

// "x,y" read at its first comma; false when either side is no number.
bool parseCellText(const QString &text, HCell *cell)
{
    // Blanks around the numbers are allowed, further commas are not: " 3 , 7" reads as (3,7),
    // while "3,7,9" fails because "7,9" is no number. On failure the caller's cell stays
    // untouched.
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    bool okX = false;
    bool okY = false;
    const int x = text.left(comma).trimmed().toInt(&okX);
    const int y = text.mid(comma + 1).trimmed().toInt(&okY);
    if (!okX || !okY)
        return false;
    *cell = HCell(x, y);
    return true;
}

// The counterpart of parseCellText: (3,7) becomes "3,7" without blanks. updateCurrPageData
// compares this form with the pieces of a relation text, so the two must be written alike.
QString cellText(const HCell &cell)
{
    return QString::number(cell.x()) + QLatin1Char(',') + QString::number(cell.y());
}

// The cells of a cell-list text, in order.
QList<HCell> cellsOf(const QString &text)
{
    QList<HCell> cells;
    auto it = cellTextExpr().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The pattern accepts digit runs of any length, but toInt fails past the int range; such a
        // pair is dropped and the rest of the list still counts.
        bool okX = false;
        bool okY = false;
        const int x = m.capturedRef(1).toInt(&okX);
        const int y = m.capturedRef(2).toInt(&okY);
        if (okX && okY)
            cells.append(HCell(x, y));
    }
    return cells;
}

// [x, y, ...]: the first two integers of the array. The page export
// writes the cell's further numbers after them.
bool readCellArray(const Value &obj, const char *key, HCell *cell)
{
    // The size is tested before the elements are indexed, since rapidjson does not allow indexing
    // past the end. A text or a fraction in either place makes the read fail and leaves the cell
    // untouched.
    const Value *n = HJson::member(obj, key);
    if (!n || !n->IsArray() || n->Size() < 2 || !(*n)[0].IsInt() || !(*n)[1].IsInt())
        return false;
    *cell = HCell((*n)[0].GetInt(), (*n)[1].GetInt());
    return true;
}

bool parseJson(const QByteArray &bytes, rapidjson::Document &doc)
{
    return HJson::parse(doc, bytes);
}

// Decides between quoted and bare literals. QVariant::Invalid, used where a value's type is not
// known, is no text type, so such a value can still become a number.
bool isTextType(QVariant::Type type)
{
    return type == QVariant::String || type == QVariant::Date || type == QVariant::Time
        || type == QVariant::DateTime;
}

// A submitted value as a script literal: texts and dates as strings, other
// types bare only when they are a plain number or true/false, else strings.
// An absent or empty value is ''.
QString valueLiteral(const QString *value, QVariant::Type type)
{
    if (!value || value->isEmpty())
        return s_noValue;
    if (isTextType(type))
        return HParamValue::scriptString(*value);
    // When scriptNumber gives nothing back, the value falls through to the quoted form at the end
    // instead of leaving a hole in the expression.
    if (HParamValue::isNumberText(*value)) {
        const QString number = HParamValue::scriptNumber(*value);
        if (!number.isEmpty())
            return number;
    }
    // Case matters here, unlike in paramScriptLiteral: "true" goes in bare, "True" as a string.
    if (*value == QLatin1String("true") || *value == QLatin1String("false"))
        return *value;
    return HParamValue::scriptString(*value);
}

// The same value written into a message, where an empty value of another
// than a text type reads 0. A plain message takes the value as it stands;
// an expression (asScript) takes its script literal.
QString messageLiteral(const QString &value, QVariant::Type type, bool asScript)
{
    // The condition is judged differently: there valueLiteral gives '' for the same empty number,
    // so a message can show 0 for a cell that the rule compared as ''.
    if (value.isEmpty())
        return isTextType(type) ? s_noValue : QStringLiteral("0");
    return asScript ? valueLiteral(&value, type) : value;
}

// A report parameter's value as a script literal: types 1 and 4 strings, 2
// and 3 plain numbers only, 5 true/false; anything else ''.
QString paramScriptLiteral(const HReportParam *param)
{
    const QString raw = param->rawValue();
    switch (param->dataType()) {
    case HReportParam::Text:
    case HReportParam::Date:
        return HParamValue::scriptString(raw);
    case HReportParam::Integer:
    case HReportParam::Decimal:
        if (HParamValue::isNumberText(raw)) {
            const QString number = HParamValue::scriptNumber(raw);
            if (!number.isEmpty())
                return number;
        }
        return s_noValue;
    case HReportParam::Boolean:
        // The result is the lower-case word whatever the case of the input: "TRUE" becomes true.
        if (raw.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("true");
        if (raw.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("false");
        return s_noValue;
    default:
        return s_noValue;
    }
}

// A whole reference or a parameter placeholder.
const QRegularExpression &referenceOrPlaceholderExpr()
{
    // Joined from the two patterns so that a change to either holds here too. The scan runs from
    // the left, so in @{B3} the placeholder is taken whole at its @ before the B3 inside could be
    // seen as a reference.
    static const QRegularExpression s_expr(
            referenceExpr().pattern() + QLatin1Char('|') + placeholderExpr().pattern());
    return s_expr;
}

// Replaces every whole reference outside double-quoted texts by its entry of
// refs (references without an entry stay) and, with params given, every
// parameter placeholder by its parameter's value: as it stands, or as its
// script literal (asScript); a placeholder without a parameter stays. One
// pass over the text as written: an inserted value is never scanned again,
// so neither a value that looks like a reference or a placeholder nor one
// holding quote marks can change what else is replaced.
QString substituteValues(const QString &text, const QMap<QString, QString> &refs,
                         const HReportParams *params, bool asScript)
{
    // With no values for references, only a placeholder can change the text, and that needs both
    // parameters and an "@{".
    if (refs.isEmpty() && (!params || !text.contains(QLatin1String("@{"))))
        return text;
    // Returns false to leave the token as written. For "@{year}", seven characters long, mid(2, 4)
    // gives the name "year".
    const auto replacement = [&](const QString &token, bool quoted, QString *out) {
        if (token.startsWith(QLatin1Char('@'))) {
            const QString name = token.mid(2, token.size() - 3);
            const HReportParam *param =
                    params ? params->at(params->containReportParam(name)) : nullptr;
            if (!param)
                return false;
            *out = asScript ? paramScriptLiteral(param) : param->rawValue();
            return true;
        }
        // The quote test comes after the placeholder branch on purpose of the rule above: inside
        // quotes a reference stays, but a placeholder is still replaced.
        const auto found = refs.constFind(token);
        if (quoted || found == refs.cend())
            return false;
        *out = *found;
        return true;
    };
    QString out;
    out.reserve(text.size());
    int pos = 0;
    const int n = text.size();
    while (pos < n) {
        const int open = text.indexOf(QLatin1Char('"'), pos);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char('"'), open + 1);
        // An unpaired quote protects nothing.
        const int plainEnd = close < 0 ? n : open;
        // Handles the plain stretch up to the next quotation, then the quotation with both its
        // marks. In A1>"A1" the first stretch is A1> (positions 0 to 2) and the second "A1" (3 to
        // 6), so only the first A1 is replaced.
        for (const bool quoted : {false, true}) {
            if (quoted && close < 0)
                break;
            const int from = quoted ? open : pos;
            const int to = quoted ? close + 1 : plainEnd;
            // The plain stretch is empty when the text starts with a quotation or when two of them
            // adjoin.
            if (to <= from)
                continue;
            // Matching a cut-out stretch is equivalent to matching in place: the cuts lie at quote
            // marks, which are not name characters, so the pattern's look-around decides the same
            // way.
            const QString stretch = text.mid(from, to - from);
            int last = 0;
            auto it = referenceOrPlaceholderExpr().globalMatch(stretch);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                QString value;
                // The copy position stays behind, so the unreplaced token is copied along with the
                // text in front of the next replacement or with the tail.
                if (!replacement(m.captured(0), quoted, &value))
                    continue;
                out += stretch.midRef(last, m.capturedStart(0) - last);
                out += value;
                last = m.capturedEnd(0);
            }
            out += stretch.midRef(last);
        }
        // Without a closed quotation the plain stretch already ran to the end of the text.
        if (close < 0)
            break;
        pos = close + 1;
    }
    return out;
}

// Placeholders are left alone here because parseDataCheckExpr has put the parameters into the
// condition by the time its references are replaced.
QString substituteReferences(const QString &text, const QMap<QString, QString> &values)
{
    return substituteValues(text, values, nullptr, false);
}

// Replaces the placeholders of the text by their script literals in one
// pass; a name without a
// parameter becomes unknown (or stays when unknown is null).
QString substituteParams(const QString &text, const HReportParams *params,
                         const QString *unknown)
{
    // Unlike substituteValues, this looks at neither references nor quote marks, so it can be run
    // on the pieces between and inside SQLGETDATA calls.
    if (!text.contains(QLatin1String("@{")))
        return text;
    QString out;
    int last = 0;
    auto it = placeholderExpr().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(0).mid(2, m.capturedLength(0) - 3);
        const HReportParam *param = params ? params->at(params->containReportParam(name)) : nullptr;
        QString replacement;
        if (param)
            replacement = paramScriptLiteral(param);
        else if (unknown)
            replacement = *unknown;
        else
            continue;
        out += text.midRef(last, m.capturedStart(0) - last);
        out += replacement;
        last = m.capturedEnd(0);
    }
    out += text.midRef(last);
    return out;
}

// Distinct references in the order they first appear: "A1+B2+A1" gives A1, B2. checkExpression
// picks the chain by this order. References inside quoted texts are listed as well.
QStringList referencesOf(const QString &text)
{
    QStringList refs;
    auto it = referenceExpr().globalMatch(text);
    while (it.hasNext()) {
        const QString ref = it.next().captured(0);
        if (!refs.contains(ref))
            refs.append(ref);
    }
    return refs;
}

} // namespace

// The report is borrowed: the destructor does not delete it, and the checks of sub-reports are
// created with the same pointer.
HDataCheck::HDataCheck(HTabulex *report)
    : m_report(report)
{
}

HDataCheck::~HDataCheck()
{
    // Balances the addMallocCount made for each child in checkSubReportData. Deleting a child
    // deletes its own children in turn.
    for (HDataCheck *sub : qAsConst(m_subReportChecks)) {
        delete sub;
        minusMallocCount();
    }
}

void HDataCheck::setSheetName(const QString &name)
{
    if (m_sheetName != name)
        m_sheetName = name;
}

void HDataCheck::setPath(const QString &path)
{
    if (m_path != path)
        m_path = path;
}

void HDataCheck::setParams(const QString &params)
{
    if (m_params != params)
        m_params = params;
}

void HDataCheck::setUpdateData(const QString &update)
{
    if (m_updateData != update)
        m_updateData = update;
}

void HDataCheck::setMissionID(const QString &id)
{
    if (m_missionID != id)
        m_missionID = id;
}

// The callers also return the id, but checkSubReportData does not look at that result, so for a
// sub-report's page this call is how a load failure gets out.
void HDataCheck::reportError(int id, const QString &message)
{
    if (!m_report)
        return;
    m_report->exportErrorInfoFile(id, message);
    m_report->setErrorID(id);
}

// ---- Page data ----

void HDataCheck::addPageCell(const HCell &raw, const HCell &cell)
{
    // One raw cell can stand for many page cells, since a template row is repeated for each
    // record; the list keeps them in the order they were read.
    m_rawToPageCells[raw].append(cell);
    // The first raw cell given for a page cell stays, even if a later update names another.
    if (!m_pageToRawCell.contains(cell))
        m_pageToRawCell.insert(cell, raw);
}

// Files one cell of the page under the maps used by the rules. A cell needs a position and a raw
// cell to take part in checks; nothing is stored until the tests for these and for the value's
// type have passed.
void HDataCheck::readCell(const Value &cell)
{
    HCell at;
    if (!readCellArray(cell, DataCheckKey::N, &at))
        return;
    // The presence of this member alone makes it a sub-report cell: it gets no value and no raw
    // cell, and of several names only the first is used.
    if (const Value *names = HJson::member(cell, DataCheckKey::SubReportSheetNames)) {
        if (names->IsArray() && !names->Empty() && (*names)[0].IsString())
            m_subReportCells.insert(at, HJson::toQString((*names)[0]));
        return;
    }
    QString rawText;
    HCell raw;
    if (!HJson::readString(cell, DataCheckKey::R, &rawText) || !parseCellText(rawText, &raw))
        return;
    const Value *value = HJson::member(cell, DataCheckKey::V);
    if (value && !value->IsString())
        return;
    addPageCell(raw, at);
    // A cell without a value (not editable) keeps none: the rules read it as ''.
    if (value)
        m_values.insert(at, HJson::toQString(*value));
    QString text;
    // Two views of one record. Its first cell keeps a list such as "2,3;3,3;", and the cells named
    // there point back to it with a relation such as "1,3". checkExpressionByRecord follows the
    // second to reach the first.
    HCell relation;
    if (HJson::readString(cell, DataCheckKey::CellRelation, &text) && parseCellText(text, &relation))
        m_cellRelations.insert(at, relation);
    if (HJson::readString(cell, DataCheckKey::FirstCellRelation, &text))
        m_firstCellRelations.insert(at, text);
}

// Loads a page file into this object and returns 0 or the error reported. Nothing is cleared
// beforehand and chains and rules are appended, so use a fresh object for each page, as
// checkSubReportData does.
int HDataCheck::generateCurrPageData(const QString &fileName)
{
    const QFileInfo info(fileName);
    // Kept because the files of sub-reports are looked for in the same folder.
    setPath(info.path());
    if (!info.exists()) {
        reportError(ErrorPageMissing, QStringLiteral("数据校验的报表页文件不存在。"));
        return ErrorPageMissing;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        reportError(ErrorPageUnreadable, QStringLiteral("读取数据校验文件失败。"));
        return ErrorPageUnreadable;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    rapidjson::Document doc;
    const Value *pages = nullptr;
    if (parseJson(bytes, doc) && doc.IsObject())
        pages = HJson::member(doc, DataCheckKey::Pages);
    // The tests run from left to right and guard the index at the end. Only the first entry of the
    // array is read as the page.
    if (!pages || !pages->IsArray() || pages->Empty() || !(*pages)[0].IsObject()) {
        reportError(ErrorPageFormat, QStringLiteral("数据校验当前页数据格式错误。"));
        return ErrorPageFormat;
    }
    const Value &page = (*pages)[0];

    QString name;
    HJson::readString(page, DataCheckKey::SheetName, &name);
    setSheetName(name);
    // Needed only for the data types of cells outside a chain; a null sheet leaves those values
    // without a type.
    m_sheet = m_report ? m_report->getSheetByName(name) : nullptr;

    if (const Value *cells = HJson::member(page, DataCheckKey::Cells); cells && cells->IsArray()) {
        for (const Value &element : cells->GetArray()) {
            // A cell comes either as an object or as a text that itself holds the cell's JSON.
            // Such a text is parsed into its own document, which has to live until readCell is
            // done with it; one that does not parse is skipped.
            if (element.IsString()) {
                rapidjson::Document cellDoc;
                const QByteArray text(element.GetString(), int(element.GetStringLength()));
                if (parseJson(text, cellDoc))
                    readCell(cellDoc);
            } else {
                readCell(element);
            }
        }
    }

    if (const Value *chains = HJson::member(page, DataCheckKey::RawCellChains);
        chains && chains->IsArray()) {
        for (const Value &chain : chains->GetArray()) {
            if (!chain.IsArray())
                continue;
            // Maps each raw cell of the chain to its data type, later used to choose between
            // quoted and bare literals. An entry lacking either part is left out of the chain.
            QMap<HCell, QVariant::Type> types;
            for (const Value &entry : chain.GetArray()) {
                HCell raw;
                int type = 0;
                if (readCellArray(entry, DataCheckKey::RawCell, &raw)
                    && HJson::readInt(entry, DataCheckKey::DataType, &type))
                    types.insert(raw, QVariant::Type(type));
            }
            m_chains.append(types);
        }
    }

    // The file lists rules by sheet and only those for this page's sheet are taken, so the sheet
    // name has to be set before this point.
    if (const Value *sheets = HJson::member(doc, DataCheckKey::SheetDataCheckInfos);
        sheets && sheets->IsArray()) {
        for (const Value &entry : sheets->GetArray()) {
            QString sheetName;
            const Value *infos = HJson::member(entry, DataCheckKey::DataCheckInfos);
            if (!HJson::readString(entry, DataCheckKey::SheetName, &sheetName) || sheetName != m_sheetName
                || !infos || !infos->IsArray())
                continue;
            for (const Value &infoObj : infos->GetArray()) {
                const Value *items = HJson::member(infoObj, DataCheckKey::DataCheckItems);
                if (!items || !items->IsArray())
                    continue;
                // An item needs both an expression and a message. A rule left without items is
                // still appended and simply has nothing to check.
                HDataCheckInfo rule;
                for (const Value &itemObj : items->GetArray()) {
                    QString expr;
                    QString message;
                    if (!HJson::readString(itemObj, DataCheckKey::DataCheckExpr, &expr)
                        || !HJson::readString(itemObj, DataCheckKey::ErrorMessage, &message))
                        continue;
                    // As the template reader: the type is optional.
                    int type = HDBStyle::DataCheckErrorType_Default;
                    HJson::readInt(itemObj, DataCheckKey::ErrorType, &type);
                    HDataCheckItem item;
                    item.setDataCheckExpr(expr);
                    item.setErrorMessage(message);
                    item.setErrorType(static_cast<HDBStyle::HDataCheckErrorType>(type));
                    rule.dataCheckItemList().append(item);
                }
                m_rules.append(rule);
            }
        }
    }
    return 0;
}

// Collects the raw cells that belong to no chain; the map serves as a set and its false means
// nothing. It reads the loaded cells and chains, so it has to follow generateCurrPageData, and it
// has to precede updateCurrPageData, whose deletions spare the cells listed here.
void HDataCheck::generateCellsWithoutChain()
{
    for (auto it = m_rawToPageCells.cbegin(); it != m_rawToPageCells.cend(); ++it) {
        bool inChain = false;
        for (const QMap<HCell, QVariant::Type> &chain : qAsConst(m_chains)) {
            if (chain.contains(it.key())) {
                inChain = true;
                break;
            }
        }
        if (!inChain)
            m_cellsWithoutChain.insert(it.key(), false);
    }
}

int HDataCheck::updateCurrPageData(const QString &update)
{
    // Kept so that checkSubReportData can hand the same text to the sub-reports' checks.
    setUpdateData(update);
    rapidjson::Document doc;
    // A text that is no JSON array counts as no edits, and the page is checked with the values it
    // was loaded with.
    if (!parseJson(update.toUtf8(), doc) || !doc.IsArray())
        return 0;

    // Within an entry, values go in first, then deleted records come out, then the relations of
    // added rows. A value sent for a chained cell listed in a deleted record therefore goes with
    // it, while a relation added for the same first cell stays.
    for (const Value &sheetObj : doc.GetArray()) {
        QString name;
        if (!HJson::readString(sheetObj, DataCheckKey::UpdateSheetName, &name) || name != m_sheetName)
            continue;

        if (const Value *updates = HJson::member(sheetObj, DataCheckKey::UpdateData);
            updates && updates->IsArray()) {
            for (const Value &u : updates->GetArray()) {
                int x = 0;
                int y = 0;
                QString value;
                if (!HJson::readInt(u, DataCheckKey::X, &x) || !HJson::readInt(u, DataCheckKey::Y, &y)
                    || !HJson::readString(u, DataCheckKey::UpdateValue, &value))
                    continue;
                // The raw cell sent along makes a cell known that the page did not have, such as
                // one in a row added by the user. Without it only the value is stored.
                const HCell cell(x, y);
                QString rawText;
                HCell raw;
                if (HJson::readString(u, DataCheckKey::Raw, &rawText) && parseCellText(rawText, &raw))
                    addPageCell(raw, cell);
                // With the flag at 1 an existing value wins: a page value "7" stays when "9" is
                // sent. A cell that has no value yet takes "9" in either case.
                int keep = 0;
                const bool keepOld = HJson::readInt(u, DataCheckKey::PkValueFlag, &keep) && keep == 1;
                if (!m_values.contains(cell) || !keepOld)
                    m_values.insert(cell, value);
            }
        }

        if (const Value *deletes = HJson::member(sheetObj, DataCheckKey::DeleteData);
            deletes && deletes->IsArray()) {
            for (const Value &d : deletes->GetArray()) {
                int x = 0;
                int y = 0;
                if (!HJson::readInt(d, DataCheckKey::X, &x) || !HJson::readInt(d, DataCheckKey::Y, &y))
                    continue;
                const HCell first(x, y);
                // A record is deleted by its first cell; a position that starts no record is
                // ignored.
                const auto relation = m_firstCellRelations.find(first);
                if (relation == m_firstCellRelations.end())
                    continue;
                // Copied before the erase, which destroys the map's own text.
                const QString text = *relation;
                m_firstCellRelations.erase(relation);
                for (const HCell &cell : cellsOf(text)) {
                    // Cells outside a chain are not part of the repeated rows, so they keep their
                    // values even if the record's list names them.
                    const auto raw = m_pageToRawCell.constFind(cell);
                    if (raw == m_pageToRawCell.cend() || m_cellsWithoutChain.contains(*raw))
                        continue;
                    m_cellRelations.remove(cell);
                    auto list = m_rawToPageCells.find(*raw);
                    if (list != m_rawToPageCells.end()) {
                        // Takes out each occurrence, since addPageCell appends without looking for
                        // an earlier one.
                        list->removeAll(cell);
                        if (list->isEmpty())
                            m_rawToPageCells.erase(list);
                    }
                    // Has to come after the last use of raw, which points into this map and is
                    // invalid once the entry is gone.
                    m_pageToRawCell.remove(cell);
                    m_values.remove(cell);
                }
            }
        }

        if (const Value *adds = HJson::member(sheetObj, DataCheckKey::AddRowCellRelation);
            adds && adds->IsArray()) {
            for (const Value &a : adds->GetArray()) {
                if (!a.IsString())
                    continue;
                const QString text = HJson::toQString(a);
                const QList<HCell> cells = cellsOf(text);
                if (cells.isEmpty())
                    continue;
                const HCell first = cells.first();
                // Whole cell texts only: dropping "3,7;" must leave "13,7;".
                const QString firstText = cellText(first);
                // Rebuilds the list without its first cell: "3,7;13,7;4,7;" becomes "13,7;4,7;". A
                // last piece without a semicolon is copied as it is, even if it is the first cell;
                // that does no harm because a record is a set and holds its first cell anyway.
                QString rest;
                const QStringList pieces = text.split(QLatin1Char(';'));
                for (int i = 0; i < pieces.size(); ++i) {
                    const bool terminated = i + 1 < pieces.size();
                    if (terminated && pieces.at(i) == firstText)
                        continue;
                    rest += pieces.at(i);
                    if (terminated)
                        rest += QLatin1Char(';');
                }
                m_firstCellRelations.insert(first, rest);
                // Starts at 1 because the first cell is recognised by its own entry in
                // m_firstCellRelations and needs no pointer to itself.
                for (int i = 1; i < cells.size(); ++i)
                    m_cellRelations.insert(cells.at(i), first);
            }
        }
    }
    return 0;
}

int HDataCheck::generateParamInfos(const QString &params)
{
    setParams(params);
    if (!m_report)
        return 0;
    // The old parameters go before the new text is parsed, so a text that is no array leaves the
    // report with none.
    m_report->clearReportParams();
    rapidjson::Document doc;
    if (!parseJson(params.toUtf8(), doc) || !doc.IsArray())
        return 0;
    HReportParams *set = m_report->getReportParams();
    for (const Value &obj : doc.GetArray()) {
        QString key;
        if (!HJson::readString(obj, DataCheckKey::ParamKey, &key))
            continue;
        QString value;
        HJson::readString(obj, DataCheckKey::ParamValue, &value);
        QString type;
        HJson::readString(obj, DataCheckKey::ParamDataType, &type);
        auto *param = new HReportParam(set);
        param->setName(key);
        param->setValue(value);
        // With another type name the parameter keeps the data type it was created with.
        if (type == QLatin1String("String"))
            param->setDataType(HReportParam::Text);
        else if (type == QLatin1String("Int"))
            param->setDataType(HReportParam::Integer);
        else if (type == QLatin1String("Double"))
            param->setDataType(HReportParam::Decimal);
        else if (type == QLatin1String("DateTime"))
            param->setDataType(HReportParam::Date);
        else if (type == QLatin1String("Bool"))
            param->setDataType(HReportParam::Boolean);
        set->addReportParam(param);
    }
    return 0;
}

// Appends to the caller's list without clearing it, and a cell named twice is added twice, unlike
// in referencesOf.
void HDataCheck::searchChangedCell(const QString &text, QList<HCell> &cells)
{
    auto it = referenceExpr().globalMatch(text);
    while (it.hasNext())
        cells.append(HSheet::cellIndexToHCell(it.next().captured(0)));
}

// ---- Rules ----

QString HDataCheck::parseDataCheckExpr(const QString &expr, QString *written)
{
    // Starts as the full expression; the loop below blanks the SQLGETDATA calls in it, so cells
    // named only inside a call do not count as cells of the rule.
    if (written)
        *written = expr;
    const HReportParams *params = m_report ? m_report->getReportParams() : nullptr;
    // The calls are found in the text as written, before any value is in:
    // a value can then neither end a call early nor start one.
    QString out;
    // Everything is copied from expr piece by piece: the text between calls with its parameters
    // put in, then the call's result. Results are never searched for placeholders.
    int last = 0;
    // Lives for one expression, so a look-up written twice in it runs once.
    QMap<QString, QString> results;
    auto it = sqlGetDataExpr().globalMatch(expr);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += substituteParams(expr.mid(last, m.capturedStart(0) - last), params, &s_noValue);
        // As many blanks as the call had characters: the positions of later matches come from expr
        // and must still fit this text.
        if (written)
            written->replace(m.capturedStart(0), m.capturedLength(0),
                             QString(m.capturedLength(0), QLatin1Char(' ')));
        // The call's connection and query keep their references as
        // written: the query binds each value where it stands (no value
        // becomes query text); its column, row and default take them as
        // script literals.
        const QString written = m.captured(0);
        // From here to the end of the loop body, written is the call's own text and hides the out
        // parameter, so the blanking has to stay above. The text is split where the query ends,
        // because only the part behind it gets parameters as literals here.
        const int end = HSqlGetDataCall::queryEnd(written);
        const QString call = written.left(end)
                + substituteParams(written.mid(end), params, &s_noValue);
        // Looked up after the parameters are in, so two calls that differ only in placeholders
        // with equal values share one result.
        auto found = results.constFind(call);
        if (found == results.cend())
            found = results.insert(call, HDBExpandEngine::evaluateSql(m_report, call));
        out += *found;
        last = m.capturedEnd(0);
    }
    out += substituteParams(expr.mid(last), params, &s_noValue);
    return out;
}

// Judges one rule item and returns false if it failed for at least one record. The cells it names
// decide whether it is judged once for each record of a chain or once for the page.
bool HDataCheck::checkExpression(const QString &expr, const QString &message,
                                 HDBStyle::HDataCheckErrorType errorType)
{
    // The cells a rule names are those of the texts as written: a value put
    // in (a parameter's, a look-up's) that reads as a reference names none.
    // The message keeps its placeholders; they go in with its cells' values.
    QString written;
    QString condition = parseDataCheckExpr(expr, &written);
    // Done after parameters and look-ups are in, so line breaks brought along by their values go
    // too.
    condition.remove(QLatin1Char('\n'));
    condition.remove(QLatin1Char('\r'));
    // The blank keeps the two texts apart: A1 followed directly by B2 would read A1B2, which holds
    // no whole reference. Cells named only in the message count too, so they are flagged and get
    // their values shown.
    written += QLatin1Char(' ') + message;
    // Otherwise a parameter called A1, written @{A1}, would name a cell.
    written.remove(placeholderExpr());

    // The list keeps the order of the text for choosing the chain; the map is the same cells as a
    // set for quick look-up.
    QList<HCell> refs;
    QMap<HCell, bool> referenced;
    for (const QString &ref : referencesOf(written)) {
        const HCell cell = HSheet::cellIndexToHCell(ref);
        refs.append(cell);
        referenced.insert(cell, true);
    }

    // The chain: the first one holding the first referenced raw cell of
    // this page.
    int chainIndex = -1;
    // References without page cells are passed over. With A1+B2, where A1 is not on the page and
    // B2 is in the second chain, the second chain is used. The first reference that is on the page
    // settles it: the break ends the search whether a chain was found or not.
    for (const HCell &cell : qAsConst(refs)) {
        if (m_rawToPageCells.value(cell).isEmpty())
            continue;
        for (int i = 0; i < m_chains.size(); ++i) {
            if (m_chains.at(i).contains(cell)) {
                chainIndex = i;
                break;
            }
        }
        break;
    }
    if (chainIndex < 0)
        return checkExpressionByNoChain(condition, referenced, message, errorType);

    const QMap<HCell, QVariant::Type> &chain = m_chains.at(chainIndex);
    // The referenced chain cell with the most page cells sets the records to check: if A3 has five
    // and B3 three, five records are visited. At equal length the one named first stays.
    const QList<HCell> *mainCells = nullptr;
    for (const HCell &cell : qAsConst(refs)) {
        if (!chain.contains(cell))
            continue;
        const auto list = m_rawToPageCells.constFind(cell);
        if (list != m_rawToPageCells.cend() && (!mainCells || list->size() > mainCells->size()))
            mainCells = &*list;
    }
    const QList<HCell> cells = mainCells ? *mainCells : QList<HCell>();
    return checkExpressionByRecord(condition, chain, referenced, cells, message, errorType);
}

bool HDataCheck::checkExpressionByRecord(const QString &expr,
                                         const QMap<HCell, QVariant::Type> &chain,
                                         const QMap<HCell, bool> &referenced,
                                         const QList<HCell> &mainCells, const QString &message,
                                         HDBStyle::HDataCheckErrorType errorType)
{
    // Goes on after a failure, so the cells of each failing record are flagged and not just those
    // of the first.
    bool result = true;
    for (const HCell &main : mainCells) {
        // Finds the record of the main cell: it is either a first cell itself or points to one. A
        // main cell with neither relation belongs to no record and is passed over.
        HCell first = main;
        if (!m_firstCellRelations.contains(main)) {
            const auto relation = m_cellRelations.constFind(main);
            if (relation == m_cellRelations.cend() || !m_firstCellRelations.contains(*relation))
                continue;
            first = *relation;
        }
        QMap<HCell, bool> record;
        // Put in explicitly, since the list may leave the first cell out, as it does for added
        // rows.
        record.insert(first, true);
        for (const HCell &cell : cellsOf(m_firstCellRelations.value(first)))
            record.insert(cell, true);

        // Substituted cells with the value put in and its type.
        QMap<HCell, QPair<QString, QVariant::Type>> substituted;
        // Keyed by the reference as it stands in the rule, while substituted is keyed by page
        // cell: the one fills the condition, the other tells which cells to flag.
        QMap<QString, QString> literals;
        for (auto it = record.cbegin(); it != record.cend(); ++it) {
            const auto raw = m_pageToRawCell.constFind(it.key());
            if (raw == m_pageToRawCell.cend() || !referenced.contains(*raw))
                continue;
            const auto value = m_values.constFind(it.key());
            const QString *text = value == m_values.cend() ? nullptr : &*value;
            const QVariant::Type type = chain.value(*raw, QVariant::Invalid);
            const QString ref = HSheet::HCellToCellIndex(*raw);
            // If a record holds two page cells of one raw cell, the first in map order supplies
            // the value, yet both are flagged on failure.
            if (!literals.contains(ref))
                literals.insert(ref, valueLiteral(text, type));
            substituted.insert(it.key(), qMakePair(text ? *text : QString(), type));
        }
        // Referenced cells outside the chain, such as one in a page header, give the value of
        // their first page cell to each record. A cell that is not on the page or has no value
        // reads '' and is not flagged.
        for (auto it = referenced.cbegin(); it != referenced.cend(); ++it) {
            if (chain.contains(it.key()))
                continue;
            QString literal = s_noValue;
            const QList<HCell> pages = m_rawToPageCells.value(it.key());
            if (!pages.isEmpty()) {
                const auto value = m_values.constFind(pages.first());
                if (value != m_values.cend()) {
                    literal = valueLiteral(&*value, QVariant::Invalid);
                    substituted.insert(pages.first(), qMakePair(*value, QVariant::Invalid));
                }
            }
            const QString ref = HSheet::HCellToCellIndex(it.key());
            if (!literals.contains(ref))
                literals.insert(ref, literal);
        }

        const QString condition = substituteReferences(expr, literals);
        // Starts as true, so a condition that is empty or begins with an equals sign is not judged
        // and counts as met.
        bool truth = true;
        if (!condition.isEmpty() && !condition.startsWith(QLatin1Char('=')))
            HPyExpr::judgeExpr(condition, truth);
        if (truth)
            continue;

        const HInvaildCellInfo info = failedMessage(message, substituted, errorType);
        // The cells of the record that supplied values share one message. The map holds one entry
        // for a cell, so a later rule that fails on it replaces the earlier finding.
        for (auto it = substituted.cbegin(); it != substituted.cend(); ++it)
            m_invaildCells.insert(it.key(), info);
        result = false;
    }
    return result;
}

HInvaildCellInfo HDataCheck::failedMessage(
        const QString &message, const QMap<HCell, QPair<QString, QVariant::Type>> &substituted,
        HDBStyle::HDataCheckErrorType errorType) const
{
    // Builds the message twice from the same values: once as text to show, once with script
    // literals for runInvaildCellErrorMessage to evaluate. A text value abc goes into the first
    // bare and into the second as a string literal.
    QMap<QString, QString> plain;
    QMap<QString, QString> script;
    for (auto it = substituted.cbegin(); it != substituted.cend(); ++it) {
        const auto raw = m_pageToRawCell.constFind(it.key());
        if (raw == m_pageToRawCell.cend())
            continue;
        const QString ref = HSheet::HCellToCellIndex(*raw);
        // The first page cell in map order wins, as for the literals of a chain's cells, so the
        // message shows the value the condition was judged with.
        if (plain.contains(ref))
            continue;
        plain.insert(ref, messageLiteral(it->first, it->second, false));
        script.insert(ref, messageLiteral(it->first, it->second, true));
    }
    const HReportParams *params = m_report ? m_report->getReportParams() : nullptr;
    return HInvaildCellInfo(int(errorType), substituteValues(message, plain, params, false),
                            substituteValues(message, script, params, true));
}

bool HDataCheck::checkExpressionByNoChain(const QString &expr, const QMap<HCell, bool> &referenced,
                                          const QString &message,
                                          HDBStyle::HDataCheckErrorType errorType)
{
    // Judges the condition once, with the first page cell of each reference. A reference without a
    // page cell or a value gets no literal here and stays in the condition as written.
    QMap<HCell, QPair<QString, QVariant::Type>> substituted;
    QMap<QString, QString> literals;
    for (auto it = referenced.cbegin(); it != referenced.cend(); ++it) {
        const QList<HCell> pages = m_rawToPageCells.value(it.key());
        if (pages.isEmpty())
            continue;
        const auto value = m_values.constFind(pages.first());
        if (value == m_values.cend())
            continue;
        // Without the page's sheet the value has no type.
        QVariant::Type type = QVariant::Invalid;
        if (m_sheet) {
            if (const HCellData *data = m_sheet->getCellDataPConst(it.key().x(), it.key().y()))
                type = data->getDataType();
        }
        // The brackets keep the value one operand: with A1 at -3, 5-A1 reads 5-(-3).
        literals.insert(HSheet::HCellToCellIndex(it.key()),
                        QLatin1Char('(') + valueLiteral(&*value, type) + QLatin1Char(')'));
        substituted.insert(pages.first(), qMakePair(*value, type));
    }

    bool truth = true;
    HPyExpr::judgeExpr(substituteReferences(expr, literals), truth);
    if (truth)
        return true;

    // With no cell to point at, the failure is filed under (0,0) so that it still reaches the
    // result. There is one such place for a sheet, so a later failure of this kind replaces an
    // earlier one.
    if (substituted.isEmpty()) {
        m_invaildCells.insert(HCell(0, 0), failedMessage(message, substituted, errorType));
        return false;
    }
    const HInvaildCellInfo info = failedMessage(message, substituted, errorType);
    for (auto it = substituted.cbegin(); it != substituted.cend(); ++it)
        m_invaildCells.insert(it.key(), info);
    return false;
}

// Runs each item of each rule even after a failure, because the export lists what the whole run
// put into m_invaildCells. Page data, edits and parameters have to be in place before.
bool HDataCheck::checkExpressions()
{
    bool result = true;
    for (const HDataCheckInfo &rule : qAsConst(m_rules)) {
        for (const HDataCheckItem &item : rule.dataCheckItemList()) {
            if (!checkExpression(item.dataCheckExpr(), item.errorMessage(), item.errorType()))
                result = false;
        }
    }
    return result;
}

// Loads, updates and checks the page behind each sub-report cell, then goes down into that page's
// own sub-reports. It uses the path and the update text stored by generateCurrPageData and
// updateCurrPageData, so both come first.
bool HDataCheck::checkSubReportData()
{
    bool result = true;
    for (auto it = m_subReportCells.cbegin(); it != m_subReportCells.cend(); ++it) {
        // A page that names itself or a page above it as its sub-report
        // would be checked without end: a sheet or page file already on the
        // way down is not entered again.
        const QString file = safeFileNamePart(it.value());
        // Walks from this page up to the topmost one. If page A embeds B and B names A, the walk
        // from B reaches A, finds the name and skips the cell. Two cells naming the same
        // sub-report side by side are no cycle, and both are checked.
        bool cycle = false;
        for (const HDataCheck *up = this; up && !cycle; up = up->m_parent)
            cycle = up->m_sheetName == it.value() || up->m_subReportFile == file;
        if (cycle)
            continue;
        auto *sub = new HDataCheck(m_report);
        addMallocCount();
        sub->m_parent = this;
        sub->m_subReportFile = file;
        // From here the destructor owns the child, and exportInVaildCellToJson finds its results
        // through this list.
        m_subReportChecks.append(sub);
        sub->generateCurrPageData(m_path + QLatin1Char('/') + file + s_subReportSuffix);
        sub->updateCurrPageData(m_updateData);
        // Both calls are made before the results are joined; written inside one condition, a
        // failed item would keep the nested sub-reports from being checked.
        const bool items = sub->checkExpressions();
        const bool pages = sub->checkSubReportData();
        if (!items || !pages)
            result = false;
    }
    return result;
}

void HDataCheck::runInvaildCellErrorMessage()
{
    const QString infinite = m_report ? m_report->showInfiniteStr() : QString();
    // Once set, no further message is evaluated and the warning is not logged again.
    bool spent = false;
    for (auto it = m_invaildCells.begin(); it != m_invaildCells.end(); ++it) {
        QString result;
        if (it->expression().isEmpty())
            continue;
        // The evaluated messages are kept together until the result file is
        // written: they count against the report's bound on computed values
        // as formula results do. Past it the rest keep their rule's text.
        if (!spent && HPyExpr::runCalcExpr(it->expression(), QString(), result, infinite)
            && (!m_report || m_report->chargeResultChars(result.size()))) {
            // The length is charged only after a successful evaluation, so a message that cannot
            // be evaluated uses up nothing of the bound.
            it->setEvaluated(result);
            continue;
        }
        // An evaluation that merely failed does not end up here: only that one message falls back
        // to its plain text, and the next is tried again.
        if (!spent && m_report && m_report->resultCharsSpent()) {
            spent = true;
            qCWarning(lcTemplate).noquote()
                << QStringLiteral("sheet \"%1\": the data check's messages passed the bound on "
                                  "computed values; the rest show their rules' own text")
                       .arg(m_sheetName);
        }
        it->setEvaluated(it->message());
    }
}

void HDataCheck::exportInVaildCellToJson(
        Value &array, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator)
{
    // Evaluates the messages before they are written, within the bound that the report shares with
    // its sub-reports.
    runInvaildCellErrorMessage();
    // An array that already has entries is kept, because sub-reports write into the one their
    // parent started.
    if (!array.IsArray())
        array.SetArray();
    // A sheet without findings adds no object, so the array stays empty when the whole tree
    // passes.
    if (!m_invaildCells.isEmpty()) {
        Value cells(rapidjson::kArrayType);
        for (auto it = m_invaildCells.cbegin(); it != m_invaildCells.cend(); ++it) {
            Value cell(rapidjson::kObjectType);
            HJson::addInt(cell, DataCheckKey::X, it.key().x(), allocator);
            HJson::addInt(cell, DataCheckKey::Y, it.key().y(), allocator);
            HJson::addString(cell, DataCheckKey::Error, it->message(), allocator);
            HJson::addInt(cell, DataCheckKey::Type, it->errorType(), allocator);
            // rapidjson moves the value into the array and leaves cell null, which is why a new
            // one is built in each round.
            cells.PushBack(cell, allocator);
        }
        Value obj(rapidjson::kObjectType);
        HJson::addString(obj, DataCheckKey::UpdateSheetName, m_sheetName, allocator);
        // The key is only referenced, not copied, which is fine for a constant that lives as long
        // as the program. The cells are moved into the object.
        obj.AddMember(rapidjson::StringRef(DataCheckKey::InvaildCells), cells, allocator);
        array.PushBack(obj, allocator);
    }
    // The children add their own objects behind this sheet's, with the same allocator, since
    // values of one rapidjson document have to share it.
    for (HDataCheck *sub : qAsConst(m_subReportChecks))
        sub->exportInVaildCellToJson(array, allocator);
}
