// The parameter files of the front end's parameter bar: the XML form into a
// byte array and the compact JSON form, each carrying every choice of every
// combo level as the data sources give it now. Template texts (custom
// lists, infinite-tree texts, show and root expressions) and the values
// read from the database are outside input: JSON is checked before it is
// read, a parent value enters a level query only as text inside the
// author's quotes, and parameter values reach a script only as literals.
// Runs on the report object's thread.
#include "tabulex/template/HReportParams.h"

#include <QByteArray>
#include <QDomDocument>
#include <QSaveFile>
#include <QTextStream>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HFieldValues.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParamJson_p.h"

namespace {

namespace ReportParamsFilesKey {
using namespace HReportParamKeys;
// These names serve as XML tags and as JSON member names. The direct AddMember calls wrap them in
// rapidjson::StringRef, which keeps the pointer and copies nothing, so a name used there must have
// static storage, as these arrays do; a temporary string would dangle inside the document.
constexpr char Root[] = "HReportParams";
constexpr char ParamOption[] = "ParamOption";
constexpr char ParamCountByRow[] = "ParamCountByRow";
constexpr char LeftMargin[] = "LeftMargin";
constexpr char TopMargin[] = "TopMargin";
constexpr char ParamInterval[] = "ParamInterval";
constexpr char SearchByDefaultParam[] = "SearchByDefaultParam";
constexpr char IsShowParamToolBar[] = "IsShowParamToolBar";
constexpr char ReportParam[] = "ReportParam";
constexpr char IsShow[] = "IsShow";
constexpr char LowerLabelName[] = "labelName";
constexpr char ParamType[] = "ParamType";
constexpr char Influence[] = "Influence";
constexpr char Node[] = "Node";
constexpr char NodeData[] = "NodeData";
constexpr char ActualFieldData[] = "ActualFieldData";
constexpr char ShowFieldData[] = "ShowFieldData";
constexpr char Deepest[] = "Deepest";
constexpr char InfiniteComboTreeData[] = "InfiniteComboTreeData";
constexpr char RootId[] = "RootId";
constexpr char ParamToolbar[] = "ParamToolbar";
// Members of a custom-list element.
constexpr char ShowText[] = "ShowText";
constexpr char ActualText[] = "ActualText";
// Members of an infinite combo-tree text and of its rows.
constexpr char IdColumn[] = "IdColumn";
constexpr char PidColumn[] = "PidColumn";
constexpr char NameColumn[] = "NameColumn";
constexpr char RowId[] = "I";
constexpr char RowParent[] = "P";
constexpr char RowName[] = "N";
} // namespace Key

// The reserved reference name through which a level's query reads the choice above it.
// parentInserts searches for exactly "@{parentNodeValue}", case included; any other spelling is
// not taken as the parent's place.
const QString s_parentReference = QStringLiteral("parentNodeValue");


using HJson::addBool;
using HJson::addInt;
using HJson::addString;
using HReportParamJson::addNameList;
using rapidjson::Value;
using Allocator = HReportParams::JsonAllocator;

// Sorts the result codes of this class: 0 goes on, 2001, 2002 and 3001 stop, and a code such as
// 10001 counts as a warning and goes on. The floor itself, 10000, still stops.
bool isFailure(int result)
{
    return result != 0 && result <= HReportParams::WarningFloor;
}

// Which lists a parameter's entry carries, by control type and combo
// data-source type (1: the combo tree, 2: the custom text).
bool hasJsonCascade(const HReportParam &p)
{
    // Only the control type and the source type are tested here. Callers must also check
    // getComboTree, since a parameter that passes can still hold no tree.
    switch (p.controlType()) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 10:
    case 15:
    case 16:
        return p.comboDSType() == 1;
    default:
        return false;
    }
}

// The XML form carries the tree of types 4, 5 and 16 whatever their source
// type, and the others' as the JSON form does.
bool hasXmlCascade(const HReportParam &p)
{
    // A type 4 control with source type 2, for example, writes its tree into the XML form but not
    // into the JSON form. A type 2 control needs source type 1 in both.
    const int type = p.controlType();
    return type == 4 || type == 5 || type == 16 || hasJsonCascade(p);
}

bool hasCustomList(const HReportParam &p)
{
    // Source type 2 here excludes source type 1 in hasJsonCascade, so a JSON entry receives its
    // "Node" from one of the two at most. That matters because rapidjson's AddMember does not look
    // for an existing member of the same name.
    switch (p.controlType()) {
    case 2:
    case 3:
    case 15:
    case 16:
        return p.comboDSType() == 2;
    default:
        return false;
    }
}

constexpr int InfiniteTreeControl = 14;

