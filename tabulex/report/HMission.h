#pragma once
// The mission record: the 19 texts that say what one export does, as the
// engine library encodes them and the workers decode them, the forms of the
// items that carry more than one value, and the marker files of the export
// worker. The mission text comes from outside (a command line, a socket, a
// file): decoding never trusts a length it reads and allocates no more than
// the data it was given. Any thread; only the marker and folder functions touch the
// filesystem.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace HMission {

// Item indexes of the record, in record order.
enum Item : int {
    ExportTypeItem = 0,
    TemplateFileItem = 1,
    ExportDirItem = 2,
    PagingFlagItem = 3,
    ParamTextItem = 4,
    SecondFlagItem = 5,
    MissionIdItem = 6,
    UserInfoItem = 7,
    WebsiteNameItem = 8,
    ServerAddressItem = 9,
    ScriptResourcePathItem = 10,
    AskForParamsItem = 11,
    ParamFileFolderItem = 12,
    RepaintDescItem = 13,
    ResetOptionItem = 14,
    SelExportSheetsItem = 15,
    ConnFileItem = 16,
    CellsToExportItem = 17,
    AdditionInfoItem = 18,
    ItemCount = 19,
};

// Values of the export type (item 0); any other value exports nothing.
enum ExportType : int {
    ParamFileExport = 1,
    PageJsonExport = 2,
    PdfExport = 3,
    XlsxExport = 4,
    XlsxPerPageExport = 5,
    DocExport = 6,
    CellsInfoExport = 7,
    RepaintParamsExport = 8,
};

// Data types of the user information's "dataType" member.
enum UserInfoDataType : int {
    UnknownDataType = 0,
    StringDataType = 1,
    IntDataType = 2,
    DoubleDataType = 3,
    DateTimeDataType = 4,
    BoolDataType = 5,
};

// The mission text of the items: each a data-stream string (32-bit
// big-endian byte count, UTF-16 big-endian; a null text is the count
// 0xFFFFFFFF), one after the other, Base64 of the whole (standard alphabet,
// "=" padding, no line breaks).
QByteArray encode(const QStringList &items);

// The length of encode(items), computed without encoding them.
qint64 encodedSize(const QStringList &items);

// Reads the items of a mission text. Characters outside the Base64 alphabet
// are skipped; texts are read until the data end, a null text reads as an
// empty one. Returns false for a record that is not whole: a byte count that
// is odd or runs past the end, or a few bytes too short for a count; the
// items read before that point are kept in items.
bool decode(const QByteArray &missionText, QStringList &items);

// Item i of a decoded list; empty when the list has no item i.
QString item(const QStringList &items, int i);

// The flag items (paging, ask-for-parameters): true only for exactly "1".
bool isFlagSet(const QString &text);

// The report parameters of a parameter text "name=value;name=value;": the
// name is the text before the first "=", trimmed, with inner runs of white
// space made one space; the value is the rest with %3B, %3D and %25 read
// as ";", "=" and "%" (HParamValue::fromListValue, the form a link's
// "Params" gives its values in), any other text unchanged. Pieces without
// "=" are skipped; a later pair of the same name wins. Ordered by name.
QMap<QString, QString> splitParamText(const QString &text);

// The data type number of a "dataType" text of the user information.
int userInfoDataType(const QString &text);

// True for a mission id that may name marker files and folders: one to
// eighteen decimal digits, nothing else. The id comes from outside.
bool isPlainMissionId(const QString &id);

// The folder of a mission's marker files under the platform folder
// ("/../../export/" + id), and the start and finish markers in it; empty
// when the id is not plain.
QString markerFolder(const QString &platformPath, const QString &id);
QString startMarkerPath(const QString &platformPath, const QString &id);
QString finishMarkerPath(const QString &platformPath, const QString &id);

// Appends the start marker (id, "_", the mission counter, one space) or the
// finish marker (one space, or "readyclose"), creating the folder when
// missing. Marker files are their user's only (mode 0600). False, with no file written, when the id is not plain or the
// file cannot be opened.
bool appendStartMarker(const QString &platformPath, const QString &id, int missionCounter);
bool appendFinishMarker(const QString &platformPath, const QString &id, bool readyClose);

