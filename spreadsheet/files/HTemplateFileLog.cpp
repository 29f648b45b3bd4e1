/*
 * Holds the one definition of the category that the header declares.
 */
#include "spreadsheet/files/HTemplateFileLog.h"

Q_LOGGING_CATEGORY(lcTemplateFile, "spreadsheet.template")
