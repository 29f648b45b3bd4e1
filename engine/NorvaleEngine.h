#pragma once
// The C interface of the engine library that the web application loads.
// Text arguments arrive URL-form-encoded (HEngineArgs.h decodes them); every
// function but deleteDir returns an int, and none lets an exception out. Functions that need a
// started engine return 101 until Nq_InitReportEngine has returned 0.
#include "engine/NqExport.h"

class QString;

// Starts the engine once per process: records the paths, creates the Qt
// application object when the process has none, reads config.json of the
// installation and starts the export manager. 0 when started (or started
// already), 105 when the export worker program is missing, 3062 when
// exportPath is not the workers' export folder, <path>/../../export.
NQ_EXPORT int Nq_InitReportEngine(const char *path, const char *exportPath,
                                  const char *jsResourcePath, const char *connFilePath,
                                  const char *platformParamFilePath, int processTimeout);

// The export missions. Each returns the mission id (10001 and up), whose
// folder under the export root receives the output or an error file, 101
// when the engine is not started, or 3039 (nothing filed) when the
// arguments make a mission text longer than config.json's
// "MaxMissionFileSize" (default 16 MiB).
NQ_EXPORT int Nq_ExportReportJson(const char *connFile, const char *clientAddress,
                                  const char *templateFile, const char *params, bool paging,
                                  const char *userInfo, bool askForParams,
                                  const char *repaintDesc, bool secondFlag,
                                  const char *resetOption, const char *selExportSheets,
                                  const char *additionInfo);
NQ_EXPORT int Nq_GenerateReportParamJson(const char *connFile, const char *clientAddress,
                                         const char *templateFile, const char *params);
NQ_EXPORT int Nq_ExportReportPDF(const char *connFile, const char *clientAddress,
                                 const char *templateFile, const char *params, bool paging,
                                 const char *userInfo, bool secondFlag, const char *resetOption,
                                 const char *selExportSheets, const char *additionInfo);
NQ_EXPORT int Nq_ExportReportXLS(const char *connFile, const char *clientAddress,
                                 const char *templateFile, const char *params, bool paging,
                                 const char *userInfo, bool secondFlag, const char *resetOption,
                                 const char *selExportSheets, const char *additionInfo);
NQ_EXPORT int Nq_ExportReportXLSByPageSheet(const char *connFile, const char *clientAddress,
                                            const char *templateFile, const char *params,
                                            bool paging, const char *userInfo, bool secondFlag,
                                            const char *resetOption,
                                            const char *selExportSheets,
                                            const char *additionInfo);
NQ_EXPORT int Nq_ExportReportDOC(const char *connFile, const char *clientAddress,
                                 const char *templateFile, const char *params, bool paging,
                                 const char *userInfo, bool secondFlag, const char *resetOption,
                                 const char *selExportSheets, const char *additionInfo);
NQ_EXPORT int Nq_ExportReportParamXML(const char *connFile, const char *clientAddress,
                                      const char *templateFile);
NQ_EXPORT int Nq_GetDataByTemplet(const char *connFile, const char *clientAddress,
                                  const char *templateFile, const char *cellsToExport,
                                  const char *additionInfo);

// ---- output queries ----
// Which output a mission folder holds (1 parameters, 2 page data or none,
// 3 PDF, 4 XLSX, 5 DOC), 102 when the folder is missing.
NQ_EXPORT int Nq_ReportExportType(int missionId);
// The ".json" copy of a page file "<name>.bin" under the export root; 0
// (nothing done) for a path without that suffix, 3014 for a missing file
// or one outside the root, 3015 when the copy cannot be written, 101
// before start-up (no root yet).
NQ_EXPORT int Nq_ExportCurrPageJson(const char *pageFile);
// One page of one sheet of the page export into currPageReport.json and
// currPageReport-<sheet>.json of the mission folder; 0, 3014 no usable page
// data (or a sheet name holding "/", "\" or ".."), 3015 not writable.
NQ_EXPORT int Nq_ExportCurrPageReportJsonByName(int missionId, const char *sheetName, int page);

// ---- sheet names ----
// The template's sheets that are no sub-report sheets, into
// sheetNameInfos.json of a new mission folder: its id, or 3010 template
// missing, 3011 unreadable or no JSON object, 111 result not writable.
NQ_EXPORT int Nq_ParseMultiSheetName(const char *templateFile);

// ---- compression ----
// Each writes its result into a new mission folder and returns its id, or
// 101 before start-up (the folder would lie at the filesystem root).
// The two texts are taken as they arrive (not form-decoded: "+" is Base64).
NQ_EXPORT int Nq_CompressStr(const char *base64);
NQ_EXPORT int Nq_UncompressStr(const char *compressed);
NQ_EXPORT int Nq_UncompressModelFile(const char *modelFile);

// ---- settings ----
// The web site name and server address of every later mission, also
// written to platformOption.json of the installation folder (not before
// start-up); 0.
NQ_EXPORT int Nq_SetWebsiteName(const char *websiteName, const char *ipAddress);
// The grid library's connection-file path; 0.
NQ_EXPORT int Nq_SetConnFilePath(const char *connFilePath);
// The two numbers of the version (8 and 2), or 101 before start-up.
NQ_EXPORT int Nq_GetVerNo1();
NQ_EXPORT int Nq_GetVerNo2();
// The callers know these four by their C++ names (mangled symbols).
// The kept connection list into connInfo.json of a new mission folder: its
// id, or 101 before start-up.
__attribute__((visibility("default"))) int Nq_GetConnInfo(bool flag);
// A new connection list (a JSON array, UTF-8, not form-encoded) to keep: 0,
// 3024 no JSON array (nothing changed), 3036 not writable, 101 before
// start-up.
__attribute__((visibility("default"))) int Nq_SaveConnInfo(const char *json);
// Removes a folder with its contents; the export root is only emptied.
__attribute__((visibility("default"))) void deleteDir(const QString &path);
// Does nothing; 0.
__attribute__((visibility("default"))) int test3(int);
// ---- auxiliary programs ----
// The texts are handed to the programs as they arrive (form-encoded); the
// programs decode them. All give 101 before start-up, starting nothing.
// The renderer turns the page into the picture: 0 once the picture is
// there (within about 4 s), else 5002.
NQ_EXPORT int Nq_ExportPluginImage(const char *htmlFile, int x, int y, int width, int height,
                                   const char *pictureFile);
// The data check of submitted data (n the folder of the page export; the
// sheet, parameter, update and connection-file texts): a new mission id,
// whose folder holds the result file once the check is done (within about
// 40 s).
NQ_EXPORT int Nq_CheckUploadDataVaild(int n, const char *sheet, const char *params,
                                      const char *update, const char *connFile);
// Names from a connection of a connection file (empty: the installation's)
// into dbNames.json of a new mission folder: its id, or 112 / 113 when the
// look-up failed. The callers know these three by their C++ names.
__attribute__((visibility("default"))) int Nq_GetTableNames(const char *connName,
                                                         const char *connFile);
__attribute__((visibility("default"))) int Nq_GetColumnNames(const char *connName,
                                                          const char *connFile,
                                                          const char *table);
__attribute__((visibility("default"))) int Nq_GetDBDataNames(const char *connName,
                                                          const char *connFile,
                                                          const char *query, int column);
