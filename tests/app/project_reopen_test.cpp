// Projects that reopen to the same openings: what a loaded project applies, edits following
// their pads by signature, stored pad sources, a file written before projects kept these, and
// a real board saved after rule edits, a new pad source, manual openings and a step region —
// reopened as it was, and reopened after one pad moved.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>

#include "app/aperture_commands.h"
#include "app/current_side.h"
#include "app/file_commands.h"
#include "app/file_open.h"
#include "app/jobs.h"
#include "app/pad_source.h"
#include "app_test_support.h"
#include "core/board/loader.h"
#include "core/geometry/kernel.h"
#include "rules/stencil.h"
#include "store/project.h"
#include "support/test_paths.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_pad;
using test::make_pads;

PadSignatureMap signatures(const std::vector<PadRecord>& pads,
                           std::initializer_list<std::uint32_t> ids) {
  PadSignatureMap m;
  for (std::uint32_t id : ids) {
    for (const PadRecord& p : pads)
      if (p.id == id) m.emplace(id, pad_signature(p));
  }
  return m;
}

TEST_F(AppTest, AReopenedProjectsEditsFollowTheirPadsBySignature) {
  // Saved on pads 1..4 at x = 0, 2, 4, 6; the board now lacks the pad at x = 0 and the pad
  // at x = 4 has moved, so every id shifts.
  const std::vector<PadRecord> saved = make_pads(4);
  ProjectLoad load;
  load.project_path = "/jobs/a.ovproj";
  load.edits.top_overrides[2] = {rect_ring(2, 0, 0.8, 0.4)};
  load.edits.top_overrides[3] = {};
  load.edits.top_overrides[9] = {};  // no pad had id 9 when saved: kept as it is
  load.edits.top_confirmed = {2, 4};
  load.openings.padSignatures = ProjectPadSignatures{signatures(saved, {2, 3, 4}), {}};
  StepRegion region;
  region.side = LayerSide::Top;
  region.pad_ids = {2, 3, 4};
  load.openings.stepRegions = {region};
  load.openings.rules = std::vector<ApertureRule>{};
  load.openings.padFilters = PadFilterFlags{false, false, false, true};
  load.openings.glueSettings = GlueSettings{};
  load.openings.glueSettings->enabled = true;
  load.openings.mergedBoards = {PanelBoard{}};
  load.openings.mergedBoards->front().name = "B2";

  Board board;
  board.top_pads = {make_pad(1, 2, 0), make_pad(2, 4.3, 0), make_pad(3, 6, 0)};
  install(std::move(board), load);

  EXPECT_EQ(app->edits.top_overrides.size(), 2u);
  EXPECT_EQ(app->edits.top_overrides.at(1), (PolygonSet{rect_ring(2, 0, 0.8, 0.4)}));
  EXPECT_TRUE(app->edits.top_overrides.at(9).empty());
  EXPECT_EQ(app->edits.top_confirmed, (PadIdSet{1, 3}));
  ASSERT_EQ(app->step_regions.size(), 1u);
  EXPECT_EQ(app->step_regions[0].pad_ids, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(app->status,
            "资料与保存工程时不同：1 个焊盘的手动开孔修改找不到对应焊盘，已移除；"
            "阶梯区域中 1 个焊盘找不到对应焊盘，已从区域移除");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
  EXPECT_TRUE(app->rules.empty());
  EXPECT_EQ(app->pad_filters, (PadFilterFlags{false, false, false, true}));
  EXPECT_TRUE(app->glue_settings.enabled);
  ASSERT_EQ(app->merge_boards.size(), 1u);
  EXPECT_EQ(app->merge_boards[0].name, "B2");
  EXPECT_EQ(app->project_path, std::filesystem::path("/jobs/a.ovproj"));
  EXPECT_FALSE(app->dirty);
}

TEST_F(AppTest, StoredPadSourcesAreExtractedAgainOrReportedWhenTheirLayersAreGone) {
  // A board with a top paste layer, a top copper and a top mask layer (empty layers: the
  // extraction finds no pads, which shows where it looked).
  Board board;
  board.layers = {test::make_layer("t.gtp", LayerKind::Paste, LayerSide::Top),
                  test::make_layer("t.gtl", LayerKind::Copper, LayerSide::Top),
                  test::make_layer("t.gts", LayerKind::SolderMask, LayerSide::Top)};
  board.top_paste = 0;
  board.top_pads = make_pads(2);  // what the loader extracted from the paste layer

  // The loader's own source: nothing to do.
  ProjectPadSources same{loader_pad_source(board, LayerSide::Top), {}};
  Board kept = board;
  extract_stored_pad_sources(kept, same);
  EXPECT_EQ(kept.top_pads.size(), 2u);
  // A layer the user chose becomes the side's paste layer and its pads the side's pads.
  ProjectPadSources chosen{PadSourceRecord{PadSourceRecord::Kind::Layer, "t.gts", "", "", {}}, {}};
  Board moved = board;
  extract_stored_pad_sources(moved, chosen);
  EXPECT_EQ(moved.top_paste, 2u);
  EXPECT_TRUE(moved.top_pads.empty());
  // A layer that is not on the board leaves the loader's pads.
  ProjectPadSources gone{PadSourceRecord{PadSourceRecord::Kind::CopperMask, "", "x.gts", "t.gtl",
                                         PadFilterFlags{true, true, true, true}},
                         {}};
  Board left = board;
  extract_stored_pad_sources(left, gone);
  EXPECT_EQ(left.top_pads.size(), 2u);

  ProjectLoad load;
  load.openings.padSources = gone;
  install(std::move(left), load);
  EXPECT_EQ(app->status,
            "工程记录的顶层开孔来源「x.gts」+「t.gtl」不在资料中，已按默认来源提取焊盘");
  EXPECT_EQ(app->top_pad_source, loader_pad_source(*app->board, LayerSide::Top));
  EXPECT_EQ(app->initial_top_pad_source, app->top_pad_source);
  EXPECT_EQ(app->bottom_pad_source, PadSourceRecord{});  // stored: none
}

// --- Real boards ---

// Pad ids with their openings, by id.
using Openings = std::map<std::uint32_t, PolygonSet>;
Openings openings(const std::vector<StencilAperture>& list) {
  Openings out;
  for (const StencilAperture& a : list) out.emplace(a.pad.id, a.outline);
  return out;
}

// The pads' ids, signatures and outlines (two loads share no aperture records).
std::vector<std::tuple<std::uint32_t, PadSignature, Ring>> pad_outlines(
    const std::vector<PadRecord>& pads) {
  std::vector<std::tuple<std::uint32_t, PadSignature, Ring>> out;
  for (const PadRecord& p : pads) out.emplace_back(p.id, pad_signature(p), p.outline);
  return out;
}

std::optional<std::size_t> layer_named(const Board& board, std::string_view name) {
  for (std::size_t i = 0; i < board.layers.size(); ++i)
    if (board.layers[i].name == name) return i;
  return std::nullopt;
}

// A flash line "X…Y…D03*" of a file written with five decimals.
struct FlashLine {
  std::size_t begin = 0;  // offset of the line in the file
  std::size_t end = 0;
  long x = 0;
  long y = 0;
};
std::vector<FlashLine> flash_lines(const std::string& text) {
  std::vector<FlashLine> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    const auto y = line.find('Y');
    if (line.starts_with("X") && y != std::string_view::npos && line.find("D03*") != line.npos) {
      FlashLine f{at, end};
      std::from_chars(line.data() + 1, line.data() + y, f.x);
      std::from_chars(line.data() + y + 1, line.data() + line.size(), f.y);
      out.push_back(f);
    }
    at = end + 1;
  }
  return out;
}

