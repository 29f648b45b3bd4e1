#pragma once
// The C interface of the engine library that the web application loads.
// Text arguments arrive URL-form-encoded (HEngineArgs.h decodes them); every
// function returns an int and lets no exception out. Functions that need a
// started engine return 101 until Nq_InitReportEngine has returned 0.
#include "engine/NqExport.h"

// Starts the engine once per process: records the paths, creates the Qt
// application object when the process has none, reads config.json of the
// installation and starts the export manager. 0 when started (or started
// already), 105 when the export worker program is missing.
NQ_EXPORT int Nq_InitReportEngine(const char *path, const char *exportPath,
                                  const char *jsResourcePath, const char *connFilePath,
                                  const char *platformParamFilePath, int processTimeout);

// The export missions. Each returns the mission id (10001 and up), whose
// folder under the export root receives the output or an error file, or 101
// when the engine is not started.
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
