// The multi-board merge: starter, worker and placement.
#include "app/merge_boards.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/jobs.h"
#include "app/worker.h"
#include "core/board/loader.h"
#include "rules/rule_pass.h"

namespace kv {

// Runs on the worker thread with its own copies of the rules and the spec. No progress object is
// passed, so a merge reports no stages.
MergeResult merge_worker(const std::filesystem::path& folder,
                         const std::vector<ApertureRule>& rules, const StencilSpec& spec) {
  auto board = load_board(folder, nullptr, true);
  if (!board) return kv::unexpected(fmt::format("合拼板款加载失败: {}", board.error().message));
  MergeLoaded m;
  m.name = last_component_text(folder);
  if (m.name.empty()) m.name = "Board";
  m.top_apertures = apply_rules_to_side(rules, board->top_pads, spec);
  m.bottom_apertures = apply_rules_to_side(rules, board->bottom_pads, spec);
  m.outline = std::move(board->outline);
  m.bbox = board->bbox;
  return m;
}

void merge_panel_boards(App& app) {
  if (!app.board || app.merge_job) return;
  FileDialog d;
  d.title = "选择要合拼到同一张钢网的其他型号 Gerber 文件夹";
  const auto folder = app_ui(app).pick_folder(d);
  // The board is tested again once the dialog has returned, so that no job starts without one.
  if (!folder || !app.board) return;
  std::string label = last_component_text(*folder);
  if (label.empty()) label = "Board";
  auto channel = make_channel<MergeResult>();
  // The captures are copies, so the worker does not touch App and later changes to the rules do
  // not reach it.
  spawn_worker(
      [folder = *folder, rules = app.rules, spec = app.spec,
       tx = std::move(channel.sender)]() mutable { tx.send(merge_worker(folder, rules, spec)); });
  app.status = fmt::format("正在加载合拼板款：{}", label);
  app.merge_job.emplace(
      JobSlot<MergeResult, MergeTags>{std::move(channel.receiver), app_now(app), {label}});
}

// With a main box ending at x = 100 with min y 5, a merged board at offset 110 with max x 50, a
// spacing of 10 and a new box starting at (2, 1), the right edge is 160 and the result is (168,
// 4).
Point merge_offset(const App& app, const BBox& new_box) {
  double main_min_y = 0.0;
  double right = 0.0;
  if (app.board && bbox_valid(app.board->bbox)) {
    right = app.board->bbox.max_x;
    main_min_y = app.board->bbox.min_y;
  }
  // While nothing is on the foil, the first entry's edge is taken as it is, even when negative,
  // and not compared with the initial 0.
  bool any = app.board && bbox_valid(app.board->bbox);
  for (const MergedBoard& m : app.merge_boards) {
    const double edge = m.offset.x + m.bbox.max_x;
    right = any ? std::max(right, edge) : edge;
    any = true;
  }
  const double min_x = bbox_valid(new_box) ? new_box.min_x : 0.0;
  const double min_y = bbox_valid(new_box) ? new_box.min_y : 0.0;
  // Without any box on the foil yet the first board goes to the origin.
  if (!any) return {-min_x, -min_y};
  return {right + app.merge_spacing - min_x, main_min_y - min_y};
}

void apply_merge_result(App& app, MergeResult result) {
  if (!result) {
    app.status = std::move(result.error());
    return;
  }
  MergeLoaded& m = *result;
  MergedBoard entry;
  entry.name = std::move(m.name);
  entry.top_apertures = std::move(m.top_apertures);
  entry.bottom_apertures = std::move(m.bottom_apertures);
  entry.outline = std::move(m.outline);
  // Computed before the entry joins merge_boards, or the board would be placed to the right of
  // itself.
  entry.offset = merge_offset(app, m.bbox);
  entry.bbox = m.bbox;
  // Formatted before the entry is moved into the list, which would empty its name and openings.
  app.status =
      fmt::format("已合拼「{}」(顶 {} / 底 {} 开孔，间隔 {:.1f}mm)", entry.name,
                  entry.top_apertures.size(), entry.bottom_apertures.size(), app.merge_spacing);
  app.merge_boards.push_back(std::move(entry));
  app.dirty = true;
  // Without a 3-D fingerprint, background_job_lines also lists a 3-D build at once and not after
  // 60 ms.
  app.scene_2d_fingerprint.reset();
  app.scene_3d_fingerprint.reset();
}

}  // namespace kv
