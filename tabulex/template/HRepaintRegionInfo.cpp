/*
 * Holds the cells a trigger repaints with the run's parameters text, and converts one such
 * descriptor to and from JSON. Saving and loading share one set of member names; loading passes
 * the texts through the setters but appends straight to the cell list. The list class is a thin
 * layer over QMap: its operations look the trigger up first, and without an entry they change
 * nothing or return an empty value.
 */
#include "tabulex/template/HRepaintRegionInfo.h"

#include "spreadsheet/model/HJson_p.h"

namespace {

namespace RepaintRegionInfoKey {
    // These names are part of the stored texts: after a rename, a text saved earlier loses that
    // member on loading.
    constexpr char Params[] = "Params";
    constexpr char MainSheetName[] = "MainSheetName";
    constexpr char Regions[] = "Regions";
    constexpr char X[] = "X";
    constexpr char Y[] = "Y";
} // namespace Key

} // namespace

// ---- HRepaintRegionInfo ----

HRepaintRegionInfo::HRepaintRegionInfo(const HRepaintRegionInfo &other)
    : QObject()
    , m_params(other.m_params)
    , m_mainSheetName(other.m_mainSheetName)
    , m_repaintRegions(other.m_repaintRegions)
{
}

HRepaintRegionInfo &HRepaintRegionInfo::operator=(const HRepaintRegionInfo &other)
{
    // The QObject part is left alone, since QObject has no copy assignment; just these three
    // fields are taken over.
    m_params = other.m_params;
    m_mainSheetName = other.m_mainSheetName;
    m_repaintRegions = other.m_repaintRegions;
    return *this;
}

HRepaintRegionInfo::~HRepaintRegionInfo() = default;

bool HRepaintRegionInfo::operator==(const HRepaintRegionInfo &other) const
{
    // saveToJson does write the sheet name, so two equal descriptors can give different texts.
    return m_params == other.m_params && m_repaintRegions == other.m_repaintRegions;
}

void HRepaintRegionInfo::setParams(const QString &params)
{
    if (params != m_params)
        m_params = params;
}

void HRepaintRegionInfo::setMainSheetName(const QString &name)
{
    if (name != m_mainSheetName)
        m_mainSheetName = name;
}

void HRepaintRegionInfo::setRepaintRegions(const QList<HCell> &cells)
{
    if (cells != m_repaintRegions)
        m_repaintRegions = cells;
}

QString HRepaintRegionInfo::saveToJson() const
{
    rapidjson::Document doc(rapidjson::kObjectType);
    HJson::Allocator &allocator = doc.GetAllocator();
    HJson::addString(doc, RepaintRegionInfoKey::Params, m_params, allocator);
    HJson::addString(doc, RepaintRegionInfoKey::MainSheetName, m_mainSheetName, allocator);
    rapidjson::Value regions(rapidjson::kArrayType);
    for (const HCell &cell : m_repaintRegions) {
        // PushBack moves obj into the array and leaves it null, so each cell needs a new object.
        rapidjson::Value obj(rapidjson::kObjectType);
        HJson::addInt(obj, RepaintRegionInfoKey::X, cell.x(), allocator);
        HJson::addInt(obj, RepaintRegionInfoKey::Y, cell.y(), allocator);
        regions.PushBack(obj, allocator);
    }
    // StringRef keeps a pointer to the name without copying it, which works because the constant
    // outlives the document.
    doc.AddMember(rapidjson::StringRef(RepaintRegionInfoKey::Regions), regions, allocator);
    return QString::fromUtf8(HJson::toCompactJson(doc));
}

void HRepaintRegionInfo::loadFromJson(const QString &json)
{
    if (json.isEmpty())
        return;
    const QByteArray utf8 = json.toUtf8();
    rapidjson::Document doc;
    // The default rules: anything but blanks after the root value is an
    // error. Only the root's members are read: deeper values are passed over.
    if (!HJson::parse(doc, utf8, HJson::Unbounded) || !doc.IsObject())
        return;

    QString text;
    if (HJson::readString(doc, RepaintRegionInfoKey::Params, &text))
        setParams(text);
    if (HJson::readString(doc, RepaintRegionInfoKey::MainSheetName, &text))
        setMainSheetName(text);
    const rapidjson::Value *regions = HJson::member(doc, RepaintRegionInfoKey::Regions);
    // The texts read above stay set even when the list of cells is missing or of another type.
    if (!regions || !regions->IsArray())
        return;
    for (const rapidjson::Value &element : regions->GetArray()) {
        if (!element.IsObject())
            continue;
        HCell cell;
        const rapidjson::Value *x = HJson::member(element, RepaintRegionInfoKey::X);
        const rapidjson::Value *y = HJson::member(element, RepaintRegionInfoKey::Y);
        // Both are checked before either is set, so half a region is never added. IsInt holds for
        // 32-bit integers alone: 2.5 or 3000000000 skips the region.
        if ((x && !x->IsInt()) || (y && !y->IsInt()))
            continue;
        if (x)
            cell.setX(x->GetInt());
        if (y)
            cell.setY(y->GetInt());
        // Unlike insertRegion, this does not look for the cell first, so a cell can be listed
        // twice; removeRegion then takes out one of the two.
        m_repaintRegions.append(cell);
    }
}

// ---- HRepaintRegionList ----

QList<HCell> HRepaintRegionList::getRegionList(const HCell &trigger) const
{
    const auto it = constFind(trigger);
    return it == constEnd() ? QList<HCell>() : it->constRepaintRegions();
}

QString HRepaintRegionList::repaintParams(const HCell &trigger) const
{
    const auto it = constFind(trigger);
    return it == constEnd() ? QString() : it->params();
}

void HRepaintRegionList::setRepaintParams(const HCell &trigger, const QString &params)
{
    // find is used because operator[] would insert an empty descriptor for an unknown trigger.
    const auto it = find(trigger);
    if (it != end())
        it->setParams(params);
}

void HRepaintRegionList::insertRegion(const HCell &trigger, const HCell &cell)
{
    const auto it = find(trigger);
    if (it != end() && !it->constRepaintRegions().contains(cell))
        it->repaintRegions().append(cell);
}

void HRepaintRegionList::removeRegion(const HCell &trigger, const HCell &cell)
{
    const auto it = find(trigger);
    // The entry stays when its last cell goes, and keeps its parameters text.
    if (it != end())
        it->repaintRegions().removeOne(cell);
}

void HRepaintRegionList::removeRegion(const HCell &trigger)
{
    // Drops the parameters text and sheet name along with the cells.
    remove(trigger);
}
