// Image areas of many openings: only openings whose boxes overlap are united, the others
// count with their own area; the figures equal those of one union of everything.
#include "output/image_area.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"

namespace kv {
namespace {

ImageUnit square(double x, double y, double side) {
  return ImageUnit{{rect_ring(x, y, side, side)}, {}};
}

TEST(OverlapGroups, ChainsOfOverlappingBoxesFormOneGroupInFirstMemberOrder) {
  const std::vector<BBox> boxes = {
      {0, 0, 2, 2},      // 0: overlaps 2
      {10, 10, 11, 11},  // 1: alone
      {1, 1, 3, 3},      // 2: overlaps 0 and 3
      {2.5, 2.5, 4, 4},  // 3: overlaps 2 only
      {4, 0, 5, 1},      // 4: touches 3's corner line only: alone
      {},                // 5: invalid, alone
      {0.5, 0.5, 1, 1},  // 6: inside 0
  };
  const auto groups = overlap_groups(boxes);
  const std::vector<std::vector<std::uint32_t>> want = {{0, 2, 3, 6}, {1}, {4}, {5}};
  EXPECT_EQ(groups, want);
  EXPECT_TRUE(overlap_groups({}).empty());
}

TEST(ImageArea, OnlyOverlappingOpeningsAreUnited) {
  struct Case {
    const char* name;
    std::vector<ImageUnit> units;
    double area;
  };
  ImageUnit framed = square(20, 0, 4);
  framed.clear = {rect_ring(20, 0, 2, 2)};
  const Case cases[] = {
      {"disjoint", {square(0, 0, 1), square(3, 0, 2)}, 5.0},
      {"two overlapping and one apart",
       {square(0, 0, 2), square(1, 0, 2), square(10, 0, 1)},
       6.0 + 1.0},
      {"a chain of three", {square(0, 0, 2), square(1.5, 0, 2), square(3, 0, 2)}, 2 * 5.0},
      {"an opening with a hole beside an overlapping pair",
       {framed, square(0, 0, 2), square(0, 1, 2)},
       12.0 + 6.0},
      {"an opening inside another's hole", {framed, square(20, 0, 1)}, 12.0 + 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(image_area(c.units), c.area, 1e-6);
    // The same figure as one union of everything.
    PolygonSet all;
    for (const ImageUnit& u : c.units) {
      const PolygonSet piece =
          subtract_polygons(union_polygons(u.dark, {}), union_polygons(u.clear, {}));
      all.insert(all.end(), piece.begin(), piece.end());
    }
    EXPECT_NEAR(image_area(c.units), polygons_area(union_polygons(all, {})), 1e-6);
  }
}

GerberObject square_object(double x, double y, double side, Polarity polarity) {
  GerberObject o;
  o.kind = Region{{rect_ring(x, y, side, side)}};
  o.polarity = polarity;
  o.attributes = std::make_shared<const AttributeMap>();
  o.bbox = object_bbox(o);
  return o;
}

TEST(LayerImageArea, ClearObjectsEraseOnlyWhatTheyOverlapInFileOrder) {
  GerberLayer layer;
  layer.objects.push_back(square_object(0, 0, 2, Polarity::Dark));    // 4
  layer.objects.push_back(square_object(0, 0, 1, Polarity::Clear));   // erases 1 of it
  layer.objects.push_back(square_object(0, 0, 1, Polarity::Dark));    // drawn again: +1
  layer.objects.push_back(square_object(10, 0, 1, Polarity::Clear));  // erases nothing
  layer.objects.push_back(square_object(20, 0, 2, Polarity::Dark));   // 4
  layer.objects.push_back(square_object(21, 0, 2, Polarity::Dark));   // overlaps: union 6
  const std::vector<double> areas = object_areas(layer);
  EXPECT_NEAR(layer_image_area(layer, areas), 4.0 + 6.0, 1e-6);
  EXPECT_NEAR(layer_image_area(layer, areas), polygons_area(compose_polarity(layer.objects)), 1e-6);
}

}  // namespace
}  // namespace kv
