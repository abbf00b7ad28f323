#pragma once
// Excellon drill files: header and tools, metric and inch units, leading- and
// trailing-zero formats with implied decimals, absolute and incremental coordinates,
// repeats, G85 slots and routed slots (G00 ... M15, G01/G02/G03, M16).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/drill/hole.h"
#include "platform/expected.h"
#include "platform/fs.h"

namespace kv {

// The number format in force while reading: zero mode and digit counts (0 = unset).
struct DrillNumberFormat {
  bool metric = true;
  bool leading_zeros = true;
  unsigned int_digits = 0;
  unsigned dec_digits = 0;
};

// What the reader assumes where a file does not say it itself: from a parameter file beside
// it or the loader's inference. Declarations inside the file win.
struct DrillDefaults {
  std::optional<bool> metric;
  std::optional<bool> leading_zeros;
  std::optional<unsigned> int_digits;
  std::optional<unsigned> dec_digits;
  std::optional<bool> incremental;
};

// Reads the file and parses it. Only reading fails; text that is not valid UTF-8 is
// decoded with replacement characters and gets a warning, so its holes are kept.
kv::expected<DrillFile, IoError> read_excellon_file(const std::filesystem::path& path,
                                                    const DrillDefaults& defaults = {});

// Parses drill text; never fails. Besides header tools, tools listed in comments
// (";T01 Holesize 1. = 12.000000 … PLATED MILS") are read; their unit also gives the
// coordinate unit of a file that names none. A file that gives no tool size at all (an
// NC route file) keeps its holes and slots with diameter 0 and a warning per tool.
DrillFile read_excellon(std::string_view text, std::string_view file_name,
                        const DrillDefaults& defaults = {});

// Reads the X and Y words of one piece of a coordinate line and returns the new position
// in mm. Missing or unreadable words keep the previous value; incremental values add to it.
Point parse_drill_xy(std::string_view piece, double& last_x, double& last_y, bool incremental,
                     const DrillNumberFormat& format);

// The value of one number word in mm (or in file units scaled to mm), as a coordinate.
std::optional<double> parse_drill_number(std::string_view word, const DrillNumberFormat& format);

// The plating of a whole file from its name and its first 4000 bytes.
std::optional<bool> drill_plating_hint(std::string_view file_name, std::string_view text);

}  // namespace kv
