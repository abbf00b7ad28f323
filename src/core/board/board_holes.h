#pragma once
// The holes of a loaded board: Excellon files (with the number format a file without header
// leaves open taken from a parameter file beside it, else inferred from where its holes
// land), and Gerber drill layers whose attribute or content says that they hold holes.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/board/board.h"
#include "core/board/file_access.h"
#include "core/drill/excellon.h"
#include "platform/fs.h"

namespace kv {

struct BoardHoles {
  std::vector<Hole> holes;
  std::vector<std::string> notes;  // load notes about the drill files
};

// A drill file read while the board's other files are parsed: its text, its reading with
// no format given and, when that reading leaves the unit or the digits open, the other
// readings of the file (in the order the choice among them walks). Which reading stands is
// decided with the whole board at hand.
struct DrillReadAhead {
  std::string text;
  bool ok = false;  // the file could be read
  DrillFile reading;
  std::vector<DrillFile> other_readings;
};
// By the path of the file's record.
using DrillReadAheads = std::unordered_map<std::string, DrillReadAhead>;

// Reads the drill file at `path` (not over `max_file_bytes`), or reads its bytes at hand.
DrillReadAhead read_drill_ahead(const std::filesystem::path& path, std::uint64_t max_file_bytes);
DrillReadAhead read_drill_bytes(const std::filesystem::path& path, std::string_view bytes);

// Walks the records in order (those of the chosen board only); reads the board's box. A file
// over `max_file_bytes` is not read (the loader notes it). Files found in `ahead` are not
// read again; their readings are moved out of it. Files are read through `reader` (the disk
// when none is given).
BoardHoles gather_board_holes(const Board& board, std::uint64_t max_file_bytes = kMaxInputFileBytes,
                              DrillReadAheads* ahead = nullptr, const FileAccess* reader = nullptr);

// A Gerber layer identified as a drill layer holds holes only when its X2 file function is a
// drill function, or when it holds nothing but flashes of round apertures; otherwise it is a
// drawing of the holes.
bool gerber_drill_gives_holes(const GerberLayer& layer);

// The drill number format of a parameter file ("nc_param.txt": INTEGER-PLACES 2,
// DECIMAL-PLACES 4, OUTPUT-UNITS ENGLISH, SUPPRESS-LEAD-ZEROES NO, …); nothing set when the
// text holds none of these.
DrillDefaults parse_drill_parameters(std::string_view text);

// "英制 2:4 保留前导零": the format a drill file was read with, for the load notes.
std::string drill_format_text(const DrillFile& file);

}  // namespace kv
