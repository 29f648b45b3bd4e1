// Dbrunner: database look-ups for the web application, run by the engine
// library as its child. Arguments: the export root, the kind, the
// connection name, the connection file (empty: the installation's), the
// mission id, then for kind 2 the table and for kind 3 the query and the
// column (from 1):
//   1  the names of the tables and views
//   2  the column names of the table
//   3  the values of the column of the query (refused, with status 3 and
//      before any database is reached, unless it is one statement that
//      begins with SELECT or WITH and calls only known-safe functions, read
//      as the connection's database reads it (HDBNames::isLookupQuery); a
//      connection to another kind of database than SQLite, H2 or PostgreSQL
//      is refused alike; run read-only, an SQLite or H2 database opened
//      read-only, at most "DbLookupMaxRows" rows)
// The texts come in the caller's form (HUrlForm); the root is a plain file
// name. The names go as a JSON array of texts into
// <export root>/<id>/dbNames.json. Ends with 0 when they were written, 1
// when the look-up failed (nothing written), 2 for a wrong argument list,
// 3 for a refused query.
// A look-up still running after "DbLookupTimeout" ms, or holding more than
// "DbLookupMaxMemory" MB, ends the program with 1 (HLookupLimits), after
// cancelling its statement on the database. The statement's own time-out on
// the database's side is the time left of "DbLookupTimeout" when it starts,
// so that a server ends it by then also when this program could not cancel
// it (killed).
// Credentials stay in the connection file: they are neither arguments nor
// logged (the data layer blanks them out of its messages). The platform
// folder is the folder of the program file.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "services/common/HMissionId.h"
#include "services/common/HServicePlatform.h"
#include "services/common/HUrlForm.h"
#include "services/dbrunner/HLookupLimits.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/data/HDBNames.h"
#include "tabulex/engine/HDBExpandEngine.h"

namespace {

enum Argument { Root = 1, Kind, ConnName, ConnFile, MissionId, Text, Column };

enum Status { Done = 0, Failed = 1, WrongArguments = 2, QueryRefused = 3 };

// How long the watchdog waits for the cancel of a statement to reach the
// database before it ends the program anyway.
constexpr int s_cancelWaitMs = 5000;

QByteArray namesJson(const QStringList &names)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const QString &name : names) {
        const QByteArray utf8 = name.toUtf8();
        writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    }
    writer.EndArray();
    return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    HServicePlatform::keepFilesPrivate();
    if (argc < MissionId + 1)
        return WrongArguments;
    // Each kind has its own argument count.
    const QByteArray kind(argv[Kind]);
    int expected = -1;
    if (kind == "1")
        expected = MissionId + 1;
    else if (kind == "2")
        expected = Text + 1;
    else if (kind == "3")
        expected = Column + 1;
    // The result folder is named by the mission id, by the one rule of the
    // library that hands the ids out.
    if (argc != expected || HMissionId::fromName(QString::fromLatin1(argv[MissionId])) == 0)
        return WrongArguments;
    int column = 0;
    if (kind == "3") {
        bool ok = false;
        column = QByteArray(argv[Column]).toInt(&ok);
        if (!ok)
            return WrongArguments;
    }

    setPlatformPath(HServicePlatform::programFolder(argv[0]));
    const HLookupLimits limits = HLookupLimits::read(g_platformPath);
    QElapsedTimer started;
    started.start();
    limits.watch(Failed, [] { HDBNames::cancelRunning(s_cancelWaitMs); });
    const QString connName = HUrlForm::argumentText(argv[ConnName]);
    const QString connFile = HUrlForm::argumentText(argv[ConnFile]);
    if (!connFile.isEmpty())
        setConnFilePath(connFile);
    QCoreApplication app(argc, argv);

    if (kind == "3") {
        // The query is read as the connection's database reads it.
        HLookupStatement::Dialect dialect;
        const HDBNames::DialectFound found = HDBNames::lookupDialect(connName, dialect);
        if (found == HDBNames::DialectFound::NoConnection) {
            std::fputs("look-up failed: no such connection\n", stderr);
            return Failed;
        }
        if (found == HDBNames::DialectFound::OtherDatabase) {
            std::fputs("look-up query refused: values are looked up on SQLite, H2 and "
                       "PostgreSQL only\n",
                       stderr);
            return QueryRefused;
        }
        if (!HDBNames::isLookupQuery(HUrlForm::argumentText(argv[Text]), dialect)) {
            std::fputs("look-up query refused: one statement beginning with SELECT or WITH, "
                       "calling only the functions the database's list allows, is looked up\n",
                       stderr);
            return QueryRefused;
        }
    }
    HDBExpandEngine::createJVM();
    QStringList names;
    bool found = false;
    if (kind == "1")
        found = HDBNames::tableNames(connName, names);
    else if (kind == "2")
        found = HDBNames::columnNames(connName, HUrlForm::argumentText(argv[Text]), names);
    else
        found = HDBNames::columnValues(
            connName, HUrlForm::argumentText(argv[Text]), column,
            {limits.maxRows, int(qMax<qint64>(1, limits.timeoutMs - started.elapsed())),
             limits.maxMemoryMB},
            names);
    if (!found)
        return Failed;

    const QString dir
        = QFile::decodeName(argv[Root]) + QLatin1Char('/') + QString::fromLatin1(argv[MissionId]);
    if (!QDir().mkpath(dir) || !writeWhole(dir + QStringLiteral("/dbNames.json"), namesJson(names)))
        return Failed;
    return Done;
}
