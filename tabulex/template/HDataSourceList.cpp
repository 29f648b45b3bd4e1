#include "tabulex/template/HDataSourceList.h"

#include <QDataStream>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QTextStream>

#include "spreadsheet/files/HXml.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HTemplateLog.h"

namespace {

namespace Xml {
constexpr char Root[] = "HDataSourceData";
constexpr char Element[] = "DataSource";
constexpr char Name[] = "DSName";
constexpr char ConnName[] = "ConnName";
constexpr char Query[] = "QueryString";
} // namespace Xml

} // namespace

HDataSourceList::HDataSourceList()
{
    addMallocCount();
}

HDataSourceList::~HDataSourceList()
{
    clear();
    minusMallocCount();
}

void HDataSourceList::addDataSource(HDataSource *source)
{
    if (!source)
        return;
    const QString name = source->dataSourceName();
    HDataSource *previous = m_sources.value(name, nullptr);
    if (previous == source)
        return;
    m_sources.insert(name, source);
    delete previous;
}

void HDataSourceList::removeDataSource(const QString &name)
{
    delete m_sources.take(name);
}

void HDataSourceList::clear()
{
    qDeleteAll(m_sources);
    m_sources.clear();
}

QString HDataSourceList::getNewDataSourceName() const
{
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("ds") + QString::number(i);
        if (!m_sources.contains(name))
            return name;
    }
}

bool HDataSourceList::isExistDynamicDS() const
{
    for (const HDataSource *source : m_sources) {
        if (source->queryStr().contains(QLatin1String("@{parent.")))
            return true;
    }
    return false;
}

// ---- Binary stream ----

void HDataSourceList::saveToStream(QDataStream &stream) const
{
    stream << qint32(m_sources.size());
    for (const HDataSource *source : m_sources)
        stream << *source;
}

void HDataSourceList::loadFromStream(QDataStream &stream)
{
    clear();
    qint32 count = 0;
    stream >> count;
    // Every source takes at least twelve bytes, so the loop ends with the
    // data even when a forged count claims billions of entries.
    for (qint32 i = 0; i < count && !stream.atEnd(); ++i) {
        auto *source = new HDataSource;
        stream >> *source;
        if (stream.status() != QDataStream::Ok) {
            delete source;
            break;
        }
        addDataSource(source);
    }
}

QDataStream &operator<<(QDataStream &stream, const HDataSourceList &list)
{
    list.saveToStream(stream);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, HDataSourceList &list)
{
    list.loadFromStream(stream);
    return stream;
}

// ---- XML file ----

void HDataSourceList::saveToXMLFile(const QString &path) const
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QLatin1String(Xml::Root));
    doc.appendChild(root);
    for (const HDataSource *source : m_sources) {
        QDomElement e = doc.createElement(QLatin1String(Xml::Element));
        e.setAttribute(QLatin1String(Xml::Name), source->dataSourceName());
        e.setAttribute(QLatin1String(Xml::ConnName), source->connName());
        e.setAttribute(QLatin1String(Xml::Query), source->queryStr());
        root.appendChild(e);
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    doc.save(out, 4);
}

void HDataSourceList::loadFromXMLFile(const QString &path)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QDomDocument doc;
    QString error;
    if (!HXml::setContent(doc, file.readAll(), &error)) {
        qCWarning(lcTemplate).noquote() << "data-source file" << path << "not read:" << error;
        return;
    }
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        if (e.tagName() != QLatin1String(Xml::Element))
            continue;
        auto *source = new HDataSource;
        source->setDataSourceName(e.attribute(QLatin1String(Xml::Name)));
        source->setQueryStr(e.attribute(QLatin1String(Xml::Query)));
        source->setConnName(e.attribute(QLatin1String(Xml::ConnName)));
        addDataSource(source);
    }
}
