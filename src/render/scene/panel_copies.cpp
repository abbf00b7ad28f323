/*
 * Places the copies of a board in a panel and turns down layouts that are too large. The copy
 * count saturates instead of wrapping, which the limit checks rely on, and panel_copies consults
 * those checks before it reserves memory.
 */
#include "render/scene/panel_copies.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace kv {

std::uint64_t panel_copy_count(const PanelLayout& layout) {
  const std::uint64_t c = std::max<std::uint64_t>(layout.columns, 1);
  const std::uint64_t r = std::max<std::uint64_t>(layout.rows, 1);
  // Tests by division because the product itself could wrap; r is at least 1 here.
  if (c > std::numeric_limits<std::uint64_t>::max() / r)
    return std::numeric_limits<std::uint64_t>::max();
  return c * r;
}

std::optional<std::string> panel_layout_refusal(const PanelLayout& layout, std::uint64_t openings) {
  const std::uint64_t copies = panel_copy_count(layout);
  const std::uint64_t c = std::max<std::uint64_t>(layout.columns, 1);
  const std::uint64_t r = std::max<std::uint64_t>(layout.rows, 1);
  if (copies > kMaxPanelCopies)
    return fmt::format("拼板 {}×{} 超出上限 {} 份，未应用", c, r, kMaxPanelCopies);
  // Dividing the limit avoids an overflowing product: 600 openings allow 8333 copies, so 100 × 84
  // is refused.
  if (openings > 0 && copies > kMaxPanelInstances / openings)
    return fmt::format("拼板 {}×{} 共 {} 份 × {} 个开孔，超出上限 {} 个开孔实例，未应用", c, r,
                       copies, openings, kMaxPanelInstances);
  return std::nullopt;
}

PanelCopies panel_copies(const BBox& board_box, const PanelLayout& layout, std::uint64_t openings) {
  const bool valid = bbox_valid(board_box);
  const float min_x = valid ? to_f32(board_box.min_x) : 0.0f;
  const float min_y = valid ? to_f32(board_box.min_y) : 0.0f;
  float sx = 1.0f, sy = 1.0f;
  if (valid) {
    sx = std::max(to_f32(board_box.max_x - board_box.min_x), 1.0f);
    sy = std::max(to_f32(board_box.max_y - board_box.min_y), 1.0f);
  }
  const float gx = static_cast<float>(layout.gap_x_um) * 0.001f;
  const float gy = static_cast<float>(layout.gap_y_um) * 0.001f;
  std::uint64_t columns = std::max<std::uint64_t>(layout.columns, 1);
  std::uint64_t rows = std::max<std::uint64_t>(layout.rows, 1);
  // Must come before the reserve below, whose size is then at most 10000.
  if (panel_layout_refusal(layout, openings)) columns = rows = 1;

  PanelCopies out;
  out.offsets.reserve(columns * rows);
  const float step_x = sx + gx, step_y = sy + gy;
  for (std::uint64_t r = 0; r < rows; ++r)
    for (std::uint64_t c = 0; c < columns; ++c)
      out.offsets.push_back({static_cast<float>(c) * step_x, static_cast<float>(r) * step_y});
  const auto cf = static_cast<float>(columns), rf = static_cast<float>(rows);
  // There is one gap fewer than copies: three 100 mm columns with 2 mm gaps start at 0, 102 and
  // 204 and span 304 mm.
  out.bounds = {min_x, min_y, min_x + cf * sx + (cf - 1) * gx, min_y + rf * sy + (rf - 1) * gy};
  return out;
}

}  // namespace kv
