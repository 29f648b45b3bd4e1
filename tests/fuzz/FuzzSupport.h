#pragma once
// Shared set-up of the libFuzzer targets: one headless QApplication per
// process, Qt's messages silenced (a warning per input would dominate the
// run) and a short script time-out, so a pasted formula that loops ends the
// evaluation quickly instead of holding the fuzzer for the default 30 s.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Idempotent; every target calls it from LLVMFuzzerInitialize.
void initApplication();

// Reads the input front to back; past the end every value is 0 and every
// byte run empty, so a short input is still a valid case.
class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    uint8_t byte();
    // A value in [lowest, highest], from two bytes.
    int intInRange(int lowest, int highest);
    // A raw 32-bit value; references and offsets near the int limits are
    // what the shifting code must survive.
    int rawInt();
    // The next bytes up to (not including) a zero byte, or to the end.
    QByteArray chunk();
    QByteArray rest();

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace fuzz
