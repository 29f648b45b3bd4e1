#pragma once
// Connection descriptions keyed by connection name, ordered by the
// case-sensitive ordering of texts; a JSON array read from a text and
// written to a file ("connInfo.json" of the engine library).
#include <QByteArray>
#include <QMap>
#include <QString>

#include "tabulex/template/HConnectInfo.h"

class HConnectInfoList
{
public:
    // Error id of loadFromJsonStr: the text holds no JSON array.
    static constexpr int ErrorConnText = 3024;

    int connectInfoCount() const { return m_infos.size(); }
    bool contain(const QString &name) const { return m_infos.contains(name); }
    // A copy; a default description for an unknown name.
    HConnectInfo find(const QString &name) const { return m_infos.value(name); }
    // Replaces a description of the same name.
    void insertConnectInfo(const HConnectInfo &info) { m_infos.insert(info.connName(), info); }
    // An unknown name is no error.
    void removeConnectInfo(const QString &name) { m_infos.remove(name); }

    // Empties the list, then reads one description per element of the JSON
    // array in the text; a later element replaces an earlier one of the same
    // name. Returns 0, or ErrorConnText when the text does not parse or its
    // root is no array (the list is left empty). An element that is no object
    // or has no string "connName" is skipped; a member that is missing or of
    // another type leaves its field at the default.
    int loadFromJsonStr(const QString &text);
    // The list as a compact JSON array in name order, UTF-8: what
    // saveToJsonFile writes.
    QByteArray toJson() const;
    // Writes the list as a compact JSON array in name order, UTF-8; nothing
    // is written when the file cannot be opened.
    void saveToJsonFile(const QString &path) const;
    // Connection files are kept by the server application: neither reads or
    // writes one, and the list stays as it is.
    void loadFromConnFile(const QString &path, bool flag);
    void saveToConnFile(const QString &path) const;

private:
    QMap<QString, HConnectInfo> m_infos;
};
