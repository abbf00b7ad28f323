#pragma once
// The process experience library: aperture outlines that worked for pads of a given shape and
// size, reused on later boards.
//
// An entry keeps its outline in the pad's own frame: relative to the pad centre and turned
// back by the pad's rotation when the entry was made. Applying it turns the outline by the
// rotation of the pad it is applied to, so a pad at 90 or 45 degrees gets the opening of its
// own orientation. For pads at 0 degrees the frame is the board's axes.
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/geometry/rounding.h"
#include "core/pads/pad_record.h"

namespace kv {

struct ExperienceEntry {
  double sizeX = 0.0;  // pad width the entry was made for, mm
  double sizeY = 0.0;  // pad height, mm
  PadShape shape = PadShape::Rectangle;
  PolygonSet localOutline;  // opening relative to the pad centre, in the pad's frame
  std::string note;
  bool enabled = true;
  friend bool operator==(const ExperienceEntry&, const ExperienceEntry&) = default;
};

// The file's top-level record; the order of entries matters (first suitable entry wins).
struct ExperienceLibrary {
  std::vector<ExperienceEntry> entries;
  friend bool operator==(const ExperienceLibrary&, const ExperienceLibrary&) = default;
};

// Size tolerance of matching and merging, mm (compared strictly).
inline constexpr double kExperienceSizeTolerance = 0.015;

// The opening of the first enabled entry of the pad's shape whose size matches the pad's
// width and height (or, turned a quarter turn counter-clockwise, its height and width),
// placed on the pad in board coordinates. Nothing when no entry matches.
std::optional<PolygonSet> match_experience_entry(const std::vector<ExperienceEntry>& entries,
                                                 const PadRecord& pad);

// Stores the opening `outline` (board coordinates) of `pad`: the first entry of the pad's
// shape with the same rounded size (0.001 mm, halves away from zero; no swapped orientation;
// disabled entries included) takes the outline and the note and is enabled again, otherwise a
// new entry is appended. A pad or outline with a non-finite number is not stored (such an
// entry could never match and would make the library unsavable); returns whether the pad was
// stored. The caller saves the library afterwards.
bool upsert_experience_entry(std::vector<ExperienceEntry>& entries, const PadRecord& pad,
                             const PolygonSet& outline, const std::string& note);

}  // namespace kv
