#pragma once
// Blocks every request of the rendered page that its filter does not allow.
#include <QWebEngineUrlRequestInterceptor>

#include "services/pagesnap1/HSnapFilter.h"

class HSnapInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    HSnapInterceptor(const HSnapFilter &filter, QObject *parent);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    const HSnapFilter m_filter;
};
