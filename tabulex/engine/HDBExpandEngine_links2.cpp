// Hyperlinks and repaint regions of the output, once the sheet is expanded:
// the cell references in a link's "Params" and "Url" take the values of the
// occurrence that carries the link, an expression "Templet" is computed,
// and repaint regions name output cells. Each model's descriptor is read
// and cut at its references once per pass; an occurrence only resolves its
// values and writes.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QGraphicsItem>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QVarLengthArray>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/data/HDataSetCall.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngineList.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HTemplateLog.h"

namespace {

namespace ExpandLinks2Key {
    constexpr char Params[] = "Params";
    constexpr char Url[] = "Url";
    constexpr char Templet[] = "Templet";
    constexpr char TempId[] = "tempId";
    constexpr char MainSheetName[] = "MainSheetName";
    constexpr char Regions[] = "Regions";
    constexpr char Shapes[] = "Shapes";
    constexpr char X[] = "X";
    constexpr char Y[] = "Y";
    constexpr char ExprStr[] = "ExprStr";
    constexpr char IsExec[] = "IsExec";
    constexpr char Name[] = "Name";
} // namespace Key

using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

// A reference ends at ";" in "Params" and where its digits end in "Url";
// lower-case letters, a leading zero, "$" or quotes make it plain text.
const QRegularExpression &paramsReference()
{
    static const QRegularExpression re(QStringLiteral("=([A-Z]+[1-9][0-9]*);"));
    return re;
}
const QRegularExpression &urlReference()
{
    static const QRegularExpression re(QStringLiteral("=([A-Z]+[1-9][0-9]*)"));
    return re;
}

// A text cut at its cell references: pieces[i] stands before refs[i], the
// last piece after the last reference. Each reference is written back as
// "=" + value + end, in its own place, so a value never meets the pattern
// again and =A1 never touches =A12.
struct CutText {
    QStringList pieces;
    QList<HCell> refs;
    QList<bool> inQuery; // the reference stands after the text's first "?"
    QString end; // ";" in "Params", nothing in "Url"

    bool isPlain() const { return refs.isEmpty(); }
};

CutText cutAt(const QString &text, const QRegularExpression &pattern, const QString &end, bool scan)
{
    CutText cut;
    cut.end = end;
    const int query = text.indexOf(QLatin1Char('?'));
    int from = 0;
    if (scan) {
        QRegularExpressionMatchIterator it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            cut.pieces.append(text.mid(from, m.capturedStart() - from));
            cut.refs.append(HSheet::cellIndexToHCell(m.captured(1)));
            cut.inQuery.append(query >= 0 && m.capturedStart() > query);
            from = m.capturedEnd();
        }
    }
    cut.pieces.append(text.mid(from));
    return cut;
}

// Step 1 of the "Params" rewrite: a final ";". The blanks of the design
// were taken out before the parameters were written in, so those of a
// parameter's value stay.
CutText cutParams(QString text)
{
    if (!text.endsWith(QLatin1Char(';')))
        text += QLatin1Char(';');
    return cutAt(text, paramsReference(), QStringLiteral(";"), text.contains(QLatin1Char(';')));
}

CutText cutUrl(QString text)
{
    text.remove(QLatin1Char(' '));
    return cutAt(text, urlReference(), QString(), text.contains(QLatin1Char('&')));
}

// What a cut text is: a "Params" list or a URL.
enum CutKind { ParamsList, UrlText };

// The cut text with every reference's value in place, in the form of its
// place: an entry of a "Params" list (HParamValue::listValue), a value of a
// URL's query (percent-encoded) or one before the query
// (HParamValue::urlPathValue). Written so, a value neither adds an entry,
// nor moves a part of the URL, nor reads as a reference in a later pass.
template <class Resolve> QString joinCut(const CutText &cut, Resolve &&resolve, CutKind kind)
{
    QString out = cut.pieces.first();
    for (int i = 0; i < cut.refs.size(); ++i) {
        const QString value = resolve(cut.refs.at(i));
        out += QLatin1Char('=');
        if (kind == ParamsList)
            out += HParamValue::listValue(value);
        else if (cut.inQuery.at(i))
            out += QString::fromLatin1(QUrl::toPercentEncoding(value));
        else
            out += HParamValue::urlPathValue(value);
        out += cut.end + cut.pieces.at(i + 1);
    }
    return out;
}

