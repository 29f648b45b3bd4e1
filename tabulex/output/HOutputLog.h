#pragma once
// Logging category of the report's output writers ("tabulex.output").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOutput)
