// Large unions and dark/clear compositions are computed tile by tile; whatever the cut, they
// must fill exactly the points their input fills. Checked on a real tile whose single library
// call filled a via clearance, on random layers made of what real copper layers hold
// (fractured zones whose outline meets itself along cut-ins, clear objects, many overlapping
// draws), and on a fractured zone composed over tracks.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/geometry/clipper_bridge.h"
#include "core/geometry/kernel.h"
#include "ring_builders.h"
#include "support/test_paths.h"

namespace kv {
namespace {

namespace cl = clip::cl;

constexpr double kGridStep = 1.0 / kGridStepsPerMm;  // mm

// --- Independent measures of a ring set under the non-zero rule --------------------------

int winding_at(const PolygonSet& set, Point p) {
  int w = 0;
  for (const Ring& r : set)
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Point a = r[i], b = r[(i + 1) % r.size()];
      const double c = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && b.y > p.y && c > 0) ++w;
      if (a.y > p.y && b.y <= p.y && c < 0) --w;
    }
  return w;
}

// Distance from p to the nearest edge of the set.
double edge_distance(const PolygonSet& set, Point p) {
  double best = INFINITY;
  for (const Ring& r : set)
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Point a = r[i], b = r[(i + 1) % r.size()];
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      const double t =
          len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
      best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
  return best;
}

// The exact area where the winding number is not zero: the plane is cut into horizontal slabs
// at every vertex and every crossing of two edges, inside which the covered width changes
// linearly, so the width at mid-height times the height is the slab's area. Quadratic in the
// number of edges: for small inputs only.
double nonzero_area(const PolygonSet& set) {
  struct Edge {
    Point lo, hi;
    int dir;
  };
  std::vector<Edge> edges;
  std::vector<double> ys;
  for (const Ring& r : set)
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Point a = r[i], b = r[(i + 1) % r.size()];
      ys.push_back(a.y);
      if (a.y == b.y) continue;
      edges.push_back(a.y < b.y ? Edge{a, b, 1} : Edge{b, a, -1});
    }
  for (std::size_t i = 0; i < edges.size(); ++i)
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const Edge &e = edges[i], &f = edges[j];
      if (e.hi.y <= f.lo.y || f.hi.y <= e.lo.y) continue;
      const double rx = e.hi.x - e.lo.x, ry = e.hi.y - e.lo.y;
      const double sx = f.hi.x - f.lo.x, sy = f.hi.y - f.lo.y;
      const double den = rx * sy - ry * sx;
      if (den == 0) continue;
      const double qx = f.lo.x - e.lo.x, qy = f.lo.y - e.lo.y;
      const double t = (qx * sy - qy * sx) / den, u = (qx * ry - qy * rx) / den;
      if (t > 0 && t < 1 && u > 0 && u < 1) ys.push_back(e.lo.y + t * ry);
    }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.lo.y < b.lo.y; });
  double area = 0;
  std::size_t next = 0;
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> cross;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const double y = (ys[k] + ys[k + 1]) / 2;
    while (next < edges.size() && edges[next].lo.y < y) active.push_back(&edges[next++]);
    std::erase_if(active, [&](const Edge* e) { return e->hi.y <= y; });
    cross.clear();
    for (const Edge* e : active)
      cross.emplace_back(e->lo.x + (y - e->lo.y) * (e->hi.x - e->lo.x) / (e->hi.y - e->lo.y),
                         e->dir);
    std::sort(cross.begin(), cross.end());
    double width = 0;
    int w = 0;
    for (std::size_t i = 0; i < cross.size(); ++i) {
      if (w != 0) width += cross[i].first - cross[i - 1].first;
      w += cross[i].second;
    }
    area += width * (ys[k + 1] - ys[k]);
  }
  return area;
}

double outline(const PolygonSet& s) {
  double l = 0;
  for (const Ring& r : s) l += ring_perimeter(r);
  return l;
}

// --- One untiled library call -------------------------------------------------------------

cl::Paths to_paths(const PolygonSet& s) {
  cl::Paths p;
  clip::append_paths(p, s);
  return p;
}

