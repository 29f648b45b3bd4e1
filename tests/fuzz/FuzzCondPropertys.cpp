// The conditional-property readers and the sub-report list reader. The first
// byte picks the form: 0 the binary list, 1 the JSON list (a cell object
// holding "CondPropertys"), anything else the sub-report JSON text. What loads
// is written again and cloned, so the writers and copies see whatever the
// readers let through.
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <rapidjson/document.h>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HCondPropertys.h"
#include "tabulex/template/HSubReportInfo.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t form = input.byte();
    const QByteArray bytes = input.rest();
    HCondPropertys list;
    if (form == 0) {
        QDataStream in(bytes);
        list.loadFromStream(in);
    } else if (form == 1) {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseIterativeFlag>(bytes.constData(), size_t(bytes.size()));
        if (!doc.HasParseError())
            list.loadFromJsonData(doc);
    } else {
        HSubReportInfo info(nullptr);
        info.loadFromJsonStr(QString::fromUtf8(bytes));
        QString text;
        info.saveToJsonStr(text);
        return 0;
    }
    QByteArray saved;
    QDataStream out(&saved, QIODevice::WriteOnly);
    list.saveToStream(out);
    rapidjson::Document doc(rapidjson::kObjectType);
    list.saveToJsonData(doc, doc.GetAllocator());
    HCondPropertys *copy = list.clone();
    delete copy;
    minusMallocCount();
    return 0;
}
