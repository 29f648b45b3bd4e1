// The decoding of the C interface's text arguments.
#include <gtest/gtest.h>

#include "engine/HEngineArgs.h"
#include "tests/support/TestSupport.h"

namespace {

struct DecodeRow
{
    const char *encoded;
    const char *expectedUtf8;
};

} // namespace

TEST(HEngineArgsTest, DecodesFormEncoding)
{
    const DecodeRow rows[] = {
        {"a+b%2Bc", "a b+c"},                  // "+" is a space, an escaped plus a plus
        {"%E4%BD%A0", "\xE4\xBD\xA0"},         // escapes make UTF-8 bytes
        {"\xE4\xBD\xA0+x", "\xE4\xBD\xA0 x"},  // raw UTF-8 passes unchanged
        {"%e4%bd%a0", "\xE4\xBD\xA0"},         // lower-case hex
        {"%G1", "%G1"},                        // no escape: kept as it is
        {"100%", "100%"},                      // a final "%"
        {"5%2", "5%2"},                        // one digit before the end
        {"%41", "A"},                          // an escape at the very end
        {"%%41", "%A"},
        {"", ""},
    };
    for (const DecodeRow &row : rows)
        EXPECT_EQ(HEngineArgs::decode(row.encoded), QString::fromUtf8(row.expectedUtf8))
            << row.encoded;
}

TEST(HEngineArgsTest, NullAndBrokenInput)
{
    EXPECT_TRUE(HEngineArgs::decode(static_cast<const char *>(nullptr)).isEmpty());
    // A byte sequence that is no UTF-8 still gives a text (with replacement
    // characters), never a crash or a lost rest.
    const QString text = HEngineArgs::decode("%FF%FEok");
    EXPECT_TRUE(text.endsWith(QStringLiteral("ok")));
    // An escape of a zero byte keeps the bytes after it.
    EXPECT_EQ(HEngineArgs::formDecodeBytes("a%00b"), QByteArray("a\0b", 3));
}
