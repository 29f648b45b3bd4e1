#pragma once
// The common routine of every export function of the C interface: files a
// mission, tells the export manager, waits for a worker, takes the mission
// over with the one-shot worker when no worker picked it up, and returns the
// mission id (101 when the engine is not started, 3039 when the mission text
// would pass g_missionSizeLimit: then nothing is written).
#include <QString>

namespace HExportMission {

// Texts arrive URL-form-encoded and are decoded, except clientAddress,
// which is only logged, as passed.
int exportReportData(const char *connFile, const char *clientAddress, int exportType,
                     const char *templateFile, const char *params, const char *repaintDesc,
                     bool paging, const char *userInfo, bool askForParams, bool secondFlag,
                     const char *resetOption, const char *selExportSheets,
                     const char *cellsToExport, const char *additionInfo);

// The start marker <exportDir>/<id>.txt made exclusively with "<id>_0 ":
// true when this call made it, so a worker that comes later runs nothing.
// Also true when the folder is unusable and no marker can be made at all:
// no worker can have the mission then either.
bool claimStartMarker(const QString &exportDir, int id);

} // namespace HExportMission
