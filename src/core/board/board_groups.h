#pragma once
// Folders that hold the files of several boards (gEDA pcb writes "controller.top.gbr" and
// "driver.top.gbr" side by side): the files are grouped by the name part the boards' layers
// share, so that the automatic layer choices keep to one board.
#include <string>
#include <vector>

#include "core/board/board.h"

namespace kv {

struct BoardGroups {
  std::vector<std::string> names;      // sorted; empty when the folder holds one board
  std::vector<std::string> of_record;  // per record: its group, or empty for none
};

// Several boards are recognised when at least two of the layers a board has once (paste,
// copper, solder mask and silkscreen of either side, outline) come more than once, and their
// names differ only in a leading part (up to a separator) that at least two boards share
// across those layers. Every file then belongs to the group whose name begins its own.
BoardGroups find_board_groups(const std::vector<LayerRecord>& records);

// The load note naming the groups and the one chosen.
std::string board_groups_note(const std::vector<std::string>& names, const std::string& chosen);

}  // namespace kv
