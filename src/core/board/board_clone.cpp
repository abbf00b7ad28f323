#include "core/board/board_clone.h"

namespace kv {

// Every member is a value or a reference-counted immutable record, so member-wise copies
// are the deep copies callers need.
Board clone_board(const Board& board) { return board; }

std::shared_ptr<Board> clone_board_into_arc(const Board& board) {
  return std::make_shared<Board>(clone_board(board));
}

std::vector<LayerRecord> clone_layer_records(const std::vector<LayerRecord>& records) {
  return records;
}

std::vector<Hole> clone_holes(const std::vector<Hole>& holes) { return holes; }

std::vector<GerberObject> clone_layer_objects(const std::vector<GerberObject>& objects) {
  return objects;
}

GerberLayer clone_gerber_layer(const GerberLayer& layer) { return layer; }

}  // namespace kv
