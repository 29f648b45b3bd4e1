// Plug-in option data: the option document of a chart plug-in (a cell or a
// rectangle shape) filled from the report object's fetched tables, then
// handed to the option walk (HDBExpandEngine_exprs.cpp). The fillers append
// their texts after all existing members, so a data member follows the
// member of the same name that named its field.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QDateTime>
#include <QHash>

#include <memory>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HExactNumber.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "tabulex/data/HDataSetCall.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"

namespace {

using Allocator = HDBExpandEngine::JsonAllocator;
using Table = QMap<QString, QList<QVariant>>;

// Options are template text: objects and arrays nested deeper than this are
// refused while parsing, since the copy, the walk and the writer all recurse
// once per level.
constexpr int MaxOptionDepth = 64;

QString toQString(const rapidjson::Value &v)
{
    return QString::fromUtf8(v.GetString(), int(v.GetStringLength()));
}

// A string member; a member of another type counts as missing.
bool stringMember(const rapidjson::Value &option, const char *key, QString &out)
{
    const auto it = option.FindMember(key);
    if (it == option.MemberEnd() || !it->value.IsString())
        return false;
    out = toQString(it->value);
    return true;
}

QString stringMember(const rapidjson::Value &option, const char *key, const QString &fallback)
{
    QString s;
    return stringMember(option, key, s) ? s : fallback;
}

// A style member holds the style number plus one; other types count as
// missing.
int styleMember(const rapidjson::Value &option, const char *key, int fallback)
{
    const auto it = option.FindMember(key);
    if (it == option.MemberEnd() || !it->value.IsInt())
        return fallback;
    return it->value.GetInt() - 1;
}

void appendText(rapidjson::Value &option, Allocator &a, const char *key, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    option.AddMember(rapidjson::Value(key, a),
                     rapidjson::Value(utf8.constData(), rapidjson::SizeType(utf8.size()), a), a);
}

// The largest and smallest number seen; the first number sets both, so a
// zero among the values counts like any other.
struct Extremes {
    bool any = false;
    double max = 0;
    double min = 0;
    void add(double v)
    {
        if (!any) {
            max = min = v;
            any = true;
            return;
        }
        if (v > max)
            max = v;
        if (v < min)
            min = v;
    }
    void append(rapidjson::Value &option, Allocator &a) const
    {
        appendText(option, a, "_maxValue_", HExactNumber::shortestText(max));
        appendText(option, a, "_minValue_", HExactNumber::shortestText(min));
    }
};

// What every filler shares: the styles, the field names of its keys, the
// columns of those fields.
struct FillerInput {
    int dateStyle = 0;
    int numberStyle = -1;
    QList<const QList<QVariant> *> columns; // one per key, in key order
    int rows = 0; // values of the first column

    // The value of column k in row r; a column shorter than the first one
    // reads empty values there.
    QVariant at(int k, int r) const
    {
        const QList<QVariant> &c = *columns.at(k);
        return r < c.size() ? c.at(r) : QVariant();
    }
    // Categories, labels and series: date-times in the date style.
    QString keyText(const QVariant &v) const
    {
        if (v.type() == QVariant::DateTime)
            return HSheet::getDataCellDateTime(v.toDateTime(), dateStyle);
        return v.toString();
    }
    QString numberText(double n) const
    {
        return numberStyle >= 1 ? HSheet::getDataCellNumber(n, numberStyle)
                                : HExactNumber::shortestText(n);
    }
    // Ds2 and Ds3: style 0 writes the value as it is; without a style an
    // integer or a decimal text keeps every digit.
    QString valueText(const QVariant &v) const
    {
        if (numberStyle == 0)
            return v.toString();
        if (numberStyle < 1 && v.type() != QVariant::Double) {
            HDecimal exact;
            if (HDecimal::parse(v.toString(), exact))
                return exact.valueText();
        }
        return numberText(v.toDouble());
    }
};

QString listText(const QStringList &items, bool keyTexts)
{
    if (!keyTexts)
        return items.join(QLatin1Char(','));
    QStringList replaced = items;
    for (QString &s : replaced)
        replaceSpeicalStr(s, QStringLiteral(","), QStringLiteral(";"));
    return replaced.join(QLatin1Char(','));
}

bool isIntegerType(const QVariant &v)
{
    // 64-bit integers are what the SQLite driver gives for integer columns.
    return v.type() == QVariant::Int || v.type() == QVariant::LongLong;
}

} // namespace