// The text of the error 119 for a worker that ended during a mission
// without finishing it, with how it ended: by the signal (bySignal) or
// with the exit status code. The same text from the pool and the one-shot
// run, so a caller tells the cause apart by it alone.
QString workerEndMessage(bool bySignal, int code);
// Removes the report files (exportReport.pdf, .xlsx, .doc, .json and
// reportParams.json) from the folder of a mission whose worker ended in it:
// what they hold is cut off where the worker ended, and a caller asking for
// the mission's output kind would be told of a report that is not whole.
// Links go, never what they name.
void removeOutputsOfEndedMission(const QString &folder);

// ---- refused records ----
// The export folder of the workers: "/../../export" under the platform
// folder, cleaned. Every mission's folder lies below it.
QString exportRoot(const QString &platformPath);

// True when dir, with its "." and ".." steps resolved, lies below root (root
// itself is not below it). Both are compared as written: the worker only
// needs to know that no ".." step or other absolute path leads out.
bool isBelowFolder(const QString &root, const QString &dir);

// Why a worker does not run a record; every fault but RecordServable ends
// the mission with 107 before anything of it runs.
enum RecordFault : int {
    RecordServable = 0,
    RecordNotWhole = 1,         // a byte count that does not fit the data
    RecordTooFewItems = 2,      // fewer than 17 items
    RecordExportDirOutside = 3, // item 2 does not lie below the export root
    RecordExportDirNotOwn = 4,  // item 2 is not the export root + "/" + item 6
    RecordExportDirLinked = 5,  // a link or a file stands where item 2 names
};

// The export folder of a record (item 2) must be exactly the export root +
// "/" + its plain mission id (item 6), compared as cleaned text, and nothing
// but a folder or nothing may stand there. Reads the filesystem (lstat);
// HNoLinkFolder makes the folder without following a link placed later.
RecordFault checkExportDir(const QStringList &items, const QString &platformPath);

// The check a pooled worker (and the export manager, before it sends a
// mission) applies to a decoded record: item count, decoding (intact is
// decode's answer), then checkExportDir.
RecordFault checkPooledRecord(const QStringList &items, bool intact, const QString &platformPath);

// The error file text of a fault; a short word for log lines.
QString recordFaultMessage(RecordFault fault);
QString recordFaultWord(RecordFault fault);

// ---- exclusive start marker ----
// The start marker is also the claim on a mission: whoever creates the file
// runs the mission, and no one else does. The export worker claims it with
// its mission counter; the engine library, taking over a mission the pool
// did not pick up in time, claims it with counter 0 ("<id>_0 "). The file is
// created with QIODevice::NewOnly (O_CREAT|O_EXCL), so of two claimants in
// any processes exactly one gets it.
enum ClaimResult : int {
    Claimed = 0, // this caller created the marker: run the mission
    Taken = 1, // the marker was there already: someone else runs it
    ClaimFailed = 2, // neither: id not plain, folder or file not creatable
};

// The start marker's content: id, "_", the mission counter, one space.
QByteArray startMarkerText(const QString &id, int missionCounter);

// Claims the start marker "<id>.txt" in folder (a mission's export
// directory, e.g. the engine library's export root + "/" + id), creating
// the folder when missing. The content is written after the file exists;
// readers look only at its existence.
ClaimResult claimStartMarkerIn(const QString &folder, const QString &id, int missionCounter);

// The same for the export worker: the marker folder under the platform
// folder (markerFolder).
ClaimResult claimStartMarker(const QString &platformPath, const QString &id, int missionCounter);

// The one-shot worker's argument that says "the mission text comes on
// standard input": the starter writes the whole mission text there and
// closes it. A mission text on the command line would be readable by every
// user of the machine and is bounded by the system's argument size.
constexpr char StdinMissionArgument[] = "-";

// The mission text of the one-shot worker's command line: argument 1 taken
// as bytes, or, when it is StdinMissionArgument, everything on standard
// input up to its end. No argument, or standard input holding more than
// maxBytes (the worker connection's line limit is the sensible bound):
// empty, which the mission refuses as a record too short.
QByteArray readOneShotMissionText(int argc, char *argv[], qint64 maxBytes);

// Everything on standard input up to its end; empty when it holds more than
// maxBytes.
QByteArray readStandardInput(qint64 maxBytes);

} // namespace HMission
