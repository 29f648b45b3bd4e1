/*
 * Writes data sources, parameters and options one after another into a byte array and reads them
 * back. The records carry no tags, so load must read in exactly the order save writes, and a
 * change to one needs its match in the other.
 */
#include "tabulex/template/HReportWorkbookData.h"

#include <QByteArray>
#include <QDataStream>

#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTabulexOption.h"

namespace HReportWorkbookData {

void save(QByteArray &block, const HDataSourceList &sources, const HReportParams &params,
    const HTabulexOption &option)
{
    block.clear();
    QDataStream out(&block, QIODevice::WriteOnly);
    const qint32 count = sources.count();
    out << count;
    if (count > 0)
        sources.saveToStream(out);
    params.saveToStream(out);
    QByteArray optionBytes;
    // Packed as one length-prefixed array, so load can detect a truncated record before touching
    // any option.
    option.saveToStream(optionBytes);
    out << optionBytes;
}

void load(const QByteArray &block, HDataSourceList &sources, HReportParams &params,
    HTabulexOption &option)
{
    QDataStream in(block);
    qint32 count = 0;
    in >> count;
    if (count > 0)
        sources.loadFromStream(in);
    params.loadFromStream(in);
    if (in.atEnd())
        return;
    QByteArray optionBytes;
    in >> optionBytes;
    // A cut-short array reads as empty, which leaves the options alone.
    if (in.status() == QDataStream::Ok)
        option.loadFromStream(optionBytes);
}

} // namespace HReportWorkbookData
