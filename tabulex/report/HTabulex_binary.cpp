// The report object's parts of binary templates: each bound cell's binding
// record and the workbook's data sources, parameters and options travel in
// the custom blocks of the grid's binary sheet stream; the data sources also
// have an XML file of their own.
#include "tabulex/report/HTabulex.h"

#include <QDataStream>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HReportWorkbookData.h"

namespace {

HDBCellData *recordOf(qint p)
{
    return reinterpret_cast<HDBCellData *>(quintptr(p));
}

} // namespace

// ---- Cell blocks ----

void HTabulex::onSaveCustomCellData(qint p, QByteArray &stream)
{
    if (p == 0) {
        stream.clear();
        return;
    }
    QDataStream out(&stream, QIODevice::WriteOnly | QIODevice::Truncate);
    out << *recordOf(p);
}

void HTabulex::onLoadCustomCellData(const QByteArray &stream, qint &p)
{
    if (p != 0) {
        delete recordOf(p);
        minusMallocCount();
    }
    p = 0;
    if (stream.isEmpty())
        return;
    // The record's reader checks the stream after every field: a block cut
    // short leaves the fields read so far and defaults for the rest.
    auto *record = new HDBCellData;
    addMallocCount();
    QDataStream in(stream);
    in >> *record;
    p = qint(reinterpret_cast<quintptr>(record));
}

// ---- Workbook block ----

void HTabulex::onSaveCustomSpreadsheetData(QByteArray &stream)
{
    HReportWorkbookData::save(stream, *m_dataSourceList, *m_reportParams, m_option);
}

void HTabulex::onLoadCustomSpreadsheetData(const QByteArray &stream)
{
    HReportWorkbookData::load(stream, *m_dataSourceList, *m_reportParams, m_option);
}

void HTabulex::onErrorExpression(QString &value)
{
    value = m_option.exprErrorStr();
}

// ---- Data-source XML file and connections ----

void HTabulex::saveDataSourceToFile(const QString &fileName)
{
    m_dataSourceList->saveToXMLFile(fileName);
}

void HTabulex::loadDataSourceFromFile(const QString &fileName)
{
    m_dataSourceList->loadFromXMLFile(fileName);
}

void HTabulex::loadSqlConnectFromFile(const QString &)
{
    g_connInfoList1.clear();
    for (const HConnectInfo &info : qAsConst(g_connInfoList))
        g_connInfoList1.insert(info.connName(), info);
}

void HTabulex::loadSqlConnectFromStream(const QByteArray &)
{
    loadSqlConnectFromFile(QString());
}