QString flagText(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Where the query as written holds "@{parentNodeValue}", with the parent
// value that goes there: bound by its own kind (written as '@{parentNodeValue}'
// it is bound as that text), and inside an inline expression as its script
// literal. The query's other values go in around these in the same pass.
// code is the field type code of the parent value's column.
QVector<HQueryInsert> parentInserts(const QString &query, const QVariant &parent, qint64 code)
{
    const QString mark = QLatin1String("@{") + s_parentReference + QLatin1Char('}');
    // Both forms of the value are prepared once: the bound one for a mark in the plain query, the
    // script literal for a mark inside an inline expression. Every insert carries the same pair.
    const HQueryLiteral value { { HFieldValues::boundValue(parent, code) },
                                HFieldValues::joinForScript({ parent }) };
    QVector<HQueryInsert> inserts;
    // Searching on from behind the whole mark yields inserts that ascend and never overlap, as
    // replaceParamsStr demands. In "pid=@{parentNodeValue} or x=@{parentNodeValue}" the mark is 18
    // characters long: the first is found at 4, the search resumes at 22 and the second is found
    // at 28. A query without the mark gives an empty list.
    for (int at = query.indexOf(mark); at >= 0; at = query.indexOf(mark, at + mark.size()))
        inserts.append({ at, int(mark.size()), value });
    return inserts;
}

// The text member key of obj, or the empty text when it is absent or no text.
QString textOrEmpty(const Value &obj, const char *key)
{
    QString text;
    HJson::readString(obj, key, &text);
    return text;
}

// The parameter file writes the font colour as its colour text.
void addFont(Value &obj, const HBaseReportParam &item, Allocator &allocator)
{
    // The shared addFont takes the colour as a finished JSON value, so the caller decides its
    // form; here that is the text from colorToString.
    Value color = HJson::stringValue(colorToString(item.fontColor()), allocator);
    HReportParamJson::addFont(obj, item, color, allocator);
}

// The template's members of the button, then its font and background.
Value buttonObject(const HReportParamLabel &button, Allocator &allocator)
{
    Value obj = HReportParamJson::buttonObject(button, allocator);
    addFont(obj, button, allocator);
    addString(obj, ReportParamsFilesKey::BKColor, colorToString(button.bkColor()), allocator);
    return obj;
}

// Replaces "Deepest" of the parameter's object, keeping the other members'
// order.
void setDeepest(Value &entry, const QString &text, Allocator &allocator)
{
    // EraseMember shifts the later members down and so keeps their order, where RemoveMember would
    // move the last one into the gap. The new value is then added at the end. Each deeper level
    // calls this again, so first choices "44", "4401" and "440103" on three levels leave "440103".
    const auto it = entry.FindMember(ReportParamsFilesKey::Deepest);
    if (it != entry.MemberEnd())
        entry.EraseMember(it);
    addString(entry, ReportParamsFilesKey::Deepest, text, allocator);
}

// Grows the bounds by a visible item of the bar.
void extendBounds(const HBaseReportParam &item, int &width, int &height)
{
    // The bounds are the far edges measured from 0, not the extent between items: a visible item
    // at x 10 with width 100 raises the width to at least 110. A hidden item changes nothing.
    if (!item.isVisible())
        return;
    width = qMax(width, item.x() + item.width());
    height = qMax(height, item.y() + item.height());
}

QDomElement appendText(QDomDocument &doc, QDomElement &parent, const char *tag,
                       const QString &text)
{
    QDomElement element = doc.createElement(QLatin1String(tag));
    // As a text node the content is escaped when the document is saved, so a "<" or "&" in a
    // database value cannot break the XML.
    element.appendChild(doc.createTextNode(text));
    parent.appendChild(element);
    return element;
}

bool parseJson(const QString &text, rapidjson::Document &doc)
{
    // rapidjson::Document reads UTF-8 by default, while QString holds UTF-16, hence the
    // conversion. Callers must test the result before they look at doc.
    const QByteArray utf8 = text.toUtf8();
    return HJson::parse(doc, utf8);
}

int writeFile(HTabulex *report, const QString &path, const QByteArray &bytes,
              const QString &message)
{
    QSaveFile file(path);
    // The order of the three calls carries the guarantee: commit, which puts the new file in
    // place, is reached only when every byte was accepted. Otherwise the QSaveFile is destroyed
    // uncommitted and its temporary file is discarded.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size() && file.commit())
        return 0;
    // Without a report object the failure is not reported anywhere, but the caller still gets the
    // error code.
    if (report) {
        report->exportErrorInfoFile(HReportParams::ErrorParamFile, message);
        report->setErrorID(HReportParams::ErrorParamFile);
    }
    return HReportParams::ErrorParamFile;
}

} // namespace

// ---- Shared steps ----

void HReportParams::beginWriting()
{
    // The cache key holds the parent value but not the values of other parameters, so rows kept
    // from an earlier writing could belong to other values. The counter restarts here too and is
    // left alone at the end of a writing, so that lastWritingQueryCount can be read afterwards.
    m_levelRows.clear();
    m_queryCount = 0;
}

