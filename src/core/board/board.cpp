// Releasing a board. The objects of a large board are spread over a few dozen layers, each
// owned by its own shared record: dropping the last references to the layers (and the two
// pad lists) from several threads frees the board in a fraction of the time one thread
// takes to walk every object.
#include "core/board/board.h"

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace kv {

namespace {

// Below this many objects one thread frees the board faster than starting tasks would.
constexpr std::size_t kParallelReleaseObjects = 50'000;

std::size_t object_count(const Board& board) {
  std::size_t n = board.top_pads.size() + board.bottom_pads.size();
  for (const LayerRecord& r : board.layers) {
    if (r.gerber_layer) n += r.gerber_layer->objects.size();
  }
  return n;
}

}  // namespace

Board::~Board() {
  if (object_count(*this) < kParallelReleaseObjects) return;
  const std::size_t n = layers.size();
  try {
    // Isolated, so that a thread waiting here never picks up unrelated outer work (which
    // might wait for a lock its caller holds).
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(
          std::size_t{0}, n + 2,
          [&](std::size_t i) {
            if (i < n) {
              layers[i].gerber_layer.reset();
            } else if (i == n) {
              std::vector<PadRecord>().swap(top_pads);
            } else {
              std::vector<PadRecord>().swap(bottom_pads);
            }
          },
          tbb::simple_partitioner());
    });
  } catch (...) {
    // Could not start the tasks: whatever is left is freed by the members' destructors.
  }
}

}  // namespace kv
