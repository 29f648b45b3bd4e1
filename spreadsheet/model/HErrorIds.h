#pragma once
// Error ids that this system adds to the numbered errors of templates,
// reports and exports (3001..3031 and the others callers already know). They
// reach error files and the callers of the workers, so an id is never
// renumbered or given a second meaning: a new error takes the next free
// number here, and every id of this kind is listed in this one table.
namespace HErrorIds {

enum : int {
    // A data source whose query failed, whose connection URL was refused, or
    // which refers to itself through other sources; it is stored empty.
    // Message: "数据源查询失败：" + source name + "。"
    QueryFailed = 3028,
    // A PDF file that could not be opened for writing.
    // Message: "PDF文件无法写入：" + file name
    WritePdf = 3032,
    // An XLSX workbook that could not be written (target not writable, or
    // the writer failed while closing it).
    // Message: "XLSX文件无法写入：" + file name
    WriteXlsx = 3033,
    // The same error for the XML and DOC (RTF) exports: their file could not
    // be written.
    // Message: "文件无法写入：" + file name
    WriteFile = WriteXlsx,
    // 3034 was the answer of an output that earlier builds did not have
    // (the selected-cell information); it is retired and not given again.
    // ---- data check ----
    // The result of a data check has nowhere to go: the result folder name
    // is no positive decimal number, or the result file cannot be written.
    // Message: "数据校验结果无法写入：" + result folder name
    DataCheckResult = 3035,
    // ---- connections ----
    // The web application's new list of database connections could not be
    // kept: the connection file of the installation cannot be written (the
    // list kept before stays in force). Returned to the caller only; no
    // error file is written.
    SaveConnections = 3036,
    // ---- bounds on what an input can make us write ----
    // A page export whose page files would repeat the export's shared part
    // (settings, tables, the list of sheets) past the bound of
    // HSheetJson::setMaxRepeatedHeadBytes, or whose sheets have more pages
    // than HSheetJson::setMaxPageCount allows; no page file is written.
    // Message: "页面JSON超出大小上限。"
    PageJsonTooLarge = 3037,
    // A compressed text given to the engine library that would expand past
    // its bound (the "MaxUncompressStrMB" setting); its result file is
    // written empty and this error stands beside it.
    // Message: "解压后的文本超出大小上限。"
    UncompressTooLarge = 3038,
    // ---- mission size ----
    // A mission text longer than the configured limit ("MaxMissionFileSize"
    // of config.json): the engine library returns it in place of a mission
    // id and files nothing; the export manager writes it as the error file
    // of a mission file of that size, which it neither reads nor runs.
    // Message: "导出任务超过大小上限。"
    MissionTooLarge = 3039,
    // ---- worksheet size ----
    // A report with cells past row 1,048,576 or column XFD of a worksheet:
    // the XLSX workbook is written up to that limit, the rest is left out.
    // Message: "报表超出工作表的行列上限，未写入的第一个单元格：" + "sheet"!cell
    WorksheetTooSmall = 3040,
    // ---- printed pages ----
    // A row taller than the printed page's body (a text of many lines in a
    // cell that adapts its row's height): the PDF shows the row's top only.
    // The PDF is written; the result names the first such row's cell.
    // Message: "行高超出纸张，未能完整打印：" + "sheet"!cell
    RowTallerThanPage = 3041,
    // ---- auxiliary programs ----
    // The data-check program could not be started (missing, not executable,
    // no process left): the engine library returns this at once in place of
    // a result folder's id.
    // Message: "数据校验程序无法启动。"
    DataCheckNotStarted = 3052,
    // A data-name look-up whose query is not one statement that begins with
    // SELECT or WITH, or that names a function reading or writing files of
    // the database server: refused before any database is reached.
    // Message: "查询语句不是只读的单条查询。"
    LookupQueryRefused = 3053,
    // ---- files named to the engine library ----
    // A template or model file named to the engine library that is no
    // regular file inside the installation or the export root (a link, a
    // pipe, a device, or a path outside both); it is not read.
    // Message: "文件不是安装目录或导出目录内的普通文件。"
    InputFileRefused = 3056,
    // Such a file longer than the "MaxUncompressStrMB" bound; it is not read.
    // Message: "文件超出大小上限。"
    InputFileTooLarge = 3057,
    // ---- mission ids ----
    // The engine library has handed out its last mission id (999999999, a
    // folder of that name or above it in the export root): the call draws
    // none and returns this in its place. Returned only; no folder is made.
    MissionIdsExhausted = 3058,
    // ---- formulas ----
    // The ranges of a report's formulas, over the whole report, would list
    // more cells than HTabulex::MaxReportExpandedCells; the report ends.
    // Message: "报表公式中的区域超出单元格数上限。"
    ReportRangesTooLarge = 3060,
    // The results of a report's formulas would hold more characters than
    // HTabulex::MaxReportResultChars in all (formulas that each add to the
    // text of another grow with their number squared); the report ends.
    // Message: "报表公式的结果超出大小上限。"
    ReportResultsTooLarge = 3061,
    // ---- start-up ----
    // Nq_InitReportEngine was given an export folder that is not the one
    // the workers write to (<platform>/../../export): every export would
    // wait for a worker whose output never shows there. The engine does not
    // start; returned only.
    ExportRootNotServed = 3062,
    // ---- values ----
    // A parameter value that cannot go into its queries as a value: a
    // number parameter holding no number, or an inline expression's result
    // that no quoting keeps inside the SQL name it stands in. Refused before
    // any query runs. Message: "参数值无法用于查询：" + parameter name
    ParamValueRefused = 3063,
};

} // namespace HErrorIds