// The parameter is hidden in two cases: the expression holds an "@{" that is no reference, or it
// evaluates to false. An empty expression, a missing script engine and a failed evaluation all
// give "1", so a rule that cannot be judged leaves the parameter visible.
QString HReportParams::showText(HReportParam &param)
{
    QString expr = param.showControlExprStr();
    if (expr.isEmpty())
        return flagText(true);
    // Values go in as script literals: a value holding a quote or a
    // backslash stays one string and can never add code to the condition.
    if (!replaceParamsForScript(expr))
        return flagText(false);
    bool truth = false;
    if (!g_pScriptEngine || !HPyExpr::judgeExpr(expr, truth))
        return flagText(true);
    return flagText(truth);
}

int HReportParams::levelChoices(const HComboTreeNode &node, const QVariant &parentValue,
                                qint64 parentCode, QList<QVariant> &actual,
                                QList<QVariant> &shown, qint64 &actualCode)
{
    // Cleared first, so that every early return leaves a defined code. The two lists are filled
    // only when rows were found; callers pass them in empty.
    actualCode = 0;
    // A missing report object or source list ends up as a null source. Past the check below
    // m_owner is therefore known to be set, and the engine calls use it without another test.
    const HDataSource *source =
            m_owner && m_owner->dataSourceList() ? m_owner->dataSourceList()->find(node.dsName())
                                                 : nullptr;
    if (!source)
        return 1;

    // The copy keeps the query as written: the parent value and the other
    // values go in with the load and the look-up, in one pass each.
    HDataSource copy(*source);
    // The inserts are offsets into the query as written. They fit only as long as that text is
    // unchanged, so nothing may be substituted into the copy's query before the load and the
    // look-up receive them.
    const QVector<HQueryInsert> placed = parentInserts(source->queryStr(), parentValue, parentCode);
    // The query as written and the parent value it binds, if it binds one
    // (the other values stay for the whole writing).
    QString filled = source->queryStr();
    // All inserts carry the same value, so the first one stands for them all. The kind goes into
    // the key beside the text, which keeps two values of equal text but different kind apart. With
    // no insert the key is the same for every parent: 50 parent choices over such a level cost one
    // load and one look-up instead of 50 of each.
    if (!placed.isEmpty()) {
        const HBoundValue &bound = placed.first().value.values.first();
        filled += QLatin1Char('\n');
        filled += QLatin1Char(bound.kind);
        filled += bound.text;
    }

    // A query run before in this writing gives the same rows: the cascade
    // repeats a level's query for every parent choice, and a level that
    // does not read the parent value would otherwise run it each time.
    const QString cacheKey = copy.connName() + QLatin1Char('\n') + filled
            + QLatin1Char('\n') + QString::number(node.actualFieldIndex()) + QLatin1Char('\n')
            + QString::number(node.showFieldIndex()) + QLatin1Char('\n')
            + node.actualFieldName() + QLatin1Char('\n') + node.showFieldName();
    // The key also names the connection and the two columns by index and by name. Levels that
    // share a query but show or return different columns thus get separate entries, because the
    // look-up's result depends on those columns.
    auto cached = m_levelRows.constFind(cacheKey);
    if (cached == m_levelRows.cend()) {
        LevelRows rows;
        HDBExpandEngine engine(m_owner->getCurrDBSheet());
        ++m_queryCount;
        // The load comes first and the look-up runs only after it succeeded. Both receive the same
        // inserts, and each is counted as a query of its own.
        rows.loadResult = engine.copyTableToList(copy, m_owner, placed);
        if (rows.loadResult == 0) {
            ++m_queryCount;
            rows.lookupResult = HDBExpandEngine::getDatasetByKey(
                    m_owner, rows.map, copy, placed, node.actualFieldIndex(),
                    node.showFieldIndex(), node.actualFieldName(), node.showFieldName(),
                    &rows.actualCode);
        }
        // Failures are stored like rows, so a query that failed once is not run again in this
        // writing when another parent choice or parameter arrives at the same key.
        cached = m_levelRows.insert(cacheKey, rows);
    }
    if (cached->loadResult != 0)
        return ErrorLevelLoad;
    // A failed look-up is told apart from an empty one: 1 makes the caller write nothing, while 0
    // with empty lists, returned just below for an empty map, makes it write an empty "Node".
    if (cached->lookupResult != 0)
        return 1;
    const QMap<QString, QList<QVariant>> &map = cached->map;
    if (map.isEmpty())
        return 0;
    actualCode = cached->actualCode;
    // Key "0" holds the actual values and "1" the shown ones. A map {"0": [1, 2], "1": ["A", "B"]}
    // gives the pairs 1/A and 2/B; a map with one entry serves as both, giving 1/1 and 2/2. The
    // lists are handed out by value, so nothing the caller keeps points into the cache while
    // deeper levels insert into it.
    actual = map.value(QStringLiteral("0"), map.first());
    shown = map.size() == 1 ? actual : map.value(QStringLiteral("1"));
    return 0;
}

