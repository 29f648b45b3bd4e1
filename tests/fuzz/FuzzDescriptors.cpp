// The readers of the write-back, data-check and repaint-region descriptors:
// the first byte picks a reader, the rest is its JSON text. Whatever a
// reader takes must write back to a text that reads to the same thing.
#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

#include <cstdlib>

#include "tabulex/template/HCustomUploadSqlInfo.h"
#include "tabulex/template/HDataCheckInfo.h"
#include "tabulex/template/HRepaintRegionInfo.h"
#include "tabulex/template/HUploadSqlInfo.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Reads the array, writes it, reads the written array into a second list;
// both reads must agree.
template <typename List> void roundTrip(const rapidjson::Value &array)
{
    List list;
    list.loadFromJsonData(array);
    rapidjson::Document written(rapidjson::kArrayType);
    list.saveToJsonData(written, written.GetAllocator());
    List again;
    again.loadFromJsonData(written);
    if (!(again == list))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int reader = input.byte() % 4;
    const QByteArray text = input.rest();

    if (reader == 3) {
        HRepaintRegionInfo info;
        info.loadFromJson(QString::fromUtf8(text));
        HRepaintRegionInfo again;
        again.loadFromJson(info.saveToJson());
        if (again != info || again.mainSheetName() != info.mainSheetName())
            std::abort();
        return 0;
    }

    // Iterative parsing: nesting depth must not reach the stack.
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.constData(), size_t(text.size()));
    if (doc.HasParseError())
        return 0;
    switch (reader) {
    case 0:
        roundTrip<HUploadInfoList>(doc);
        break;
    case 1:
        roundTrip<HCustomUploadInfoList>(doc);
        break;
    default:
        roundTrip<HDataCheckInfoList>(doc);
        break;
    }
    return 0;
}
