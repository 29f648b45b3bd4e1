// The engine library's text arguments as the host passes them (any bytes):
// the form decoding, and the masking of the user information before it is
// logged. The decoded bytes never outnumber the input; bytes without "%"
// and "+" come through as they are; form-encoding the decoded bytes again
// and decoding that gives them back.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "engine/HEngineArgs.h"
#include "tabulex/report/HMissionPrivacy.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

QByteArray formEncode(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u == ' ') {
            out += '+';
        } else if (u == '%' || u == '+' || u < 0x20 || u >= 0x7f) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QByteArray bytes = HEngineArgs::formDecodeBytes(input);
    if (bytes.size() > input.size())
        std::abort();
    if (!input.contains('%') && !input.contains('+') && bytes != input)
        std::abort();
    if (HEngineArgs::formDecodeBytes(formEncode(bytes)) != bytes)
        std::abort();
    const QString text = HEngineArgs::decode(input);
    (void)HMissionPrivacy::maskUserInfo(text);
    return 0;
}
