// The canvas picks on a real board: every extracted pad is found at its own centre, by the
// plain scan and by the pick index alike, the drills find the copper around them, and every
// flash of the copper layers is found under its own position.
#include <gtest/gtest.h>

#include <memory>

#include "app/canvas/aperture_index.h"
#include "app/canvas/hit_test.h"
#include "app/selection_queries.h"
#include "core/board/loader.h"
#include "support/test_paths.h"

namespace kv {
namespace {

// Three passes share one loaded board: openings built from the top pads, then the drills, then the
// flashes of the copper layers. Each pass also checks a count, so that a board that loads nearly
// empty cannot pass by having nothing to check.
TEST(CorpusPicks, PadsDrillsAndFlashesOfARealBoard) {
  KV_REQUIRE_CORPUS();
  auto loaded =
      load_board(test::corpus_dir() / "arduino-uno-eagle", std::make_shared<LoadProgress>(), true);
  ASSERT_TRUE(loaded.has_value());
  const Board& board = *loaded;
  ASSERT_GT(board.top_pads.size(), 50u);

  std::vector<StencilAperture> openings;
  for (const PadRecord& pad : board.top_pads) {
    StencilAperture a;
    a.pad = pad;
    // Only the outer ring goes in, without the pad's holes.
    a.outline = {pad.outline};
    a.area = pad.area;
    openings.push_back(std::move(a));
  }
  const ApertureIndex index = build_aperture_index(openings);
  for (const PadRecord& pad : board.top_pads) {
    // Tolerance 0 leaves no help from nearness. Overlapping pads may answer for each other, so the
    // test asks for some hit and for the same answer from the index, not for this pad's own id.
    const auto plain = pick_aperture_at(openings, pad.center.x, pad.center.y, 0);
    ASSERT_TRUE(plain) << "pad " << pad.id;
    EXPECT_EQ(pick_aperture_at(index, openings, pad.center.x, pad.center.y, 0), plain);
    const auto shape = pick_shape(board.top_pads, pad.center.x, pad.center.y, 0);
    ASSERT_TRUE(shape) << "pad " << pad.id;
  }
  const BBox all = board.bbox;
  EXPECT_EQ(
      apertures_in_rect(index, openings, all.min_x - 1, all.max_x + 1, all.min_y - 1, all.max_y + 1)
          .size(),
      openings.size());

  std::set<std::size_t> copper;
  for (std::size_t k = 0; k < board.layers.size(); ++k) {
    // The later loops dereference gerber_layer, so unparsed copper layers must stay out of the
    // set.
    if (board.layers[k].layer_class.kind == LayerKind::Copper && board.layers[k].gerber_layer)
      copper.insert(k);
  }
  ASSERT_FALSE(copper.empty());
  std::size_t probes = 0;
  for (const Hole& h : board.holes) {
    const auto probe = hit_drill(board, copper, openings,
                                 {static_cast<float>(h.x), static_cast<float>(h.y)}, 0.05);
    if (!probe) continue;
    ++probes;
    EXPECT_GE(probe->ring_width, 0.0);
    EXPECT_LT(probe->ring_width, 5.0);
  }
  EXPECT_GT(probes, board.holes.size() / 2) << "most drills sit in copper";

  std::size_t flashes = 0;
  for (std::size_t li : copper) {
    const auto& objects = board.layers[li].gerber_layer->objects;
    // The limit of 400 counts over all layers together, because flashes is declared outside both
    // loops.
    for (std::size_t oi = 0; oi < objects.size() && flashes < 400; ++oi) {
      const Flash* f = std::get_if<Flash>(&objects[oi].kind);
      if (!f || objects[oi].polarity != Polarity::Dark) continue;
      ++flashes;
      const std::array<float, 2> p{static_cast<float>(f->x), static_cast<float>(f->y)};
      // The position was narrowed to float, hence the small tolerance here and the slightly wider
      // 0.011 in the box check below.
      const auto hit = pick_gerber_object_at(board, copper, p, 0.01);
      ASSERT_TRUE(hit) << "flash " << oi << " of layer " << li;
      // Another object may cover the same position and win the pick, so the box checked belongs to
      // the object that was hit, which need not be this flash.
      const BBox& b = board.layers[hit->layer].gerber_layer->objects[hit->object].bbox;
      EXPECT_TRUE(p[0] >= b.min_x - 0.011 && p[0] <= b.max_x + 0.011 && p[1] >= b.min_y - 0.011 &&
                  p[1] <= b.max_y + 0.011);
    }
  }
  EXPECT_GT(flashes, 50u);
}

}  // namespace
}  // namespace kv
