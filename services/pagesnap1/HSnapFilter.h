#pragma once
// Which requests a rendered page may make: files inside the page's own
// folder (links resolved, so a link out of the folder counts as outside),
// http and https addresses of the allowed origins, and the in-page "data"
// and "blob" addresses. Everything else is blocked. Immutable once built,
// so the web engine may ask from any thread.
#include <QString>
#include <QStringList>
#include <QUrl>

class HSnapFilter
{
public:
    // pageFile: the page being rendered; origins as HSnapOrigins gives them.
    HSnapFilter(const QString &pageFile, const QStringList &origins);

    bool allows(const QUrl &url) const;

    const QString &pageFolder() const { return m_pageFolder; }

private:
    bool allowsFile(const QString &path) const;

    QString m_pageFolder; // absolute, links resolved where it exists
    QStringList m_origins;
};
