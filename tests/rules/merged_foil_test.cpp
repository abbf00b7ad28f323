/*
 * Checks that further boards are joined with the loaded one into a single foil record, and that a
 * side's layout is made from that record. merge_onto_foil puts the loaded board first and appends
 * the others in order, each moved by its offset; merged_foil_layout then has to give what
 * step_and_repeat gives for the same openings, outline and box.
 */
#include "rules/merged_foil.h"

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "rules/aperture_list.h"
#include "support/aperture_fixtures.h"

namespace kv {
namespace {

using test::one_to_one;
using test::rect_pad_at;
using test::round_pad;

// Coordinates stay in the board's own frame and the offset is only stored, so tests can compare
// the merged result with a translated original.
PanelBoard board_at(Point offset, BBox box) {
  PanelBoard pb;
  pb.name = "B";
  pb.top_apertures = {one_to_one(rect_pad_at({5, 5}, 0.6, 0.6, 7))};
  pb.bottom_apertures = {one_to_one(round_pad({2, 3}, 0.5, 8))};
  pb.outline = {rect_ring(10, 10, 20, 20)};
  pb.bbox = box;
  pb.offset = offset;
  return pb;
}

TEST(MergedFoil, MergedBoardsFollowTheLoadedOneMovedByTheirOffset) {
  const std::vector<StencilAperture> top{one_to_one(rect_pad_at({10, 10}, 1.0, 0.6, 1))};
  const std::vector<StencilAperture> bottom{};
  const PolygonSet outline{rect_ring(25, 15, 50, 30)};
  const std::vector<PanelBoard> boards{board_at({60, 0}, BBox{0, 0, 20, 20}),
                                       board_at({90, 40}, BBox{})};  // no box: the box stays
  const MergedFoil foil = merge_onto_foil(top, bottom, outline, BBox{0, 0, 50, 30}, boards);

  ASSERT_EQ(foil.top_apertures.size(), 3u);
  EXPECT_EQ(foil.top_apertures[0], top[0]);
  // Index 0 is the loaded board's opening, so foil entry i belongs to boards[i - 1].
  for (const auto& [i, d] : {std::pair<std::size_t, Point>{1, {60, 0}}, {2, {90, 40}}}) {
    SCOPED_TRACE(i);
    const StencilAperture& a = foil.top_apertures[i];
    const StencilAperture& own = boards[i - 1].top_apertures[0];
    // Pad, outline and base outline must all move together; otherwise later comparisons of an
    // opening with its pad would fail. Identifier and area do not depend on position.
    EXPECT_EQ(a.outline, translate_rings(own.outline, d.x, d.y));
    EXPECT_EQ(a.base_outline, translate_rings(own.base_outline, d.x, d.y));
    EXPECT_EQ(a.pad.center, (Point{5 + d.x, 5 + d.y}));
    EXPECT_EQ(PolygonSet{a.pad.outline}, translate_rings({own.pad.outline}, d.x, d.y));
    EXPECT_EQ(a.pad.id, own.pad.id);
    EXPECT_DOUBLE_EQ(a.area, own.area);
  }
  // A side the loaded board has no openings on still carries the merged boards'.
  ASSERT_EQ(foil.bottom_apertures.size(), 2u);
  EXPECT_EQ(foil.bottom_apertures[1].pad.center, (Point{92, 43}));
  // Comparing addresses shows that the accessor refers to the record's own list and not to a copy.
  EXPECT_EQ(&foil_apertures(foil, LayerSide::Bottom), &foil.bottom_apertures);

  ASSERT_EQ(foil.outline.size(), 3u);
  EXPECT_EQ(foil.outline[0], outline[0]);
  EXPECT_EQ(foil.outline[2], rect_ring(100, 50, 20, 20));
  // The first board's box, moved by 60, spans x 60 to 80 and widens the box to 80. The second
  // outline reaches (110, 60), yet its empty box adds nothing.
  EXPECT_EQ(foil.box, (BBox{0, 0, 80, 30}));

  // The side's layout is the step-and-repeat of exactly this record.
  PanelSettings s;
  s.columns = 2;
  s.mirror_bottom = true;
  const StencilLayout lay = merged_foil_layout(foil, s, LayerSide::Bottom);
  const StencilLayout direct =
      step_and_repeat(foil.bottom_apertures, foil.outline, foil.box, s, LayerSide::Bottom);
  // Two openings in two columns and a single row.
  ASSERT_EQ(lay.copies.size(), 4u);
  for (std::size_t i = 0; i < lay.copies.size(); ++i) {
    EXPECT_EQ(lay.copies[i].outline, direct.copies[i].outline);
    EXPECT_EQ(lay.copies[i].circle, direct.copies[i].circle);
  }
  EXPECT_EQ(lay.outlines, direct.outlines);
  EXPECT_TRUE(lay.mirrored);
}

TEST(MergedFoil, WithoutMergedBoardsItIsTheLoadedBoard) {
  const std::vector<StencilAperture> top{one_to_one(round_pad({3, 4}, 0.4, 1))};
  const PolygonSet outline{rect_ring(5, 5, 10, 10)};
  // The same list serves both sides, and with no boards to add everything must come back
  // unchanged, hence the exact comparisons.
  const MergedFoil foil = merge_onto_foil(top, top, outline, BBox{0, 0, 10, 10}, {});
  EXPECT_EQ(foil.top_apertures, top);
  EXPECT_EQ(foil.bottom_apertures, top);
  EXPECT_EQ(foil.outline, outline);
  EXPECT_EQ(foil.box, (BBox{0, 0, 10, 10}));
}

}  // namespace
}  // namespace kv
