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
};

}  // namespace kv
