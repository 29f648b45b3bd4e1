#pragma once
// JSON member names of the write-back and data-check descriptor arrays, one
// spelling for their readers and writers. The page export carries the same
// arrays, so these names are also read by the server-side data check.
namespace Key {
constexpr char ConnName[] = "ConnName";
constexpr char DatabaseType[] = "DatabaseType";
constexpr char TableName[] = "TableName";
constexpr char UploadInfoName[] = "UploadInfoName";
constexpr char DefaultAddRow[] = "DefaultAddRow";
constexpr char UploadItems[] = "UploadItems";
constexpr char MainKey[] = "MainKey";
constexpr char FieldName[] = "FieldName";
constexpr char FieldType[] = "FieldType";
constexpr char FieldCellX[] = "FieldCellX";
constexpr char FieldCellY[] = "FieldCellY";

constexpr char CustomUploadInfoName[] = "CustomUploadInfoName";
constexpr char CustomUploadItems[] = "CustomUploadItems";
constexpr char JSUploadStr[] = "JSUploadStr";
constexpr char Count[] = "Count";
constexpr char SqlStr[] = "SqlStr";

constexpr char DataCheckInfoName[] = "DataCheckInfoName";
constexpr char DataCheckItems[] = "DataCheckItems";
constexpr char DataCheckExpr[] = "DataCheckExpr";
constexpr char ErrorMessage[] = "ErrorMessage";
constexpr char ErrorType[] = "ErrorType";
} // namespace Key
