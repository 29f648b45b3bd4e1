#pragma once
// The start shared by the targets that run over a design sheet read from
// the input: the first sheet of a one-sheet report, sized, with a few merges
// in its top-left corner. The bytes are read in the same order in every
// target, so their seed corpora keep meaning what they meant.
#include "spreadsheet/model/HCommon.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzz {

// size rows and columns; up to maxMerges merges that begin inside the
// corner x corner square and reach at most reach cells further each way.
inline HDBSheet *designSheet(Input &in, HTabulex &report, int size, int maxMerges, int corner,
                             int reach)
{
    auto *sheet = qobject_cast<HDBSheet *>(report.getSheetByIndex(0));
    sheet->setRowCount(size);
    sheet->setColumnCount(size);
    const int merges = in.intInRange(0, maxMerges);
    for (int i = 0; i < merges; ++i) {
        const HCell begin(in.intInRange(1, corner), in.intInRange(1, corner));
        sheet->mergeCells(begin, HCell(begin.x() + in.intInRange(0, reach),
                                       begin.y() + in.intInRange(0, reach)));
    }
    return sheet;
}

} // namespace fuzz
