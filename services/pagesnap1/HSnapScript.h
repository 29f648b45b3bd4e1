#pragma once
// The script that gives a loaded page the report sheet's background: the
// colour of "sheetBKColor.txt" and the image "sheetBKImg.png" beside the
// picture file, the image shifted so that the plug-in's part of it shows
// behind the page. Pure function; the colour file comes from outside, so
// only the number read from it reaches the script.
#include <QByteArray>
#include <QString>

#include <optional>

namespace HSnapScript {

constexpr char ColorFile[] = "/sheetBKColor.txt";
constexpr char ImageFile[] = "/sheetBKImg.png";

// colorFile: the colour file's content, when it could be read (a decimal
// ARGB number; anything else reads as 0). imagePresent: the image file can
// be read. Empty when neither is there.
QString background(const std::optional<QByteArray> &colorFile, bool imagePresent, int pluginX,
                   int pluginY);

} // namespace HSnapScript
