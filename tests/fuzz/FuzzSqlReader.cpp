// Statement texts read by the SQL reader of each database. Checks the
// promises besides not crashing: the spans cover the text in order, Unclear
// only as the last one, and for SQLite the reader agrees with SQLite itself:
// a parameter put at a place of the text is counted by SQLite exactly
// where the reader says code.
#include <QString>

#include <cstdlib>
#include <sqlite3.h>

#include "tabulex/data/HSqlReader.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

sqlite3 *s_db = nullptr;

// The parameters SQLite counts in sql; -1 when it does not prepare it as
// one statement.
int sqliteParameters(const QByteArray &utf8)
{
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(s_db, utf8.constData(), utf8.size(), &statement, &tail) != SQLITE_OK
        || !statement)
        return -1;
    const int count = sqlite3_bind_parameter_count(statement);
    sqlite3_finalize(statement);
    for (; tail && tail < utf8.constData() + utf8.size() && *tail; ++tail) {
        if (*tail != ' ' && *tail != '\n' && *tail != '\t')
            return -1;
    }
    return count;
}

void checkSpans(const QString &text, const std::vector<HSqlReader::Span> &spans)
{
    int at = 0;
    for (size_t k = 0; k < spans.size(); ++k) {
        const HSqlReader::Span &span = spans[k];
        if (span.start != at || span.end <= span.start)
            abort();
        if (span.form == HSqlReader::Form::Unclear && k + 1 != spans.size())
            abort();
        if (HSqlReader::formAt(spans, span.start) != span.form
            || HSqlReader::formAt(spans, span.end - 1) != span.form)
            abort();
        at = span.end;
    }
    if (at != text.size())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    if (sqlite3_open(":memory:", &s_db) != SQLITE_OK)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const HSqlReader::Dialect dialect = HSqlReader::Dialect(input.byte() % 3);
    const int place = input.intInRange(0, 0x7fff);
    const QString text = QString::fromUtf8(input.rest());
    checkSpans(text, HSqlReader::read(text, dialect));
    if (dialect != HSqlReader::Dialect::SQLite)
        return 0;

    // The probe "?999" put at a place of the text: SQLite counts up to the
    // largest index, 999 only with the probe in code. The text's own
    // variables ($a, :b, @c) take the indices from 1; no "?" may stand in
    // it (?1000 would count past the probe).
    if (text.contains(QLatin1Char('?')))
        return 0;
    const int at = text.isEmpty() ? 0 : place % (text.size() + 1);
    const QString probed = text.left(at) + QStringLiteral("?999") + text.mid(at);
    const std::vector<HSqlReader::Span> spans = HSqlReader::read(probed, dialect);
    checkSpans(probed, spans);
    const HSqlReader::Form form = HSqlReader::formAt(spans, at);
    if (form == HSqlReader::Form::Unclear)
        return 0;
    const int count = sqliteParameters(probed.toUtf8());
    if (count >= 0 && (count >= 999) != (form == HSqlReader::Form::Code))
        abort();
    return 0;
}
