/*
 * Collects the objects of open blocks in frames on a stack and, as each block closes, turns its
 * frame into a block aperture or into repeated copies. Frames close innermost first. Repeats and
 * block flashes draw on one expansion budget in the parse state, while composing block outlines
 * draws on separate budgets there, so nested or dense blocks cannot multiply the work without
 * bound.
 */
#include "core/gerber/blocks.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/gerber/limits.h"
#include "core/gerber/object_geometry.h"

namespace kv {

namespace {

// The cost of an object in points: a draw's path, a region's contours together, and 1 for anything
// else.
std::uint64_t object_points(const GerberObject& obj) {
  if (const auto* d = std::get_if<Draw>(&obj.kind)) return d->path.size();
  if (const auto* r = std::get_if<Region>(&obj.kind)) {
    std::uint64_t n = 0;
    for (const Ring& c : r->contours) n += c.size();
    return n;
  }
  return 1;
}

// Takes one object of expansion work from the file's budget; false once it is spent.
bool take_budget(GerberParseState& state, const GerberObject& obj) {
  const std::uint64_t points = object_points(obj);
  if (state.block_objects_left == 0 || points > state.block_points_left) {
    // One object too large for the points left ends expansion for good: with 100 points left, an
    // object of 150 sets the object count to 0, and a later object of a single point is refused
    // too. The warning is given once.
    state.block_objects_left = 0;
    if (!state.block_limit_reported) {
      state.block_limit_reported = true;
      push_parse_warning(
          state, fmt::format("块和步进重复展开的图形超过上限 ({} 个图形, {} 个点)，其余被丢弃",
                             kMaxBlockObjects, kMaxBlockPoints));
    }
    return false;
  }
  --state.block_objects_left;
  state.block_points_left -= points;
  return true;
}

// Pairs of objects whose boxes overlap, counted by a sweep along x; the count stops once it
// passes `limit`, so a dense block costs no more than the bound.
std::uint64_t overlapping_pairs(const std::vector<GerberObject>& objects, std::uint64_t limit) {
  std::vector<const BBox*> boxes;
  boxes.reserve(objects.size());
  for (const GerberObject& obj : objects)
    if (bbox_valid(obj.bbox)) boxes.push_back(&obj.bbox);
  // Sorted by left edge, the inner loop can stop at the first box that begins right of the current
  // one. Boxes that merely touch count as overlapping.
  std::sort(boxes.begin(), boxes.end(),
            [](const BBox* a, const BBox* b) { return a->min_x < b->min_x; });
  std::uint64_t pairs = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size() && boxes[j]->min_x <= boxes[i]->max_x; ++j) {
      if (boxes[j]->min_y <= boxes[i]->max_y && boxes[i]->min_y <= boxes[j]->max_y) {
        if (++pairs > limit) return pairs;
      }
    }
  }
  return pairs;
}

void open_block(GerberParseState& state, BlockFrame frame) {
  state.block_stack.push_back(std::move(frame));
}

}  // namespace

void open_aperture_block(GerberParseState& state, std::int32_t d_code) {
  BlockFrame f;
  f.kind = BlockKind::ApertureBlock;
  f.d_code = d_code;
  open_block(state, std::move(f));
}

void open_step_repeat(GerberParseState& state, std::uint64_t count_x, std::uint64_t count_y,
                      double step_x, double step_y) {
  BlockFrame f;
  f.kind = BlockKind::StepRepeat;
  f.count_x = count_x;
  f.count_y = count_y;
  f.step_x = step_x;
  f.step_y = step_y;
  open_block(state, std::move(f));
}

