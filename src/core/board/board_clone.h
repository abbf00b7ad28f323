#pragma once
// Copies of a board and its parts for copy-on-write. Parsed layers are immutable and shared
// by reference counting, like apertures and attribute snapshots; everything else is copied,
// so a copy stays whole after the original is dropped.
#include <memory>
#include <vector>

#include "core/board/board.h"

namespace kv {

Board clone_board(const Board& board);
// The same copy in a new shared allocation that nobody else holds yet.
std::shared_ptr<Board> clone_board_into_arc(const Board& board);

std::vector<LayerRecord> clone_layer_records(const std::vector<LayerRecord>& records);
std::vector<Hole> clone_holes(const std::vector<Hole>& holes);
// Objects copied with their filled polygon caches; apertures and attributes stay shared.
std::vector<GerberObject> clone_layer_objects(const std::vector<GerberObject>& objects);
GerberLayer clone_gerber_layer(const GerberLayer& layer);

}  // namespace kv
