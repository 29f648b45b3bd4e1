#pragma once
// The placeholder scans of expander data, kept free of the engine so they
// run headless and under the fuzzer: a filter cut at its "@{field}"
// placeholders, and a query's "@{parent.<cell>}" placeholders replaced by
// literals. Pure text functions, reentrant.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace HPlaceholderText {

// A filter cut at the placeholders of the given fields (an "@{name}" of any
// other name is text). pieces has one entry more than pieceFields; joining
// pieces[i] and "@{" + fields[pieceFields[i]] + "}" in turn gives the
// filter back.
struct FilterSplit {
    QStringList pieces;
    QList<int> pieceFields;
    // Some placeholder lies inside a quoted script string ('', "" or ``).
    bool placeholderInQuotes = false;
    // For each placeholder: whether it lies inside a quoted script string.
    QList<bool> pieceQuoted;
    // The text around the placeholders holds only digits, blanks, ".", "+",
    // "-", "e", "E" and "=": with a number in place it may read as one.
    bool onlyNumberText = true;
};
FilterSplit splitFilter(const QString &filter, const QStringList &fields);

// The cell names of the "@{parent.<cell>}" placeholders in the order they
// first appear; the scan ends at a placeholder without its "}".
QStringList parentNames(const QString &query);
// One placeholder of the query as written: [start, start + length) holds
// "@{parent." + name + "}".
struct ParentPlaceholder {
    int start = 0;
    int length = 0;
    QString name;
};
// The placeholders whose name is among names, in order; the scan ends at a
// placeholder without its "}".
QList<ParentPlaceholder> parentPlaceholders(const QString &query, const QSet<QString> &names);
// The query with each placeholder whose name has a literal replaced by it,
// in one pass: a literal is never scanned for placeholders.
QString replaceParents(const QString &query, const QHash<QString, QString> &literals);

} // namespace HPlaceholderText
