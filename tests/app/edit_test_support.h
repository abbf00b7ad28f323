#pragma once
// A loaded App whose openings are set by hand, for the tests of the edits of openings.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "app_test_support.h"
#include "core/geometry/kernel.h"

namespace kv::test {

// An opening of `pad` with the given outline (the pad's outer ring when none is given).
inline StencilAperture opening(const PadRecord& pad, std::optional<PolygonSet> outline = {}) {
  StencilAperture a;
  a.pad = pad;
  a.outline = outline ? *outline : PolygonSet{pad.outline};
  a.area = polygons_area(a.outline);
  return a;
}

inline BBox box_of(const PolygonSet& s) { return polygons_bbox(s); }

// Same rings, point by point, within `tol`.
inline bool near_sets(const PolygonSet& a, const PolygonSet& b, double tol) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      if (std::fabs(a[i][j].x - b[i][j].x) > tol || std::fabs(a[i][j].y - b[i][j].y) > tol)
        return false;
    }
  }
  return true;
}

class EditTest : public AppTest {
 protected:
  // Installs a board with these pads and gives every pad the opening of its outline; the
  // recompute the installation starts is left pending (the tests read the lists they set).
  void load(std::vector<PadRecord> top, std::vector<PadRecord> bottom = {}) {
    Board board;
    board.source_path = work.path() / "board";
    board.top_pads = std::move(top);
    board.bottom_pads = std::move(bottom);
    install(std::move(board));
    app->top_apertures.clear();
    app->bottom_apertures.clear();
    for (const PadRecord& p : app->board->top_pads) app->top_apertures.push_back(opening(p));
    for (const PadRecord& p : app->board->bottom_pads) app->bottom_apertures.push_back(opening(p));
    app->dirty = false;
  }

  StencilAperture& top_opening(std::uint32_t id) {
    for (StencilAperture& a : app->top_apertures)
      if (a.pad.id == id) return a;
    ADD_FAILURE() << "no top opening " << id;
    return app->top_apertures.front();
  }

  const PolygonSet* top_override(std::uint32_t id) const {
    const auto it = app->edits.top_overrides.find(static_cast<std::int32_t>(id));
    return it == app->edits.top_overrides.end() ? nullptr : &it->second;
  }
  bool top_confirmed(std::uint32_t id) const {
    return app->edits.top_confirmed.contains(static_cast<std::int32_t>(id));
  }
};

}  // namespace kv::test
