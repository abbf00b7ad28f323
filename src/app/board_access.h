#pragma once
// Copy-on-write access to the App's shared board.
#include "app/app.h"
#include "core/board/board.h"

namespace kv {

// The board for writing: the App's own record when nobody else holds it, otherwise a deep
// copy that replaces the App's reference first, so that a job or an undo entry still holding
// the old board never sees a change. Requires a loaded board.
Board& board_make_mut(App& app);

// Shares a board built for the App (kept writable underneath, for board_make_mut).
std::shared_ptr<const Board> share_board(Board board);

}  // namespace kv
