// The reply of the Java side to a multi-source request, and the
// [source].[field] references of query texts: the reply is read with checks
// (any JSON, any types, any nesting) and every reference found must split
// into parts of the text. Layout: the whole input is the text.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "tabulex/data/HFieldValues.h"
#include "tabulex/data/HMultiSourceExchange.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    HMultiSourceReply reply;
    if (reply.parse(bytes)) {
        for (const HMultiSourceReplySource &s : reply.sources()) {
            if (s.count < 0)
                std::abort();
            for (int i = 1; i < s.fields.size(); ++i) {
                // Ascending and unique indexes, names unique within the source.
                if (s.fields.at(i - 1).index >= s.fields.at(i).index)
                    std::abort();
                for (int j = 0; j < i; ++j)
                    if (s.fields.at(j).name == s.fields.at(i).name)
                        std::abort();
            }
        }
    }

    const QString text = QString::fromUtf8(bytes);
    for (const HFieldValues::FieldReference &r : HFieldValues::fieldReferences(text)) {
        if (!text.contains(r.match) || !r.match.contains(r.source) || !r.match.contains(r.field))
            std::abort();
    }
    return 0;
}
