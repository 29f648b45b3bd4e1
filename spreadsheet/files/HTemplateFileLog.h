#pragma once
// Logging category of the template file readers ("spreadsheet.template"):
// what a template's author wrote that a reader drops or cannot use. A
// mission passes these warnings on with the template's name (HMissionRun).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTemplateFile)
