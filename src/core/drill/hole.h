#pragma once
// Drill data as the whole system uses it: round holes and slots in mm.
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

enum class HoleKind : std::uint8_t { Round = 0, Slot = 1 };

struct Hole {
  // The centre; for an Excellon slot the midpoint of its ends, for a slot taken from a
  // Gerber drill layer its first end point.
  double x = 0.0;
  double y = 0.0;
  double diameter = 0.0;  // tool diameter; for a slot its width
  HoleKind kind = HoleKind::Round;
  Point end;  // Slot only: the second end point
  std::optional<bool> plated;
  std::string file;  // name of the source file
};

struct DrillFile {
  std::vector<Hole> holes;
  std::vector<std::string> warnings;
  bool metric = true;
  // What the file itself said about its number format, and what was in force at its end.
  bool units_declared = false;   // a units line, M71/M72, or the unit of its tool list
  bool digits_declared = false;  // digit counts (FILE_FORMAT or a units line like 000.000)
  bool leading_zeros = true;
  unsigned int_digits = 0;  // 0: the default of the unit
  unsigned dec_digits = 0;
  // Coordinate words read with implied decimals (without a point): only then do the digit
  // counts and the zero mode matter.
  std::size_t implied_decimal_words = 0;
};

}  // namespace kv