PolygonSet to_set(const cl::Paths& paths) {
  PolygonSet out;
  for (const cl::Path& p : paths) out.push_back(clip::to_ring(p));
  return out;
}

PolygonSet single_call(cl::ClipType op, const PolygonSet& a, const PolygonSet& b) {
  cl::Paths out;
  clip::execute(op, to_paths(a), to_paths(b), out);
  return to_set(out);
}

// Area of the symmetric difference, each side one untiled call.
double area_between(const PolygonSet& a, const PolygonSet& b) {
  return polygons_area(single_call(cl::ctDifference, a, b)) +
         polygons_area(single_call(cl::ctDifference, b, a));
}

// --- The real tile ------------------------------------------------------------------------

// One ring per line: an index, then x y pairs in nanometres.
PolygonSet read_rings(const std::filesystem::path& path) {
  PolygonSet out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    long long index = 0, x = 0, y = 0;
    s >> index;
    Ring r;
    while (s >> x >> y) r.push_back({x * kGridStep, y * kGridStep});
    if (!r.empty()) out.push_back(std::move(r));
  }
  return out;
}

TEST(TiledUnion, RealTileKeepsItsViaClearanceEmpty) {
  const std::filesystem::path dir = test::shared_fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "shared fixtures missing";
  const PolygonSet rings = read_rings(dir / "geometry" / "union-keeps-hole.rings");
  ASSERT_EQ(rings.size(), 24u);
  const Point clearance{130.31, -75.23};
  ASSERT_EQ(winding_at(rings, clearance), 0);
  const double want = nonzero_area(rings);
  // New vertices are crossings rounded to the grid: each moves its edges by half a step.
  const double tol = kGridStep * outline(rings);
  struct Way {
    const char* what;
    PolygonSet got;
  };
  const Way ways[] = {
      {"union", union_polygons(rings, {})},
      {"shapes", flatten_shapes(simplify_shapes(rings))},
      {"one library call", single_call(cl::ctUnion, rings, {})},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    EXPECT_EQ(winding_at(w.got, clearance), 0);
    EXPECT_NEAR(polygons_area(w.got), want, tol);
  }
  // Shapes keep the clearance as a hole of the pour, with the via pad inside it as an island.
  const ShapeSet shapes = simplify_shapes(rings);
  for (const Shape& s : shapes) {
    EXPECT_GT(ring_signed_area(s[0]), 0);
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LT(ring_signed_area(s[i]), 0);
  }
}

// --- Random layers ------------------------------------------------------------------------

// A copper zone as CAD tools write it: one outline that reaches each pocket (a clearance)
// through a cut-in from its lower edge, so that the outline meets itself and runs round the
// pocket the other way. With `touching`, the two sides of a cut-in meet only at the pocket,
// else they lie on one line (a zero-width cut-in). The lower edge is wavy, so that the zone
// has many points.
Ring fractured_zone(double x0, double y0, double w, double h, const std::vector<Point>& pockets,
                    double radius, bool touching) {
  std::vector<Point> sorted = pockets;
  std::sort(sorted.begin(), sorted.end(), [](Point a, Point b) { return a.x < b.x; });
  Ring r;
  auto lower = [&](double x) { return y0 + 0.05 * std::sin(x * 7.0); };
  double x = x0;
  for (const Point& p : sorted) {
    for (; x < p.x - 0.3; x += 0.05) r.push_back({x, lower(x)});
    const double gap = touching ? 0.2 : 0.0;
    r.push_back({p.x - gap, lower(p.x - gap)});
    const int n = 24;
    for (int i = 0; i <= n; ++i) {  // clockwise from the bottom of the pocket
      const double a = -std::numbers::pi / 2 - 2 * std::numbers::pi * i / n;
      r.push_back({p.x + radius * std::cos(a), p.y + radius * std::sin(a)});
    }
    r.push_back({p.x + gap, lower(p.x + gap)});
    x = p.x + 0.3;
  }
  for (; x < x0 + w; x += 0.05) r.push_back({x, lower(x)});
  r.push_back({x0 + w, y0});
  r.push_back({x0 + w, y0 + h});
  r.push_back({x0, y0 + h});
  return r;
}

