/*
 * Asks its own copy of the filter about each request, so the filter passed in need not outlive the
 * constructor.
 */
#include "services/pagesnap1/HSnapInterceptor.h"

#include <QDebug>

HSnapInterceptor::HSnapInterceptor(const HSnapFilter &filter, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_filter(filter)
{
}

void HSnapInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (m_filter.allows(info.requestUrl()))
        return;
    // Query and user info can carry tokens or passwords.
    qWarning().noquote() << "Blocked a request outside the page's folder and origins:"
                         << info.requestUrl().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    info.block(true);
}
