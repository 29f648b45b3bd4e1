#pragma once
// Names looked up on a connection of the Java layer: the tables of the
// database, the columns of one table (through the driver's metadata, so the
// table name never becomes part of a statement), and the values of one
// column of a query. The query must pass isLookupQuery and runs read-only
// (a rolled-back transaction; on H2 a database opened read-only, on
// PostgreSQL a read-only transaction). The connection file is
// the process's (HSpreadsheet::getConnFilePath); the Java machine must have
// been created on this thread (HDBExpandEngine::createJVM).
#include <QString>
#include <QStringList>

#include "tabulex/data/HLookupStatement.h"

namespace HDBNames {

// False when the connection cannot be made or the look-up fails: an unknown
// connection, a table without columns (no such table), a refused or failing
// query, a column the query does not have.
bool tableNames(const QString &connName, QStringList &names);
bool columnNames(const QString &connName, const QString &table, QStringList &names);
// Bounds of a query's look-up: more rows than maxRows fail it; timeoutMs
// bounds the statement on the database's side, set before it runs
// (PostgreSQL's statement_timeout in ms, H2's QUERY_TIMEOUT in whole
// seconds rounded down, at least one); maxMemoryMB gives a PostgreSQL
// statement its work_mem and temp_file_limit (0: left as they are).
struct QueryBounds {
    int maxRows = 100000;
    int timeoutMs = 30000;
    int maxMemoryMB = 0;
};
// One query that only reads, as the database of dialect reads it:
// HLookupStatement accepts it (first word SELECT or WITH, one statement,
// only known-safe calls) and so does HDBExpandEngine::checkSqlString.
// attributeNames as HLookupStatement::check gives them.
bool isLookupQuery(const QString &sql, HLookupStatement::Dialect dialect,
                   QStringList *attributeNames = nullptr);
// The database of a connection of the connection file, read as the Java
// layer reads the file (the last entry of the name; its "url", else its
// "connType").
enum class DialectFound { Found, NoConnection, OtherDatabase };
DialectFound lookupDialect(const QString &connName, HLookupStatement::Dialect &dialect);
// column counts from 1. The query is checked for the connection's database
// first (false when refused); on PostgreSQL the Java layer then refuses it
// when a qualified name's last part names a function or type of the server. An SQLite database is opened read-only for
// the query, so that it can neither change nor create a file (ATTACH).
bool columnValues(const QString &connName, const QString &sql, int column,
                  const QueryBounds &bounds, QStringList &values);
// Cancels the look-up statement that columnValues runs, on the database's
// side (NorvaleDB.cancelRunning), and waits for the cancel at most waitMs;
// nothing when none was started. Any thread: the look-up program's
// watchdog calls it before it ends the process, which by itself would leave
// a server working on the statement.
void cancelRunning(int waitMs);

} // namespace HDBNames
