#pragma once
// The grid library's text compression for the web application: each call
// draws a mission id, writes its result into that mission's folder
// (compress.txt or uncompress.txt) and returns the id; none reports a
// failure otherwise. Before start-up there is no export root and the
// folder would land at the filesystem root: the calls then return 101 and
// write nothing. Any thread.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "services/common/HUntrustedFile.h"

namespace HCompression {

enum Result : int { NotStarted = 101 };

// Base64 text of plain bytes (characters outside the alphabet are skipped)
// -> the compressed text of those bytes.
int compressStr(const QByteArray &base64);
// A compressed text -> its plain bytes; empty for a text that does not
// expand. A text announcing more plain bytes than maxUncompressStrBytes is
// refused: its result file is written empty and an error file with
// HErrorIds::UncompressTooLarge stands beside it.
int uncompressStr(const QByteArray &compressed);
// The bound of uncompressStr, set from the configuration at start-up
// ("MaxUncompressStrMB"); 0 or less restores the default. Texts of the web
// application (templates, parameters) stay far below the default.
constexpr qint64 DefaultMaxUncompressStrBytes = qint64(64) * 1024 * 1024;
void setMaxUncompressStrBytes(qint64 bytes);
qint64 maxUncompressStrBytes();
// A model file -> its plain text: the expanded "zip" member of a wrapper
// written without white space before its key ({"zip"...), every other
// file (a "zip" that is no text included) copied unchanged. A missing or
// unreadable file leaves the mission folder empty; one readInputFile
// refuses leaves only an error file (its id from inputFileError).
int uncompressModelFile(const QString &path);

// Reads a file the web application names (a model file, a template): only
// a regular file, no link at its end, inside the installation or the
// export root (its real path), at most maxUncompressStrBytes long. Never
// blocks on a pipe.
HUntrustedFile::Content readInputFile(const QString &path);
// HErrorIds::InputFileRefused for a file that is no regular file or lies
// outside, HErrorIds::InputFileTooLarge for one past the bound, 0 else.
int inputFileError(HUntrustedFile::Status status);

// The pure step of uncompressModelFile.
QByteArray modelText(const QByteArray &content);

} // namespace HCompression