// ---- XML form ----

int HReportParams::saveXMLToStream(QByteArray &bytes)
{
    QMap<QString, QStringList> influence;
    // Runs before anything is built or reset, so a parameter that depends on itself costs no query
    // and leaves bytes as they were. The map it fills supplies the "Influence" elements further
    // down.
    int result = checkDependence(influence);
    if (isFailure(result))
        return result;
    beginWriting();

    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QLatin1String(ReportParamsFilesKey::Root));
    doc.appendChild(root);

    QDomElement option = doc.createElement(QLatin1String(ReportParamsFilesKey::ParamOption));
    root.appendChild(option);
    // Without a report object "ParamOption" is still written, but empty.
    if (m_owner) {
        appendText(doc, option, ReportParamsFilesKey::ParamCountByRow, QString::number(m_owner->paramCountByRow()));
        appendText(doc, option, ReportParamsFilesKey::LeftMargin, QString::number(m_owner->leftMarginParamBar()));
        appendText(doc, option, ReportParamsFilesKey::TopMargin, QString::number(m_owner->topMarginParamBar()));
        appendText(doc, option, ReportParamsFilesKey::ParamInterval, QString::number(m_owner->paramInterval()));
        appendText(doc, option, ReportParamsFilesKey::SearchByDefaultParam,
                   flagText(m_owner->isSearchByDefaultParam()));
    }

    // Copied: a parameter list that changed while it is walked would leave
    // the walk pointing at freed entries.
    const QList<HReportParam *> params = m_params;
    for (HReportParam *p : params) {
        if (p->isSystemParam())
            continue;
        QDomElement entry = doc.createElement(QLatin1String(ReportParamsFilesKey::ReportParam));
        root.appendChild(entry);
        appendText(doc, entry, ReportParamsFilesKey::IsShow, showText(*p));
        appendText(doc, entry, ReportParamsFilesKey::ParamName, p->name());
        appendText(doc, entry, ReportParamsFilesKey::LowerLabelName, p->label().labelName());
        appendText(doc, entry, ReportParamsFilesKey::Width, QString::number(p->width()));
        appendText(doc, entry, ReportParamsFilesKey::DateType, QString::number(p->dateType()));
        appendText(doc, entry, ReportParamsFilesKey::ParamType, QString::number(p->controlType()));
        appendText(doc, entry, ReportParamsFilesKey::DataType, QString::number(p->dataType()));
        appendText(doc, entry, ReportParamsFilesKey::IsAffectParams, flagText(p->isAffectedParams()));
        // Must come before defaultValue is read in the next step, so that the file carries the
        // computed default.
        p->calcDefaultValue();
        appendText(doc, entry, ReportParamsFilesKey::DefaultValue, p->defaultValue());

        // A kind that calls for the cascade but holds no tree writes no
        // "Node": there is no level to read.
        if (hasXmlCascade(*p) && p->getComboTree()) {
            // The recursion addresses the levels by depth, so the tree's nodes are laid out in a
            // plain list. The nodes still belong to the tree; the list only borrows them for this
            // parameter.
            QList<HComboTreeNode *> levels;
            for (int i = 0; i < p->getComboTree()->count(); ++i)
                levels.append(p->getComboTree()->at(i));
            // The top level has no choice above it, which the null value and the column code 0
            // express.
            QVariant none;
            const int cascade = saveDatasetToDomElement(doc, entry, levels, 0, none, 0);
            // The first non-zero result is kept and the loop goes on, so one source that cannot be
            // loaded does not keep the remaining parameters out of the document. The caller gets
            // complete bytes together with the error.
            if (result == 0)
                result = cascade;
        }
        if (hasCustomList(*p))
            saveCustomTextToDomElement(doc, entry, p->comboCustomText());
        // If the combo data of the parameters city and shop both read this one, the element holds
        // "city,shop". A parameter that influences none gets no element.
        const auto influenced = influence.constFind(p->name());
        if (influenced != influence.cend())
            appendText(doc, entry, ReportParamsFilesKey::Influence, influenced->join(QLatin1Char(',')));
    }

    // A fresh array replaces bytes: writing over a longer old content from
    // its start would leave the old tail behind the document.
    QByteArray out;
    QTextStream stream(&out, QIODevice::WriteOnly);
    // In Qt 5 a QTextStream otherwise writes in the locale's encoding. EncodingFromTextStream
    // makes the saved declaration follow the stream's codec, so declaration and bytes agree only
    // while this is set before the save.
    stream.setCodec("UTF-8");
    doc.save(stream, 4, QDomNode::EncodingFromTextStream);
    // The stream buffers its output; copying out before the flush could lose the end of the
    // document.
    stream.flush();
    bytes = out;
    m_levelRows.clear();
    return result;
}

