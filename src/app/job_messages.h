#pragma once
// The messages the background jobs send, and the tags their slots keep.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/scene_types.h"
#include "core/board/board.h"
#include "core/pads/pad_record.h"
#include "model/manual_edits.h"
#include "model/stencil.h"
#include "output/export_job.h"
#include "pipeline/recompute.h"
#include "platform/expected.h"
#include "store/project_openings.h"

namespace kv {

// What a load that opens a project file carries until its board arrives.
struct ProjectLoad {
  std::filesystem::path project_path;
  StencilSpec spec;
  ManualEditSnapshot edits;
  ProjectOpenings openings;  // the parts the file has
};

// A loaded board (built on the worker, shared from then on), or "打开资料失败: {}".
using LoadResult = kv::expected<std::shared_ptr<const Board>, std::string>;

// One side's pads of the two-side extraction and what its filters removed.
struct SidePads {
  std::vector<PadRecord> pads;
  std::uint64_t removed_vias = 0;  // vias and through holes
  std::uint64_t removed_marks = 0;
  std::uint64_t removed_gold_fingers = 0;
  std::uint64_t removed_test_points = 0;
  PadSourceRecord source;  // where the pads came from
  // Why the side got no pads from its source: more than a side may have, or no memory.
  std::optional<std::string> refused;
};

struct PadExtractionResult {
  SidePads top;
  SidePads bottom;
  double elapsed_ms = 0.0;
};

struct LayerSourceResult {
  std::vector<PadRecord> pads;
  double elapsed_ms = 0.0;
  std::optional<std::string> refused;  // as for SidePads
};

struct DepthSceneResult {
  SharedScene scene;
  SharedScene far_scene;
  std::uint64_t fingerprint = 0;
  SceneInfo scene_info;
  SceneInfo far_scene_info;
};

// The export outcome: one line per file written or failed, and the summary line.
using ExportOutcome = ExportResult;

struct LoadTags {
  std::string label;  // the path's last component, or "Gerber"
  std::optional<ProjectLoad> project;
  std::shared_ptr<LoadProgress> progress;
};

struct LayerSourceTags {
  std::string label;  // the layer's file name
  std::size_t layer_index = 0;
  std::uint8_t side_code = 0;  // 0 top, 1 bottom
};

struct RecomputeTags {
  std::uint64_t generation = 0;
  bool fit_view = false;
};

struct Scene3dTags {
  std::uint64_t fingerprint = 0;  // of the inputs the build started from
};

}  // namespace kv
