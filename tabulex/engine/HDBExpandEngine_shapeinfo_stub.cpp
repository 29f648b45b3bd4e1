// Stand-in for the option data of a plug-in shape until the option filler
// lands: the shape's own option text.
#include "tabulex/engine/HDBExpandEngine.h"

#include "spreadsheet/widget/HGraphicsRectItem.h"

QString HDBExpandEngine::calcShapePluginInfo(HGraphicsRectItem *item)
{
    return item ? item->pluginInfo() : QString();
}
