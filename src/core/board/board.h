#pragma once
// One loaded printed-circuit board: its input files as layer records, the chosen paste and
// outline layers, both sides' pads, outline, holes, load notes and board box. Built whole by
// the loader, then shared read-only (std::shared_ptr<const Board>) and copied on write.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drill/hole.h"
#include "core/geometry/geometry.h"
#include "core/gerber/layer.h"
#include "core/identify/layer_class.h"
#include "core/pads/pad_record.h"

namespace kv {

enum class FileKind : std::uint8_t { Gerber = 0, Excellon = 1, Other = 2, Unreadable = 3 };

struct LayerRecord {
  std::filesystem::path path;
  std::string name;
  LayerClass layer_class;
  // The parsed layer (immutable once parsed, so copies of a record share it).
  std::shared_ptr<const GerberLayer> gerber_layer;
  std::optional<std::string> parse_error;
  std::chrono::nanoseconds parse_time{0};
  std::uint64_t file_size = 0;
  FileKind file_kind = FileKind::Other;
  // The board this file belongs to when the folder holds the files of several boards (the
  // common name part, such as "controller" of "controller.top.gbr"); empty when the folder
  // holds one board or the file belongs to none of them.
  std::string board_group;
};

struct Board {
  Board() = default;
  Board(const Board&) = default;
  Board(Board&&) = default;
  Board& operator=(const Board&) = default;
  Board& operator=(Board&&) = default;
  // A large board's layers and pads are released by several threads at once (a big board
  // holds a few hundred thousand objects); a small one's on the calling thread.
  ~Board();

  std::filesystem::path source_path;
  std::vector<LayerRecord> layers;
  std::optional<std::size_t> top_paste;
  std::optional<std::size_t> bottom_paste;
  std::optional<std::size_t> outline_layer;
  std::vector<PadRecord> top_pads;
  std::vector<PadRecord> bottom_pads;
  PolygonSet outline;
  std::vector<Hole> holes;
  std::vector<std::string> messages;
  std::optional<std::string> summary;
  std::chrono::nanoseconds load_time{0};
  ExtensionReport extension_report;
  BBox bbox;
  // The boards of a folder that holds several (sorted by name; empty for one board), and
  // the one whose layers the automatic choices (paste, copper ∩ mask, outline, drills) use.
  std::vector<std::string> board_groups;
  std::string board_group;
};

// Whether a record takes part in the automatic choices of its board: it belongs to the
// chosen board, or to no board in particular.
inline bool in_board_group(const LayerRecord& r, const std::string& group) {
  return r.board_group.empty() || r.board_group == group;
}

enum class LoadStage : std::uint8_t { Listing = 0, Parsing = 1, Building = 2 };

// Progress of one running load, read by the user interface without a lock.
struct LoadProgress {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
  std::atomic<LoadStage> stage{LoadStage::Listing};
};

}  // namespace kv
