/*
 * Keeps openings as outlines relative to their pad and places them on other pads of the same shape
 * and size. Storing moves a board outline to the pad centre and then turns it back; matching turns
 * first and moves afterwards, the exact reverse. Both walk the caller's vector from the front and
 * stop at the first entry that fits.
 */
#include "rules/experience.h"

#include <cmath>
#include <numbers>

namespace kv {
namespace {

// A NaN on either side compares false, so such a size matches nothing.
bool within(double a, double b) { return std::abs(a - b) < kExperienceSizeTolerance; }

// Turning by a pad's rotation; the identity (and exact) when the angle is exactly 0.
struct Turn {
  double c = 1.0;
  double s = 0.0;
  bool identity = true;
  explicit Turn(double deg) {
    if (deg == 0.0) return;
    const double rad = deg * (std::numbers::pi / 180.0);
    c = std::cos(rad);
    s = std::sin(rad);
    identity = false;
  }
  Point apply(Point p) const {
    if (identity) return p;
    return {p.x * c - p.y * s, p.x * s + p.y * c};
  }
  Point inverse(Point p) const {
    if (identity) return p;
    // The transpose of the matrix in apply, which for a rotation is its inverse.
    return {p.x * c + p.y * s, -p.x * s + p.y * c};
  }
};

bool finite_outline(const PolygonSet& set) {
  for (const Ring& r : set)
    for (const Point& p : r)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

}  // namespace

std::optional<PolygonSet> match_experience_entry(const std::vector<ExperienceEntry>& entries,
                                                 const PadRecord& pad) {
  const double w = pad.width;
  const double h = pad.height;
  for (const ExperienceEntry& e : entries) {
    if (!e.enabled || e.shape != pad.shape) continue;
    bool quarter;
    // The straight fit is tested first, so a nearly square pad such as 0.60 x 0.61, which passes
    // both tests, is not turned.
    if (within(e.sizeX, w) && within(e.sizeY, h)) {
      quarter = false;
    } else if (within(e.sizeX, h) && within(e.sizeY, w)) {
      quarter = true;
    } else {
      continue;
    }
    const Turn turn(pad.rotation_deg);
    PolygonSet out;
    out.reserve(e.localOutline.size());
    for (const Ring& ring : e.localOutline) {
      Ring r;
      r.reserve(ring.size());
      for (Point p : ring) {
        // This turn happens in the entry's frame, before the pad's rotation: (0.5, 0.1) becomes
        // (-0.1, 0.5), so the entry's width runs along the pad's height.
        if (quarter) p = {-p.y, p.x};
        p = turn.apply(p);
        r.push_back({pad.center.x + p.x, pad.center.y + p.y});
      }
      out.push_back(std::move(r));
    }
    // An entry with an empty outline also ends the search, giving an empty set rather than
    // nullopt.
    return out;
  }
  return std::nullopt;
}

bool upsert_experience_entry(std::vector<ExperienceEntry>& entries, const PadRecord& pad,
                             const PolygonSet& outline, const std::string& note) {
  if (!std::isfinite(pad.width) || !std::isfinite(pad.height) || !std::isfinite(pad.center.x) ||
      !std::isfinite(pad.center.y) || !std::isfinite(pad.rotation_deg) ||
      !finite_outline(outline)) {
    return false;
  }
  const Turn turn(pad.rotation_deg);
  PolygonSet local;
  local.reserve(outline.size());
  for (const Ring& ring : outline) {
    Ring r;
    r.reserve(ring.size());
    for (const Point& p : ring) r.push_back(turn.inverse({p.x - pad.center.x, p.y - pad.center.y}));
    local.push_back(std::move(r));
  }
  const double sx = round_to_micron(pad.width);
  const double sy = round_to_micron(pad.height);
  for (ExperienceEntry& e : entries) {
    if (e.shape == pad.shape && within(e.sizeX, sx) && within(e.sizeY, sy)) {
      // sizeX and sizeY are left as they are, so repeated updates from slightly different pads do
      // not make the entry's size drift.
      e.localOutline = std::move(local);
      e.note = note;
      e.enabled = true;
      return true;
    }
  }
  entries.push_back({sx, sy, pad.shape, std::move(local), note, true});
  return true;
}

}  // namespace kv