// Works depth first: each choice becomes a "NodeData", and the next level runs with that choice as
// parent and hangs its own "Node" inside it. With provinces 44 and 11 above a city level, the
// cities of 44 are complete before 11 is started. Going past the last level, or meeting a null
// node, ends the descent with 0.
int HReportParams::saveDatasetToDomElement(QDomDocument &doc, QDomElement &parent,
                                           QList<HComboTreeNode *> &levels, int level,
                                           QVariant &parentValue, qint64 parentCode)
{
    if (level < 0 || level >= levels.size() || !levels.at(level))
        return 0;
    QList<QVariant> actual;
    QList<QVariant> shown;
    qint64 code = 0;
    const int found = levelChoices(*levels.at(level), parentValue, parentCode, actual, shown, code);
    if (found == ErrorLevelLoad)
        return ErrorLevelLoad;
    if (found != 0)
        return 0;

    // Attached before the loop, so a level that was read but has no choices leaves an empty
    // "Node". When a deeper load fails, the choices written up to then stay in the document.
    QDomElement node = doc.createElement(QLatin1String(ReportParamsFilesKey::Node));
    parent.appendChild(node);
    int result = 0;
    for (int i = 0; i < actual.size(); ++i) {
        QDomElement data = doc.createElement(QLatin1String(ReportParamsFilesKey::NodeData));
        node.appendChild(data);
        appendText(doc, data, ReportParamsFilesKey::ActualFieldData, actual.at(i).toString());
        // value(i) gives an empty variant where the shown list is shorter than the actual one, and
        // so an empty text; at(i) would read outside the list.
        appendText(doc, data, ReportParamsFilesKey::ShowFieldData, shown.value(i).toString());
        if (level + 1 < levels.size()) {
            QVariant value = actual.at(i);
            // The code passed on is that of this level's actual column, so the child query binds
            // the parent value by the kind of the column it came from. A failure ends the whole
            // cascade, not just this branch.
            result = saveDatasetToDomElement(doc, data, levels, level + 1, value, code);
            if (isFailure(result))
                return result;
        }
    }
    return result;
}

void HReportParams::saveCustomTextToDomElement(QDomDocument &doc, QDomElement &parent,
                                               const QString &customText)
{
    // Created before the text is parsed, so a text that is no valid JSON array still leaves an
    // empty "Node" behind.
    QDomElement node = doc.createElement(QLatin1String(ReportParamsFilesKey::Node));
    parent.appendChild(node);
    rapidjson::Document list;
    if (!parseJson(customText, list) || !list.IsArray())
        return;
    for (const Value &element : list.GetArray()) {
        if (!element.IsObject())
            continue;
        QDomElement data = doc.createElement(QLatin1String(ReportParamsFilesKey::NodeData));
        node.appendChild(data);
        appendText(doc, data, ReportParamsFilesKey::ActualFieldData, textOrEmpty(element, ReportParamsFilesKey::ActualText));
        appendText(doc, data, ReportParamsFilesKey::ShowFieldData, textOrEmpty(element, ReportParamsFilesKey::ShowText));
    }
}

int HReportParams::saveXMLToFile(const QString &path)
{
    QByteArray bytes;
    const int result = saveXMLToStream(bytes);
    // A failed level load also returns here, before the file is touched, so an older file at that
    // path survives. A warning passes on to the writing and is returned after it.
    if (isFailure(result))
        return result;
    if (writeFile(m_owner, path, bytes, QStringLiteral("写报表参数XML失败。")) != 0)
        return ErrorParamFile;
    return result;
}

// ---- JSON form ----

