#pragma once
// Logging category of the report template model ("tabulex.template").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTemplate)
