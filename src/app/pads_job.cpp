// The two-side pad extraction job and the one-layer extraction job: starters and workers.
#include <tbb/parallel_invoke.h>

#include "app/app.h"
#include "app/jobs.h"
#include "app/pad_source.h"
#include "app/status.h"
#include "app/worker.h"
#include "core/board/board_pads.h"
#include "core/pads/copper_mask.h"
#include "core/pads/paste_pads.h"

namespace kv {

namespace {

// Returns null both for an index past the end and for a layer that was not parsed, so callers need
// a single test. The pointer is borrowed from the board and must not outlive it.
const GerberLayer* parsed_layer(const Board& board, std::size_t index) {
  if (index >= board.layers.size()) return nullptr;
  return board.layers[index].gerber_layer.get();
}

// In OneToOneExposed mode a paste layer is passed over even when the side has one, and the pair of
// copper and mask is tried instead. With neither source available the choice keeps its default
// kind.
PadSourceChoice choose_side(const Board& board, LayerSide side, OpenMode mode) {
  PadSourceChoice c;
  const auto paste = side == LayerSide::Top ? board.top_paste : board.bottom_paste;
  if (paste && mode != OpenMode::OneToOneExposed) {
    c.kind = PadSourceChoice::Kind::Paste;
    c.paste = *paste;
    return c;
  }
  if (auto pair = copper_mask_pair(board, side)) {
    c.kind = PadSourceChoice::Kind::CopperMask;
    c.mask = pair->mask;
    c.copper = pair->copper;
  }
  return c;
}

// Code 1 means bottom; every other value counts as top.
LayerSide side_of_code(std::uint8_t code) { return code == 1 ? LayerSide::Bottom : LayerSide::Top; }

}  // namespace

PadSources choose_pad_sources(const Board& board, OpenMode mode) {
  return {choose_side(board, LayerSide::Top, mode), choose_side(board, LayerSide::Bottom, mode)};
}

// A source whose layers cannot be found leaves the result at its defaults, with no error raised.
// The filters reach the copper and mask extraction only, so for a paste source the removal counts
// also stay at their defaults.
SidePads extract_side_pads(const Board& board, LayerSide side, const PadSourceChoice& source,
                           PadFilterFlags filters) {
  SidePads out;
  if (source.kind == PadSourceChoice::Kind::Paste) {
    if (const GerberLayer* layer = parsed_layer(board, source.paste)) {
      out.pads = extract_pads_from_regions(*layer, side, kPadMinArea, kPadMaxArea);
    }
  } else if (source.kind == PadSourceChoice::Kind::CopperMask) {
    const GerberLayer* mask = parsed_layer(board, source.mask);
    const GerberLayer* copper = parsed_layer(board, source.copper);
    if (mask != nullptr && copper != nullptr) {
      CopperMaskPads pads = extract_pads_copper_mask(*mask, *copper, holes_for_pad_filters(board),
                                                     board.outline, board.bbox, side, filters);
      out.pads = std::move(pads.pads);
      out.removed_vias = pads.removed_vias;
      out.removed_marks = pads.removed_marks;
      out.removed_gold_fingers = pads.removed_gold_fingers;
      out.removed_test_points = pads.removed_test_points;
    }
  }
  return out;
}

// The two tasks share the board for reading and each writes its own member of the result, so they
// need no lock.
PadExtractionResult pads_worker(const std::shared_ptr<const Board>& board,
                                const PadSources& sources, PadFilterFlags filters) {
  const auto start = std::chrono::steady_clock::now();
  PadExtractionResult r;
  tbb::parallel_invoke(
      [&] { r.top = extract_side_pads(*board, LayerSide::Top, sources.top, filters); },
      [&] { r.bottom = extract_side_pads(*board, LayerSide::Bottom, sources.bottom, filters); });
  // Each task assigns its whole side, which would overwrite a source stored earlier. The records
  // are therefore written after parallel_invoke, which returns once both tasks are done.
  r.top.source = pad_source_record(*board, sources.top, filters);
  r.bottom.source = pad_source_record(*board, sources.bottom, filters);
  r.elapsed_ms = elapsed_ms(std::chrono::steady_clock::now() - start);
  return r;
}

void start_auto_aperture_job(App& app) {
  // An occupied slot means an extraction is still pending, so a second request is dropped rather
  // than queued.
  if (app.pads_job || !app.board) return;
  const PadSources sources = choose_pad_sources(*app.board, app.spec.openMode);
  // One usable side is enough to start; the other side then comes back without pads.
  if (sources.top.kind == PadSourceChoice::Kind::None &&
      sources.bottom.kind == PadSourceChoice::Kind::None) {
    set_status(app, ToastKind::Warning,
               "未找到锡膏层或同面线路+阻焊层，请右键左侧图层手动指定开孔来源");
    return;
  }
  auto channel = make_channel<PadExtractionResult>();
  // The worker owns its inputs: the shared pointer keeps this board alive even if the app moves to
  // another one, and the sources and filters stay as they were at the start.
  spawn_worker([board = app.board, sources, filters = app.pad_filters,
                tx = std::move(channel.sender)]() mutable {
    tx.send(pads_worker(board, sources, filters));
  });
  // A result that is ready before the slot is filled is not lost, since it waits in the channel
  // until poll_pads reads it.
  app.pads_job.emplace(JobSlot<PadExtractionResult>{std::move(channel.receiver), app_now(app), {}});
}

LayerSourceResult layer_source_worker(const std::shared_ptr<const Board>& board,
                                      std::size_t layer_index, std::uint8_t side_code) {
  const auto start = std::chrono::steady_clock::now();
  LayerSourceResult r;
  if (const GerberLayer* layer = parsed_layer(*board, layer_index)) {
    r.pads = extract_pads_from_regions(*layer, side_of_code(side_code), kPadMinArea, kPadMaxArea);
  }
  r.elapsed_ms = elapsed_ms(std::chrono::steady_clock::now() - start);
  return r;
}

void start_layer_source_job(App& app, std::size_t layer_index, std::uint8_t side_code) {
  if (app.layer_source_job || !app.board) return;
  // Besides refusing an unparsed layer before a thread is started, this check guarantees that the
  // index used on the next line is in range.
  if (parsed_layer(*app.board, layer_index) == nullptr) return;
  std::string label = app.board->layers[layer_index].name;
  auto channel = make_channel<LayerSourceResult>();
  spawn_worker(
      [board = app.board, layer_index, side_code, tx = std::move(channel.sender)]() mutable {
        tx.send(layer_source_worker(board, layer_index, side_code));
      });
  // The tags travel with the slot and are handed to apply_layer_source together with the result,
  // so the label, layer and side are those of the request, whatever has changed in the meantime.
  app.layer_source_job.emplace(JobSlot<LayerSourceResult, LayerSourceTags>{
      std::move(channel.receiver), app_now(app),
      LayerSourceTags{std::move(label), layer_index, side_code}});
}

}  // namespace kv