// ---- Selection and the two entry points ----

const QMap<QString, QList<QVariant>> *HDBExpandEngine::fetchedTable(const QString &dsName)
{
    if (!m_tabulex)
        return nullptr;
    // Loads the source when the report has it and it is not fetched yet.
    if (!m_tabulex->dsDataMap().contains(dsName))
        (void)findDataListValue(dsName, QString());
    const auto &data = m_tabulex->dsDataMap();
    const auto it = data.constFind(dsName);
    return it == data.cend() ? nullptr : &it.value();
}

bool HDBExpandEngine::fillPluginOption(const QString &text, const QString &type,
                                       HDBCellExpander *expander, rapidjson::Document &doc)
{
    const QByteArray utf8 = text.toUtf8();
    if (!HJson::parse(doc, utf8, MaxOptionDepth) || !doc.IsObject())
        return false;
    if (type.contains(QLatin1String("CustomPlugin")))
        return true;
    if (stringMember(doc, "dataSource", QStringLiteral("cell")) != QLatin1String("ds"))
        return true;

    const QString dsName = stringMember(doc, "dsName", QString());
    const QString dsName1 = stringMember(doc, "dsName1", QString());
    const auto set = [&doc](const char *key) { return !stringMember(doc, key, QString()).isEmpty(); };
    const bool cat = set("categoryData"), ser = set("seriesData"), val = set("valueData");
    const bool cat1 = set("categoryData1"), ser1 = set("seriesData1"), val1 = set("valueData1");
    const bool x = set("xData"), y = set("yData");
    auto &a = doc.GetAllocator();

    if (ser && cat) {
        if (val && ser1 && !val1 && !cat1) {
            calcPluginDataByDs3(expander, doc, a, dsName, "categoryData", "seriesData",
                                "seriesData1", "valueData");
        } else if (x && val && y) {
            calcPluginDataByDs2(expander, doc, a, dsName, "categoryData", "seriesData", "xData",
                                "yData", "valueData");
        } else if (val) {
            calcPluginDataByDs(expander, doc, a, dsName, "categoryData", "seriesData", "valueData");
            if (cat1 && ser1 && val1)
                calcPluginDataByDs(expander, doc, a, dsName1, "categoryData1", "seriesData1",
                                   "valueData1");
        }
    } else if (val && ser) {
        calcPluginDataByDs1(expander, doc, a, dsName, "seriesData", "valueData");
        if (val1 && ser1)
            calcPluginDataByDs1(expander, doc, a, dsName1, "seriesData1", "valueData1");
    } else if (val && cat) {
        calcPluginDataByDs1(expander, doc, a, dsName, "categoryData", "valueData");
        if (val1 && cat1)
            calcPluginDataByDs1(expander, doc, a, dsName1, "categoryData1", "valueData1");
    }
    return true;
}

