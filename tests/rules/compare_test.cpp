#include "rules/compare.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compare_support.h"
#include "rules/reference_align.h"

namespace kv {
namespace {

using test::irregular_pads;
using test::opening;
using test::square_pad;

std::vector<Point> centres_of(const std::vector<PadRecord>& pads) {
  std::vector<Point> out;
  for (const PadRecord& p : pads) out.push_back(p.center);
  return out;
}

BBox box_of(const std::vector<Point>& pts) {
  BBox b;
  for (Point p : pts) bbox_add(b, p);
  return b;
}

std::vector<PadRecord> moved(std::vector<PadRecord> pads, double dx, double dy) {
  ReferenceAlignment a;
  a.dx = dx;
  a.dy = dy;
  return transform_reference_pads(pads, a);
}

TEST(ReferenceOffset, DegenerateInputs) {
  const auto pads = irregular_pads(5);
  const auto anchors = centres_of(pads);
  EXPECT_EQ(estimate_reference_offset(box_of(anchors), anchors, std::span<const PadRecord>{}),
            (Offset2{0, 0}));
  EXPECT_EQ(estimate_reference_offset(BBox{}, anchors, pads), (Offset2{0, 0}));
  // Without anchor points the offset is box centre minus the reference middle (no trimming
  // below ten pads: the mid-range of the extremes).
  const std::vector<PadRecord> ref = {square_pad(1, {1, 1}, 1, 1), square_pad(2, {3, 5}, 1, 1),
                                      square_pad(3, {2, 0}, 1, 1)};
  const Offset2 off = estimate_reference_offset(BBox{10, 20, 14, 30}, {}, ref);
  EXPECT_DOUBLE_EQ(off.dx, 12.0 - 2.0);
  EXPECT_DOUBLE_EQ(off.dy, 25.0 - 2.5);
}

TEST(ReferenceOffset, RecoversMovedLayouts) {
  const auto own = irregular_pads(400);
  const auto anchors = centres_of(own);
  // A plain move: the coarse step finds it and the residuals are zero.
  {
    const Offset2 off = estimate_reference_offset(box_of(anchors), anchors, moved(own, 1.3, -0.7));
    EXPECT_NEAR(off.dx, -1.3, 1e-9);
    EXPECT_NEAR(off.dy, 0.7, 1e-9);
  }
  // Extra reference pads far to one side pull the trimmed middle several mm away; the votes
  // and the refinement still land on the true shift.
  {
    auto ref = moved(own, 4.05, 2.93);
    for (std::uint32_t i = 0; i < 30; ++i)
      ref.push_back(square_pad(1000 + i, {120.0 + (i % 10) * 1.1, 10.0 + (i / 10) * 3.3}, 1, 1));
    const Offset2 coarse_only = estimate_reference_offset(box_of(anchors), {}, ref);
    ASSERT_GT(std::fabs(coarse_only.dx + 4.05), 1.0);
    const Offset2 off = estimate_reference_offset(box_of(anchors), anchors, ref);
    EXPECT_NEAR(off.dx, -4.05, 1e-9);
    EXPECT_NEAR(off.dy, -2.93, 1e-9);
  }
}

TEST(ReferenceOffset, TooFewVotesKeepTheCoarseOffset) {
  const auto own = irregular_pads(8);
  const auto anchors = centres_of(own);
  // Two reference pads give at most two votes per bin (and below ten anchor points the own
  // middle is the box centre, with or without the points).
  const std::vector<PadRecord> ref = {square_pad(1, {0, 0}, 1, 1), square_pad(2, {7.3, 1.1}, 1, 1)};
  const Offset2 coarse = estimate_reference_offset(box_of(anchors), {}, ref);
  const Offset2 off = estimate_reference_offset(box_of(anchors), anchors, ref);
  EXPECT_EQ(off, coarse);
}

struct PairCase {
  const char* what;
  double own_area;
  double ref_area;
  double distance;
  CompareKind kind;
  const char* note;
};

TEST(CompareWithReference, OneOpeningAgainstOnePad) {
  const std::vector<PairCase> cases = {
      {"agrees", 1.00, 1.04, 0.01, CompareKind::Consistent, "#7 一致 (1.000 vs 1.040mm²)"},
      {"moved", 1.00, 1.04, 0.02, CompareKind::AreaDiff, "#7 偏移 0.020mm (1.000 vs 1.040mm²)"},
      {"larger", 1.10, 1.00, 0.0, CompareKind::AreaDiff, "#7 面积差 +10.0% (1.100 vs 1.000mm²)"},
      {"smaller and moved", 0.80, 1.00, 0.1, CompareKind::AreaDiff,
       "#7 面积差 -20.0% · 偏移 0.100mm"},
      {"tolerance edge", 1.05, 1.00, 0.0, CompareKind::Consistent, "#7 一致 (1.050 vs 1.000mm²)"},
      {"radius reaches", 1.00, 1.00, 0.14, CompareKind::AreaDiff,
       "#7 偏移 0.140mm (1.000 vs 1.000mm²)"},
      {"zero reference area", 0.5, 0.0, 0.0, CompareKind::AreaDiff,
       "#7 面积差 +49999900.0% (0.500 vs 0.000mm²)"},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    PadRecord own_pad = square_pad(7, {10, 20}, 1, 1);
    PadRecord ref_pad = square_pad(1, {10 + c.distance, 20}, 1, 1);
    ref_pad.area = c.ref_area;
    const std::vector<StencilAperture> own = {opening(own_pad, c.own_area)};
    const CompareResult r = compare_with_reference(own, std::vector{ref_pad}, 0.15, 5.0);
    ASSERT_EQ(r.findings.size(), 1u);
    const CompareFinding& f = r.findings[0];
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.note, c.note);
    EXPECT_EQ(f.pad_id, 7);
    EXPECT_EQ(f.ref_index, 0u);
    EXPECT_EQ(f.center, (Point{10, 20}));
    EXPECT_DOUBLE_EQ(f.ref_area, std::max(c.ref_area, 1e-6));
    EXPECT_DOUBLE_EQ(f.area_diff_pct, (c.own_area - f.ref_area) / f.ref_area * 100.0);
    EXPECT_TRUE(std::isfinite(f.area_diff_pct));
  }
}

TEST(CompareWithReference, UnmatchedOnBothSides) {
  // 0.16 mm apart is beyond the radius: one opening only here, one pad missing here.
  PadRecord ref_pad = square_pad(1, {0.16, 0}, 1, 1);
  ref_pad.area = 0.5;
  const std::vector<StencilAperture> own = {opening(square_pad(3, {0, 0}, 1, 1), 0.25)};
  const CompareResult r = compare_with_reference(own, std::vector{ref_pad}, 0.15, 5.0);
  ASSERT_EQ(r.findings.size(), 2u);
  const CompareFinding& missing = r.findings[0];
  EXPECT_EQ(missing.kind, CompareKind::MissingHere);
  EXPECT_EQ(missing.pad_id, std::nullopt);
  EXPECT_EQ(missing.ref_index, 0u);
  EXPECT_EQ(missing.center, (Point{0.16, 0}));
  EXPECT_EQ(missing.own_area, 0.0);
  EXPECT_EQ(missing.ref_area, 0.5);
  EXPECT_EQ(missing.area_diff_pct, -100.0);
  EXPECT_EQ(missing.note, "参考漏开孔 (0.16, 0.00) · 0.500mm²");
  const CompareFinding& ours = r.findings[1];
  EXPECT_EQ(ours.kind, CompareKind::OnlyOurs);
  EXPECT_EQ(ours.pad_id, 3);
  EXPECT_EQ(ours.ref_index, std::nullopt);
  EXPECT_EQ(ours.ref_area, 0.0);
  EXPECT_EQ(ours.area_diff_pct, 100.0);
  EXPECT_EQ(ours.note, "#3 仅本软件有 (0.250mm²)");
  EXPECT_EQ(r.missing, 1u);
  EXPECT_EQ(r.only_ours, 1u);
}

TEST(CompareWithReference, GreedyMatchingOrderAndCounts) {
  const std::vector<PadRecord> ref = {
      square_pad(1, {0.05, 0}, 1, 1),    // wanted by openings 1 and 2; opening 1 comes first
      square_pad(2, {20, 0}, 1, 1),      // missing here
      square_pad(3, {5, 0}, 1, 1),       // consistent with opening 4
      square_pad(4, {10, 0}, 2, 1),      // opening 5 is 25 % smaller
      square_pad(5, {30, 0}, 1, 1),      // missing here
      square_pad(6, {15.001, 0}, 1, 1),  // opening 6 is 80 % smaller
  };
  const std::vector<StencilAperture> own = {
      opening(square_pad(1, {0, 0}, 1, 1), 1.0),
      opening(square_pad(2, {0.1, 0}, 1, 1), 1.0),  // nearer, but the pad is taken: only ours
      [] {                                          // an opening without outline takes no part
        StencilAperture a = opening(square_pad(3, {20, 0}, 1, 1), 0.0);
        a.outline.clear();
        return a;
      }(),
      opening(square_pad(4, {5, 0}, 1, 1), 1.0),
      opening(square_pad(5, {10, 0}, 2, 1), 1.5),
      opening(square_pad(6, {15, 0}, 1, 1), 0.2),
  };
  const CompareResult r = compare_with_reference(own, ref, 0.15, 5.0);
  std::vector<std::pair<CompareKind, std::optional<std::int32_t>>> got;
  for (const CompareFinding& f : r.findings) got.emplace_back(f.kind, f.pad_id);
  const std::vector<std::pair<CompareKind, std::optional<std::int32_t>>> want = {
      {CompareKind::MissingHere, std::nullopt},  // reference order among equal |−100|
      {CompareKind::MissingHere, std::nullopt},
      {CompareKind::OnlyOurs, 2},
      {CompareKind::AreaDiff, 6},  // −80 % before −25 %
      {CompareKind::AreaDiff, 5},
      {CompareKind::AreaDiff, 1},  // offset 0.05 mm, same area
      {CompareKind::Consistent, 4},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(r.findings[0].ref_index, 1u);
  EXPECT_EQ(r.findings[1].ref_index, 4u);
  EXPECT_EQ(r.findings[5].ref_index, 0u);
  EXPECT_EQ(r.consistent, 1u);
  EXPECT_EQ(r.area_diff, 3u);
  EXPECT_EQ(r.only_ours, 1u);
  EXPECT_EQ(r.missing, 2u);
}

TEST(CompareWithReference, EmptyInputs) {
  EXPECT_TRUE(compare_with_reference({}, {}, 0.15, 5.0).findings.empty());
  const auto pads = irregular_pads(3);
  const auto own = test::one_to_one(pads);
  EXPECT_EQ(compare_with_reference(own, {}, 0.15, 5.0).only_ours, 3u);
  EXPECT_EQ(compare_with_reference({}, pads, 0.15, 5.0).missing, 3u);
  // A negative radius reaches only the centre itself.
  EXPECT_EQ(compare_with_reference(own, moved(pads, 0.01, 0), -1.0, 5.0).only_ours, 3u);
}

// The reference is the own layout mirrored, turned and moved in every combination; the
// alignment must find the orientation and offset that bring every pad back into agreement.
TEST(ReferenceAlignment, RecoversTurnedMirroredAndMovedCopies) {
  const auto own_pads = irregular_pads(600);
  const auto own = test::one_to_one(own_pads);
  const auto anchors = centres_of(own_pads);
  for (bool mirror : {false, true}) {
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE(testing::Message() << "mirror " << mirror << " turns " << q);
      ReferenceAlignment scramble{q, mirror, -37.25, 81.5, 0};
      const auto ref = transform_reference_pads(own_pads, scramble);
      const ReferenceAlignment found =
          estimate_reference_alignment(box_of(anchors), anchors, ref, 0.15);
      EXPECT_EQ(found.matched, ref.size());
      EXPECT_EQ(found.mirror, mirror);
      const auto aligned = transform_reference_pads(ref, found);
      const CompareResult r = compare_with_reference(own, aligned, 0.15, 1.0);
      EXPECT_EQ(r.consistent, own.size());
      EXPECT_EQ(r.findings.size(), own.size());
    }
  }
}

TEST(ReferenceAlignment, TransformKeepsOrientationAndFollowsTheOutline) {
  PadRecord p = square_pad(1, {2, 1}, 2, 1);
  p.holes = {{{1.9, 0.9}, {1.9, 1.1}, {2.1, 1.1}, {2.1, 0.9}}};  // clockwise
  p.rotation_deg = 30;
  const auto out = transform_reference_pads(std::vector{p}, ReferenceAlignment{1, true, 10, 0, 0});
  ASSERT_EQ(out.size(), 1u);
  // Mirror: (2, 1) -> (-2, 1); quarter turn: (-1, -2); move: (9, -2).
  EXPECT_EQ(out[0].center, (Point{9, -2}));
  EXPECT_DOUBLE_EQ(out[0].width, 1.0);
  EXPECT_DOUBLE_EQ(out[0].height, 2.0);
  EXPECT_DOUBLE_EQ(out[0].rotation_deg, 60.0);
  auto signed_area = [](const Ring& r) {
    double a = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Point& u = r[i];
      const Point& v = r[(i + 1) % r.size()];
      a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
  };
  EXPECT_GT(signed_area(out[0].outline), 0.0);
  EXPECT_LT(signed_area(out[0].holes[0]), 0.0);
}

}  // namespace
}  // namespace kv
