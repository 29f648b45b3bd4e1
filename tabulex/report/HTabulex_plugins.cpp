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

namespace {

constexpr char s_noAddress[] = "(none)";
constexpr char s_noAddressReason[] = "no server address is set";

} // namespace

QImage *HTabulex::requestPluginPicture(const QString &url, const QByteArray &body,
                                       const QString &item)
{
    if (ipAddress().isEmpty() && !m_pluginFailure.failed()) {
        m_pluginFailure.address = QLatin1String(s_noAddress);
        m_pluginFailure.reason = QLatin1String(s_noAddressReason);
        m_pluginFailure.unreachable = true;
    }
    // A service that failed once is not asked again in this run: each
    // further request would cost up to a time-out and end the same way.
    if (m_pluginFailure.failed()) {
        m_pluginFailure.emptyItems.append(item);
        return nullptr;
    }
    QString reason;
    bool unreachable = false;
    const QImage picture = HPluginRequest::fetchPicture(url, body, g_NvHttpToLocalTimeoutMs,
                                                        &reason, &unreachable);
    if (picture.isNull()) {
        m_pluginFailure.address = url;
        m_pluginFailure.reason = reason.isEmpty() ? QStringLiteral("no picture") : reason;
        m_pluginFailure.unreachable = unreachable;
        m_pluginFailure.emptyItems.append(item);
        return nullptr;
    }
    auto *copy = new QImage(picture);
    addMallocCount();
    return copy;
}

void HTabulex::warnPluginServiceFailure()
{
    PluginServiceFailure &f = m_pluginFailure;
    const bool queuedLeft = f.queuedFailed > 0 || f.queuedUnsent > 0;
    if (!f.failed() || (f.emptyItems.isEmpty() && !queuedLeft))
        return;
    QString text = QStringLiteral("plug-in service %1 failed (%2)").arg(f.address, f.reason);
    if (queuedLeft)
        text += QStringLiteral("; queued requests: %1 failed, %2 unsent of %3")
                    .arg(f.queuedFailed)
                    .arg(f.queuedUnsent)
                    .arg(f.queuedCount);
    if (!f.emptyItems.isEmpty())
        text += QStringLiteral("; pictures left empty: ")
            + f.emptyItems.join(QStringLiteral(", "));
    qCWarning(lcPlugins).noquote() << text;
    f.emptyItems.clear();
    f.queuedCount = 0;
    f.queuedFailed = 0;
    f.queuedUnsent = 0;
}

void HTabulex::postPluginRequests()
{
    HPluginHtmlThread &thread = m_pluginHtmlThread;
    if (thread.requestBodies.isEmpty())
        return;
    HTimingLog log;
    const int count = thread.requestBodies.size();
    PluginServiceFailure &f = m_pluginFailure;
    if (ipAddress().isEmpty() && !f.failed()) {
        f.address = QLatin1String(s_noAddress);
        f.reason = QLatin1String(s_noAddressReason);
        f.unreachable = true;
    }
    f.queuedCount += count;
    if (f.unreachable) {
        f.queuedUnsent += count;
    } else {
        thread.startPosting(g_NvHttpToLocalTimeoutMs, g_NvPluginRequestsInFlight);
        // Every request is bounded by the time-out and an unreachable
        // service stops the rest, so the thread ends on its own soon after;
        // the driver does not wait longer than this for it. A run that goes
        // on past the wait writes its own warning when it ends.
        const bool ended = thread.wait(PluginPostWaitMs);
        if (ended || !thread.warnWhenDone()) {
            f.queuedFailed += thread.failedCount();
            f.queuedUnsent += thread.unsentCount();
            if (!f.failed() && thread.failedCount() > 0) {
                f.address = thread.firstFailureAddress();
                f.reason = thread.firstFailureReason();
            }
        } else {
            f.queuedCount -= count;
        }
    }
    log.addElapsed(QStringLiteral("pluginHtmlThread time: "));
    log.add(QStringLiteral(" count:"), qint64(count));
    thread.requestUrls.clear();
    thread.requestBodies.clear();
}
