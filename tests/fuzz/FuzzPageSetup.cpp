// The page set-up record of the binary stream: any bytes as a record, then
// what paging and printing do with it. A record that reads must write back
// to bytes that read to the same record.
#include <QByteArray>
#include <QDataStream>
#include <QPrinter>

#include <cstdlib>

#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HPageSetupInfo.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
HSpreadsheet *s_spreadsheet = nullptr;
QPrinter *s_printer = nullptr;

QByteArray written(const HPageSetupInfo &info)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << info;
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    s_spreadsheet = new HSpreadsheet(nullptr, 1);
    s_printer = new QPrinter(QPrinter::HighResolution);
    s_printer->setOutputFormat(QPrinter::PdfFormat);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QDataStream in(bytes);
    HPageSetupInfo info;
    in >> info;
    if (in.status() != QDataStream::Ok)
        return 0;

    const QByteArray first = written(info);
    HPageSetupInfo again;
    QDataStream reread(first);
    reread >> again;
    if (written(again) != first)
        std::abort();

    info.initPrinter(s_printer, QStringLiteral("fuzz"));
    HSheet *sheet = s_spreadsheet->getCurrSheet();
    sheet->pageSetupInfo() = info;
    double width = 0;
    double height = 0;
    sheet->calcPageInfo(&width, &height);
    return 0;
}
