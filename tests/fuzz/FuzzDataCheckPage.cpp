// The page file of a data check: loaded, updated, checked and written out
// as the result JSON. Page files name their own sub-report pages, the
// fixture's among them, so the recursion meets damaged pages too.
#include "tests/fuzz/DataCheckFuzz.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
fuzz::DataCheckRun *s_run = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    s_run = new fuzz::DataCheckRun;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    s_run->writePage(QStringLiteral("page.json"), input.rest());
    s_run->run(s_run->path(QStringLiteral("page.json")),
               QStringLiteral(R"([{"sheetName":"sheet1","updateData":[{"x":2,"y":5,"v":"9"}]}])"),
               QStringLiteral(R"([{"key":"s","dataType":"String","value":"a"}])"));
    return 0;
}
