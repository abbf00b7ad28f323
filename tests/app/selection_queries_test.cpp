// Box queries of marquee selection, selection lists, the offset and turn of selected outlines
// and the list edits of vertex editing.
#include "app/selection_queries.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/kernel.h"
#include "core/gerber/parser.h"

namespace kv {
namespace {

// The pad centre and the outline are passed separately so a test can make them disagree. The
// rotation is in degrees and belongs to the pad only: the outline is stored as given and is not
// turned here.
StencilAperture opening(std::uint32_t id, Point pad_centre, PolygonSet outline,
                        double rotation = 0) {
  StencilAperture a;
  a.pad.id = id;
  a.pad.center = pad_centre;
  a.pad.rotation_deg = rotation;
  a.outline = std::move(outline);
  return a;
}

// Writes a small Gerber file with n round 0.1 mm flashes, 100 to a row at 1 mm pitch, and parses
// it. The format has six decimals in millimetres, so X1000000 is 1 mm. The integer division i /
// 100 is the row number: with y = 0.5, flash 250 lands at x = 50, y = 2.5.
std::shared_ptr<const GerberLayer> flashes(int n, double y) {
  std::string text = "%FSLAX46Y46*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\n";
  for (int i = 0; i < n; ++i)
    text += fmt::format("X{}Y{}D03*\n", (i % 100) * 1000000, std::llround((y + i / 100) * 1e6));
  return std::make_shared<GerberLayer>(parse_gerber(text + "M02*\n", "f.gbr"));
}

TEST(SelectionQueries, OpeningsAreInTheBoxByTheirOutlineCentre) {
  const std::vector<StencilAperture> list = {
      opening(1, {0, 0}, {rect_ring(5, 0, 1, 1)}),  // outline moved off its pad
      opening(2, {1, 1}, {}),                       // no outline: the pad centre
      opening(3, {2, 0}, {rect_ring(2, 0, 1, 1)}),
  };
  // The limits here run min x, max x, min y, max y, unlike gerber_objects_in_rect below, which
  // takes both minima first.
  EXPECT_EQ(apertures_in_rect(list, 4, 6, -1, 1), (std::vector<std::uint32_t>{1}));
  // Pad 1 has its centre inside this box, yet its opening is left out because its outline is
  // centred at x = 5. Opening 2 sits exactly on the corner (1, 1) and counts.
  EXPECT_EQ(apertures_in_rect(list, -1, 1, -1, 1), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(apertures_in_rect(list, 1, 5, -1, 1), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(SelectionQueries, RawObjectsWhollyInsideUpToTheLimitInLayerThenFileOrder) {
  Board board;
  board.layers.resize(4);
  board.layers[1].gerber_layer = flashes(3000, 0);
  board.layers[3].gerber_layer = flashes(2000, 0.5);
  // The set iterates in ascending order, so layer 1 comes before layer 3 however the list is
  // written. Index 2 has no Gerber layer and 9 is past the four layers; neither adds an object or
  // fails.
  const std::set<std::size_t> overlays = {3, 1, 2, 9};
  // The box covers 5000 flashes. The limit of 4000 takes the 3000 of layer 1 and then 1000 of
  // layer 3, which ends at object 999.
  const auto refs = gerber_objects_in_rect(board, overlays, -1, -1, 200, 200, 4000);
  ASSERT_EQ(refs.size(), 4000u);
  EXPECT_EQ(refs.front(), (GerberObjectRef{1, 0}));
  EXPECT_EQ(refs[2999], (GerberObjectRef{1, 2999}));
  EXPECT_EQ(refs[3000], (GerberObjectRef{3, 0}));
  EXPECT_EQ(refs.back(), (GerberObjectRef{3, 999}));
  // Touching the box's edge from inside counts, sticking out by any amount does not.
  const BBox b = board.layers[1].gerber_layer->objects[0].bbox;
  EXPECT_EQ(gerber_objects_in_rect(board, {1}, b.min_x, b.min_y, b.max_x, b.max_y, 10),
            (std::vector<GerberObjectRef>{{1, 0}}));
  EXPECT_TRUE(
      gerber_objects_in_rect(board, {1}, b.min_x + 1e-9, b.min_y, b.max_x, b.max_y, 10).empty());
  EXPECT_TRUE(
      gerber_objects_in_rect(board, {1}, b.min_x, b.min_y, b.max_x, b.max_y - 1e-9, 10).empty());
  EXPECT_TRUE(gerber_objects_in_rect(board, {1}, -1, -1, 200, 200, 0).empty());
}

TEST(SelectionQueries, ListsFromSetsAndPicks) {
  const std::set<GerberObjectRef> set = {{2, 1}, {0, 5}, {2, 0}};
  EXPECT_EQ(sorted_gerber_object_refs(set), (std::vector<GerberObjectRef>{{0, 5}, {2, 0}, {2, 1}}));
  EXPECT_TRUE(selection_from_pick(std::nullopt).empty());
  EXPECT_EQ(selection_from_pick(7u), (std::vector<std::uint32_t>{7}));
}

TEST(SelectionQueries, TurnsAQuarterAboutThePadCentreInThePadsFrame) {
  // A 2 × 1 rectangle turned 30° with its pad: the turn gives the same rectangle at 120°.
  auto turned_rect = [](double deg) {
    Ring r = rect_ring(0, 0, 2, 1);
    const double t = deg * 3.14159265358979323846 / 180;
    // Turns about the origin first, then shifts to the pad centre (3, 4). The braces are evaluated
    // in full before the assignment, so both formulas read the old p.x and p.y.
    for (Point& p : r)
      p = {3 + p.x * std::cos(t) - p.y * std::sin(t), 4 + p.x * std::sin(t) + p.y * std::cos(t)};
    return r;
  };
  const std::vector<StencilAperture> list = {opening(1, {3, 4}, {turned_rect(30)}, 30),
                                             opening(2, {0, 0}, {{{1, 0}, {2, 0}, {2, 1}}})};
  // Id 5 names no opening and is skipped. The result follows the order of the ids, 2 before 1, not
  // that of the list.
  const std::vector<std::uint32_t> ids = {2, 5, 1};
  const auto turned = rotate_selected_outlines(ids, list);
  ASSERT_EQ(turned.size(), 2u);
  EXPECT_EQ(turned[0].first, 2u);
  // A quarter turn counterclockwise takes (x, y) to (-y, x), so (2, 1) becomes (-1, 2).
  EXPECT_EQ(turned[0].second, (PolygonSet{{{0, 1}, {0, 2}, {-1, 2}}}));  // exact without a frame
  EXPECT_EQ(turned[1].first, 1u);
  const Ring expect = turned_rect(120);
  ASSERT_EQ(turned[1].second[0].size(), expect.size());
  // Comparing by index also requires the turn to keep the ring's starting corner and direction.
  for (std::size_t k = 0; k < expect.size(); ++k) {
    EXPECT_NEAR(turned[1].second[0][k].x, expect[k].x, 1e-12);
    EXPECT_NEAR(turned[1].second[0][k].y, expect[k].y, 1e-12);
  }
}

TEST(SelectionQueries, OffsetsTheSelectedOutlinesInTheGivenOrder) {
  const std::vector<StencilAperture> list = {opening(1, {0, 0}, {rect_ring(0, 0, 1, 1)}),
                                             opening(2, {5, 0}, {rect_ring(5, 0, 2, 2)})};
  const std::vector<std::uint32_t> ids = {2, 3, 1};
  const auto grown = offset_selected_outlines(ids, list, 0.1);
  ASSERT_EQ(grown.size(), 2u);
  EXPECT_EQ(grown[0].first, 2u);
  EXPECT_EQ(grown[1].first, 1u);
  const BBox b = polygons_bbox(grown[1].second);
  // The offset applies to both sides: 1 + 2 × 0.1 = 1.2.
  EXPECT_NEAR(b.max_x - b.min_x, 1.2, 1e-6);
  EXPECT_GT(polygons_area(grown[1].second), 1.4) << "straight joins, no rounded corners";
}

TEST(SelectionQueries, RingAndPadListEdits) {
  Ring r = {{0, 0}, {1, 0}, {1, 1}};
  insert_ring_vertex(r, 1, {0.5, -0.1});
  // The ring has four vertices by now, so index 4 is one past the last and appends.
  insert_ring_vertex(r, 4, {0, 1});
  EXPECT_EQ(r, (Ring{{0, 0}, {0.5, -0.1}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(remove_ring_vertex(r, 1), (Point{0.5, -0.1}));
  EXPECT_EQ(r.size(), 4u);
  std::vector<PadRecord> pads;
  PadRecord p;
  p.id = 1;
  push_pad_record(pads, p);
  p.id = 2;
  PadRecord q = p;
  q.id = 3;
  append_pad_records(pads, {p, q});
  ASSERT_EQ(pads.size(), 3u);
  EXPECT_EQ(pads[2].id, 3u);
}

}  // namespace
}  // namespace kv
