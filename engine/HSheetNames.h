#pragma once
// Which sheets of a report template are no sub-report sheets, read from the
// template file's text alone: the names of "SheetArray" without those that
// a bound cell lists under "SubReportSheetNames". The lists are found by
// scanning the text, not by reading the binding records. Any thread: the
// scan's patterns are compiled once and each call matches with its own
// copies.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace HSheetNames {

enum Result : int {
    NotStarted = 101,
    ResultNotWritable = 111,
    TemplateMissing = 3010,
    TemplateUnreadable = 3011,
};

// The names found in every sub-report list of the text: each quoted run
// without white space after the key up to the list's first "]" (a name
// holding white space is not found).
QSet<QString> subReportNames(const QByteArray &content);

// The sheet names of "SheetArray" in order, less the first sheet of each
// sub-report name. A "SheetArray" that is no array gives no names; an entry
// that is no object or has no text name is skipped. False for content that
// is no JSON object.
bool mainSheetNames(const QByteArray &content, QStringList &names);

// Nq_ParseMultiSheetName: a new mission id whose folder holds
// sheetNameInfos.json ({"sheetCount", "sheetNames"}); for an empty file the
// id with nothing written. Otherwise a Result, or an id of
// HCompression::inputFileError for a file outside the installation and the
// export root or past the size bound (a folder, pipe or link: 3011).
int parseMultiSheetName(const QString &templateFile);

} // namespace HSheetNames
