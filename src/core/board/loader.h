#pragma once
// The board loader: a folder or ZIP archive of fabrication files becomes a complete Board.
// Files are listed, sniffed, parsed in parallel (results kept in input order), sorted and
// identified; then the paste and outline layers are chosen and holes, outline, board box,
// optionally both sides' pads, and the load notes are built.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/board/board.h"
#include "core/board/board_pads.h"
#include "core/gerber/parser.h"
#include "platform/expected.h"
#include "platform/fs.h"

namespace kv {

// Caps on what one archive may unpack to; past them the load fails with a clear text.
struct ZipLimits {
  std::uint64_t max_total_bytes = std::uint64_t{1} << 30;  // 1 GiB uncompressed
  std::size_t max_entries = 10000;
  // An archive whose entries to be read each declare a size (at most 64 MiB) and together at
  // most this much is unpacked into memory; any other is written out.
  std::uint64_t max_held_bytes = std::uint64_t{256} << 20;
};

// Gerber objects and drill holes of all files of one board together (a large multilayer board
// has one to three million): at about 300 bytes each while loaded, this keeps a load below
// some 2 GB.
inline constexpr std::uint64_t kMaxBoardObjects = 5'000'000;

// Caps on what one load reads and builds; past them a file is not read, the load fails, or a
// side gets no pads, each with a clear text.
struct LoadLimits {
  std::uint64_t max_file_bytes = kMaxInputFileBytes;   // one input file
  std::uint64_t max_board_objects = kMaxBoardObjects;  // the whole load fails past it
  std::uint64_t max_side_pads = kMaxSidePads;          // that side gets no pads
};

// A folder, or a file with the extension "zip" (any case), which is unpacked to a private
// folder "kelvora_zip_{:016x}" in the temporary directory first and removed after the load.
// Running out of memory fails the load (kind not_enough_memory).
kv::expected<Board, IoError> load_board(const std::filesystem::path& path,
                                        const std::shared_ptr<LoadProgress>& progress,
                                        bool extract_pads, const ZipLimits& limits = {},
                                        const LoadLimits& load_limits = {});

kv::expected<Board, IoError> load_board_from_folder(const std::filesystem::path& folder,
                                                    const std::shared_ptr<LoadProgress>& progress,
                                                    bool extract_pads,
                                                    const LoadLimits& limits = {});

// Files of the folder; subfolders (up to `depth` levels) only while the folder holds no
// layer file. A folder with Gerber files but no drill file also takes the drill files of
// its subfolders.
kv::expected<std::vector<std::filesystem::path>, IoError> list_files_recursive(
    const std::filesystem::path& folder, int depth);
// The same, with the kind of a file told by `kind_of` (sniff_layer_file above), for a caller
// that knows its files already.
kv::expected<std::vector<std::filesystem::path>, IoError> list_files_recursive(
    const std::filesystem::path& folder, int depth,
    const std::function<FileKind(const std::filesystem::path&)>& kind_of);

FileKind sniff_layer_file(const std::filesystem::path& path);
// A file whose name alone tells the loader that its bytes play no part in the board (a PDF,
// a picture, a report of the CAD tool; not the extension report, which is read).
bool is_never_read(const std::filesystem::path& path);
// The kind of the file at `path` whose bytes are `bytes`, as sniff_layer_file would find it.
FileKind sniff_layer_contents(const std::filesystem::path& path, std::string_view bytes);
// Sniffs the first bytes of a file (at most 4096 are looked at); `extension` is upper-cased.
// A drill or route program without header is known by its extension (DRL, ROU, TAP, XLN …)
// and its statements, or by Allegro's tool list in its comments.
FileKind sniff_layer_bytes(std::string_view head, std::optional<std::string_view> extension);
bool is_excellon_header(std::string_view text);

// Kind rank, then side, then the lower-cased file name.
std::weak_ordering compare_layer_records(const LayerRecord& a, const LayerRecord& b);
int layer_kind_rank(LayerKind kind);

// Assembly steps over sorted records (usable on hand-built records).
struct ChosenLayers {
  std::optional<std::size_t> top_paste;
  std::optional<std::size_t> bottom_paste;
  std::optional<std::size_t> outline_layer;
};
// Only records of `group` or of no board take part (see Board::board_group).
ChosenLayers choose_layers(const std::vector<LayerRecord>& layers, const std::string& group = {});
// Draw paths and region contours of the outline layer, in object order.
PolygonSet outline_from_layer(const GerberLayer& layer);
// Dark flashes and two-point draws of a Gerber drill layer that have a hole's size.
std::vector<Hole> holes_from_gerber_drill(const GerberLayer& layer, std::string_view file_name);
// The board box: the outline layer's objects; without a usable outline, the objects of the
// copper, paste and solder-mask layers and of drill layers that hold holes
// (`from_board_layers` set), or without those the holes; without any, every layer except
// drawings (mechanical, assembly, courtyard, drill drawing and guide, reports). Only records
// of the board group count (all when it is empty). May be empty.
BBox board_bbox(const std::vector<LayerRecord>& layers, std::optional<std::size_t> outline_layer,
                const std::string& group = {}, std::span<const Hole> holes = {},
                bool* from_board_layers = nullptr);
// The note (and summary) of pads taken from copper ∩ solder mask on at least one side.
struct BoardPads;
std::string copper_mask_note(const BoardPads& pads);
// The fingerprint of an archive path and size that names its extraction folder.
std::uint64_t archive_fingerprint(const std::filesystem::path& path);

}  // namespace kv
