/*
 * Runs one query through a Java database object and reads its rows one at a time. open connects,
 * binds the parameters, starts the query and reads the field layout; next must then return true
 * before text, value or valueOrNull has a row to read. The type codes gathered in open give the
 * field count and go along with each value read.
 */
#include "tabulex/data/HQueryResult_p.h"

#include "spreadsheet/model/HCommon.h"
#include "tabulex/data/HFieldValues.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HReportParams.h"

namespace {
// Fetch-size hint for the driver; not a row cap.
constexpr jint FetchHint = 2000;
} // namespace

HQueryResult::~HQueryResult()
{
    close();
}

int HQueryResult::open(HTabulex *report, const QString &connName, QString sql,
    const QString &typeLabel, Query query, const QVector<HQueryInsert> &placed)
{
    // Must precede the reset of m_obj below, since a cursor still open is closed through the old
    // object.
    close();
    jobject connected = nullptr;
    const int conn = HDBExpandEngine::getJREConn(report, connName, connected);
    m_obj.reset(connected);
    if (conn == HDBExpandEngine::JREConnNoObject)
        return HDBExpandEngine::JREConnNoObject;
    if (!m_obj.get())
        return 0;

    if (report && query == Query::WithParams && report->getReportParams()) {
        const QString url = HJni::callString(
            m_obj.get(), HJni::dbMethod(HJni::DBGetConnURL), HJavaLocalRef(HJni::newString(connName)).get());
        HSqlReader::Dialect dialect;
        const bool known = HSqlReader::dialectOfUrl(url, dialect);
        // dialect may be unset when the URL is not recognised, so a null pointer is passed
        // instead. sql is a by-value parameter, so the caller's text stays as it was.
        if (!report->getReportParams()->replaceParamsStr(
                sql, placed, known ? &dialect : nullptr)) {
            return HDBExpandEngine::reportValueRefused(
                report, QStringLiteral("a query on connection \"%1\"").arg(connName),
                report->getReportParams()->takeRefusal());
        }
    }
    if (jmethodID open = HJni::dbMethod(HJni::DBOpen)) {
        HJavaLocalRef text(HJni::newString(sql));
        HJni::callBoolean(m_obj.get(), open, text.get(), FetchHint);
        // Set whatever the call returned, so close() also reaches Java after a failed query.
        m_open = true;
    }

    HTimingLog log;
    const int count
        = qMax(0, int(HJni::callInt(m_obj.get(), HJni::dbMethod(HJni::DBGetFieldCount))));
    const jmethodID typeOf = HJni::dbMethod(HJni::DBGetFieldTypeByIndex);
    const jmethodID nameOf = HJni::dbMethod(HJni::DBGetFieldNameByIndex);
    m_codes.resize(count);
    QStringList names;
    for (int k = 1; k <= count; ++k) {
        m_codes[k - 1] = HJni::callInt(m_obj.get(), typeOf, jint(k));
        log.add(typeLabel, qint64(m_codes[k - 1]));
    }
    for (int k = 1; k <= count; ++k) {
        const QString name = HJni::callString(m_obj.get(), nameOf, jint(k));
        names.append(name.isNull() ? QString(QLatin1String("")) : name);
    }
    m_names = HFieldValues::uniqueNames(names);
    m_next = HJni::dbMethod(HJni::DBNext);
    m_value = HJni::dbMethod(HJni::DBGetValueByIndex);
    return 0;
}

bool HQueryResult::next()
{
    // m_open is tested first because m_next is null until an open has got this far. A false return
    // leaves m_rowsRead alone, so isFirstRow() stays true after a one-row result ends.
    if (!m_open || !HJni::callBoolean(m_obj.get(), m_next))
        return false;
    ++m_rowsRead;
    return true;
}

QString HQueryResult::text(int field) const
{
    return HJni::callString(m_obj.get(), m_value, jint(field), jint(code(field)));
}

QVariant HQueryResult::value(int field) const
{
    return convertStrToVar(text(field), code(field));
}

QVariant HQueryResult::valueOrNull(int field) const
{
    const QString t = text(field);
    // The null test comes before the conversion, which would turn a NULL number into the empty
    // text.
    return t.isNull() ? QVariant() : convertStrToVar(t, code(field));
}

void HQueryResult::close()
{
    // m_open makes a second close() skip the Java call. m_obj itself is kept until the next open
    // or the destructor.
    if (m_open)
        HJni::callBoolean(m_obj.get(), HJni::dbMethod(HJni::DBClose));
    m_open = false;
    m_codes.clear();
    m_names.clear();
    m_rowsRead = 0;
}