void close_gerber_block(GerberParseState& state) {
  if (state.block_stack.empty()) {
    push_parse_warning(state, "多余的块结束命令");
    return;
  }
  BlockFrame frame = std::move(state.block_stack.back());
  // The frame leaves the stack before its copies are pushed, so they do not land in the block
  // being closed.
  state.block_stack.pop_back();
  std::vector<GerberObject> content = std::move(frame.objects);

  if (frame.kind == BlockKind::ApertureBlock) {
    auto ap = std::make_shared<GerberAperture>();
    ap->d_code = static_cast<std::uint32_t>(frame.d_code);
    ap->shape = ApertureShape::Block;
    BBox box;
    const bool few_objects =
        content.size() <= kMaxBlockComposeObjects && content.size() <= state.block_compose_left;
    // The tighter of the block's and the file's limit applies. A block is composed only within
    // both, so the subtractions below cannot wrap around; a block that is not composed takes
    // nothing from these budgets.
    const std::uint64_t pair_limit = std::min(kMaxBlockComposePairs, state.block_pairs_left);
    const std::uint64_t pairs = few_objects ? overlapping_pairs(content, pair_limit) : 0;
    if (few_objects && pairs <= pair_limit) {
      state.block_compose_left -= content.size();
      state.block_pairs_left -= pairs;
      ap->polygons = compose_polarity(content);
      box = polygons_bbox(ap->polygons);
    } else {
      if (!few_objects) {
        push_parse_warning(
            state,
            fmt::format("块孔径 D{} 的图形过多 (合成上限每块 {} 个, 每文件 {} 个)，不合成其轮廓",
                        frame.d_code, kMaxBlockComposeObjects, kMaxFileComposeObjects));
      } else {
        push_parse_warning(
            state, fmt::format("块孔径 D{} 的图形重叠过多 (合成上限每块 {} 对, 每文件 {} 对)，"
                               "不合成其轮廓",
                               frame.d_code, kMaxBlockComposePairs, kMaxFileComposePairs));
      }
      // Without a composed outline the size comes from the boxes of all objects, clear ones
      // included, so it may exceed the visible shape. The objects are still stored below, and
      // flashes work from them.
      for (const GerberObject& obj : content) bbox_add(box, obj.bbox);
    }
    if (bbox_valid(box)) {
      ap->size_x = box.max_x - box.min_x;
      ap->size_y = box.max_y - box.min_y;
    }
    ap->block_objects = std::move(content);
    set_aperture_box(*ap);
    state.layer.apertures[ap->d_code] = std::move(ap);
    return;
  }

  // Empty content must leave here: the budget is only consulted per object, so large repeat counts
  // would otherwise loop with nothing to stop them.
  if (frame.count_x == 0 || frame.count_y == 0 || content.empty()) return;
  // Copies go row by row, x fastest, with the content's order kept within each. Counts 3 by 2 with
  // steps 10 and 5 give (0, 0), (10, 0), (20, 0), then (0, 5) and so on. The first placement is
  // charged to the budget as well, and copies already pushed stay when it runs out.
  for (std::uint64_t j = 0; j < frame.count_y; ++j) {
    for (std::uint64_t i = 0; i < frame.count_x; ++i) {
      const double dx = static_cast<double>(i) * frame.step_x;
      const double dy = static_cast<double>(j) * frame.step_y;
      for (const GerberObject& obj : content) {
        if (!take_budget(state, obj)) return;
        if (i == 0 && j == 0) {
          push_object(state, GerberObject(obj));
        } else {
          push_object(state, transform_object(obj, ObjectTransform{}, dx, dy));
        }
      }
    }
  }
}

void flash_block_aperture(GerberParseState& state, const GerberAperture& aperture, double x,
                          double y) {
  if (!aperture.block_objects) return;
  for (const GerberObject& obj : *aperture.block_objects) {
    if (!take_budget(state, obj)) return;
    GerberObject copy = transform_object(obj, state.transform, x, y);
    // Under clear polarity each object takes the opposite of its stored polarity, so a clear hole
    // in the block comes out dark.
    if (state.polarity == Polarity::Clear)
      copy.polarity = obj.polarity == Polarity::Dark ? Polarity::Clear : Polarity::Dark;
    push_object(state, std::move(copy));
  }
}

}  // namespace kv
