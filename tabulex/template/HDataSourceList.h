#pragma once
// The report's data sources keyed by name (case-sensitive), iterated in
// ascending name order. The list owns every source it holds and deletes it
// when it is replaced, removed or cleared. Counts as a live library object.
#include <QMap>
#include <QString>
#include <QStringList>

class HDataSource;
class QDataStream;

class HDataSourceList
{
public:
    HDataSourceList();
    virtual ~HDataSourceList();
    HDataSourceList(const HDataSourceList &) = delete;
    HDataSourceList &operator=(const HDataSourceList &) = delete;

    int count() const { return m_sources.size(); }
    QStringList dataSourceNames() const { return m_sources.keys(); }
    // Null when no source is stored under exactly that name.
    HDataSource *find(const QString &name) const { return m_sources.value(name, nullptr); }
    bool contain(const QString &name) const { return m_sources.contains(name); }

    // Takes ownership and stores the source under its current name; a
    // different source stored under that name is deleted. Null is ignored.
    void addDataSource(HDataSource *source);
    // Deletes the source of that name; an unknown name is no error.
    void removeDataSource(const QString &name);
    void clear();

    // "ds" + the smallest number from 1 whose name is free ("ds1", "ds2"...).
    QString getNewDataSourceName() const;
    // Whether some query reads a parent's values ("@{parent.", case-sensitive).
    bool isExistDynamicDS() const;

    // ---- Binary stream ----
    // qint32 count, then per source in name order: connection name, name,
    // query text.
    void saveToStream(QDataStream &stream) const;
    // Clears the list and reads at most `count` sources, stopping at the end
    // of the data or at the first source that is cut short, whatever the
    // count claims. Names are cleaned as setDataSourceName does.
    void loadFromStream(QDataStream &stream);

    // ---- XML file ----
    // <HDataSourceData><DataSource DSName ConnName QueryString/>...; nothing
    // is written when the file cannot be opened.
    void saveToXMLFile(const QString &path) const;
    // Clears the list, then adds every "DataSource" child of the root; other
    // elements are skipped. A file that cannot be read or parsed leaves the
    // list empty.
    void loadFromXMLFile(const QString &path);

private:
    QMap<QString, HDataSource *> m_sources;
};

QDataStream &operator<<(QDataStream &stream, const HDataSourceList &list);
QDataStream &operator>>(QDataStream &stream, HDataSourceList &list);
