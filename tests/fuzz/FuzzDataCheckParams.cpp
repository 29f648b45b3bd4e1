// The parameter text of a data check, put into the rules and messages of a
// fixed page through every parameter type.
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
    s_run->run(s_run->path(QStringLiteral("page.json")), QStringLiteral("[]"),
               QString::fromUtf8(input.rest()));
    return 0;
}
