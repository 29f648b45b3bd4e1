/*
 * Keeps an ordered list of names with two intervals and converts them to JSON text and back.
 * Saving builds a document in memory and prints it; loading parses the text and overwrites the
 * members directly. Both directions share the key constants, so after renaming a key, texts saved
 * earlier no longer yield that value.
 */
#include "tabulex/template/HSubReportInfo.h"

#include "spreadsheet/model/HJson_p.h"

namespace {

namespace SubReportInfoKey {
constexpr char SubReportNames[] = "SubReportNames";
constexpr char SubReportName[] = "SubReportName";
constexpr char SlideInterval[] = "SlideInterval";
constexpr char ScrollInterval[] = "ScrollInterval";
} // namespace Key

} // namespace

// No QObject parent is passed on, so Qt's parent-child cleanup does not delete this object.
HSubReportInfo::HSubReportInfo(HTabulex *reportObject)
    : QObject(nullptr)
    , m_reportObject(reportObject)
{
}

HSubReportInfo::~HSubReportInfo() = default;

void HSubReportInfo::clearSubReportList()
{
    m_subReportNames.clear();
}

void HSubReportInfo::appendSubReport(const QString &name)
{
    m_subReportNames.append(name);
}

void HSubReportInfo::removeSubReport(int index)
{
    if (index >= 0 && index < m_subReportNames.size())
        m_subReportNames.removeAt(index);
}

void HSubReportInfo::removeSubReport(const QString &name)
{
    // For the list A, B, A, removing A finds index 0 and leaves B, A; an unknown name gives -1.
    const int index = m_subReportNames.indexOf(name);
    if (index >= 0)
        m_subReportNames.removeAt(index);
}

void HSubReportInfo::saveToJsonStr(QString &text) const
{
    rapidjson::Document doc(rapidjson::kObjectType);
    auto &allocator = doc.GetAllocator();
    rapidjson::Value names(rapidjson::kArrayType);
    for (const QString &name : m_subReportNames) {
        rapidjson::Value entry(rapidjson::kObjectType);
        HJson::addString(entry, SubReportInfoKey::SubReportName, name, allocator);
        names.PushBack(entry, allocator);
    }
    // StringRef keeps only a pointer, which holds because the key is a static constant. AddMember
    // moves the array into the document and leaves names null.
    doc.AddMember(rapidjson::StringRef(SubReportInfoKey::SubReportNames), names, allocator);
    HJson::addInt(doc, SubReportInfoKey::SlideInterval, m_slideInterval, allocator);
    HJson::addInt(doc, SubReportInfoKey::ScrollInterval, m_scrollInterval, allocator);
    text = QString::fromUtf8(HJson::toCompactJson(doc));
}

void HSubReportInfo::loadFromJsonStr(const QString &text)
{
    m_subReportNames.clear();
    const QByteArray utf8 = text.toUtf8();
    rapidjson::Document doc;
    if (!HJson::parse(doc, utf8) || !doc.IsObject())
        return;
    if (const rapidjson::Value *names = HJson::member(doc, SubReportInfoKey::SubReportNames);
        names && names->IsArray()) {
        for (const rapidjson::Value &entry : names->GetArray()) {
            QString name;
            if (HJson::readString(entry, SubReportInfoKey::SubReportName, &name))
                m_subReportNames.append(name);
        }
    }
    // Reached even when the names array is absent or of another type, so the intervals load
    // independently of it.
    HJson::readInt(doc, SubReportInfoKey::SlideInterval, &m_slideInterval);
    HJson::readInt(doc, SubReportInfoKey::ScrollInterval, &m_scrollInterval);
}
