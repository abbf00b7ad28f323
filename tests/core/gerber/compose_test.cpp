#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "core/gerber/compose.h"
#include "core/gerber/object_geometry.h"
#include "object_builders.h"

namespace kv {
namespace {

using test::flash;
constexpr Polarity D = Polarity::Dark;
constexpr Polarity C = Polarity::Clear;

TEST(ComposePolarity, DarkMinusClearInObjectOrder) {
  const ApertureRef sq2 = test::rect_aperture(2, 2);
  const ApertureRef sq1 = test::rect_aperture(1, 1);
  struct Case {
    const char* what;
    std::vector<GerberObject> objects;
    double area;
    std::size_t rings;
  };
  const Case cases[] = {
      {"nothing", {}, 0, 0},
      {"one dark", {flash(sq2, 0, 0, D)}, 4, 1},
      // (A - B) u C: the hole cut by B is partly filled again by C.
      {"dark, clear, dark",
       {flash(sq2, 0, 0, D), flash(sq1, 0, 0, C), flash(sq1, 0.5, 0, D)},
       3.5,
       2},
      {"clear before any dark removes nothing", {flash(sq1, 0, 0, C), flash(sq2, 0, 0, D)}, 4, 1},
      {"clear last cuts a hole", {flash(sq2, 0, 0, D), flash(sq1, 0, 0, C)}, 3, 2},
      {"a run of clears is one cut",
       {flash(sq2, 0, 0, D), flash(sq1, -0.4, 0, C), flash(sq1, 0.4, 0, C)},
       4 - 1.8,
       2},
      {"clear everything", {flash(sq1, 0, 0, D), flash(sq2, 0, 0, C)}, 0, 0},
      {"dark on a cleared hole",
       {flash(sq2, 0, 0, D), flash(sq1, 0, 0, C), flash(sq1, 0, 0, D)},
       4,
       1},
  };
  for (const Case& c : cases) {
    const PolygonSet r = compose_polarity(c.objects);
    EXPECT_NEAR(polygons_area(r), c.area, 1e-9) << c.what;
    EXPECT_EQ(r.size(), c.rings) << c.what;
    for (const Ring& ring : r) EXPECT_NE(ring_signed_area(ring), 0.0) << c.what;
  }
}

// A random board-like layer: pads, tracks and pours in runs of one polarity.
std::vector<GerberObject> random_layer(unsigned seed, int n, double side, int max_run,
                                       bool pour_first) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(0, side), unit(0, 1);
  const ApertureRef pads[] = {test::rect_aperture(1.0, 0.6), test::circle_aperture(0.8),
                              test::circle_aperture(0.3), test::rect_aperture(2.5, 2.5)};
  const ApertureRef tracks[] = {test::circle_aperture(0.2), test::rect_aperture(0.3, 0.3)};
  std::vector<GerberObject> objs;
  if (pour_first)
    objs.push_back(test::region({rect_ring(side / 2, side / 2, side * 0.9, side * 0.9)}));
  Polarity p = Polarity::Dark;
  while (static_cast<int>(objs.size()) < n) {
    const int run = 1 + static_cast<int>(unit(rng) * max_run);
    for (int k = 0; k < run && static_cast<int>(objs.size()) < n; ++k) {
      const double u = unit(rng);
      const double x = pos(rng), y = pos(rng);
      if (u < 0.6) {
        objs.push_back(
            flash(pads[static_cast<int>(unit(rng) * 4) % 4], x, y, p, unit(rng) < 0.3 ? 45 : 0));
      } else if (u < 0.9) {
        std::vector<Point> path{{x, y}};
        for (int s = 0; s < 3; ++s)
          path.push_back({path.back().x + pos(rng) / 8, path.back().y + (unit(rng) - 0.5) * 4});
        objs.push_back(test::draw(tracks[unit(rng) < 0.5 ? 0 : 1], path, p));
      } else {
        const double r = 1 + unit(rng) * 4;
        objs.push_back(
            test::region({obround_ring(x, y, r * 2, r), rect_ring(x + r, y, r, r * 2)}, p));
      }
    }
    p = p == Polarity::Dark ? Polarity::Clear : Polarity::Dark;
  }
  return objs;
}

double xor_area(const PolygonSet& a, const PolygonSet& b) {
  return polygons_area(subtract_polygons(a, b)) + polygons_area(subtract_polygons(b, a));
}

TEST(ComposePolarity, EqualsTheSequentialDefinitionOnRandomLayers) {
  struct Case {
    unsigned seed;
    int objects;
    double side;
    int max_run;
    bool pour;
  };
  const Case cases[] = {
      {1, 1500, 40, 10, false},  // sparse, short runs
      {2, 1500, 30, 10, true},   // a pour cut by hundreds of clear runs
      {3, 1500, 20, 40, false},  // dense, long runs
      {4, 800, 50, 1, true},     // polarity changes at every object
      {5, 400, 12, 3, false},    // few objects on a small area: everything overlaps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
    const std::vector<GerberObject> objs =
        random_layer(c.seed, c.objects, c.side, c.max_run, c.pour);
    const PolygonSet fast = compose_polarity(objs);
    const PolygonSet reference = compose_polarity_sequential(objs);
    const double area = polygons_area(reference);
    ASSERT_GT(area, 1.0);
    // Both round every intersection to the 1 nm grid, in a different order of operations:
    // along the outline they may differ by a fraction of a grid step, so the area between
    // them stays below a tenth of a step times the outline length.
    double outline = 0;
    for (const Ring& r : reference) outline += ring_perimeter(r);
    EXPECT_LT(xor_area(fast, reference), 1e-7 * outline);
    EXPECT_NEAR(polygons_area(fast), area, 1e-7 * outline);
    // Same pieces and holes: nothing split or left behind along tile borders.
    EXPECT_EQ(fast.size(), reference.size());
    EXPECT_EQ(flatten_shapes(simplify_shapes(fast)).size(), reference.size());
    auto slivers = [](const PolygonSet& s) {
      return std::count_if(s.begin(), s.end(),
                           [](const Ring& r) { return std::fabs(ring_signed_area(r)) < 1e-6; });
    };
    EXPECT_EQ(slivers(fast), slivers(reference));
  }
}

}  // namespace
}  // namespace kv