int HReportParams::saveJsonToStream(QByteArray &bytes)
{
    QMap<QString, QStringList> influence;
    int result = checkDependence(influence);
    if (isFailure(result))
        return result;
    beginWriting();

    rapidjson::Document doc(rapidjson::kObjectType);
    // Every value built below takes its memory from this one allocator and is moved, not copied,
    // into the document. A value made with another allocator could not be attached this way, and
    // none may outlive doc.
    Allocator &allocator = doc.GetAllocator();

    Value option(rapidjson::kObjectType);
    if (m_owner) {
        // The bar's measures are written as texts, as in the XML form; only IsShowParamToolBar is
        // a number.
        addString(option, ReportParamsFilesKey::ParamCountByRow, QString::number(m_owner->paramCountByRow()),
                  allocator);
        addString(option, ReportParamsFilesKey::LeftMargin, QString::number(m_owner->leftMarginParamBar()),
                  allocator);
        addString(option, ReportParamsFilesKey::TopMargin, QString::number(m_owner->topMarginParamBar()),
                  allocator);
        addString(option, ReportParamsFilesKey::ParamInterval, QString::number(m_owner->paramInterval()),
                  allocator);
        addString(option, ReportParamsFilesKey::SearchByDefaultParam, flagText(m_owner->isSearchByDefaultParam()),
                  allocator);
        addInt(option, ReportParamsFilesKey::IsShowParamToolBar, m_owner->isShowParamToolBar() ? 1 : 0, allocator);
    }
    doc.AddMember(rapidjson::StringRef(ReportParamsFilesKey::ParamOption), option, allocator);

    const bool linkage = m_owner && m_owner->isRepaintParamsMode();
    int barWidth = 0;
    int barHeight = 0;
    Value list(rapidjson::kArrayType);
    const QList<HReportParam *> params = m_params;
    for (HReportParam *p : params) {
        if (p->isSystemParam())
            continue;
        // An empty export list lets every parameter through. The test stands ahead of the bounds
        // and the cascade, so a parameter left out neither widens the bar nor runs a query.
        if (!m_needExportParamList.isEmpty() && !m_needExportParamList.contains(p->name()))
            continue;
        const HReportParamLabel &label = p->label();
        extendBounds(*p, barWidth, barHeight);
        extendBounds(label, barWidth, barHeight);

        Value entry(rapidjson::kObjectType);
        addString(entry, ReportParamsFilesKey::IsShow, showText(*p), allocator);
        addString(entry, ReportParamsFilesKey::ParamName, p->name(), allocator);
        addInt(entry, ReportParamsFilesKey::X, p->x(), allocator);
        addInt(entry, ReportParamsFilesKey::Y, p->y(), allocator);
        addInt(entry, ReportParamsFilesKey::Width, p->width(), allocator);
        addInt(entry, ReportParamsFilesKey::Height, p->height(), allocator);
        addBool(entry, ReportParamsFilesKey::Visible, p->isVisible(), allocator);
        addInt(entry, ReportParamsFilesKey::DateType, p->dateType(), allocator);
        addBool(entry, ReportParamsFilesKey::EnterSearch, p->isEnterSearch(), allocator);
        addBool(entry, ReportParamsFilesKey::AllowMutliSel, p->isAllowMutliSel(), allocator);
        addInt(entry, ReportParamsFilesKey::LabelX, label.x(), allocator);
        addInt(entry, ReportParamsFilesKey::LabelY, label.y(), allocator);
        addInt(entry, ReportParamsFilesKey::LabelWidth, label.width(), allocator);
        addInt(entry, ReportParamsFilesKey::LabelHeight, label.height(), allocator);
        addBool(entry, ReportParamsFilesKey::LabelVisible, label.isVisible(), allocator);
        addString(entry, ReportParamsFilesKey::LabelName, label.labelName(), allocator);
        // The label's text is written twice, under the shared LabelName key and under "labelName",
        // the key the XML form uses too.
        addString(entry, ReportParamsFilesKey::LowerLabelName, label.labelName(), allocator);
        addFont(entry, label, allocator);
        addString(entry, ReportParamsFilesKey::BKColor, colorToString(label.bkColor()), allocator);
        // Written only when it is true; a missing member stands for false.
        if (p->isRequiredField())
            addBool(entry, ReportParamsFilesKey::RequiredField, true, allocator);
        addString(entry, ReportParamsFilesKey::ParamType, QString::number(p->controlType()), allocator);
        addString(entry, ReportParamsFilesKey::DataType, QString::number(p->dataType()), allocator);
        addString(entry, ReportParamsFilesKey::IsAffectParams, flagText(p->isAffectedParams()), allocator);
        if (p->isAffectedParams()) {
            addNameList(entry, ReportParamsFilesKey::DependentParams, p->dependentParams(), allocator);
            addNameList(entry, ReportParamsFilesKey::RepaintParams, p->repaintParams(), allocator);
        }

        // Computed ahead of the lists because the linkage step after them tests whether the
        // default is empty.
        p->calcDefaultValue();
        if (hasJsonCascade(*p) && p->getComboTree()) {
            QList<HComboTreeNode *> levels;
            for (int i = 0; i < p->getComboTree()->count(); ++i)
                levels.append(p->getComboTree()->at(i));
            QVariant none;
            // entry is passed twice: as the parameter's object, which collects "Deepest", and as
            // the parent of the top level, so that the first "Node" lands directly in it.
            const int cascade =
                    saveDatasetToJson(p, entry, true, entry, allocator, levels, 0, none, 0);
            if (result == 0)
                result = cascade;
        }
        if (hasCustomList(*p))
            saveCustomTextToJson(p, entry, allocator, p->comboCustomText());
        // The result is dropped on purpose of the contract in the header: a tree that cannot be
        // loaded leaves its members out of the entry and does not change the writer's result.
        if (p->controlType() == InfiniteTreeControl)
            saveInfiniteDatasetToJson(p, entry, allocator);

        // Linkage: the front end preselects the first choice of every level,
        // and the parameter keeps it as its default from now on.
        if (linkage && p->defaultValue().isEmpty()) {
            // "Deepest" exists only if a list above wrote a choice. With first choices "44" and
            // then "4401" an empty default becomes "4401"; without any choice it stays empty.
            const auto deepest = entry.FindMember(ReportParamsFilesKey::Deepest);
            if (deepest != entry.MemberEnd() && deepest->value.IsString())
                p->setDefaultValue(HJson::toQString(deepest->value));
        }
        // Has to follow the linkage step, which may just have changed the default.
        addString(entry, ReportParamsFilesKey::DefaultValue, p->defaultValue(), allocator);
        list.PushBack(entry, allocator);
    }
    doc.AddMember(rapidjson::StringRef(ReportParamsFilesKey::ReportParam), list, allocator);

    // A search button with -1 for either coordinate means that no toolbar is written at all, the
    // reset button included. Otherwise the visible buttons still grow the bounds before the size
    // is written: parameters ending at 300 and a search button at x 320 with width 60 give a bar
    // width of 380.
    if (m_searchButton.x() != -1 && m_searchButton.y() != -1) {
        extendBounds(m_searchButton, barWidth, barHeight);
        extendBounds(m_resetButton, barWidth, barHeight);
        Value toolbar(rapidjson::kObjectType);
        addInt(toolbar, ReportParamsFilesKey::Width, barWidth, allocator);
        addInt(toolbar, ReportParamsFilesKey::Height, barHeight, allocator);
        toolbar.AddMember(rapidjson::StringRef(ReportParamsFilesKey::SearchButton),
                          buttonObject(m_searchButton, allocator), allocator);
        toolbar.AddMember(rapidjson::StringRef(ReportParamsFilesKey::ResetButton),
                          buttonObject(m_resetButton, allocator), allocator);
        doc.AddMember(rapidjson::StringRef(ReportParamsFilesKey::ParamToolbar), toolbar, allocator);
    }

    // bytes is assigned only here, so the early return after the dependence check leaves the
    // caller's content alone.
    bytes = HJson::toCompactJson(doc);
    m_levelRows.clear();
    return result;
}

