#include "services/pagesnap1/HSnapArgs.h"

#include "engine/HEngineArgs.h"

std::optional<HSnapArgs> HSnapArgs::decode(int argc, const char *const *argv)
{
    if (argc != 7 || !argv)
        return std::nullopt;
    const auto number = [argv](int i) { return HEngineArgs::decode(argv[i]).toInt(); };
    HSnapArgs args;
    args.htmlFile = HEngineArgs::decode(argv[1]);
    args.pluginX = number(2);
    args.pluginY = number(3);
    args.htmlWidth = number(4);
    args.htmlHeight = number(5);
    args.exportFile = HEngineArgs::decode(argv[6]);
    return args;
}
