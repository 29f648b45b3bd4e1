#include "services/pagesnap1/HSnapFilter.h"

#include <QDir>
#include <QFileInfo>

#include "services/pagesnap1/HSnapConfig.h"

namespace {

// The path with its links resolved when it exists, else cleaned; a path
// that does not exist cannot be read through a link either.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

HSnapFilter::HSnapFilter(const QString &pageFile, const QStringList &origins)
    : m_pageFolder(resolved(QFileInfo(pageFile).absolutePath())), m_origins(origins)
{
}

bool HSnapFilter::allows(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return allowsFile(url.toLocalFile());
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const QString origin = HSnapOrigins::of(url.toString());
        return !origin.isEmpty() && m_origins.contains(origin);
    }
    return scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

bool HSnapFilter::allowsFile(const QString &path) const
{
    // A file URL with a host names another machine's file.
    if (path.isEmpty() || path.startsWith(QLatin1String("//")))
        return false;
    const QString file = resolved(path);
    return file == m_pageFolder
        || file.startsWith(m_pageFolder.endsWith(QLatin1Char('/')) ? m_pageFolder
                                                                     : m_pageFolder + QLatin1Char('/'));
}
