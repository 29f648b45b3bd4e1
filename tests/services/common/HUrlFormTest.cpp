// The caller's bytes through a command line and back, and the text a
// program takes from them.
#include <gtest/gtest.h>

#include "services/common/HUrlForm.h"
#include "tests/support/TestSupport.h"

TEST(HUrlFormTest, ArgumentsRoundTrip)
{
    struct Row {
        QByteArray caller;
        QString text; // what the program reads
    };
    const Row rows[] = {
        { "a+b", QStringLiteral("a b") },
        { "100%25+sure", QStringLiteral("100% sure") },
        { "%2B%zz%4", QStringLiteral("+%zz%4") },
        { "%E8%A1%A8", QStringLiteral("表") },
        // Raw bytes beyond ASCII: UTF-8 once decoded.
        { "\xe8\xa1\xa8", QStringLiteral("表") },
        { "\xff\x01", QString::fromUtf8("\xff\x01") },
        { "", QString() },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.caller.toHex().constData());
        const QByteArray argument = HUrlForm::toArgument(row.caller);
        // A valid UTF-8 command-line word, whatever the caller's bytes.
        EXPECT_EQ(QString::fromUtf8(argument).toUtf8(), argument);
        EXPECT_EQ(HUrlForm::fromArgument(argument.constData()), row.caller);
        EXPECT_EQ(HUrlForm::argumentText(argument.constData()), row.text);
    }
    EXPECT_EQ(HUrlForm::fromArgument(nullptr), QByteArray());
    // A word that toArgument did not make: characters beyond Latin-1.
    EXPECT_EQ(HUrlForm::fromArgument("\xe8\xa1\xa8"), QByteArray("?"));
}