QString stringOf(const rapidjson::Value &v)
{
    return QString::fromUtf8(v.GetString(), int(v.GetStringLength()));
}

const rapidjson::Value *member(const rapidjson::Value &object, const char *key)
{
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const rapidjson::Value *textMember(const rapidjson::Value &object, const char *key)
{
    const rapidjson::Value *v = member(object, key);
    return v && v->IsString() ? v : nullptr;
}

// Sets object[key] to text, in the member's place when it is there.
void setText(rapidjson::Value &object, const char *key, const QString &text, Allocator &a)
{
    const QByteArray utf8 = text.toUtf8();
    rapidjson::Value value(utf8.constData(), rapidjson::SizeType(utf8.size()), a);
    const auto it = object.FindMember(key);
    if (it != object.MemberEnd())
        it->value = value;
    else
        object.AddMember(rapidjson::StringRef(key), value, a);
}

void setValue(rapidjson::Value &object, const char *key, rapidjson::Value &value, Allocator &a)
{
    const auto it = object.FindMember(key);
    if (it != object.MemberEnd())
        it->value = value;
    else
        object.AddMember(rapidjson::StringRef(key), value, a);
}

QString compactText(const rapidjson::Value &value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void writeText(Writer &w, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    w.String(utf8.constData(), rapidjson::SizeType(utf8.size()), true);
}

// A member's new text, written in the member's place or after the others.
struct Replacement {
    const char *key;
    QString text;
};
using Replacements = QVarLengthArray<Replacement, 4>;

// object written compactly with the members of set replaced: the per
// occurrence output, written straight from the design's parsed descriptor.
void writeReplaced(Writer &w, const rapidjson::Value &object, const Replacements &set)
{
    QVarLengthArray<bool, 4> written(set.size());
    std::fill(written.begin(), written.end(), false);
    w.StartObject();
    for (const auto &m : object.GetObject()) {
        w.Key(m.name.GetString(), m.name.GetStringLength(), true);
        int k = 0;
        for (; k < set.size(); ++k) {
            const size_t length = std::strlen(set[k].key);
            if (length == m.name.GetStringLength()
                && std::memcmp(set[k].key, m.name.GetString(), length) == 0)
                break;
        }
        if (k < set.size()) {
            writeText(w, set[k].text);
            written[k] = true;
        } else {
            m.value.Accept(w);
        }
    }
    for (int k = 0; k < set.size(); ++k) {
        if (!written[k]) {
            w.Key(set[k].key);
            writeText(w, set[k].text);
        }
    }
    w.EndObject();
}

QString bufferText(const rapidjson::StringBuffer &buffer)
{
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

// Numbers are read exactly: the document is written back.
bool parse(rapidjson::Document &doc, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return HJson::parse<rapidjson::kParseFullPrecisionFlag>(doc, utf8);
}

// A link value for the "Params" and "Url" texts: data, not script, so the
// quoting getCellExpanderValue gives texts is undone (O'Brien stays
// O'Brien); a value in single quotes loses them as the designer's own
// quoted texts do.
QString plainValue(const QString &scripted)
{
    if (scripted.startsWith(QLatin1Char('"')))
        return HDataSetCall::unquoteResolved(scripted);
    QString v = scripted.trimmed();
    if (v.startsWith(QLatin1Char('\''))) {
        v.remove(0, 1);
        if (!v.isEmpty() && v.endsWith(QLatin1Char('\'')))
            v.chop(1);
    }
    return v;
}

// Values joined with ","; an empty value adds nothing, so an empty first
// value leaves the text starting with ",".
template <class Expanders>
QString joinValues(const Expanders &list, bool &first, QString out = QString())
{
    for (HDBCellExpander *x : list) {
        const QString v = plainValue(x->getCellExpanderValue());
        if (first)
            out += v;
        else if (!v.isEmpty())
            out += QLatin1Char(',') + v;
        first = false;
    }
    return out;
}

// The expanders of a model in groups, by the output place (row, then
// column) of each group's first expander: the owner table keeps the order the
// owners were made in.
QList<const HExpanderGroup *> inOutputOrder(
    const HDBExpandEngine &engine, const QList<const HExpanderGroup *> &groups)
{
    // Each group's place is looked up once, not once per comparison.
    struct Placed {
        int row;
        int column;
        int group;
    };
    std::vector<Placed> placed;
    placed.reserve(size_t(groups.size()));
    for (int i = 0; i < groups.size(); ++i) {
        const HExpanderGroup &g = *groups.at(i);
        placed.push_back(g.isEmpty()
                ? Placed { 0, 0, i }
                : Placed { engine.m_rowIndexes.value(g.first()->m_firstRow, 0),
                    engine.m_columnIndexes.value(g.first()->m_firstColumn, 0), i });
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    QList<const HExpanderGroup *> ordered;
    ordered.reserve(groups.size());
    for (const Placed &p : placed)
        ordered.append(groups.at(p.group));
    return ordered;
}

// Every expander of a model, groups in output order.
QList<HDBCellExpander *> expandersOf(const HDBExpandEngine &engine, const HDBCellModel *model)
{
    QList<const HExpanderGroup *> groups;
    for (const HExpanderGroup &g : model->m_ownerTable)
        groups.append(&g);
    QList<HDBCellExpander *> all;
    for (const HExpanderGroup *g : inOutputOrder(engine, groups))
        g->appendTo(all);
    return all;
}

// The values one occurrence's references take, each cell resolved once. A
// descriptor names a handful of cells: a short list searched in place
// costs no allocation per occurrence, where a hash would.
struct OccurrenceValues {
    HDBExpandEngine &engine;
    HDBCellExpander *e;
    QVarLengthArray<std::pair<HCell, QString>, 8> values;

    QString operator()(const HCell &cell)
    {
        for (const auto &known : values) {
            if (known.first == cell)
                return known.second;
        }
        values.append(std::make_pair(cell, engine.linkCellValue(e, cell)));
        return values.last().second;
    }
};

// What one link object of a model becomes per occurrence.
struct LinkPlan {
    bool isObject = false;
    bool hasParams = false;
    CutText params;
    bool hasUrl = false;
    CutText url;
    QString urlScheme; // the scheme the design text itself gives
    bool hasExpression = false;
    QString templet; // the expression "Templet", trimmed
};

// An expression "Templet" computed for expander e (null for a shape); false
// when it cannot be, and "Templet" and "tempId" then stay. Cell and
// parameter values reach the script only as literals of parseExpression.
bool computeTemplet(HDBExpandEngine &engine, HDBCellExpander *e, QString expr, QString &result)
{
    const QString infinite = engine.m_tabulex ? engine.m_tabulex->showInfiniteStr() : QString();
    return engine.parseExpression(e, expr, 0, true, false, true) == 0
        && HPyExpr::runCalcExpr(expr, QString(), result, infinite);
}

std::vector<LinkPlan> planLinks(const rapidjson::Value &array, bool cells)
{
    std::vector<LinkPlan> plans;
    for (const auto &item : array.GetArray()) {
        LinkPlan plan;
        plan.isObject = item.IsObject();
        if (plan.isObject) {
            if (const rapidjson::Value *p = textMember(item, ExpandLinks2Key::Params)) {
                plan.hasParams = true;
                plan.params = cutParams(stringOf(*p));
            }
            if (const rapidjson::Value *u = cells ? textMember(item, ExpandLinks2Key::Url) : nullptr) {
                plan.hasUrl = true;
                plan.url = cutUrl(stringOf(*u));
                QString design = plan.url.pieces.join(QString());
                if (design.startsWith(QLatin1Char('=')))
                    design.remove(0, 1);
                plan.urlScheme = HDBExpandEngine::linkScheme(design);
            }
            if (const rapidjson::Value *t = textMember(item, ExpandLinks2Key::Templet)) {
                plan.templet = stringOf(*t).trimmed();
                plan.hasExpression = plan.templet.startsWith(QLatin1Char('='));
            }
        }
        plans.push_back(plan);
    }
    return plans;
}

} // namespace

// ---- Values of referenced cells ----

QString HDBExpandEngine::linkCellValue(HDBCellExpander *e, const HCell &cell)
{
    HDBCellModel *r = m_cellModelMap ? m_cellModelMap->value(cell, nullptr) : nullptr;
    if (!r || !e)
        return QString();
    HDBCellModel *m = e->m_model;
    if (r == m)
        return e->m_value;
    if (m && m->isSubDBCellModel(r)) {
        const HDBCellExpander *above = e->getParentExpander(r, nullptr, nullptr);
        return above ? above->m_value : QString();
    }
    if (m && m->isParentDBCellModel(r)) {
        HOwnerTable below;
        e->getSubExpanders(r, below);
        QList<const HExpanderGroup *> groups;
        for (auto it = below.constBegin(); it != below.constEnd(); ++it) {
            if (e->isParentExpander(it.key()))
                groups.append(&it.value());
        }
        bool first = true;
        QString out;
        for (const HExpanderGroup *g : inOutputOrder(*this, groups))
            out = joinValues(*g, first, out);
        return out;
    }
    const auto known = m_linkJoinedValues.constFind(r);
    if (known != m_linkJoinedValues.constEnd())
        return known.value();
    bool first = true;
    const QString all = joinValues(expandersOf(*this, r), first);
    m_linkJoinedValues.insert(r, all);
    return all;
}

QString HDBExpandEngine::linkShapeValue(const HCell &cell)
{
    auto it = m_linkShapeValues.constFind(cell);
    if (it == m_linkShapeValues.constEnd()) {
        QString ref = HSheet::HCellToCellIndex(cell);
        const bool known = m_cellModelMap && m_cellModelMap->contains(cell);
        it = m_linkShapeValues.insert(
            cell, known ? m_reportVarible.getDataset(ref, nullptr, true) : QString());
    }
    return it.value();
}

// ---- Hyperlinks ----

void HDBExpandEngine::replaceCellsHyperlink1()
{
    if (!m_cellModelMap)
        return;
    m_linkJoinedValues.clear();
    rapidjson::StringBuffer buffer;
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (!model || !model->m_cellData || model->m_cellData->hyperlink().isEmpty())
            continue;
        rapidjson::Document design;
        if (!parse(design, model->m_hyperlinkText) || !design.IsArray())
            continue;
        const std::vector<LinkPlan> plans = planLinks(design, true);

        for (HDBCellExpander *e : expandersOf(*this, model)) {
            OccurrenceValues resolve { *this, e, {} };
            buffer.Clear();
            Writer w(buffer);
            w.StartArray();
            const auto items = design.GetArray();
            for (rapidjson::SizeType i = 0; i < items.Size(); ++i) {
                const LinkPlan &plan = plans[i];
                if (!plan.isObject) {
                    items[i].Accept(w); // carried over as written
                    continue;
                }
                Replacements set;
                if (plan.hasParams)
                    set.append(
                        { ExpandLinks2Key::Params, joinCut(plan.params, resolve, ParamsList) });
                if (plan.hasUrl) {
                    QString url = joinCut(plan.url, resolve, UrlText);
                    if (url.startsWith(QLatin1Char('=')))
                        url.remove(0, 1);
                    const QString scheme = linkScheme(url);
                    if (isRefusedLinkScheme(scheme, plan.urlScheme)) {
                        // A value must not turn the link into script or another
                        // kind of link than the designer wrote.
                        qCWarning(lcTemplate).noquote()
                            << QStringLiteral("the hyperlink of cell %1 (output %2) is emptied: "
                                              "a value gives its \"Url\" the scheme \"%3\"")
                                   .arg(HSheet::HCellToCellIndex(model->m_anchorCell),
                                       e->getXYIndex(false, false), scheme);
                        url.clear();
                    }
                    set.append({ ExpandLinks2Key::Url, url });
                }
                QString templet;
                if (plan.hasExpression && computeTemplet(*this, e, plan.templet, templet)) {
                    set.append({ ExpandLinks2Key::Templet, templet });
                    set.append({ ExpandLinks2Key::TempId, templet });
                }
                writeReplaced(w, items[i], set);
            }
            w.EndArray();
            m_expanderHyperlinks.insert(e, bufferText(buffer));
        }
    }
    m_linkJoinedValues.clear();
}

namespace {

// The design sheet's rectangle shapes, the only items with link texts.
QList<HGraphicsRectItem *> rectShapes(const HDBSheet *sheet)
{
    return HGraphicsScene::rectItems(sheet, Qt::AscendingOrder);
}

} // namespace

void HDBExpandEngine::replaceShapesHyperlink1()
{
    m_linkShapeValues.clear();
    const auto resolve = [this](const HCell &cell) { return linkShapeValue(cell); };
    for (HGraphicsRectItem *shape : rectShapes(m_designSheet)) {
        if (shape->hyperlink().isEmpty())
            continue;
        rapidjson::Document doc;
        if (!parse(doc, shape->hyperlink()) || !doc.IsArray())
            continue;
        const std::vector<LinkPlan> plans = planLinks(doc, false);
        Allocator &a = doc.GetAllocator();
        auto items = doc.GetArray();
        for (rapidjson::SizeType i = 0; i < items.Size(); ++i) {
            const LinkPlan &plan = plans[i];
            if (!plan.isObject)
                continue;
            if (plan.hasParams)
                setText(items[i], ExpandLinks2Key::Params,
                    joinCut(plan.params, resolve, ParamsList), a);
            QString templet;
            if (plan.hasExpression && computeTemplet(*this, nullptr, plan.templet, templet)) {
                setText(items[i], ExpandLinks2Key::Templet, templet, a);
                setText(items[i], ExpandLinks2Key::TempId, templet, a);
            }
        }
        shape->setHyperlink(compactText(doc));
    }
    m_linkShapeValues.clear();
}

// ---- Repaint regions ----

namespace {

// A condition holds when it is absent or empty, or is judged true; one that
// is not text, or cannot be judged, does not.
bool conditionHolds(HDBExpandEngine &engine, const rapidjson::Value &entry)
{
    const rapidjson::Value *cond = member(entry, ExpandLinks2Key::ExprStr);
    if (!cond)
        return true;
    if (!cond->IsString())
        return false;
    QString text = stringOf(*cond);
    if (text.isEmpty())
        return true;
    (void)engine.parseExpression(nullptr, text, 0, true, false, true);
    bool truth = false;
    return HPyExpr::judgeExpr(text, truth) && truth;
}

// The written sheet's column and row numbers of the engines that regions
// name, made once per pass and engine: the writer leaves out zero-size
// lines, and a region names its cell as the written sheet numbers it.
class SheetNumbers
{
public:
    const QVector<int> &columns(const HDBExpandEngine *engine) { return of(engine).first; }
    const QVector<int> &rows(const HDBExpandEngine *engine) { return of(engine).second; }

private:
    using Numbers = std::pair<QVector<int>, QVector<int>>;
    const Numbers &of(const HDBExpandEngine *engine)
    {
        auto it = m_numbers.find(engine);
        if (it == m_numbers.end())
            it = m_numbers.insert(engine,
                Numbers(engine->sheetColumnNumbers(), engine->sheetRowNumbers()));
        return it.value();
    }
    QHash<const HDBExpandEngine *, Numbers> m_numbers;
};

// The first written line of output lines first..last (the writer places a
// cell on the first kept line of its span); -1 when none is written.
int firstWritten(const QVector<int> &numbers, int first, int last)
{
    for (int i = first; i <= last && i >= 0; ++i) {
        const int n = numbers.value(i, -1);
        if (n >= 0)
            return n;
    }
    return -1;
}

// The descriptor with "Regions" mapped to written cells and "Shapes"
// judged, the same for every occurrence; the executed ones' names become
// repaint targets of the report object.
void mapRegionsAndShapes(HDBExpandEngine &engine, rapidjson::Document &doc, SheetNumbers &numbers)
{
    QStringList targets;
    Allocator &a = doc.GetAllocator();
    const auto regions = doc.FindMember(ExpandLinks2Key::Regions);
    if (regions != doc.MemberEnd() && regions->value.IsArray()) {
        const rapidjson::Value *sheetName = textMember(doc, ExpandLinks2Key::MainSheetName);
        HDBExpandEngine *main = nullptr;
        if (sheetName && engine.m_tabulex) {
            HDBExpandEngineList &list = engine.m_tabulex->expandEngineList();
            main = list.find(stringOf(*sheetName));
            if (!main && !list.isEmpty())
                main = list.first();
        }
        rapidjson::Value mapped(rapidjson::kArrayType);
        for (const auto &region : regions->value.GetArray()) {
            if (!main || !main->m_cellModelMap || !region.IsObject())
                continue;
            const rapidjson::Value *x = member(region, ExpandLinks2Key::X);
            const rapidjson::Value *y = member(region, ExpandLinks2Key::Y);
            if (!x || !y || !x->IsInt() || !y->IsInt())
                continue;
            const HDBCellModel *model
                = main->m_cellModelMap->value(HCell(x->GetInt(), y->GetInt()), nullptr);
            const HDBCellExpander *primal = model ? model->m_primalExpander : nullptr;
            if (!primal)
                continue;
            const int x1 = main->m_columnIndexes.value(primal->m_firstColumn, -1);
            const int x2 = primal->m_lastColumn
                ? main->m_columnIndexes.value(primal->m_lastColumn, x1) : x1;
            const int y1 = main->m_rowIndexes.value(primal->m_firstRow, -1);
            const int y2 = primal->m_lastRow ? main->m_rowIndexes.value(primal->m_lastRow, y1) : y1;
            const int column = firstWritten(numbers.columns(main), x1, x2);
            const int row = firstWritten(numbers.rows(main), y1, y2);
            if (column < 0 || row < 0)
                continue; // the writer leaves the cell out
            rapidjson::Value out(rapidjson::kObjectType);
            out.AddMember(rapidjson::StringRef(ExpandLinks2Key::X), column, a);
            out.AddMember(rapidjson::StringRef(ExpandLinks2Key::Y), row, a);
            if (const rapidjson::Value *cond = member(region, ExpandLinks2Key::ExprStr)) {
                rapidjson::Value copy(*cond, a);
                out.AddMember(rapidjson::StringRef(ExpandLinks2Key::ExprStr), copy, a);
            }
            const bool exec = conditionHolds(engine, region);
            out.AddMember(rapidjson::StringRef(ExpandLinks2Key::IsExec), exec, a);
            if (exec)
                targets.append(QString::number(column) + QLatin1Char('_') + QString::number(row));
            mapped.PushBack(out, a);
        }
        regions->value = mapped;
    }
    const auto shapes = doc.FindMember(ExpandLinks2Key::Shapes);
    if (shapes != doc.MemberEnd() && shapes->value.IsArray()) {
        for (auto &entry : shapes->value.GetArray()) {
            if (!entry.IsObject())
                continue;
            const bool exec = conditionHolds(engine, entry);
            rapidjson::Value flag(exec);
            setValue(entry, ExpandLinks2Key::IsExec, flag, a);
            const rapidjson::Value *name = textMember(entry, ExpandLinks2Key::Name);
            if (exec && name)
                targets.append(stringOf(*name));
        }
    }
    if (engine.m_tabulex) {
        for (const QString &t : qAsConst(targets))
            engine.m_tabulex->repaintRegionNames().insert(t, true);
    }
}

} // namespace

void HDBExpandEngine::replaceCellsRepaintRegion1()
{
    if (!m_cellModelMap)
        return;
    m_linkJoinedValues.clear();
    rapidjson::StringBuffer buffer;
    SheetNumbers numbers;
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (!model || !model->m_dbCellData || model->m_dbCellData->repaintRegions().isEmpty())
            continue;
        rapidjson::Document base;
        if (!parse(base, model->m_repaintRegionsText) || !base.IsObject())
            continue;
        const QList<HDBCellExpander *> expanders = expandersOf(*this, model);
        if (expanders.isEmpty())
            continue;
        mapRegionsAndShapes(*this, base, numbers);
        const rapidjson::Value *params = textMember(base, ExpandLinks2Key::Params);
        const CutText cut = params ? cutParams(stringOf(*params)) : CutText();
        const QString unchanged = params ? QString() : compactText(base);

        for (HDBCellExpander *e : expanders) {
            if (!params) {
                m_expanderRepaintRegions.insert(e, unchanged);
                continue;
            }
            OccurrenceValues resolve { *this, e, {} };
            Replacements set;
            set.append({ ExpandLinks2Key::Params, joinCut(cut, resolve, ParamsList) });
            buffer.Clear();
            Writer w(buffer);
            writeReplaced(w, base, set);
            m_expanderRepaintRegions.insert(e, bufferText(buffer));
        }
    }
    m_linkJoinedValues.clear();
}

void HDBExpandEngine::replaceShapesRepaintRegion1()
{
    m_linkShapeValues.clear();
    const auto resolve = [this](const HCell &cell) { return linkShapeValue(cell); };
    SheetNumbers numbers;
    for (HGraphicsRectItem *shape : rectShapes(m_designSheet)) {
        if (shape->repaintRegions().isEmpty())
            continue;
        rapidjson::Document doc;
        if (!parse(doc, shape->repaintRegions()) || !doc.IsObject())
            continue;
        mapRegionsAndShapes(*this, doc, numbers);
        if (const rapidjson::Value *params = textMember(doc, ExpandLinks2Key::Params))
            setText(doc, ExpandLinks2Key::Params,
                joinCut(cutParams(stringOf(*params)), resolve, ParamsList), doc.GetAllocator());
        shape->setRepaintRegions(compactText(doc));
    }
    m_linkShapeValues.clear();
}
