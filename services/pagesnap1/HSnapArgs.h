#pragma once
// The renderer's command line: exactly six arguments (page file, plug-in x
// and y on the sheet, picture width and height, picture file), each taken
// back to the engine library caller's bytes and URL-form-decoded
// (HUrlForm::argumentText), as the library hands them on. Pure functions;
// the arguments come from outside and may be any bytes.
#include <QString>
#include <QtGlobal>

#include <optional>

struct HSnapArgs {
    QString htmlFile;   // the page to load
    int pluginX = 0;    // left edge of the plug-in on the sheet, pixels
    int pluginY = 0;    // top edge of the plug-in on the sheet, pixels
    int htmlWidth = 0;  // width of the picture, pixels
    int htmlHeight = 0; // height of the picture, pixels
    QString exportFile; // the PNG to write

    // Exit statuses of the program. A status other than Saved leaves no
    // picture at the export file.
    enum Exit {
        Saved = 0,
        WrongArgumentCount = 2,
        LoadFailed = 3,
        SaveFailed = 4,
        DeadlinePassed = 5,
        NetworkNotConfined = 6, // no refusing proxy port to be had
        SizeRefused = 7,        // the picture size is outside its range: nothing started
    };

    // The picture sizes drawn: each side 1..MaxSide pixels and no more than
    // MaxPixels in all (64 MiB of ARGB), so that the picture, the view of
    // its size and the margin around it stay bounded.
    static constexpr int MaxSide = 8192;
    static constexpr qint64 MaxPixels = qint64(4096) * 4096;
    bool isSizeInRange() const;

    // The arguments as main() receives them (argv[0] is the program).
    // Nothing when there are not exactly six after the program; a number
    // that does not parse reads as 0.
    static std::optional<HSnapArgs> decode(int argc, const char *const *argv);
};
