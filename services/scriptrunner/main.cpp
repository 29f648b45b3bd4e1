// Scriptrunner: evaluates the formulas and scripts of the process that
// started it, one request at a time on standard input, until that process
// closes it. Arguments: platform folder, ScriptMemoryMB,
// ScriptReportMemoryMB, processor seconds (0: none), the starter's process
// id.
#include "spreadsheet/sheet/HScriptProcess.h"

int main(int argc, char *argv[])
{
    return HScriptProcess::serveMain(argc, argv);
}
