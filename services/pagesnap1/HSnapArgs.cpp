/*
 * Turns the raw argument vector into typed fields; the size check is a separate step on the
 * decoded result, because decoding itself accepts whatever numbers it reads.
 */
#include "services/pagesnap1/HSnapArgs.h"

#include "services/common/HUrlForm.h"

std::optional<HSnapArgs> HSnapArgs::decode(int argc, const char *const *argv)
{
    if (argc != 7 || !argv)
        return std::nullopt;
    const auto number = [argv](int i) { return HUrlForm::argumentText(argv[i]).toInt(); };
    HSnapArgs args;
    args.htmlFile = HUrlForm::argumentText(argv[1]);
    args.pluginX = number(2);
    args.pluginY = number(3);
    args.htmlWidth = number(4);
    args.htmlHeight = number(5);
    args.exportFile = HUrlForm::argumentText(argv[6]);
    return args;
}

bool HSnapArgs::isSizeInRange() const
{
    // Multiplied in 64 bits: 8192 x 2048 equals MaxPixels and passes, 8192 x 2049 is refused.
    return htmlWidth >= 1 && htmlWidth <= MaxSide && htmlHeight >= 1 && htmlHeight <= MaxSide
        && qint64(htmlWidth) * htmlHeight <= MaxPixels;
}
