// The report object's side of the plug-in service: the synchronous picture
// requests of the output writer, with the one warning of a run whose service
// failed, and the start of the posting thread after all output sheets are
// written.
#include "tabulex/report/HTabulex.h"

#include <QImage>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/plugins/HPluginLog.h"
#include "tabulex/plugins/HPluginRequest.h"
#include "tabulex/report/HTimingLog.h"

QImage *HTabulex::requestPluginPicture(const QString &url, const QByteArray &body,
                                       const QString &item)
{
    // A service that failed once is not asked again in this run: each
    // further request would cost up to a time-out and end the same way.
    if (m_pluginFailure.failed()) {
        m_pluginFailure.emptyItems.append(item);
        return nullptr;
    }
    QString reason;
    const QImage picture
        = HPluginRequest::fetchPicture(url, body, g_NvHttpToLocalTimeoutMs, &reason);
    if (picture.isNull()) {
        m_pluginFailure.address = url;
        m_pluginFailure.reason = reason.isEmpty() ? QStringLiteral("no picture") : reason;
        m_pluginFailure.emptyItems.append(item);
        return nullptr;
    }
    auto *copy = new QImage(picture);
    addMallocCount();
    return copy;
}

void HTabulex::warnPluginServiceFailure()
{
    if (!m_pluginFailure.failed() || m_pluginFailure.emptyItems.isEmpty())
        return;
    qCWarning(lcPlugins).noquote()
        << QStringLiteral("plug-in service %1 failed (%2); pictures left empty: %3")
               .arg(m_pluginFailure.address, m_pluginFailure.reason,
                    m_pluginFailure.emptyItems.join(QStringLiteral(", ")));
    m_pluginFailure.emptyItems.clear();
}

void HTabulex::postPluginRequests()
{
    HPluginHtmlThread &thread = m_pluginHtmlThread;
    if (thread.requestBodies.isEmpty())
        return;
    HTimingLog log;
    const int count = thread.requestBodies.size();
    thread.startPosting(g_NvHttpToLocalTimeoutMs);
    // Every request is bounded by the time-out, so the thread ends on its own
    // soon after; the driver does not wait longer than this for it.
    (void)thread.wait(PluginPostWaitMs);
    log.addElapsed(QStringLiteral("pluginHtmlThread time: "));
    log.add(QStringLiteral(" count:"), qint64(count));
    thread.requestUrls.clear();
    thread.requestBodies.clear();
}
