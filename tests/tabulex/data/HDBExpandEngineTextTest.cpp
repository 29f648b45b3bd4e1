// The text operations of the database layer that need no virtual machine.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tests/support/TestSupport.h"

TEST(HDBExpandEngineTextTest, CheckSqlString)
{
    const struct {
        const char *name;
        const char *sql;
        bool allowed;
    } cases[] = {
        {"plain select", "select * from t", true},
        {"any letter case", "SeLeCt Id FrOm T", true},
        {"select into, mixed case", "SELECT a Into b from t", true},
        {"select into written together", "Select Into copy from t", false},
        {"update", "update t set a = 1", false},
        {"update anywhere, upper case", "select 1; UPDATE t set a = 1", false},
        {"a column named updated", "select updated from t", true},
        {"delete", "delete from t", false},
        {"drop", "drop table t", false},
        {"insert", "insert into t values (1)", false},
        {"keyword without its blank", "select insert_time from t", true},
        {"tab between the words", "drop\ttable t", false},
        {"line feeds and carriage returns", "select 1;\r\ndelete\r\nfrom t", false},
        {"a run of blanks", "select    into x from t", false},
        {"block comment between", "drop/**/table t", false},
        {"block comment holding text", "select 1; update/* x */t set a = 1", false},
        {"line comment before a line feed", "insert--x\ninto t values (1)", false},
        {"keyword at the very end", "select 1; delete", false},
        {"no-break space", "drop\u00a0table t", false},
        {"comment markers alone", "select a -- b\nfrom t /* c */", true},
        // a quote, a bracket or a parenthesis ends a word as a blank does
        {"quote after the word", "update\"SALES\"set region='x'", false},
        {"inside a data change table",
         "select * from final table (update\"SALES\"set region='changed')", false},
        {"bracket after the word", "delete[t]", false},
        {"backtick after the word", "insert`t`values(1)", false},
        {"parenthesis after the word", "select 1 from (drop(t))", false},
        {"select into across a comment", "select/**/into x from t", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HDBExpandEngine::checkSqlString(QString::fromUtf8(c.sql)), c.allowed);
    }
}

TEST(HDBExpandEngineTextTest, MaskCredentials)
{
    const struct {
        const char *name;
        const char *text;
        const char *masked;
    } cases[] = {
        {"user information of a URL", "jdbc:postgresql://report:s3cret@db.local:5432/sales",
         "jdbc:postgresql://***@db.local:5432/sales"},
        {"query settings", "jdbc:postgresql://db/sales?user=report&password=s3cret&ssl=true",
         "jdbc:postgresql://db/sales?user=***&password=***&ssl=true"},
        {"semicolon settings, any case", "jdbc:sqlserver://db;databaseName=x;User=sa;PWD=p;",
         "jdbc:sqlserver://db;databaseName=x;User=***;PWD=***;"},
        {"Oracle user/password", "jdbc:oracle:thin:scott/tiger@db:1521:orcl",
         "jdbc:oracle:thin:***@db:1521:orcl"},
        {"Oracle user/password in the address of another URL",
         "p://xjdbc:oracle:thin:scott/tiger@h:1521:o", "p://***@h:1521:o"},
        {"JSON members", "{\"url\":\"jdbc:h2:mem:x\",\"password\":\"a\\\"b\",\"user\":\"u\"}",
         "{\"url\":\"jdbc:h2:mem:x\",\"password\":\"***\",\"user\":\"***\"}"},
        {"nothing to mask", "jdbc:sqlite:/data/报表.db", "jdbc:sqlite:/data/报表.db"},
        {"a word that only ends like a key", "select superuser=1", "select superuser=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HDBExpandEngine::maskCredentials(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.masked));
        EXPECT_EQ(HDBExpandEngine::maskCredentials(QString::fromUtf8(c.masked)),
                  QString::fromUtf8(c.masked))
            << "a masked text stays as it is";
    }
}

// The listing rule alone; the virtual machine's own view of it is the
// JvmClassPath scenario.
TEST(HDBExpandEngineTextTest, ClassPathOption)
{
    TestSupport::PlatformDir platform;
    ASSERT_TRUE(platform.isValid());
    const QString p = platform.platformPath();
    EXPECT_EQ(HJni::classPathOption(p), QStringLiteral("-Djava.class.path="));

    for (const char *file : {"sqldrivers/b.jar", "sqldrivers/A.jar", "sqldrivers/notes.txt",
                             "sqldrivers/C.JAR", "extradbengines/x.jar"})
        ASSERT_TRUE(platform.writeFile(QString::fromLatin1(file), "PK"));
    ASSERT_TRUE(QDir(p).mkpath(QStringLiteral("sqldrivers/folder.jar")));
    EXPECT_EQ(HJni::classPathOption(p),
              QStringLiteral("-Djava.class.path=") + p + "/sqldrivers/A.jar:" + p
                  + "/sqldrivers/b.jar:" + p + "/sqldrivers/C.JAR:" + p
                  + "/extradbengines/x.jar:");
}