// Follows the same descent as the XML form, with one addition: first stays true only along the
// chain of first choices, from the top level down. Only that chain writes "Deepest", so the last
// level it reaches decides the value.
int HReportParams::saveDatasetToJson(HReportParam *param, Value &entry, bool first,
                                     Value &parent, Allocator &allocator,
                                     QList<HComboTreeNode *> &levels, int level,
                                     QVariant &parentValue, qint64 parentCode)
{
    Q_UNUSED(param);
    if (level < 0 || level >= levels.size() || !levels.at(level))
        return 0;
    QList<QVariant> actual;
    QList<QVariant> shown;
    qint64 code = 0;
    const int found = levelChoices(*levels.at(level), parentValue, parentCode, actual, shown, code);
    if (found == ErrorLevelLoad)
        return ErrorLevelLoad;
    if (found != 0)
        return 0;

    Value node(rapidjson::kArrayType);
    int result = 0;
    for (int i = 0; i < actual.size(); ++i) {
        Value data(rapidjson::kObjectType);
        const QString actualText = actual.at(i).toString();
        addString(data, ReportParamsFilesKey::ActualFieldData, actualText, allocator);
        if (i == 0 && first)
            setDeepest(entry, actualText, allocator);
        addString(data, ReportParamsFilesKey::ShowFieldData, shown.value(i).toString(), allocator);
        if (level + 1 < levels.size()) {
            QVariant value = actual.at(i);
            // The deeper "Node" is put into data before data is appended, because PushBack moves
            // the value out and leaves data null. Under any choice but the first, first turns
            // false and "Deepest" is not touched.
            result = saveDatasetToJson(param, entry, first && i == 0, data, allocator, levels,
                                       level + 1, value, code);
            if (isFailure(result))
                return result;
        }
        node.PushBack(data, allocator);
    }
    // Attached only after the loop: if a deeper load fails, the return above leaves parent without
    // this "Node". This differs from the XML form, which keeps what was written so far.
    parent.AddMember(rapidjson::StringRef(ReportParamsFilesKey::Node), node, allocator);
    return result;
}

