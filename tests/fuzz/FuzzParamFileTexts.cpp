// The template texts the parameter files read: the first byte picks a
// custom choice list (read by both forms) or an infinite combo-tree text;
// the rest is the text. Its data source exists but cannot be loaded here
// (no Java runtime), so the tree text is read up to the load.
#include <QByteArray>
#include <QTemporaryDir>

#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
// The load's error file lands here, not in the working directory.
QTemporaryDir *s_errors = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    s_errors = new QTemporaryDir;
    g_currExportJsonPath = s_errors->path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const QString text = QString::fromUtf8(input.rest());

    HTabulex report(nullptr, 1);
    report.addDataSource(QStringLiteral("ds"), QStringLiteral("nowhere"),
                         QStringLiteral("select 1"));
    HReportParams *params = report.getReportParams();
    auto *p = new HReportParam(params);
    p->setName(QStringLiteral("p"));
    params->addReportParam(p);
    if (mode & 1) {
        p->setControlType(14);
        p->setInfiniteComboTreeStr(text);
    } else {
        p->setControlType(mode & 2 ? 16 : 2);
        p->setComboCustomText(text);
    }
    QByteArray bytes;
    params->saveJsonToStream(bytes);
    bytes.clear();
    params->saveXMLToStream(bytes);
    return 0;
}