QString HDBExpandEngine::finishPluginOption(HDBCellExpander *expander, const QString &type,
                                            rapidjson::Document &doc)
{
    parseElementOfJsonObj(expander, doc, type, doc.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

QString HDBExpandEngine::calcPluginInfo(HDBCellExpander *expander)
{
    const HDBCellData *binding
        = expander && expander->m_model ? expander->m_model->m_dbCellData : nullptr;
    if (!binding)
        return QString();
    rapidjson::Document doc;
    if (!fillPluginOption(binding->pluginInfo(), binding->pluginType(), expander, doc))
        return QString();
    return finishPluginOption(expander, binding->pluginType(), doc);
}

QString HDBExpandEngine::calcShapePluginInfo(HGraphicsRectItem *item)
{
    if (!item)
        return QString();
    rapidjson::Document doc;
    if (!fillPluginOption(item->pluginInfo(), item->pluginType(), nullptr, doc))
        return QString();
    return finishPluginOption(nullptr, item->pluginType(), doc);
}

void HDBExpandEngine::calcAllPluginInfo()
{
    // Per design cell: its option with the data filled in, or null for an
    // option that is no JSON object. Every occurrence starts from a copy.
    QHash<const HDBCellModel *, std::shared_ptr<rapidjson::Document>> filled;
    for (auto it = m_expanderPlugins.begin(); it != m_expanderPlugins.end(); ++it) {
        HDBCellExpander *e = it.key();
        const HDBCellModel *model = e ? e->m_model : nullptr;
        const HDBCellData *binding = model ? model->m_dbCellData : nullptr;
        if (!binding) {
            it.value() = QStringList { QString(), QString() };
            continue;
        }
        const QString &type = binding->pluginType();
        auto cached = filled.constFind(model);
        if (cached == filled.cend()) {
            auto doc = std::make_shared<rapidjson::Document>();
            if (!fillPluginOption(binding->pluginInfo(), type, e, *doc))
                doc.reset();
            cached = filled.insert(model, doc);
        }
        QString option;
        if (cached.value()) {
            rapidjson::Document doc;
            doc.CopyFrom(*cached.value(), doc.GetAllocator());
            option = finishPluginOption(e, type, doc);
        }
        it.value() = QStringList { type, option };
    }
}

// ---- The four fillers ----
//
// Each reads its field names from the members its keys name; when one of
// them is empty or missing it changes nothing. A source that cannot be had,
// or a field it lacks, appends an empty text per key and no extremes.
// Rows run over the first field's values.

namespace {

// The styles and columns of a filler; false when the filler stops: it
// changes nothing when a field name is empty or missing, and appends an
// empty text per key when the table or one of its fields is missing.
bool prepareFiller(rapidjson::Value &option, Allocator &a, const QList<const char *> &keys,
                   const Table *table, FillerInput &in)
{
    QStringList fields;
    for (const char *key : keys) {
        QString field;
        if (!stringMember(option, key, field) || field.isEmpty())
            return false;
        fields.append(field);
    }
    in.dateStyle = styleMember(option, "dateStyle", 0);
    in.numberStyle = styleMember(option, "doubleStyle", -1);
    for (const QString &field : fields) {
        const auto column = table ? table->constFind(field) : Table::const_iterator();
        if (!table || column == table->cend()) {
            for (const char *key : keys)
                appendText(option, a, key, QString());
            return false;
        }
        in.columns.append(&column.value());
    }
    in.rows = in.columns.first()->size();
    return true;
}

// Distinct texts in order of first appearance.
struct FirstSeen {
    QStringList texts;
    QHash<QString, int> index;
    // The position of s, added at the end when new.
    int add(const QString &s)
    {
        const auto it = index.constFind(s);
        if (it != index.cend())
            return it.value();
        index.insert(s, texts.size());
        texts.append(s);
        return texts.size() - 1;
    }
};

} // namespace

void HDBExpandEngine::calcPluginDataByDs(HDBCellExpander *, rapidjson::Value &option,
                                         JsonAllocator &allocator, const QString &dsName,
                                         const char *categoryKey, const char *seriesKey,
                                         const char *valueKey)
{
    const QList<const char *> keys { categoryKey, seriesKey, valueKey };
    FillerInput in;
    if (!prepareFiller(option, allocator, keys, fetchedTable(dsName), in))
        return;
    // Series in order of first appearance over all rows, then the summed
    // grid by category in order of first appearance.
    FirstSeen series;
    for (int r = 0; r < in.rows; ++r)
        series.add(in.keyText(in.at(1, r)));
    FirstSeen categories;
    std::vector<std::vector<double>> grid;
    for (int r = 0; r < in.rows; ++r) {
        const int c = categories.add(in.keyText(in.at(0, r)));
        if (size_t(c) == grid.size())
            grid.emplace_back(size_t(series.texts.size()), 0.0);
        grid[size_t(c)][size_t(series.add(in.keyText(in.at(1, r))))] += in.at(2, r).toDouble();
    }
    QStringList values;
    Extremes extremes;
    for (const std::vector<double> &row : grid) {
        for (const double n : row) {
            values.append(in.numberText(n));
            extremes.add(n);
        }
    }
    appendText(option, allocator, categoryKey, listText(categories.texts, true));
    appendText(option, allocator, seriesKey, listText(series.texts, true));
    appendText(option, allocator, valueKey, listText(values, false));
    extremes.append(option, allocator);
}

void HDBExpandEngine::calcPluginDataByDs1(HDBCellExpander *, rapidjson::Value &option,
                                          JsonAllocator &allocator, const QString &dsName,
                                          const char *labelKey, const char *valueKey)
{
    const QList<const char *> keys { labelKey, valueKey };
    FillerInput in;
    if (!prepareFiller(option, allocator, keys, fetchedTable(dsName), in))
        return;
    FirstSeen labels;
    std::vector<double> sums;
    for (int r = 0; r < in.rows; ++r) {
        const int l = labels.add(in.keyText(in.at(0, r)));
        if (size_t(l) == sums.size())
            sums.push_back(0);
        sums[size_t(l)] += in.at(1, r).toDouble();
    }
    // An integer column sums to whole numbers, whatever the number style.
    const bool integers = in.rows > 0 && isIntegerType(in.at(1, 0));
    QStringList values;
    Extremes extremes;
    for (const double sum : sums) {
        values.append(integers ? QString::number(static_cast<long long>(sum))
                               : in.numberText(sum));
        extremes.add(sum);
    }
    appendText(option, allocator, labelKey, listText(labels.texts, true));
    appendText(option, allocator, valueKey, listText(values, false));
    extremes.append(option, allocator);
}

void HDBExpandEngine::calcPluginDataByDs2(HDBCellExpander *, rapidjson::Value &option,
                                          JsonAllocator &allocator, const QString &dsName,
                                          const char *categoryKey, const char *seriesKey,
                                          const char *xKey, const char *yKey,
                                          const char *valueKey)
{
    const QList<const char *> keys { categoryKey, seriesKey, xKey, yKey, valueKey };
    FillerInput in;
    if (!prepareFiller(option, allocator, keys, fetchedTable(dsName), in))
        return;
    // series -> category -> (x, y, value); the last row of a pair wins.
    QMap<QString, QMap<QString, _threeStr>> grid;
    QMap<QString, bool> allCategories;
    Extremes extremes;
    for (int r = 0; r < in.rows; ++r) {
        const QString category = in.keyText(in.at(0, r));
        const QString s = in.keyText(in.at(1, r));
        const QVariant value = in.at(4, r);
        allCategories.insert(category, true);
        grid[s][category] = _threeStr { in.at(2, r).toString(), in.at(3, r).toString(),
                                        in.valueText(value) };
        extremes.add(value.toDouble());
    }
    for (auto &row : grid)
        for (auto c = allCategories.cbegin(); c != allCategories.cend(); ++c)
            if (!row.contains(c.key()))
                row.insert(c.key(), _threeStr { QStringLiteral("0"), QStringLiteral("0"),
                                                QStringLiteral("0") });
    QStringList categories;
    if (!grid.isEmpty())
        categories = grid.first().keys();
    QStringList xs, ys, values;
    for (const auto &row : qAsConst(grid))
        for (const _threeStr &cell : row) {
            xs.append(cell.first);
            ys.append(cell.second);
            values.append(cell.third);
        }
    appendText(option, allocator, categoryKey, listText(categories, true));
    appendText(option, allocator, seriesKey, listText(grid.keys(), true));
    appendText(option, allocator, xKey, listText(xs, false));
    appendText(option, allocator, yKey, listText(ys, false));
    appendText(option, allocator, valueKey, listText(values, false));
    extremes.append(option, allocator);
}

void HDBExpandEngine::calcPluginDataByDs3(HDBCellExpander *, rapidjson::Value &option,
                                          JsonAllocator &allocator, const QString &dsName,
                                          const char *categoryKey, const char *seriesKey,
                                          const char *series1Key, const char *valueKey)
{
    const QList<const char *> keys { categoryKey, seriesKey, series1Key, valueKey };
    FillerInput in;
    if (!prepareFiller(option, allocator, keys, fetchedTable(dsName), in))
        return;
    // category -> series -> (unused, second series, value); the first row
    // of a pair wins and later ones are not counted at all.
    QMap<QString, QMap<QString, _threeStr>> grid;
    Extremes extremes;
    for (int r = 0; r < in.rows; ++r) {
        QMap<QString, _threeStr> &row = grid[in.keyText(in.at(0, r))];
        const QString s = in.keyText(in.at(1, r));
        if (row.contains(s))
            continue;
        const QVariant value = in.at(3, r);
        row.insert(s, _threeStr { QString(), in.at(2, r).toString(), in.valueText(value) });
        extremes.add(value.toDouble());
    }
    QStringList series, series1, values;
    for (const auto &row : qAsConst(grid))
        for (auto c = row.cbegin(); c != row.cend(); ++c) {
            series.append(c.key());
            series1.append(c.value().second);
            values.append(c.value().third);
        }
    appendText(option, allocator, categoryKey, listText(grid.keys(), true));
    appendText(option, allocator, seriesKey, listText(series, true));
    appendText(option, allocator, series1Key, listText(series1, false));
    appendText(option, allocator, valueKey, listText(values, false));
    extremes.append(option, allocator);
}

// ---- Options from cells ----

namespace {

// A cell reference of an option member: the engine whose design sheet it
// names (this engine without a sheet, or for a sheet without engine), the
// cell name without "$" and the model there (null for none).
struct CellReference {
    bool present = false;
    HDBExpandEngine *engine = nullptr;
    QString cellName;
    HDBCellModel *model = nullptr;
};

CellReference resolveReference(HDBExpandEngine *self, HTabulex *report,
                               const rapidjson::Value &option, const char *key)
{
    CellReference ref;
    QString text;
    ref.present = stringMember(option, key, text);
    if (!ref.present)
        return ref;
    if (!text.isEmpty())
        text.remove(0, 1); // the marker, "=" as a rule
    ref.engine = self;
    const int bang = text.indexOf(QLatin1Char('!'));
    if (bang >= 0) {
        if (HDBExpandEngine *other
            = report ? report->expandEngineList().find(text.left(bang)) : nullptr)
            ref.engine = other;
        text = text.mid(bang + 1);
    }
    ref.cellName = text.remove(QLatin1Char('$'));
    const HCell cell = HSheet::cellIndexToHCell(ref.cellName);
    if (cell.y() != 0 && ref.engine->m_cellModelMap)
        ref.model = ref.engine->m_cellModelMap->value(cell);
    return ref;
}

// Appends item to text, after a "," when text is not empty.
void addItem(QString &text, const QString &item)
{
    if (!text.isEmpty())
        text += QLatin1Char(',');
    text += item;
}

QString noComma(QString s)
{
    replaceSpeicalStr(s, QStringLiteral(","), QStringLiteral(";"));
    return s;
}

// Every occurrence of model, as the owner table of its first occurrence
// lists them, ordered by ids.
QList<HDBCellExpander *> occurrencesOf(HDBCellModel *model)
{
    QList<HDBCellExpander *> out;
    if (!model || !model->m_primalExpander)
        return out;
    HExpanderIdMap map;
    model->m_primalExpander->getSubExpandersMap(model, map);
    for (const auto &byTop : qAsConst(map))
        for (HDBCellExpander *e : byTop)
            out.append(e);
    return out;
}

QList<HDBCellExpander *> below(HDBCellExpander *e, HDBCellModel *model)
{
    HExpanderGroups lists;
    if (e)
        e->getSubExpanders(model, lists);
    QList<HDBCellExpander *> out;
    for (const HExpanderGroup *l : qAsConst(lists))
        l->appendTo(out);
    return out;
}

// Quotes of text values: one trailing and one leading "'" go, and every
// "','" between two values becomes ",".
void cleanQuotes(QString &s)
{
    if (s.size() <= 1)
        return;
    if (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    if (s.startsWith(QLatin1Char('\'')))
        s.remove(0, 1);
    s.replace(QLatin1String("','"), QLatin1String(","));
}

} // namespace

void HDBExpandEngine::calcPluginDataByCell(HDBCellExpander *expander, rapidjson::Value &option,
                                           JsonAllocator &allocator, const char *categoryKey,
                                           const char *seriesKey, const char *valueKey)
{
    if (!option.IsObject())
        return;
    CellReference refs[3] = { resolveReference(this, m_tabulex, option, categoryKey),
                              resolveReference(this, m_tabulex, option, seriesKey),
                              resolveReference(this, m_tabulex, option, valueKey) };
    HDBCellModel *const cat = refs[0].model;
    HDBCellModel *const ser = refs[1].model;
    HDBCellModel *const val = refs[2].model;
    QString texts[3];

    const bool structured
        = cat && ser && val && ser->isSubDBCellModel(cat) && val->isSubDBCellModel(ser);
    HDBCellModel *const plugin = expander ? expander->m_model : nullptr;
    if (!structured) {
        // Plain data sets of the three cells, values rather than positions.
        // The cell name alone goes to the named sheet's engine: with its
        // sheet prefix the name would read as no cell of that sheet.
        // Text values come as escaped script strings in double quotes,
        // which the quote clean-up below would not take off: each value is
        // unquoted here.
        for (int k = 0; k < 3; ++k) {
            if (!refs[k].model)
                continue;
            HReportVarible &variables = refs[k].engine->m_reportVarible;
            (void)variables.getDataset(refs[k].cellName, nullptr, true);
            QStringList plain;
            for (const HDBCellExpander *e : variables.lastOccurrences()) {
                const QString v = e->getCellExpanderValue();
                plain.append(v.startsWith(QLatin1Char('"')) ? HDataSetCall::unquoteResolved(v) : v);
            }
            texts[k] = plain.join(QLatin1Char(','));
        }
    } else if (!plugin || !plugin->isSubDBCellModel(cat)) {
        // The whole grid: one value per (category, series), "null" where
        // the data has none.
        FirstSeen series;
        for (HDBCellExpander *s : occurrencesOf(ser))
            series.add(s->getCellExpanderShowValue());
        FirstSeen categories;
        QList<QHash<QString, QString>> rows;
        for (HDBCellExpander *c : occurrencesOf(cat)) {
            if (categories.add(c->getCellExpanderShowValue()) < rows.size())
                continue;
            QHash<QString, QString> row;
            for (HDBCellExpander *value : below(c, val))
                if (HDBCellExpander *s = value->getParentExpander(ser, nullptr, nullptr))
                    row.insert(s->getCellExpanderShowValue(), value->getCellExpanderShowValue());
            rows.append(row);
        }
        for (const QString &c : qAsConst(categories.texts))
            addItem(texts[0], noComma(c));
        for (const QString &s : qAsConst(series.texts))
            addItem(texts[1], noComma(s));
        for (const QHash<QString, QString> &row : qAsConst(rows)) {
            QString rowText;
            for (const QString &s : qAsConst(series.texts))
                addItem(rowText, row.value(s, QStringLiteral("null")));
            addItem(texts[2], rowText);
        }
    } else {
        // One plug-in occurrence per category: its own category and the
        // series below it.
        HDBCellExpander *category = expander->getParentExpander(cat, nullptr, nullptr);
        if (category)
            texts[0] = category->getCellExpanderShowValue();
        QList<HDBCellExpander *> seriesOccurrences;
        if (plugin->isSubDBCellModel(ser)) {
            if (HDBCellExpander *s = expander->getParentExpander(ser, nullptr, nullptr))
                seriesOccurrences.append(s);
        } else {
            seriesOccurrences = below(category, ser);
        }
        for (HDBCellExpander *s : qAsConst(seriesOccurrences)) {
            addItem(texts[1], noComma(s->getCellExpanderShowValue()));
            const QList<HDBCellExpander *> values = below(s, val);
            addItem(texts[2], values.isEmpty() ? QString() : values.last()->getCellExpanderShowValue());
        }
    }

    const char *keys[3] = { categoryKey, seriesKey, valueKey };
    for (int k = 0; k < 3; ++k) {
        cleanQuotes(texts[k]);
        if (refs[k].present)
            appendText(option, allocator, keys[k], texts[k]);
    }
}
