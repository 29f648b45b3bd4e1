/*
 * Holds the single definition of lcTemplate(), which the header only declares.
 */
#include "tabulex/template/HTemplateLog.h"

Q_LOGGING_CATEGORY(lcTemplate, "tabulex.template")
