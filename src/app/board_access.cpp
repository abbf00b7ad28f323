#include "app/board_access.h"

#include "core/board/board_clone.h"

namespace kv {

Board& board_make_mut(App& app) {
  if (app.board.use_count() != 1) {
    std::shared_ptr<Board> copy = clone_board_into_arc(*app.board);
    app.board = copy;
    return *copy;
  }
  // Every board the App holds was made as a mutable Board (share_board, the loader job,
  // clone_board_into_arc), so writing through the sole reference is sound.
  return const_cast<Board&>(*app.board);
}

std::shared_ptr<const Board> share_board(Board board) {
  return std::make_shared<Board>(std::move(board));
}

}  // namespace kv
