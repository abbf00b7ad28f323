// Releasing a board. The objects of a large board are spread over a few dozen layers, each
// owned by its own shared record: dropping the last references to the layers (and the two
// pad lists) from several threads frees the board in a fraction of the time one thread
// takes to walk every object.
#include "core/board/board.h"

#include <algorithm>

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

// What freeing a layer costs, in plain objects: an object whose polygon cache is filled (as
// pad extraction leaves the objects of a pad layer) takes about a dozen times as long as one
// without, so the share of filled caches is estimated from a sample of the objects.
std::size_t layer_release_cost(const GerberLayer& layer) {
  const std::size_t n = layer.objects.size();
  if (n == 0) return 0;
  const std::size_t step = std::max<std::size_t>(1, n / 16);
  std::size_t seen = 0;
  std::size_t filled = 0;
  for (std::size_t i = 0; i < n; i += step) {
    ++seen;
    filled += layer.objects[i].polygon_cache.filled() ? 1 : 0;
  }
  return n + n * 11 * filled / seen;
}

// A pad record (its polygons and texts) against a plain object.
constexpr std::size_t kPadReleaseCost = 7;

}  // namespace

Board::~Board() {
  if (object_count(*this) < kParallelReleaseObjects) return;
  const std::size_t n = layers.size();
  try {
    // The costliest layers first, so that no big one starts last and keeps one thread busy
    // alone; the two pad lists count as layers too.
    const auto cost = [&](std::size_t i) -> std::size_t {
      if (i < n) return layers[i].gerber_layer ? layer_release_cost(*layers[i].gerber_layer) : 0;
      return kPadReleaseCost * (i == n ? top_pads.size() : bottom_pads.size());
    };
    const std::vector<std::size_t> order = largest_first(n + 2, cost);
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
