#pragma once
// The one rule for mission ids, shared by the engine library that hands
// them out and the export manager that takes mission files by their names:
// a plain decimal number (no sign, no leading zero, no spaces) from 1 up
// to Last. Ids past Last are never handed out: the library fails the call
// instead, so every id it gives is one the manager serves.
#include <QStringView>

namespace HMissionId {

// Nine digits: every id fits an int with room to spare, and a name of ten
// digits is never a mission's.
constexpr int Last = 999999999;

constexpr bool isValid(int id) { return id >= 1 && id <= Last; }

// The id a name spells (a folder name, a mission file name without
// ".txt"); 0 for every other name.
int fromName(QStringView name);

} // namespace HMissionId
