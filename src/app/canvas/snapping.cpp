// Snapping of measuring end points and of dragged reference layers.
#include "app/canvas/snapping.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/current_side.h"
#include "core/pads/pad_geometry.h"

namespace kv {

namespace {

// The candidate of `c` nearest to m within squared distance `limit` (the first of equals).
std::optional<std::size_t> nearest_within(std::span<const Point> c, Point m, double limit,
                                          double* out_d2 = nullptr) {
  std::optional<std::size_t> best;
  double best_d2 = 0.0;
  for (std::size_t k = 0; k < c.size(); ++k) {
    const double dx = c[k].x - m.x, dy = c[k].y - m.y;
    const double d2 = dx * dx + dy * dy;
    // The limit is inclusive, and a NaN distance fails the first test, so such a point is never
    // chosen.
    if (d2 <= limit && (!best || d2 < best_d2)) {
      best = k;
      best_d2 = d2;
    }
  }
  if (best && out_d2) *out_d2 = best_d2;
  return best;
}

// Sorts the caller's vector in place and needs at least one element. An even count averages the
// middle two: 0.1 and 0.3 give 0.2.
double median_of(std::vector<double>& v) {
  std::sort(v.begin(), v.end(),
            [](double a, double b) { return total_order_key(a) < total_order_key(b); });
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

// The inner max keeps a zero zoom from dividing by zero. Zoom 4 gives 3.5 mm; zoom 1 would give 14
// and is capped at 4; zoom 400 would give 0.035 and is raised to 0.05.
float snap_radius(float zoom) { return std::clamp(14.0f / std::max(zoom, 0.1f), 0.05f, 4.0f); }

std::array<float, 2> snap_to_aperture_centre(const App& app, std::array<float, 2> p) {
  const std::vector<StencilAperture>& list = acting_apertures(app);
  if (list.empty()) return p;
  // The reach is 10 screen points turned into mm, 2.5 mm at zoom 4. Above a zoom of about 28.6 the
  // 0.35 mm floor takes over, so the reach on screen grows again.
  const float radius = std::max(10.0f / app.canvas_view.zoom, 0.35f);
  const double px = p[0], py = p[1];
  const StencilAperture* best = nullptr;
  double best_d = 0.0;
  for (const StencilAperture& a : list) {
    const double d = std::hypot(a.pad.center.x - px, a.pad.center.y - py);
    if (d <= radius && (!best || d < best_d)) {
      best = &a;
      best_d = d;
    }
  }
  if (!best) return p;
  return {static_cast<float>(best->pad.center.x), static_cast<float>(best->pad.center.y)};
}

std::vector<Point> aperture_centres(std::span<const StencilAperture> apertures) {
  std::vector<Point> out;
  out.reserve(apertures.size());
  for (const StencilAperture& a : apertures) out.push_back(a.pad.center);
  return out;
}

std::vector<Point> pad_centres(std::span<const PadRecord> pads) {
  std::vector<Point> out;
  out.reserve(pads.size());
  for (const PadRecord& p : pads) out.push_back(p.center);
  return out;
}

std::vector<Point> snap_candidates(const App& app) {
  const std::vector<StencilAperture>& list = acting_apertures(app);
  // Without a board there are no pads to fall back on, so the empty opening list gives an empty
  // result.
  if (!list.empty() || !app.board) return aperture_centres(list);
  return pad_centres(app.current_side == 1 ? app.board->bottom_pads : app.board->top_pads);
}

std::vector<Point> points_in_rect(std::span<const Point> points, double x0, double x1, double y0,
                                  double y1) {
  std::vector<Point> out;
  for (const Point& p : points) {
    if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) out.push_back(p);
  }
  return out;
}

std::vector<std::pair<std::size_t, double>> reference_pads_in_rect(std::span<const PadRecord> pads,
                                                                   std::array<float, 2> offset,
                                                                   double x0, double x1, double y0,
                                                                   double y1,
                                                                   std::array<float, 2> pointer) {
  std::vector<std::pair<std::size_t, double>> out;
  for (std::size_t k = 0; k < pads.size(); ++k) {
    const double mx = pads[k].center.x + offset[0], my = pads[k].center.y + offset[1];
    // Written as a negated inside test so that a NaN coordinate, which fails every comparison, is
    // skipped.
    if (!(mx >= x0 && mx <= x1 && my >= y0 && my <= y1)) continue;
    const double dx = mx - pointer[0], dy = my - pointer[1];
    out.emplace_back(k, dx * dx + dy * dy);
  }
  return out;
}

std::array<float, 4> visible_board_box(std::array<float, 2> centre, float zoom,
                                       std::array<float, 2> view_size, std::uint8_t quarter_turns) {
  // Half the view in mm: 800 by 600 points at zoom 4 gives 100 by 75, and an odd turn makes it 75
  // by 100. The zoom must not be zero.
  float hw = view_size[0] / 2.0f / zoom, hh = view_size[1] / 2.0f / zoom;
  if (quarter_turns & 1u) std::swap(hw, hh);
  return {centre[0] - hw, centre[1] - hh, centre[0] + hw, centre[1] + hh};
}

std::optional<SnapResult> snap_to_candidates(std::span<const PadRecord> reference_pads,
                                             std::span<const Point> candidates,
                                             std::array<float, 2> offset,
                                             std::optional<std::size_t> grabbed_pad,
                                             std::array<float, 4> view_box,
                                             std::array<float, 2> pointer, float zoom) {
  if (reference_pads.empty() || candidates.empty()) return std::nullopt;
  const float r = snap_radius(zoom);
  // Widens the box by 2 mm plus the snap radius, so pads and centres just outside the view still
  // take part. The same box filters both lists; at zoom 4 it grows by 5.5 mm on each side.
  const float grow = 2.0f + r;
  const double x0 = view_box[0] - grow, y0 = view_box[1] - grow;
  const double x1 = view_box[2] + grow, y1 = view_box[3] + grow;
  const std::vector<Point> c = points_in_rect(candidates, x0, x1, y0, y1);
  if (c.empty()) return std::nullopt;
  std::vector<std::pair<std::size_t, double>> pads =
      reference_pads_in_rect(reference_pads, offset, x0, x1, y0, y1, pointer);
  // These caps bound the work of each pointer movement: the vote compares at most 32 by 32 pairs,
  // and the refinement looks at no more than 48 pads.
  constexpr std::size_t kNearest = 48, kVoters = 32;
  if (pads.size() > kNearest) {
    // Pinned: the 48 nearest in key order, ties by list order.
    std::partial_sort(pads.begin(), pads.begin() + kNearest, pads.end(),
                      [](const auto& a, const auto& b) {
                        const auto ka = total_order_key(a.second), kb = total_order_key(b.second);
                        return ka != kb ? ka < kb : a.first < b.first;
                      });
    pads.resize(kNearest);
  }
  const double r2 = static_cast<double>(r) * static_cast<double>(r);
  auto moved = [&](std::size_t pad, double ox, double oy) {
    return Point{reference_pads[pad].center.x + ox, reference_pads[pad].center.y + oy};
  };

  Point delta, target;
  bool anchored = false;
  // The grabbed pad is looked up in the full reference list, so it can anchor the snap even when
  // the box filter or the cap removed it. An index out of range, or no centre within reach, falls
  // through to the vote.
  if (grabbed_pad && *grabbed_pad < reference_pads.size()) {
    const Point g = moved(*grabbed_pad, offset[0], offset[1]);
    if (const auto k = nearest_within(c, g, r2)) {
      delta = {c[*k].x - g.x, c[*k].y - g.y};
      target = c[*k];
      anchored = true;
    }
  }
  if (!anchored) {
    struct Vote {
      Point delta, target;
      double d2;
    };
    // Each voter proposes the shift that would put it exactly on its nearest centre. Pads without
    // a centre within the radius cast no vote, and no votes at all means no snap.
    std::vector<Vote> votes;
    for (std::size_t i = 0; i < std::min(kVoters, pads.size()); ++i) {
      const Point m = moved(pads[i].first, offset[0], offset[1]);
      double d2 = 0.0;
      if (const auto k = nearest_within(c, m, r2, &d2))
        votes.push_back({{c[*k].x - m.x, c[*k].y - m.y}, c[*k], d2});
    }
    if (votes.empty()) return std::nullopt;
    // Squared distance within which two shifts count as agreeing. A radius of 0.4 mm gives 0.1 mm,
    // squared 0.01; a radius of 3.5 mm is capped at 0.25 mm, squared 0.0625.
    const double u = std::pow(std::clamp(0.25 * r, 0.025, 0.25), 2.0);
    std::size_t winner = 0, winner_count = 0;
    for (std::size_t k = 0; k < votes.size(); ++k) {
      std::size_t count = 0;
      // Each vote also counts itself, so a lone vote has a count of 1 and can win.
      for (const Vote& v : votes) {
        const double dx = v.delta.x - votes[k].delta.x, dy = v.delta.y - votes[k].delta.y;
        if (dx * dx + dy * dy <= u) ++count;
      }
      // The most supported shift wins, then the one whose pad lies closer to its centre; a full
      // tie keeps the earlier vote. The first pass sets the winner, so the later comparisons have
      // a valid index.
      if (k == 0 || count > winner_count ||
          (count == winner_count && votes[k].d2 < votes[winner].d2)) {
        winner = k;
        winner_count = count;
      }
    }
    delta = votes[winner].delta;
    target = votes[winner].target;
  }

  double ox = offset[0] + delta.x, oy = offset[1] + delta.y;
  // The refinement uses a tighter reach than the anchor search, so only pads that nearly fit after
  // the shift contribute: 0.14 mm for a radius of 0.4, at most 0.25 mm.
  const double q = std::clamp(0.35 * r, 0.03, 0.25);
  std::vector<double> rx, ry;
  // Measures what error is left at the anchored offset. Both lists grow together, so they have the
  // same length.
  for (const auto& [pad, key] : pads) {
    const Point m = moved(pad, ox, oy);
    if (const auto k = nearest_within(c, m, q * q)) {
      rx.push_back(c[*k].x - m.x);
      ry.push_back(c[*k].y - m.y);
    }
  }
  const std::size_t n = rx.size();
  // A median needs agreement from at least two pads; otherwise the anchor shift stands alone.
  // Leftover x errors of 0, 0.02 and 0.04 move the layer by a further 0.02, so the anchor pad may
  // end slightly off the reported target, which stays the anchor's centre.
  if (n >= 2) {
    ox += median_of(rx);
    oy += median_of(ry);
  }
  SnapResult out;
  out.snapped_offset = {static_cast<float>(ox), static_cast<float>(oy)};
  out.target = {static_cast<float>(target.x), static_cast<float>(target.y)};
  out.matched = n >= 2 ? n : 1;
  return out;
}

}  // namespace kv
