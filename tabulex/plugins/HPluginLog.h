#pragma once
// Logging category of the plug-in service requests ("tabulex.plugins").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlugins)
