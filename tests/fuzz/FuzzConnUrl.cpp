// What outside input may put into a connection URL or a query, and the
// masking of credentials in logged texts. Layout: the mission's additional
// information, a zero byte, the connection URL, a zero byte, a text to mask,
// a zero byte, a query, a zero byte, a parameter value "p". Checks the
// promises besides not crashing: a refused URL is left as it was, a
// mission's file that was let in is a plain file path, a parameter in a URL
// that was let in is a plain name, and a refused query is emptied.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "tabulex/data/HConnUrl.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HQueryLiteral.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString additionInfo = QString::fromUtf8(input.chunk());
    const QString original = QString::fromUtf8(input.chunk());
    const QString text = QString::fromUtf8(input.chunk());
    const QString query = QString::fromUtf8(input.chunk());
    const QString value = QString::fromUtf8(input.rest());
    const QString configured = QStringLiteral("/srv/default.db");

    QString url = original;
    if (!HConnUrl::resolveDynamicDataFile(additionInfo, configured, url)) {
        if (url != original)
            abort();
    } else if (url != original && url != configured && !HConnUrl::isPlainFilePath(url)) {
        abort();
    }

    const QString masked = HDBExpandEngine::maskCredentials(text);
    if (HDBExpandEngine::maskCredentials(masked) != masked)
        abort(); // masking twice changes nothing more
    HDBExpandEngine::checkSqlString(text);

    // The value as a text and as a number parameter, fixed as a run fixes
    // them, into the URL and the query.
    // One report for the run: making one (and its script engine) costs
    // more than all the rest.
    static HTabulex report(nullptr, 1);
    HReportParams *params = report.getReportParams();
    params->clear();
    for (const auto type : { HReportParam::Text, HReportParam::Integer }) {
        auto *p = new HReportParam(params);
        p->setName(type == HReportParam::Text ? QStringLiteral("p") : QStringLiteral("n"));
        p->setDataType(type);
        p->setValue(value);
        params->addReportParam(p);
    }
    params->checkReportParams();
    QString withParams = original;
    if (HConnUrl::substituteParams(&report, withParams)
        && original.contains(QLatin1String("@{p}")) && !HConnUrl::isSafeParamValue(value))
        abort();
    QString sql = query;
    if (!params->replaceParamsStr(sql, QVector<HQueryInsert>()) && !sql.isEmpty())
        abort();
    // As each database reads the query: the value is bound beside the
    // statement, never part of its text (unless the author wrote it there).
    for (const HSqlReader::Dialect dialect : { HSqlReader::Dialect::SQLite,
                                                HSqlReader::Dialect::H2,
                                                HSqlReader::Dialect::PostgreSQL }) {
        // Each "[a].[b]" of the query stands for the value as a field's would.
        QVector<HQueryInsert> inserts;
        const QString field = QStringLiteral("[a].[b]");
        for (int at = query.indexOf(field); at >= 0; at = query.indexOf(field, at + field.size()))
            inserts.append({ at, int(field.size()), { { HBoundValue::ofText(value) }, QStringLiteral("\"v\"") } });
        QString bound = query;
        if (!params->replaceParamsStr(bound, inserts, &dialect)) {
            if (!bound.isEmpty() || params->takeRefusal().isEmpty())
                abort(); // a refusal empties the text and names the reference
            continue;
        }
        QString statement;
        QVector<HBoundValue> values;
        if (!HBoundQuery::decode(bound, &statement, &values))
            abort();
        // Placeholders stand between blanks: a run without blank or "?"
        // in the statement lies in one stretch the author wrote.
        if (value.size() >= 4 && !value.contains(QLatin1Char(' ')) && !value.contains(QLatin1Char('?'))
            && !query.contains(value) && statement.contains(value))
            abort();
    }
    QString script = query;
    params->replaceParamsAsScript(script);
    QString shown = query;
    params->replaceParamsAsText(shown);
    return 0;
}
