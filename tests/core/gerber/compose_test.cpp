#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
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

}  // namespace
}  // namespace kv
