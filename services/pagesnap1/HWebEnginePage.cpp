/*
 * Overrides a single hook of the web page class, answering each certificate error with a refusal.
 */
#include "services/pagesnap1/HWebEnginePage.h"

#include <QWebEngineCertificateError>

HWebEnginePage::HWebEnginePage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
}

bool HWebEnginePage::certificateError(const QWebEngineCertificateError &)
{
    return false;
}
