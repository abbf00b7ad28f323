#pragma once
// The board loader: a folder or ZIP archive of fabrication files becomes a complete Board.
// Files are listed, sniffed, parsed in parallel (results kept in input order), sorted and
// identified; then the paste and outline layers are chosen and holes, outline, board box,
// optionally both sides' pads, and the load notes are built.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board/board.h"
#include "platform/expected.h"
#include "platform/fs.h"

namespace kv {

// Caps on what one archive may unpack to; past them the load fails with a clear text.
struct ZipLimits {
  std::uint64_t max_total_bytes = std::uint64_t{1} << 30;  // 1 GiB uncompressed
  std::size_t max_entries = 10000;
};

// A folder, or a file with the extension "zip" (any case), which is unpacked to a private
// folder "kelvora_zip_{:016x}" in the temporary directory first.
kv::expected<Board, IoError> load_board(const std::filesystem::path& path,
                                        const std::shared_ptr<LoadProgress>& progress,
                                        bool extract_pads, const ZipLimits& limits = {});

kv::expected<Board, IoError> load_board_from_folder(const std::filesystem::path& folder,
                                                    const std::shared_ptr<LoadProgress>& progress,
                                                    bool extract_pads);

// Files of the folder; subfolders (up to `depth` levels) only while the folder holds no
// layer file. A folder with Gerber files but no drill file also takes the drill files of
// its subfolders.
kv::expected<std::vector<std::filesystem::path>, IoError> list_files_recursive(
    const std::filesystem::path& folder, int depth);

FileKind sniff_layer_file(const std::filesystem::path& path);
// Sniffs the first bytes of a file (at most 4096 are looked at); `extension` is upper-cased.
// A drill or route program without header is known by its extension (DRL, ROU, TAP, XLN …)
// and its statements, or by Allegro's tool list in its comments.
FileKind sniff_layer_bytes(std::string_view head, std::optional<std::string_view> extension);
bool is_excellon_header(std::string_view text);

// The per-file work item of the parallel parse.
LayerRecord load_layer_file(const std::filesystem::path& path, const ExtensionReport& report,
                            LoadProgress* progress);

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
BBox board_bbox(const std::vector<LayerRecord>& layers, std::optional<std::size_t> outline_layer,
                const std::string& group = {});
// The note (and summary) of pads taken from copper ∩ solder mask on at least one side.
struct BoardPads;
std::string copper_mask_note(const BoardPads& pads);
// The fingerprint of an archive path and size that names its extraction folder.
std::uint64_t archive_fingerprint(const std::filesystem::path& path);

}  // namespace kv
