#pragma once
// Values that go into a query text in one pass over the text as written:
// what the data loads put in for [source].[field] references and parent
// placeholders before the report parameters' pass. Plain values.
#include <QString>

// A value as it goes into a query: SQL text, and the script literal used
// where it lies inside an inline expression "(=...)".
struct HQueryLiteral
{
    QString sql;
    QString script;
};

// A stretch of a query that its caller has already resolved: the characters
// [start, start + length) of the text as written stand for value.
struct HQueryInsert
{
    int start = 0;
    int length = 0;
    HQueryLiteral value;
};
