// The update text of a data check, applied to a fixed page whose rules then
// meet the submitted values, deletions and added records.
#include "tests/fuzz/DataCheckFuzz.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
fuzz::DataCheckRun *s_run = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    s_run = new fuzz::DataCheckRun;
    s_run->writePage(QStringLiteral("page.json"), fuzz::dataCheckPage());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    s_run->run(s_run->path(QStringLiteral("page.json")), QString::fromUtf8(input.rest()),
               QStringLiteral("[]"));
    return 0;
}
