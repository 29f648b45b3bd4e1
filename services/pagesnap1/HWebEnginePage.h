#pragma once
// The renderer's page: a certificate error ends the request it belongs to
// (an address with a certificate that does not verify is not drawn).
#include <QWebEnginePage>

class HWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    HWebEnginePage(QWebEngineProfile *profile, QObject *parent);

protected:
    bool certificateError(const QWebEngineCertificateError &error) override;
};
