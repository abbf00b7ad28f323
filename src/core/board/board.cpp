// Releasing a board. The objects of a large board are spread over a few dozen layers, each
// owned by its own shared record: dropping the last references to the layers (and the two
// pad lists) from several threads frees the board in a fraction of the time one thread
// takes to walk every object.
#include "core/board/board.h"

#include "core/board/in_order.h"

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
    // The largest layers first, so that no big one starts last and keeps one thread busy
    // alone; the two pad lists count as layers of their size.
    const auto size = [&](std::size_t i) -> std::size_t {
      if (i < n) return layers[i].gerber_layer ? layers[i].gerber_layer->objects.size() : 0;
      return i == n ? top_pads.size() : bottom_pads.size();
    };
    const std::vector<std::size_t> order = largest_first(n + 2, size);
    // Isolated (see for_each_in_order), so that a thread waiting here never picks up
    // unrelated outer work (which might wait for a lock its caller holds).
    for_each_in_order(order.size(), [&](std::size_t k) {
      const std::size_t i = order[k];
      if (i < n) {
        layers[i].gerber_layer.reset();
      } else if (i == n) {
        std::vector<PadRecord>().swap(top_pads);
      } else {
        std::vector<PadRecord>().swap(bottom_pads);
      }
    });
  } catch (...) {
    // Could not start the tasks: whatever is left is freed by the members' destructors.
  }
}

}  // namespace kv
