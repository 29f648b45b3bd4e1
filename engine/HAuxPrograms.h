#pragma once
// The calls that have a program of the installation folder do the work and
// wait for its result: the chart-page renderer (a PNG picture), the data
// check of submitted report data (a result file in a new mission folder)
// and the database look-ups (names into a new mission folder). The texts
// are the caller's bytes as they arrived; they reach the programs in that
// form (HUrlForm::toArgument), and the programs decode them. The waits are
// parameters so that tests can shorten them; the C interface passes the
// defaults. Any thread; each call blocks its thread for its wait.
#include <QByteArray>
#include <QString>

namespace HAuxPrograms {

enum Result : int {
    Ok = 0,
    NotStarted = 101, // before start-up: nothing written or started
    TableLookupFailed = 112, // table names and data names
    ColumnLookupFailed = 113,
    PictureMissing = 5002,
};

// The programs' file names in the installation folder.
QString rendererProgram();
QString checkProgram();
QString lookupProgram();

struct PollWait {
    int tries;
    int pauseMs;
};
constexpr PollWait RendererWait { 5, 800 };
constexpr PollWait CheckWait { 50, 800 };
constexpr int LookupWaitMs = 600000;

// Starts the renderer detached with the page file, the four numbers in
// decimal and the picture file, then looks for the picture after each
// pause: 0 once it is there, 5002 after the last try. The picture is looked
// for where the renderer writes it: at the form-decoded path.
int exportPluginImage(const QByteArray &htmlFile, int x, int y, int width, int height,
    const QByteArray &pictureFile, PollWait wait = RendererWait);

// Draws a new id and starts the data check detached with the export root,
// n, the four texts and the id; waits until its mission folder holds
// "dataCheckSuccessed.json" or "invaildCellsInfo.json", or the tries are
// over. The id either way.
int checkUploadData(int n, const QByteArray &sheet, const QByteArray &params,
    const QByteArray &update, const QByteArray &connFile, PollWait wait = CheckWait);

// The look-up kinds and their argument lists after the export root.
enum LookupKind { TableNames = 1, ColumnNames = 2, DataNames = 3 };

// Draws a new id and runs the look-up program as a child with the export
// root, the kind, connection name, connection file, the id and (kind 2 and
// 3) the table or query and (kind 3) n; waits up to waitMs for it to end.
// The id, or the kind's failure (112 for 1 and 3, 113 for 2) when the
// program ends with status 1, cannot be started, crashes or is still
// running after the wait (it is killed then).
int lookUpNames(LookupKind kind, const QByteArray &connName, const QByteArray &connFile,
    const QByteArray &text, int n, int waitMs = LookupWaitMs);

} // namespace HAuxPrograms
