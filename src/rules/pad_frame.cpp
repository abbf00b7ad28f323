/*
 * Converts points between board coordinates and a pad's own frame, and builds or scales shapes
 * there. New shapes are laid out around the origin, then turned by the pad's rotation and moved to
 * its centre. Scaling first goes from board to frame, multiplies, and comes back the same way. The
 * functions keep no state and only read the pad.
 */
#include "rules/pad_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

struct Turn {
  double c = 1.0, s = 0.0;
  bool identity = true;
};

// Only an exact 0 gives the identity; 360 still goes through cosine and sine and picks up
// rounding.
Turn turn_of(double deg) {
  if (deg == 0.0) return {};
  const double r = deg * std::numbers::pi / 180.0;
  return {std::cos(r), std::sin(r), false};
}

Point apply(const Turn& t, Point p) {
  if (t.identity) return p;
  return {t.c * p.x - t.s * p.y, t.s * p.x + t.c * p.y};
}

// The inverse of a rotation is its transpose, so only the signs of the s terms change.
Point apply_inverse(const Turn& t, Point p) {
  if (t.identity) return p;
  return {t.c * p.x + t.s * p.y, -t.s * p.x + t.c * p.y};
}

}  // namespace

Ring pad_local_to_board(const PadRecord& pad, const std::vector<Point>& local) {
  const Turn t = turn_of(pad.rotation_deg);
  Ring out;
  out.reserve(local.size());
  for (Point p : local) {
    const Point q = apply(t, p);
    out.push_back({q.x + pad.center.x, q.y + pad.center.y});
  }
  return out;
}

PolygonSet grid_bridges(const PadRecord& pad, double cell_size, double bridge_width) {
  // The lower limits keep the divisor below positive and give each strip some width.
  const double cell = std::max(cell_size, 0.1);
  const double half = std::max(bridge_width, 0.01) / 2.0;
  const double w = pad.width;
  const double h = pad.height;
  // A pad of absurd size would ask for millions of strips; such a pad is not bridged.
  const double fx = std::ceil(w / cell);
  const double fy = std::ceil(h / cell);
  // Written as negated comparisons so that NaN also leaves here, before the casts to int.
  if (!(fx < 1e5) || !(fy < 1e5)) return {};
  const int nx = std::max(static_cast<int>(fx), 1);
  const int ny = std::max(static_cast<int>(fy), 1);

  PolygonSet out;
  const double t = (h + 0.1) / 2.0;
  for (int i = 1; i < nx; ++i) {
    // The cells are equal and no larger than asked: a width of 1.0 with cell 0.4 gives 3 cells and
    // strips centred at -0.167 and 0.167.
    const double x = i * w / nx - w / 2.0;
    out.push_back(
        pad_local_to_board(pad, {{x - half, -t}, {x + half, -t}, {x + half, t}, {x - half, t}}));
  }
  const double u = (w + 0.1) / 2.0;
  for (int j = 1; j < ny; ++j) {
    const double y = j * h / ny - h / 2.0;
    out.push_back(
        pad_local_to_board(pad, {{-u, y - half}, {u, y - half}, {u, y + half}, {-u, y + half}}));
  }
  return out;
}

PolygonSet v_notch_cut(const PadRecord& pad, double dx, double dy, double depth_pct,
                       double width_pct) {
  const Point local = apply_inverse(turn_of(pad.rotation_deg), {dx, dy});
  // The larger component in the pad's frame picks the edge, and a tie goes to x. For a pad at 90
  // degrees, the board direction (0, 1) becomes (1, 0), so the notch goes into the +x edge.
  const bool along_x = std::abs(local.x) >= std::abs(local.y);
  const double side_coord = along_x ? local.x : local.y;
  const double s = side_coord >= 0.0 ? 1.0 : -1.0;
  const double len = along_x ? pad.width : pad.height;
  const double across = along_x ? pad.height : pad.width;
  const double depth = std::clamp(depth_pct, 0.0, 90.0) * len / 100.0;
  double half = std::clamp(width_pct, 1.0, 100.0) * across / 200.0;
  if (width_pct >= 100.0) half += 0.01;

  // The base lies 0.01 mm outside the edge so that the cut crosses it instead of touching it. With
  // a length of 2 and a depth of 25 percent, the base is at 1.01 and the apex at 0.5.
  const double base = s * (len / 2.0 + 0.01);
  const double apex = s * (len / 2.0 - depth);
  std::vector<Point> tri;
  if (along_x)
    tri = {{base, -half}, {base, half}, {apex, 0.0}};
  else
    tri = {{-half, base}, {half, base}, {0.0, apex}};
  return {pad_local_to_board(pad, tri)};
}

PolygonSet scale_in_pad_frame(const PadRecord& pad, const PolygonSet& rings, double sx, double sy) {
  const Turn t = turn_of(pad.rotation_deg);
  PolygonSet out;
  out.reserve(rings.size());
  for (const Ring& r : rings) {
    Ring o;
    o.reserve(r.size());
    for (Point p : r) {
      Point q = apply_inverse(t, {p.x - pad.center.x, p.y - pad.center.y});
      q = apply(t, {q.x * sx, q.y * sy});
      o.push_back({q.x + pad.center.x, q.y + pad.center.y});
    }
    out.push_back(std::move(o));
  }
  return out;
}

PolygonSet scale_along_pad_sides(const PadRecord& pad, const PolygonSet& rings, double along_long,
                                 double along_short) {
  // The frame's x axis carries the width, so a pad taller than it is wide needs the two factors
  // swapped.
  if (pad.height > pad.width) return scale_in_pad_frame(pad, rings, along_short, along_long);
  return scale_in_pad_frame(pad, rings, along_long, along_short);
}

}  // namespace kv

namespace kv {

Ring pad_board_to_local(const PadRecord& pad, const Ring& board) {
  const Turn t = turn_of(pad.rotation_deg);
  Ring out;
  out.reserve(board.size());
  // The centre is subtracted before turning, undoing the two steps of pad_local_to_board in
  // reverse order.
  for (Point p : board) out.push_back(apply_inverse(t, {p.x - pad.center.x, p.y - pad.center.y}));
  return out;
}

}  // namespace kv
