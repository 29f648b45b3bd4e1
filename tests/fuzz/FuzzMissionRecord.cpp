// Mission texts from the command line and the sockets: the first byte picks
// whether the rest is the mission text itself (Base64 with whatever else it
// holds) or the record's bytes (encoded here first, so the string reader
// sees forged counts directly). A record read whole must encode to a text
// that reads back the same; every item also goes through the parameter
// text and mission id readers.
#include <QByteArray>
#include <QStringList>

#include <cstdlib>

#include "tabulex/report/HMission.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray rest = input.rest();

    QStringList items;
    const bool whole = HMission::decode((mode & 1) ? rest : rest.toBase64(), items);
    for (const QString &text : items) {
        (void)HMission::splitParamText(text);
        (void)HMission::userInfoDataType(text);
        if (HMission::isPlainMissionId(text) && HMission::markerFolder(QStringLiteral("/p/b"), text).isEmpty())
            std::abort();
    }
    if (whole) {
        QStringList again;
        if (!HMission::decode(HMission::encode(items), again) || again != items)
            std::abort();
    }
    return 0;
}
