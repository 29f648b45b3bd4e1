// The control factory over a control text. What the factory takes must save
// to a text that makes the same kind with the same stored form; the
// front-end form runs over a report object with a parameter and fetched data
// so the script substitution and the look-up tables see the text's members.
#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HControlInfo.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

HTabulex *report()
{
    static HTabulex *r = [] {
        auto *t = new HTabulex(nullptr, 1);
        auto *p = new HReportParam(t->getReportParams());
        p->setName(QStringLiteral("p"));
        p->setValue(QStringLiteral("it's </script>"));
        t->getReportParams()->addReportParam(p);
        t->getReportParams()->checkReportParams();
        t->dsDataMap().insert(QStringLiteral("ds"),
                              { { QStringLiteral("ID"), { 1, 2, 2 } },
                                { QStringLiteral("NAME"), { QStringLiteral("a") } } });
        return t;
    }();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    report();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    std::unique_ptr<HControlInfo> info(HControlInfo::getControlInfoByJson(text, report()));
    if (!info)
        return 0;
    QString saved;
    info->saveToJson(saved);
    std::unique_ptr<HControlInfo> again(HControlInfo::getControlInfoByJson(saved, report()));
    if (!again)
        std::abort();
    const HControlInfo &first = *info;
    const HControlInfo &second = *again;
    if (typeid(second) != typeid(first))
        std::abort();
    QString savedAgain;
    again->saveToJson(savedAgain);
    if (savedAgain != saved)
        std::abort();

    rapidjson::Document doc(rapidjson::kObjectType);
    info->exportToJson(doc, doc.GetAllocator());
    return 0;
}