Ring random_path(std::mt19937& rng, double side, int points) {
  std::uniform_real_distribution<double> pos(0, side), step(-1.5, 1.5);
  Ring p{{pos(rng), pos(rng)}};
  for (int i = 1; i < points; ++i) p.push_back({p.back().x + step(rng), p.back().y + step(rng)});
  return p;
}

struct Item {
  PolygonSet polygons;
  bool clear = false;
};

// A layer as a list of objects in drawing order: zones, tracks, pads with drilled holes (an
// outer ring and a clockwise hole) and clear anti-pads and clear zones.
std::vector<Item> random_layer(unsigned seed) {
  std::mt19937 rng(seed);
  const double side = 24;
  std::uniform_real_distribution<double> pos(1, side - 1), unit(0, 1);
  std::vector<Item> items;
  for (int z = 0; z < 3; ++z) {
    const double x0 = pos(rng) / 2, y0 = pos(rng) / 2, w = 8 + unit(rng) * 8, h = 6 + unit(rng) * 8;
    std::vector<Point> pockets;
    for (double px = x0 + 1.0; px < x0 + w - 1.0; px += 0.9 + unit(rng))
      pockets.push_back({px, y0 + 0.8 + unit(rng) * (h - 1.6)});
    items.push_back({{fractured_zone(x0, y0, w, h, pockets, 0.3, z % 2 == 1)}, z == 2});
    for (int t = 0; t < 80; ++t)
      items.push_back({stroke_round(random_path(rng, side, 4), 0.1 + 0.2 * unit(rng)), false});
    for (int p = 0; p < 40; ++p) {
      const double x = pos(rng), y = pos(rng);
      if (unit(rng) < 0.3)  // a clear ring round a via
        items.push_back(
            {{circle_polygon(x, y, 0.8), test::reversed(circle_polygon(x, y, 0.4))}, true});
      else
        items.push_back(
            {{rect_ring(x, y, 0.6 + unit(rng), 0.6), test::reversed(circle_polygon(x, y, 0.3))},
             false});
    }
  }
  return items;
}

// The dark/clear sequence by its definition, one untiled call per run of equal polarity.
PolygonSet compose_untiled(const std::vector<Item>& items) {
  PolygonSet result;
  for (std::size_t i = 0; i < items.size();) {
    PolygonSet run;
    std::size_t j = i;
    for (; j < items.size() && items[j].clear == items[i].clear; ++j)
      run.insert(run.end(), items[j].polygons.begin(), items[j].polygons.end());
    result = single_call(items[i].clear ? cl::ctDifference : cl::ctUnion, result, run);
    i = j;
  }
  return result;
}

// Whether the sequence fills p, by its definition: the last object covering p decides.
bool filled_by_sequence(const std::vector<Item>& items, Point p) {
  bool filled = false;
  for (const Item& it : items)
    if (winding_at(it.polygons, p) != 0) filled = !it.clear;
  return filled;
}