class RealProjectTest : public AppTest {
 protected:
  void open_and_wait(const std::function<void()>& open) {
    open();
    ASSERT_TRUE(poll_until_done([&] { return !app->load_job && !app->recompute_job; }));
    ASSERT_TRUE(app->board) << app->load_message.value_or("");
  }
  bool warned() const {
    return std::any_of(app->toasts.toasts.begin(), app->toasts.toasts.end(),
                       [](const auto& t) { return t.kind == ToastKind::Warning; });
  }
  void wait_for_recompute() {
    ASSERT_TRUE(poll_until_done([&] { return !app->recompute_job; }));
  }
};

TEST_F(RealProjectTest, AProjectWrittenBeforeOpensAsItAlwaysDid) {
  KV_REQUIRE_CORPUS();
  const auto folder = test::corpus_dir() / "simplefoc-easyeda";
  std::string text = test::read_file(test::fixtures_dir() / "project" / "before_openings.ovproj");
  const std::string from = R"("gerberFolder": "simplefoc-easyeda")";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "\"gerberFolder\": \"" + folder.string() + "\"");
  const auto file = work.write("old.ovproj", text);
  const auto fixture = load_project_json(file).value();

  open_and_wait([&] { open_project(*app, file); });
  EXPECT_EQ(app->spec, fixture.spec);
  EXPECT_EQ(app->edits, fixture.edits);  // by id, as before
  EXPECT_EQ(app->rules, default_rules());
  EXPECT_EQ(app->pad_filters, (PadFilterFlags{true, true, true, false}));
  EXPECT_EQ(app->glue_settings, GlueSettings{});
  EXPECT_TRUE(app->step_regions.empty());
  EXPECT_TRUE(app->merge_boards.empty());
  EXPECT_FALSE(warned());
  auto loaded = load_board(folder, nullptr, true);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(pad_outlines(app->board->top_pads), pad_outlines(loaded->top_pads));
  EXPECT_EQ(pad_outlines(app->board->bottom_pads), pad_outlines(loaded->bottom_pads));
  EXPECT_EQ(app->top_pad_source, loader_pad_source(*loaded, LayerSide::Top));
  EXPECT_FALSE(app->dirty);
}

