// The command-line arguments of the auxiliary programs (any bytes a caller
// passed): through a command line and back they are the caller's bytes
// again, and the text a program reads from them never comes from more bytes
// than there were.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "services/common/HUrlForm.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    // A command-line word holds no zero byte: the argument ends there.
    const QByteArray caller
        = input.left(input.indexOf('\0') < 0 ? input.size() : input.indexOf('\0'));
    const QByteArray argument = HUrlForm::toArgument(caller);
    if (HUrlForm::fromArgument(argument.constData()) != caller)
        std::abort();
    if (HUrlForm::urlFormDecode(caller).size() > caller.size())
        std::abort();
    (void)HUrlForm::argumentText(argument.constData());
    // Words made elsewhere (any UTF-8 or not) are read without harm.
    (void)HUrlForm::argumentText(caller.constData());
    return 0;
}
