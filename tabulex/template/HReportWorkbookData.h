#pragma once
// The report library's custom block of a binary workbook: what the report
// object hands the grid's binary stream to keep beside the sheets. Layout, in
// a Qt data stream of default settings:
//   qint32 data-source count N;
//   when N > 0, the data-source list's own stream form (its count again, then
//   the sources);
//   the parameter set's stream form;
//   a byte array holding the report options' record, absent in blocks of
//   templates written without options.
class HDataSourceList;
class HReportParams;
class HTabulexOption;
class QByteArray;

namespace HReportWorkbookData {

// Replaces `block` with the block of the three records.
void save(QByteArray &block, const HDataSourceList &sources, const HReportParams &params,
    const HTabulexOption &option);
// Reads a block. With N = 0 the sources stay as they are; the parameters
// are always replaced; the options change only when the block holds them.
// A damaged block loads what comes before the damage.
void load(const QByteArray &block, HDataSourceList &sources, HReportParams &params,
    HTabulexOption &option);

} // namespace HReportWorkbookData
