/*
 * Copies the App's work into a project record and puts such a record back onto a freshly installed
 * board. Saving stores a signature for the pads that edits and step regions name by id, and
 * loading uses those signatures to find the pads again. Loading needs app.board set and its pads
 * extracted: it takes over the plain settings, settles each side's pad source, remaps edits and
 * regions side by side, and hands the regions to the App last.
 */
#include "app/project_state.h"

#include <fmt/format.h>

#include <unordered_map>

#include "app/app.h"
#include "app/pad_remap.h"
#include "app/pad_source.h"
#include "store/document_io.h"

namespace kv {

namespace {

const char* side_text(LayerSide side) { return side == LayerSide::Bottom ? "底层" : "顶层"; }

std::string source_text(const PadSourceRecord& r) {
  if (r.kind == PadSourceRecord::Kind::CopperMask) {
    return fmt::format("「{}」+「{}」", r.mask, r.copper);
  }
  return fmt::format("「{}」", r.layer);
}

// Where the side's pads came from after the load: the stored source when the board has its
// layers (the load extracted from them), else what the loader extracted.
PadSourceRecord settle_source(const Board& board, LayerSide side,
                              const std::optional<ProjectPadSources>& stored,
                              std::vector<std::string>& warnings) {
  if (!stored) return loader_pad_source(board, side);
  const PadSourceRecord& s = side == LayerSide::Bottom ? stored->bottom : stored->top;
  // The record is kept only if this board can resolve it; otherwise the side falls back to the
  // loader's source and the user gets a warning.
  if (resolve_pad_source(board, s)) return s;
  warnings.push_back(fmt::format("工程记录的{}开孔来源{}不在资料中，已按默认来源提取焊盘",
                                 side_text(side), source_text(s)));
  return loader_pad_source(board, side);
}

}  // namespace

PadSignatureMap edited_pad_signatures(const App& app, LayerSide side) {
  PadSignatureMap out;
  if (!app.board) return out;
  const std::vector<PadRecord>& pads =
      side == LayerSide::Bottom ? app.board->bottom_pads : app.board->top_pads;
  // Indexes the pads once, so that signing many ids does not scan the list each time. The pointers
  // refer into the board's own list, which must stay unchanged during this call.
  std::unordered_map<std::uint32_t, const PadRecord*> by_id;
  by_id.reserve(pads.size());
  for (const PadRecord& p : pads) by_id.emplace(p.id, &p);
  auto sign = [&](std::uint32_t id) {
    if (auto it = by_id.find(id); it != by_id.end()) out.emplace(id, pad_signature(*it->second));
  };
  for (const auto& [key, outline] : side_overrides(app.edits, side)) {
    sign(static_cast<std::uint32_t>(key));
  }
  for (std::int32_t key : side_confirmed(app.edits, side)) sign(static_cast<std::uint32_t>(key));
  for (const StepRegion& r : app.step_regions) {
    // Compares "is bottom" on both sides, so any other value of side counts as top, as in the
    // choice of pads above.
    if ((r.side == LayerSide::Bottom) != (side == LayerSide::Bottom)) continue;
    for (std::uint32_t id : r.pad_ids) sign(id);
  }
  return out;
}

StencilProject project_of_app(const App& app) {
  StencilProject p;
  p.gerberFolder = path_text(app.board->source_path);
  p.spec = app.spec;
  p.edits = app.edits;
  ProjectOpenings& o = p.openings;
  o.rules = app.rules;
  o.padSources = ProjectPadSources{app.top_pad_source, app.bottom_pad_source};
  o.padFilters = app.pad_filters;
  o.stepRegions = app.step_regions;
  o.glueSettings = app.glue_settings;
  o.mergedBoards = app.merge_boards;
  o.padSignatures = ProjectPadSignatures{edited_pad_signatures(app, LayerSide::Top),
                                         edited_pad_signatures(app, LayerSide::Bottom)};
  return p;
}

std::vector<std::string> apply_project_load(App& app, ProjectLoad project) {
  std::vector<std::string> warnings;
  const Board& board = *app.board;
  ProjectOpenings& o = project.openings;

  app.project_path = std::move(project.project_path);
  app.spec = project.spec;
  app.edits = std::move(project.edits);
  // A part the project does not hold leaves the App's present value in place. Step regions differ:
  // without stored ones the list becomes empty, so none survive from before the load.
  if (o.rules) app.rules = std::move(*o.rules);
  if (o.padFilters) app.pad_filters = *o.padFilters;
  if (o.glueSettings) app.glue_settings = *o.glueSettings;
  if (o.mergedBoards) app.merge_boards = std::move(*o.mergedBoards);
  std::vector<StepRegion> regions =
      o.stepRegions ? std::move(*o.stepRegions) : std::vector<StepRegion>{};

  app.top_pad_source = settle_source(board, LayerSide::Top, o.padSources, warnings);
  app.bottom_pad_source = settle_source(board, LayerSide::Bottom, o.padSources, warnings);

  if (o.padSignatures) {
    // Adds up both sides so that each kind of loss gives one warning: 2 edits dropped on top and 1
    // on the bottom are reported as 3.
    SavedEditsRemap total;
    for (LayerSide side : {LayerSide::Top, LayerSide::Bottom}) {
      const bool bottom = side == LayerSide::Bottom;
      const SavedEditsRemap r = remap_saved_side(
          app.edits, regions, side, bottom ? o.padSignatures->bottom : o.padSignatures->top,
          bottom ? board.bottom_pads : board.top_pads);
      total.dropped_edits += r.dropped_edits;
      total.dropped_region_pads += r.dropped_region_pads;
    }
    if (total.dropped_edits > 0) {
      warnings.push_back(
          fmt::format("资料与保存工程时不同：{} 个焊盘的手动开孔修改找不到对应焊盘，已移除",
                      total.dropped_edits));
    }
    if (total.dropped_region_pads > 0) {
      warnings.push_back(fmt::format("阶梯区域中 {} 个焊盘找不到对应焊盘，已从区域移除",
                                     total.dropped_region_pads));
    }
  }
  app.step_regions = std::move(regions);
  return warnings;
}

}  // namespace kv
