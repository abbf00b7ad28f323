#pragma once
// Starting the background jobs, and the bodies of their workers.
//
// Every starter follows the same steps: check the kind's start rule, build the snapshot on
// the GUI thread (the board shared, lists copied), make a channel, start a detached worker
// that owns the snapshot and the sender, take the start instant, and store the receiver with
// its tags in the kind's slot — dropping the receiver of a job it replaces. Workers never
// touch the App; the poll (poll_jobs.h) applies what they send.
//
// Start rules: a load and a recompute replace a running job of their kind; the two-side pad
// extraction, the one-layer extraction and the export do not start while one runs. The mesh
// and 3-D jobs start through the scene layer (scene_sync.h), the reference jobs through the
// reference comparison.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/job_messages.h"
#include "core/board/board.h"
#include "core/identify/layer_class.h"
#include "core/pads/copper_mask.h"
#include "model/manual_edits.h"
#include "model/stencil.h"
#include "model/step_region.h"
#include "rules/experience.h"
#include "store/project_openings.h"

namespace kv {

struct App;

// --- Starters (GUI thread) ---

// Loads a Gerber folder or ZIP archive; a project load (with `project`) also extracts the
// pads while loading. Replaces a running load.
void start_load_job(App& app, std::filesystem::path path, std::optional<ProjectLoad> project);

// Extracts both sides' pads from their sources (choose_pad_sources) with the pad filters.
// Nothing while one runs or without a board; a warning when neither side has a source.
void start_auto_aperture_job(App& app);

// Extracts the pads of one board layer as the side's aperture source (side code 0 top,
// 1 bottom). Nothing while one runs, without a board, for an index outside the layer list
// or for a layer without a parsed Gerber layer.
void start_layer_source_job(App& app, std::size_t layer_index, std::uint8_t side_code);

// Raises the recompute generation and recomputes every opening from a snapshot of the board,
// rules, parameters, edits, library, step regions, review thresholds and glue settings.
// `fit_view`: refit the views when the result is applied. Nothing without a board.
void schedule_recompute(App& app, bool fit_view);

// Asks for the target folder ("选择导出目标文件夹") and writes the production package there.
// Nothing without a board, while an export runs, or when the dialog is cancelled.
void start_export_job(App& app);

// --- Snapshot choices (pure) ---

// Where one side's pads come from.
struct PadSourceChoice {
  enum class Kind : std::uint8_t { None = 0, Paste = 1, CopperMask = 2 };
  Kind kind = Kind::None;
  std::size_t paste = 0;  // layer index (Paste)
  std::size_t mask = 0;   // layer indices (CopperMask)
  std::size_t copper = 0;
  friend bool operator==(const PadSourceChoice&, const PadSourceChoice&) = default;
};
struct PadSources {
  PadSourceChoice top;
  PadSourceChoice bottom;
};
// Per side: its paste layer, unless the open mode is OneToOneExposed; else the first parsed
// solder-mask layer with the first parsed copper layer of that side; else none.
PadSources choose_pad_sources(const Board& board, OpenMode mode);

// The package name of an export: the trimmed `package_name`, else the last component of the
// board's source path, else "PCB"; reduced to one file-name component (separators, NUL and
// ".." removed).
std::string export_package_name(const std::string& package_name,
                                const std::filesystem::path& source_path);

// The last component of a path as UTF-8 text (a trailing separator ignored); empty when it
// has none or it is not valid UTF-8.
std::string last_component_text(const std::filesystem::path& path);

// Milliseconds of a worker's run: (whole seconds + nanoseconds / 1e9) × 1000.
double elapsed_ms(std::chrono::steady_clock::duration d);

// --- Worker bodies (worker threads) ---

// With `sources` (a project that stored where its pads came from), a side whose stored source
// is not what the loader extracts is extracted again from the stored layers; a side whose
// stored layers are not on the board keeps the loader's pads. A stored layer source becomes
// the side's paste layer.
LoadResult load_worker(const std::filesystem::path& path,
                       const std::shared_ptr<LoadProgress>& progress, bool extract_pads,
                       const std::optional<ProjectPadSources>& sources = std::nullopt);
void extract_stored_pad_sources(Board& board, const ProjectPadSources& sources);

// One side of the two-side extraction from its chosen source.
SidePads extract_side_pads(const Board& board, LayerSide side, const PadSourceChoice& source,
                           PadFilterFlags filters);
PadExtractionResult pads_worker(const std::shared_ptr<const Board>& board,
                                const PadSources& sources, PadFilterFlags filters);

// Everything a recompute reads, copied on the GUI thread.
struct RecomputeSnapshot {
  std::uint64_t generation = 0;
  std::shared_ptr<const Board> board;
  std::vector<ApertureRule> rules;
  StencilSpec spec;
  ManualEditSnapshot edits;
  bool use_experience_library = false;
  std::vector<ExperienceEntry> experience;  // empty when the library is not in use
  std::vector<StepRegion> step_regions;
  DfmSettings dfm_settings;
  GlueSettings glue_settings;
};
RecomputeResult recompute_worker(const RecomputeSnapshot& snapshot);

LayerSourceResult layer_source_worker(const std::shared_ptr<const Board>& board,
                                      std::size_t layer_index, std::uint8_t side_code);

}  // namespace kv