TEST(TiledUnion, RandomLayersMatchOneUntiledCall) {
  for (unsigned seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    const std::vector<Item> items = random_layer(seed);
    PolygonSet dark_rings;
    std::vector<PolarityItem> sequence;
    for (const Item& it : items) {
      sequence.push_back({&it.polygons, it.clear});
      if (!it.clear) dark_rings.insert(dark_rings.end(), it.polygons.begin(), it.polygons.end());
    }
    std::size_t dark_points = 0;
    for (const Ring& r : dark_rings) dark_points += r.size();
    ASSERT_GT(dark_points, 20000u) << dark_points;  // enough to be cut into tiles

    // Every ring of the dark objects in one union: pads' holes cancel by their winding only.
    const PolygonSet united = union_polygons(dark_rings, {});
    const PolygonSet united_once = single_call(cl::ctUnion, dark_rings, {});
    EXPECT_LT(area_between(united, united_once), 0.1 * kGridStep * outline(united_once));

    const PolygonSet composed = compose_dark_clear(sequence);
    const PolygonSet composed_once = compose_untiled(items);
    EXPECT_LT(area_between(composed, composed_once), 0.1 * kGridStep * outline(composed_once));

    // Neither may differ from the definitions at points away from every edge.
    std::mt19937 rng(seed + 100);
    std::uniform_real_distribution<double> pos(0, 24);
    int checked = 0;
    for (int k = 0; k < 400; ++k) {
      const Point p{pos(rng), pos(rng)};
      if (edge_distance(dark_rings, p) < 1e-4) continue;
      ++checked;
      EXPECT_EQ(winding_at(united, p) != 0, winding_at(dark_rings, p) != 0)
          << "union at " << p.x << " " << p.y;
      bool near = false;
      for (const Item& it : items) near = near || edge_distance(it.polygons, p) < 1e-4;
      if (!near) {
        EXPECT_EQ(winding_at(composed, p) != 0, filled_by_sequence(items, p))
            << "composition at " << p.x << " " << p.y;
      }
    }
    EXPECT_GT(checked, 300);
  }
}

// --- A fractured zone over tracks ---------------------------------------------------------

TEST(TiledUnion, FracturedZoneOverTracksKeepsEveryTrack) {
  // A row of tracks under a 42 x 30 mm zone with a pocket around the middle of every track.
  std::vector<Point> pockets;
  std::vector<PolygonSet> tracks;
  for (int i = 0; i < 36; ++i) {
    const double x = 1.0 + i * 1.1;
    pockets.push_back({x, 15.0});
    tracks.push_back(stroke_round({{x, 2.0}, {x, 28.0}}, 0.2));
  }
  for (const bool touching : {false, true}) {
    // The zone's outline as the file gives it, one ring (a set of winding 0 or 1).
    const PolygonSet zone{fractured_zone(0, 0, 42, 30, pockets, 0.4, touching)};
    for (const bool clear : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << (touching ? "touching cut-ins, " : "zero-width cut-ins, ")
                   << (clear ? "clear zone" : "dark zone"));
      std::vector<PolarityItem> items;
      for (const PolygonSet& t : tracks) items.push_back({&t, false});
      // Vias beside the tracks, in rows between the points looked at: enough for the layer
      // to be cut into tiles.
      std::vector<PolygonSet> vias;
      for (int i = 0; i < 36 * 13; ++i)
        vias.push_back({circle_polygon(1.55 + (i % 36) * 1.1, 4.0 + (i / 36) * 2.0, 0.3)});
      for (const PolygonSet& v : vias) items.push_back({&v, false});
      items.push_back({&zone, clear});
      std::size_t points = 0;
      for (const PolarityItem& it : items)
        for (const Ring& r : *it.polygons) points += r.size();
      ASSERT_GT(points, 20000u);
      const PolygonSet layer = compose_dark_clear(items);
      for (const Point& p : pockets) {
        // Inside the pocket the zone neither adds nor clears: the track is there, beside it
        // the pocket is empty.
        EXPECT_NE(winding_at(layer, {p.x, p.y}), 0) << "track in the pocket at " << p.x;
        EXPECT_EQ(winding_at(layer, {p.x + 0.25, p.y}), 0) << "pocket at " << p.x;
        // Under the zone: copper, whether track or zone, unless the zone clears it. A cut-in
        // whose sides only touch at the pocket leaves an open notch along the track.
        EXPECT_EQ(winding_at(layer, {p.x, 25.0}) != 0, !clear) << "track at " << p.x;
        EXPECT_EQ(winding_at(layer, {p.x, 5.0}) != 0, !clear || touching)
            << "track in the cut-in at " << p.x;
        for (const double y : {5.0, 25.0})
          EXPECT_EQ(winding_at(layer, {p.x + 0.5, y}) != 0, !clear)
              << "zone at " << p.x << " " << y;
      }
    }
  }
}

}  // namespace
}  // namespace kv
