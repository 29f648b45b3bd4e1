/*
 * Defines the "tabulex.output" logging category that the report's output writers share.
 */
#include "tabulex/output/HOutputLog.h"

Q_LOGGING_CATEGORY(lcOutput, "tabulex.output")
