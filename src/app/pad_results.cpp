// Applying the two-side and the one-layer pad extraction.
#include <fmt/format.h>

#include "app/app.h"
#include "app/board_access.h"
#include "app/current_side.h"
#include "app/job_text.h"
#include "app/jobs.h"
#include "app/pad_lists.h"
#include "app/pad_remap.h"
#include "app/pad_source.h"
#include "app/poll_jobs.h"
#include "app/status.h"
#include "app/undo_snapshot.h"

namespace kv {

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes between parts, not after the last, and an empty list gives an empty
    // string.
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// The side's pads become `pads`; the side's edits follow their pads by signature. Returns the
// number of edited pads that have no counterpart among the new pads.
std::size_t replace_side_pads(App& app, LayerSide side, std::vector<PadRecord> pads) {
  Board& board = board_make_mut(app);
  std::vector<PadRecord>& target = side == LayerSide::Bottom ? board.bottom_pads : board.top_pads;
  // Needs the old and the new pads side by side, so it has to run before the move below overwrites
  // the old list.
  const std::size_t dropped = remap_side_edits(app.edits, side, target, pads);
  target = std::move(pads);
  return dropped;
}

// Both callers run this after setting their own message, so the warning is the last status set.
void report_dropped_edits(App& app, std::size_t dropped) {
  if (dropped == 0) return;
  set_status(
      app, ToastKind::Warning,
      fmt::format("重新提取焊盘后，{} 个焊盘的手动开孔修改找不到对应焊盘，已移除（Ctrl+Z 可撤销）",
                  dropped));
}

}  // namespace

// Reads the pad lists, so it must be called before they are moved out of the result. With no pads
// on either side there is no message, and the caller shows a warning instead.
std::optional<std::string> pad_extraction_message(const PadExtractionResult& r) {
  std::vector<std::string> sides;
  if (!r.top.pads.empty()) sides.push_back(fmt::format("顶层 {} 焊盘", r.top.pads.size()));
  if (!r.bottom.pads.empty()) sides.push_back(fmt::format("底层 {} 焊盘", r.bottom.pads.size()));
  if (sides.empty()) return std::nullopt;
  std::vector<std::string> filtered;
  // The counts add up both sides, including a side that ended up without pads, and kinds with a
  // count of 0 are left out. With 120 top pads and 2 + 1 vias removed, the text names 120 pads and
  // 3 vias.
  const std::pair<const char*, std::uint64_t> counts[] = {
      {"过孔/通孔", r.top.removed_vias + r.bottom.removed_vias},
      {"Mark 点", r.top.removed_marks + r.bottom.removed_marks},
      {"金手指", r.top.removed_gold_fingers + r.bottom.removed_gold_fingers},
      {"测试点", r.top.removed_test_points + r.bottom.removed_test_points}};
  for (const auto& [label, n] : counts) {
    if (n > 0) filtered.push_back(fmt::format("{} {}", label, n));
  }
  const std::string filter_text =
      filtered.empty() ? std::string() : fmt::format(" · 已过滤 {}", join(filtered, " / "));
  return fmt::format("自动开孔完成: {}{} ({}ms，Ctrl+Z 可撤销)", join(sides, " / "), filter_text,
                     shortest_ms(r.elapsed_ms));
}

