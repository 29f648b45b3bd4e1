#pragma once
// What the web application asks of a finished export mission: which kind
// of output its folder holds, the ".json" copy of a page file, and one page
// of one sheet of the page export with that sheet's control and write-back
// entries. They run in the caller's thread, start no program and answer
// through their result and the files they write. Any thread.
#include <QByteArray>
#include <QString>

namespace HOutputQueries {

enum Result : int {
    Ok = 0,
    NotStarted = 101,
    MissionMissing = 102,
    PageDataMissing = 3014, // missing, unreadable, wrong-typed or refused
    ResultNotWritable = 3015,
};

// 1 parameters, 2 page data (also an empty folder), 3 PDF, 4 XLSX, 5 DOC:
// the first of those files that the mission folder holds.
int reportExportType(int missionId);

// Copies a page file "<name>.bin" under the export root to "<name>.json"
// beside it, byte for byte. A path that does not end in ".bin" is left
// alone (0). A file outside the export root, or reached through a link
// that leads out of it, is refused as missing: the web application passes
// paths it was given.
int exportCurrPageJson(const QString &path);

// Page `page` (from 1) of the sheet from the page export's file
// exportReport_<sheet>_<page>.bin of the mission folder, reshaped by
// reshapePage and written to currPageReport.json and
// currPageReport-<sheet>.json. A page below 1 reads the sheet's first
// file. A sheet name holding "/", "\" or ".." would name a file elsewhere:
// 3014, nothing written.
int currPageReport(int missionId, const QString &sheetName, int page);

// The pure step of currPageReport: the page file's text with "Pages"
// cut to its first page (to one empty object when emptyPage),
// "ControlInfos" and "SheetUploadInfos" cut to the sheet's entries (all
// of them kept for an empty name), written compact; other members are
// carried through. Empty content stays empty. False (3014) for a root
// that is no object, one of those members that is no array, an entry
// that is no object or a "SheetName" that is no text.
bool reshapePage(
    const QByteArray &content, const QString &sheetName, bool emptyPage, QByteArray &out);

} // namespace HOutputQueries
