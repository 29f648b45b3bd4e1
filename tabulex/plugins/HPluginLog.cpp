/*
 * Defines the logging category the posting thread's closing warning goes through.
 */
#include "tabulex/plugins/HPluginLog.h"

Q_LOGGING_CATEGORY(lcPlugins, "tabulex.plugins")