void apply_pad_extraction(App& app, PadExtractionResult r) {
  // Built first, because the pads are moved out of the result further down.
  const std::optional<std::string> message = pad_extraction_message(r);
  // A recompute still running started from the pads before this result; a new one is scheduled at
  // the end.
  app.recompute_job.reset();
  // A side with pads replaces the board's side unless it brings the same pads from the same
  // source; an extraction that replaces nothing takes no undo step and leaves `dirty` alone.
  const bool top_changes =
      app.board && !r.top.pads.empty() &&
      (r.top.pads != app.board->top_pads || r.top.source != app.top_pad_source);
  const bool bottom_changes =
      app.board && !r.bottom.pads.empty() &&
      (r.bottom.pads != app.board->bottom_pads || r.bottom.source != app.bottom_pad_source);
  // The snapshot has to hold the old pads, edits and sources, so it comes before any replacement.
  // Without a board both flags are false and nothing is pushed.
  if (top_changes || bottom_changes) push_undo_snapshot_with_pads(app);
  if (!app.board) return;

  std::size_t dropped = 0;
  // Filled once, by the first extraction that brings pads for the side, and not touched by later
  // ones. The copy must be taken before the pads are moved into the board.
  if (!r.top.pads.empty() && app.initial_top_pads.empty()) {
    app.initial_top_pads = clone_pad_list(r.top.pads);
    app.initial_top_pad_source = r.top.source;
  }
  if (!r.bottom.pads.empty() && app.initial_bottom_pads.empty()) {
    app.initial_bottom_pads = clone_pad_list(r.bottom.pads);
    app.initial_bottom_pad_source = r.bottom.source;
  }
  if (top_changes) {
    // The count of both sides is summed, so the user gets one warning for the whole extraction.
    dropped += replace_side_pads(app, LayerSide::Top, std::move(r.top.pads));
    app.top_pad_source = std::move(r.top.source);
  }
  if (bottom_changes) {
    dropped += replace_side_pads(app, LayerSide::Bottom, std::move(r.bottom.pads));
    app.bottom_pad_source = std::move(r.bottom.source);
  }
  // Grouped from the board and not from the result, whose lists may have been moved out, so a side
  // that was not replaced is covered too.
  app.top_size_groups = group_pads_by_size(app.board->top_pads);
  app.bottom_size_groups = group_pads_by_size(app.board->bottom_pads);

  const bool has_top = !app.board->top_pads.empty();
  const bool has_bottom = !app.board->bottom_pads.empty();
  // Top is switched on when neither side is visible; a view that already shows a side is left
  // alone.
  if (has_top && !app.show_top && !app.show_bottom) app.show_top = true;
  // With pads on the bottom alone the view moves there, even if the user was looking at the top.
  if (!has_top && has_bottom) {
    app.show_top = false;
    app.show_bottom = true;
  }
  set_current_side(app);

  if (message) {
    set_status(app, ToastKind::Success, *message);
  } else {
    set_status(app, ToastKind::Warning, "未提取到有效焊盘，可右键左侧图层手动指定开孔来源");
  }
  report_dropped_edits(app, dropped);
  if ((top_changes || bottom_changes) && (has_top || has_bottom)) app.dirty = true;
  schedule_recompute(app, false);
}

// Puts one chosen layer's pads on one side. Unlike apply_pad_extraction, an empty list also
// replaces the side's pads, since the layer was picked explicitly.
void apply_layer_source(App& app, LayerSourceResult r, const LayerSourceTags& tags) {
  const bool side_ok = app.board && (tags.side_code == 0 || tags.side_code == 1);
  // Any code other than 1 maps to Top here, but side_ok is false for codes beyond 0 and 1, so no
  // pads are replaced for them.
  const LayerSide side = tags.side_code == 1 ? LayerSide::Bottom : LayerSide::Top;
  PadSourceRecord source;
  bool changes = false;
  if (side_ok) {
    const bool bottom = side == LayerSide::Bottom;
    source = layer_pad_source(*app.board, tags.layer_index);
    // Identical pads still count as a change when the recorded source or the side's paste layer
    // differs, since both are updated below.
    changes = r.pads != (bottom ? app.board->bottom_pads : app.board->top_pads) ||
              source != (bottom ? app.bottom_pad_source : app.top_pad_source) ||
              (bottom ? app.board->bottom_paste : app.board->top_paste) != tags.layer_index;
  }
  // Taken before the pads, the paste layer and the source change, so that one undo step restores
  // them together.
  if (changes) push_undo_snapshot_with_pads(app);
  app.recompute_job.reset();
  // Read now, because the list may be moved into the board before the message is built.
  const std::size_t pad_count = r.pads.size();
  std::size_t dropped = 0;
  if (changes) {
    dropped = replace_side_pads(app, side, std::move(r.pads));
    Board& board = board_make_mut(app);
    if (side == LayerSide::Bottom) {
      board.bottom_paste = tags.layer_index;
      app.bottom_size_groups = group_pads_by_size(board.bottom_pads);
      app.bottom_pad_source = std::move(source);
    } else {
      board.top_paste = tags.layer_index;
      app.top_size_groups = group_pads_by_size(board.top_pads);
      app.top_pad_source = std::move(source);
    }
  }
  // The edits follow their pads by signature, but the selection is not carried over, so it is
  // emptied.
  app.selection.clear();
  // Makes the chosen side visible and leaves the other side's visibility as it was.
  if (tags.side_code == 0) app.show_top = true;
  if (tags.side_code == 1) app.show_bottom = true;
  set_current_side(app);
  if (changes && board_has_pads(app)) app.dirty = true;
  schedule_recompute(app, false);
  set_status(
      app, ToastKind::Success,
      fmt::format("已将「{}」设为{}开孔来源（{} 个焊盘，{}ms，可 Ctrl+Z 撤销）", tags.label,
                  tags.side_code == 1 ? "底层" : "顶层", pad_count, shortest_ms(r.elapsed_ms)));
  report_dropped_edits(app, dropped);
  app_ui(app).request_repaint(std::chrono::milliseconds(0));
}

}  // namespace kv