TEST_F(RealProjectTest, ARealBoardReopensToTheSameOpeningsAndDropsTheEditOfAMovedPad) {
  KV_REQUIRE_CORPUS();
  const auto folder = work.path() / "board";
  std::filesystem::copy(test::corpus_dir() / "simplefoc-easyeda", folder,
                        std::filesystem::copy_options::recursive);
  const auto bottom_paste = folder / "Gerber_BottomPasteMaskLayer.GBP";
  open_and_wait([&] { open_path(*app, folder); });

  // Rule edits and other filters, then both sides from their paste layers.
  for (ApertureRule& r : app->rules) r.disabled = false;
  app->rules[1].offsetMm = -0.04;
  app->pad_filters.test_points = true;
  start_auto_aperture_job(*app);
  ASSERT_TRUE(poll_until_done([&] { return !app->pads_job; }));
  // The top's pads from another layer: the solder-mask openings.
  const auto mask = layer_named(*app->board, "Gerber_TopSolderMaskLayer.GTS");
  ASSERT_TRUE(mask);
  start_layer_source_job(*app, *mask, 0);
  ASSERT_TRUE(poll_until_done([&] { return !app->layer_source_job; }));
  wait_for_recompute();
  ASSERT_EQ(app->top_pad_source.kind, PadSourceRecord::Kind::Layer);

  // Two manual openings: a top pad, and the bottom pad of the first flash of the bottom paste
  // file that stands alone as a pad.
  const std::vector<PadRecord> top = app->board->top_pads;
  ASSERT_GT(top.size(), 10u);
  const PadRecord top_pad = top[5];
  app->show_top = true;
  app->show_bottom = false;
  set_current_side(*app);
  replace_aperture_shape(*app, top_pad.id,
                         {rect_ring(top_pad.center.x, top_pad.center.y, 0.3, 0.3)}, "顶点编辑");
  const std::string paste = test::read_file(bottom_paste);
  std::optional<FlashLine> flash;
  std::optional<PadRecord> bottom_pad;
  for (const FlashLine& f : flash_lines(paste)) {
    for (const PadRecord& p : app->board->bottom_pads) {
      if (std::fabs(p.center.x - f.x / 1e5) < 1e-6 && std::fabs(p.center.y - f.y / 1e5) < 1e-6 &&
          p.object_count == 1) {
        flash = f;
        bottom_pad = p;
      }
    }
    if (flash) break;
  }
  ASSERT_TRUE(flash && bottom_pad);
  app->show_top = false;
  app->show_bottom = true;
  set_current_side(*app);
  replace_aperture_shape(*app, bottom_pad->id,
                         {rect_ring(bottom_pad->center.x, bottom_pad->center.y, 0.5, 0.2)},
                         "顶点编辑");
  // A step region of three other bottom pads, the glue process on, a merged board.
  StepRegion region;
  region.name = "STEP-1";
  region.number = 1;
  region.side = LayerSide::Bottom;
  region.thickness = 0.1;
  region.margin = 1.0;
  for (const PadRecord& p : app->board->bottom_pads) {
    if (p.id != bottom_pad->id && region.pad_ids.size() < 3) region.pad_ids.push_back(p.id);
  }
  region.bbox = BBox{-10, -10, 10, 10};
  app->step_regions = {region};
  app->glue_settings.enabled = true;
  mark_dirty_and_recompute(*app);
  wait_for_recompute();
  PanelBoard merged;
  merged.name = "B2";
  merged.offset = {80, 0};
  merged.bottom_apertures.assign(app->bottom_apertures.begin(), app->bottom_apertures.begin() + 3);
  for (StencilAperture& a : merged.bottom_apertures) a.pad.aperture = nullptr;  // not kept
  app->merge_boards = {merged};
  const std::vector<ApertureRule> rules = app->rules;
  const Openings top_before = openings(app->top_apertures);
  const Openings bottom_before = openings(app->bottom_apertures);
  ASSERT_EQ(top_before.at(top_pad.id),
            (PolygonSet{rect_ring(top_pad.center.x, top_pad.center.y, 0.3, 0.3)}));
  ASSERT_TRUE(std::any_of(app->bottom_apertures.begin(), app->bottom_apertures.end(),
                          [](const StencilAperture& a) { return a.rule_id.has_value(); }));

  const auto job = work.path() / "job.ovproj";
  ui->file_answers = {job};
  ASSERT_TRUE(save_project(*app, false));

  // Reopened in a new window: the same openings, outline by outline.
  make_app();
  open_and_wait([&] { open_project(*app, job); });
  EXPECT_EQ(app->rules, rules);
  EXPECT_TRUE(app->pad_filters.test_points);
  EXPECT_TRUE(app->glue_settings.enabled);
  EXPECT_EQ(app->step_regions, (std::vector<StepRegion>{region}));
  EXPECT_EQ(app->merge_boards, (std::vector<PanelBoard>{merged}));
  EXPECT_EQ(app->top_pad_source.layer, "Gerber_TopSolderMaskLayer.GTS");
  EXPECT_EQ(app->board->top_paste, mask);
  EXPECT_EQ(openings(app->top_apertures), top_before);
  EXPECT_EQ(openings(app->bottom_apertures), bottom_before);
  EXPECT_FALSE(warned());
  EXPECT_FALSE(app->dirty);

  // One pad moved up by 0.05 mm: exactly its edit is dropped, every other opening stays.
  const std::vector<PadRecord> bottom_pads_before = app->board->bottom_pads;
  std::string changed = paste;
  const std::string line = fmt::format("X{}Y{}D03*", flash->x, flash->y + 5000);
  changed.replace(flash->begin, flash->end - flash->begin, line);
  std::ofstream(bottom_paste, std::ios::binary) << changed;
  make_app();
  open_and_wait([&] { open_project(*app, job); });
  EXPECT_EQ(app->status, "资料与保存工程时不同：1 个焊盘的手动开孔修改找不到对应焊盘，已移除");
  EXPECT_TRUE(app->edits.bot_overrides.empty());
  EXPECT_TRUE(app->edits.bot_confirmed.empty());
  EXPECT_EQ(app->edits.top_overrides.size(), 1u);
  EXPECT_EQ(openings(app->top_apertures), top_before);
  ASSERT_EQ(app->step_regions.size(), 1u);
  EXPECT_EQ(app->step_regions[0].pad_ids.size(), 3u);
  // Ids are positions: the moved pad now sorts after its row, so the others' ids shifted, and
  // the region still names the same three pads.
  EXPECT_NE(app->step_regions[0].pad_ids, region.pad_ids);
  for (std::size_t i = 0; i < region.pad_ids.size(); ++i) {
    const auto find = [](const std::vector<PadRecord>& pads, std::uint32_t id) {
      return *std::find_if(pads.begin(), pads.end(),
                           [&](const PadRecord& p) { return p.id == id; });
    };
    EXPECT_EQ(pad_signature(find(app->board->bottom_pads, app->step_regions[0].pad_ids[i])),
              pad_signature(find(bottom_pads_before, region.pad_ids[i])));
  }
  std::size_t same = 0;
  std::vector<PolygonSet> before_outlines;
  for (const auto& [id, outline] : bottom_before) before_outlines.push_back(outline);
  for (const auto& [id, outline] : openings(app->bottom_apertures)) {
    same += std::count(before_outlines.begin(), before_outlines.end(), outline) > 0 ? 1 : 0;
  }
  EXPECT_EQ(same, bottom_before.size() - 1);  // all but the moved pad's
}

}  // namespace
}  // namespace kv
