// Pads of the real boards of the shared corpus, from the paste layers and from copper ∩
// solder mask, checked against counts made another way.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/board/board_pads.h"
#include "core/board/loader.h"
#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "core/pads/copper_mask.h"
#include "core/pads/pad_geometry.h"
#include "core/pads/paste_pads.h"
#include "support/test_paths.h"

namespace kv {
namespace {

const char* const kBoards[] = {
    "limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip",
    "hub75-adapter-kicad-zip/active3-rpi-hub75-adapter-fab.zip",
    "hub75-adapter-kicad-zip/passive3-rpi-hub75-adapter-fab.zip",
    "simplefoc-easyeda",
    "arduino-uno-eagle",
    "p-cad-zip",
    "upverter-export",
};

struct DisjointSets {
  std::vector<std::size_t> parent;
  explicit DisjointSets(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  std::size_t find(std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
};

// The dark objects of a layer grouped by pairwise overlap of their own polygons (a sweep
// over x; no cell index, no union of the whole layer). Groups as lists of object indices.
std::vector<std::vector<std::size_t>> connected_objects(const GerberLayer& layer) {
  std::vector<std::size_t> dark;
  for (std::size_t i = 0; i < layer.objects.size(); ++i)
    if (layer.objects[i].polarity == Polarity::Dark && bbox_valid(layer.objects[i].bbox) &&
        !object_polygon_set(layer.objects[i]).empty())
      dark.push_back(i);
  std::sort(dark.begin(), dark.end(), [&](std::size_t a, std::size_t b) {
    return layer.objects[a].bbox.min_x < layer.objects[b].bbox.min_x;
  });
  DisjointSets sets(dark.size());
  for (std::size_t a = 0; a < dark.size(); ++a) {
    const GerberObject& oa = layer.objects[dark[a]];
    for (std::size_t b = a + 1; b < dark.size(); ++b) {
      const GerberObject& ob = layer.objects[dark[b]];
      if (ob.bbox.min_x > oa.bbox.max_x) break;
      if (!bbox_overlaps(oa.bbox, ob.bbox) || sets.find(a) == sets.find(b)) continue;
      // Overlapping or edge to edge: the union of the two is fewer shapes than apart.
      PolygonSet both = object_polygon_set(oa);
      const PolygonSet& pb = object_polygon_set(ob);
      both.insert(both.end(), pb.begin(), pb.end());
      if (simplify_shapes(both).size() <
          simplify_shapes(object_polygon_set(oa)).size() + simplify_shapes(pb).size())
        sets.parent[sets.find(b)] = sets.find(a);
    }
  }
  std::vector<std::vector<std::size_t>> groups(dark.size());
  for (std::size_t a = 0; a < dark.size(); ++a) groups[sets.find(a)].push_back(dark[a]);
  std::erase_if(groups, [](const auto& g) { return g.empty(); });
  return groups;
}

PolygonSet group_polygons(const GerberLayer& layer, const std::vector<std::size_t>& group) {
  PolygonSet p;
  for (std::size_t i : group) {
    const PolygonSet& o = object_polygon_set(layer.objects[i]);
    p.insert(p.end(), o.begin(), o.end());
  }
  return p;
}

// Pads of a paste layer counted without the extraction: groups of connected dark objects
// of at least the smallest pad area.
std::size_t paste_pads_by_connectivity(const GerberLayer& layer) {
  std::size_t n = 0;
  for (const auto& g : connected_objects(layer))
    n += polygons_area(union_polygons(group_polygons(layer, g), {})) >= kPadMinArea;
  return n;
}

// Share of the pads of `a` that meet a pad of `b`: one's centre lies in the other.
double share_found(const std::vector<PadRecord>& a, const std::vector<PadRecord>& b) {
  if (a.empty()) return 1.0;
  struct Entry {
    BBox box;
    const PadRecord* pad;
  };
  std::vector<Entry> by_x;  // b by the left end of its box
  double widest = 0.0;
  for (const PadRecord& q : b) {
    by_x.push_back({ring_bbox(q.outline), &q});
    widest = std::max(widest, by_x.back().box.max_x - by_x.back().box.min_x);
  }
  std::sort(by_x.begin(), by_x.end(),
            [](const Entry& u, const Entry& v) { return u.box.min_x < v.box.min_x; });
  auto contains = [](const BBox& box, const PadRecord& pad, Point c) {
    return c.x >= box.min_x && c.x <= box.max_x && c.y >= box.min_y && c.y <= box.max_y &&
           point_in_ring(c, pad.outline);
  };
  std::size_t found = 0;
  for (const PadRecord& p : a) {
    const BBox pb = ring_bbox(p.outline);
    auto it = std::lower_bound(by_x.begin(), by_x.end(), pb.min_x - widest,
                               [](const Entry& u, double x) { return u.box.min_x < x; });
    for (; it != by_x.end() && it->box.min_x <= pb.max_x; ++it) {
      if (!bbox_overlaps(it->box, pb)) continue;
      if (contains(it->box, *it->pad, p.center) || contains(pb, p, it->pad->center)) {
        ++found;
        break;
      }
    }
  }
  return static_cast<double>(found) / static_cast<double>(a.size());
}

void expect_well_formed(const std::vector<PadRecord>& pads, LayerSide side) {
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const PadRecord& p = pads[i];
    ASSERT_EQ(p.id, i + 1);
    ASSERT_EQ(p.side, side);
    ASSERT_GE(p.outline.size(), 3u);
    ASSERT_GT(ring_signed_area(p.outline), 0.0);
    ASSERT_TRUE(std::isfinite(p.width) && std::isfinite(p.height) && std::isfinite(p.area));
    ASSERT_GT(p.area, 0.0);
  }
}

// Copper exposed by the solder-mask openings (groups of connected dark mask objects) that
// hold no drilled hole, piece by piece: the pads a stencil engineer counts on a board
// without paste data.
std::size_t exposed_openings(const GerberLayer& mask, const GerberLayer& copper,
                             const std::vector<Hole>& holes) {
  std::size_t n = 0;
  for (const auto& g : connected_objects(mask)) {
    const PolygonSet opening = union_polygons(group_polygons(mask, g), {});
    const BBox box = polygons_bbox(opening);
    if (box.max_x - box.min_x > 30 || box.max_y - box.min_y > 30) continue;
    const bool drilled = std::any_of(holes.begin(), holes.end(), [&](const Hole& h) {
      return std::any_of(opening.begin(), opening.end(), [&](const Ring& r) {
        return point_in_ring({h.x, h.y}, r);
      });
    });
    if (drilled) continue;
    PolygonSet under;
    for (const GerberObject& c : copper.objects)
      if (c.polarity == Polarity::Dark && bbox_overlaps(c.bbox, box)) {
        const PolygonSet& p = object_polygon_set(c);
        under.insert(under.end(), p.begin(), p.end());
      }
    for (const Shape& piece : intersect_shapes(opening, under))
      n += polygons_area(flatten_shapes({piece})) >= 0.015;
  }
  return n;
}

TEST(CorpusPads, PasteAndCopperMaskPadsOfEveryBoard) {
  KV_REQUIRE_CORPUS();
  for (const char* set : kBoards) {
    SCOPED_TRACE(set);
    auto loaded = load_board(test::corpus_dir() / set, nullptr, false);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    const Board& board = *loaded;
    const std::vector<Hole> holes = holes_for_pad_filters(board);
    for (LayerSide side : {LayerSide::Top, LayerSide::Bottom}) {
      SCOPED_TRACE(side == LayerSide::Top ? "top" : "bottom");
      const auto paste_index = side == LayerSide::Top ? board.top_paste : board.bottom_paste;
      std::vector<PadRecord> paste;
      if (paste_index) {
        const GerberLayer& layer = *board.layers[*paste_index].gerber_layer;
        paste = extract_pads_from_regions(layer, side);
        expect_well_formed(paste, side);
        EXPECT_EQ(paste.size(), paste_pads_by_connectivity(layer));
      }
      const auto pair = copper_mask_pair(board, side);
      if (!pair) continue;
      const GerberLayer& mask = *board.layers[pair->mask].gerber_layer;
      const GerberLayer& copper = *board.layers[pair->copper].gerber_layer;
      const CopperMaskPads cm = extract_pads_copper_mask(mask, copper, holes, board.outline,
                                                         board.bbox, side, kLoadPadFilters);
      expect_well_formed(cm.pads, side);
      std::cout << fmt::format(
          "[ pads ] {} {}: paste {}, copper ∩ mask {} (vias {}, marks {}, "
          "gold fingers {})\n",
          set, side == LayerSide::Top ? "top" : "bottom", paste.size(), cm.pads.size(),
          cm.removed_vias, cm.removed_marks, cm.removed_gold_fingers);
      if (!paste.empty()) {
        // Paste pads that copper ∩ mask misses are via-in-pad BGA balls (removed as vias)
        // and the like; pads it finds beyond the paste are exposed copper without paste.
        EXPECT_GE(share_found(paste, cm.pads), 0.85);
        EXPECT_GE(share_found(cm.pads, paste), 0.9);
      } else if (!paste_index) {
        const std::size_t expected = exposed_openings(mask, copper, holes);
        EXPECT_NEAR(static_cast<double>(cm.pads.size()), static_cast<double>(expected),
                    0.15 * static_cast<double>(expected) + 3);
      }
    }
  }
}

// The loader's pad step and its note, end to end on a board without paste.
TEST(CorpusPads, LoadingWithPadsWritesTheCopperMaskNote) {
  KV_REQUIRE_CORPUS();
  auto board = load_board(test::corpus_dir() / "arduino-uno-eagle", nullptr, true);
  ASSERT_TRUE(board.has_value());
  ASSERT_TRUE(board->summary);
  EXPECT_EQ(board->messages.front(), *board->summary);
  EXPECT_EQ(
      *board->summary,
      fmt::format("未检测到锡膏层，已自动按 铜∩阻焊 提取 顶层 {} 焊盘 / 底层 {} 焊盘（已自动过滤 ",
                  board->top_pads.size(), board->bottom_pads.size()) +
          board->summary->substr(board->summary->find("过孔/通孔")));
  EXPECT_GT(board->top_pads.size(), 100u);
}

}  // namespace
}  // namespace kv