void HReportParams::saveCustomTextToJson(HReportParam *param, Value &entry, Allocator &allocator,
                                         const QString &customText)
{
    Q_UNUSED(param);
    Value node(rapidjson::kArrayType);
    rapidjson::Document list;
    if (parseJson(customText, list) && list.IsArray()) {
        // A flag instead of the index, because elements that are no objects are skipped: the list
        // [5, {"ActualText": "a"}] takes "a" as its "Deepest" although it stands at index 1.
        bool first = true;
        for (const Value &element : list.GetArray()) {
            if (!element.IsObject())
                continue;
            Value data(rapidjson::kObjectType);
            const QString actual = textOrEmpty(element, ReportParamsFilesKey::ActualText);
            addString(data, ReportParamsFilesKey::ActualFieldData, actual, allocator);
            addString(data, ReportParamsFilesKey::ShowFieldData, textOrEmpty(element, ReportParamsFilesKey::ShowText), allocator);
            if (first)
                setDeepest(entry, actual, allocator);
            first = false;
            node.PushBack(data, allocator);
        }
    }
    // Outside the test, so an unreadable or empty list still gives the entry an empty "Node"
    // array.
    entry.AddMember(rapidjson::StringRef(ReportParamsFilesKey::Node), node, allocator);
}

int HReportParams::saveInfiniteDatasetToJson(HReportParam *param, Value &entry,
                                             Allocator &allocator)
{
    rapidjson::Document tree;
    if (!param || !parseJson(param->infiniteComboTreeStr(), tree) || !tree.IsObject())
        return 0;
    QString dsName, idColumn, pidColumn, nameColumn, rootId;
    // All five texts must be there before the source is looked up; the first one missing ends the
    // method with nothing written and no query run.
    if (!HJson::readString(tree, ReportParamsFilesKey::DSName, &dsName)
        || !HJson::readString(tree, ReportParamsFilesKey::IdColumn, &idColumn)
        || !HJson::readString(tree, ReportParamsFilesKey::PidColumn, &pidColumn)
        || !HJson::readString(tree, ReportParamsFilesKey::NameColumn, &nameColumn)
        || !HJson::readString(tree, ReportParamsFilesKey::RootId, &rootId))
        return 0;

    const HDataSource *source =
            m_owner && m_owner->dataSourceList() ? m_owner->dataSourceList()->find(dsName)
                                                 : nullptr;
    if (!source)
        return ErrorInfiniteSource;
    // Its values go in with the load, in one pass over the query as written.
    HDataSource copy(*source);
    {
        // Loaded every time: the rows are read back from the report's
        // fetched data, which a combo level of the same source may have
        // replaced since.
        HDBExpandEngine engine(m_owner->getCurrDBSheet());
        // Counted like a level's load, though its rows never enter the level cache.
        ++m_queryCount;
        if (engine.copyTableToList(copy, m_owner) != 0)
            return ErrorLevelLoad;
    }

    const auto fetched = m_owner->dsDataMap().constFind(dsName);
    if (fetched == m_owner->dsDataMap().cend())
        return 0;
    // The columns are found by the names the tree text gives. If one of them is not among the
    // fetched columns, neither the rows nor "RootId" are written, and the result is still 0.
    const auto ids = fetched->constFind(idColumn);
    const auto parents = fetched->constFind(pidColumn);
    const auto names = fetched->constFind(nameColumn);
    if (ids == fetched->cend() || parents == fetched->cend() || names == fetched->cend())
        return 0;

    Value rows(rapidjson::kArrayType);
    // The id column decides the number of rows; a shorter parent or name column fills up with
    // empty texts.
    for (int i = 0; i < ids->size(); ++i) {
        Value row(rapidjson::kObjectType);
        addString(row, ReportParamsFilesKey::RowId, ids->at(i).toString(), allocator);
        addString(row, ReportParamsFilesKey::RowParent, parents->value(i).toString(), allocator);
        addString(row, ReportParamsFilesKey::RowName, names->value(i).toString(), allocator);
        rows.PushBack(row, allocator);
    }
    entry.AddMember(rapidjson::StringRef(ReportParamsFilesKey::InfiniteComboTreeData), rows, allocator);

    // A leading "=" marks a root id to be computed. For "=@{dept}" the "=" is cut off, the
    // reference becomes the script literal of dept's value and the evaluated result is written.
    // Without a script engine, or if the evaluation fails, the substituted expression itself is
    // written, without the "=". Any other text is written unchanged.
    if (rootId.startsWith(QLatin1Char('='))) {
        QString expr = rootId.mid(1);
        // Values as script literals, as in the show rule.
        replaceParamsForScript(expr);
        QString value;
        if (g_pScriptEngine
            && HPyExpr::runCalcExpr(expr, QString(), value, m_owner->showInfiniteStr()))
            expr = value;
        rootId = expr;
    }
    addString(entry, ReportParamsFilesKey::RootId, rootId, allocator);
    return 0;
}

int HReportParams::saveJsonToFile(const QString &path)
{
    QByteArray bytes;
    const int result = saveJsonToStream(bytes);
    // As with the XML file, a level that could not be loaded ends here, before the path is opened
    // for writing.
    if (isFailure(result))
        return result;
    if (writeFile(m_owner, path, bytes, QStringLiteral("写报表参数JSON失败。")) != 0)
        return ErrorParamFile;
    return result;
}
