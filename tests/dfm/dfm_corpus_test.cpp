// The rule pass and the DFM review on real boards of the shared corpus with the built-in
// rules switched on, every opening measured another way: in its pad's own frame, by the
// extent across each of its edges, and against the whole solder-mask layer composed at once.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/board/loader.h"
#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "dfm/dfm.h"
#include "rules/rule_pass.h"
#include "rules/stencil.h"
#include "support/test_paths.h"

namespace kv {
namespace {

std::vector<ApertureRule> built_in_rules_on() {
  std::vector<ApertureRule> rules = default_rules();
  for (ApertureRule& r : rules) r.disabled = false;
  return rules;
}

std::shared_ptr<const Board> load(const char* set) {
  auto loaded = load_board(test::corpus_dir() / set, nullptr, true);
  EXPECT_TRUE(loaded) << set;
  return loaded ? std::make_shared<const Board>(std::move(*loaded)) : nullptr;
}

// Extents of the points along the pad's own axes.
std::pair<double, double> frame_extents(const PadRecord& pad, const PolygonSet& set) {
  const double a = -pad.rotation_deg * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  BBox b;
  for (const Ring& r : set)
    for (Point p : r) {
      const double x = p.x - pad.center.x, y = p.y - pad.center.y;
      bbox_add(b, Point{x * c - y * s, x * s + y * c});
    }
  return {b.max_x - b.min_x, b.max_y - b.min_y};
}

// The smallest extent of the ring across the direction of any of its own edges: no less than
// its narrowest width, and equal to it for a convex ring.
double narrowest_across_edges(const Ring& r) {
  double best = INFINITY;
  for (std::size_t k = 0; k < r.size(); ++k) {
    const Point a = r[k], b = r[(k + 1) % r.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len > 1e-9)) continue;
    const double nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len;
    double lo = INFINITY, hi = -INFINITY;
    for (Point p : r) {
      const double d = (p.x - a.x) * nx + (p.y - a.y) * ny;
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    best = std::min(best, hi - lo);
  }
  return r.size() < 3 ? 0.0 : best;
}

BBox grown_box(const BBox& b, double d) {
  return {b.min_x - d, b.min_y - d, b.max_x + d, b.max_y + d};
}

// Whether p lies in the shape (its outer ring, not in a hole), by the crossing rule.
bool in_shape(const Shape& shape, Point p) {
  bool in = false;
  for (const Ring& r : shape)
    for (std::size_t k = 0, j = r.size() - 1; k < r.size(); j = k++)
      if ((r[k].y > p.y) != (r[j].y > p.y) &&
          p.x < (r[j].x - r[k].x) * (p.y - r[k].y) / (r[j].y - r[k].y) + r[k].x)
        in = !in;
  return in;
}

double segment_distance(Point p, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y, len2 = vx * vx + vy * vy;
  const double t =
      len2 > 0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
}

// The largest distance from the mask shapes within `reach` of the outline's box, over the
// outline's points taken every 2 µm.
double outline_reach(const PolygonSet& outline, const ShapeSet& shapes,
                     const std::vector<BBox>& boxes, double reach) {
  const BBox near_box = grown_box(polygons_bbox(outline), reach);
  std::vector<const Shape*> near;
  for (std::size_t k = 0; k < shapes.size(); ++k)
    if (bbox_overlaps(near_box, boxes[k])) near.push_back(&shapes[k]);
  double worst = 0.0;
  for (const Ring& r : outline)
    for (std::size_t k = 0; k < r.size(); ++k) {
      const Point a = r[k], b = r[(k + 1) % r.size()];
      const int steps = std::max(1, static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) / 0.002));
      for (int i = 0; i < steps; ++i) {
        const Point p{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps};
        double d = INFINITY;
        for (const Shape* s : near) {
          if (in_shape(*s, p)) {
            d = 0;
            break;
          }
          for (const Ring& ring : *s)
            for (std::size_t q = 0; q < ring.size(); ++q)
              d = std::min(d, segment_distance(p, ring[q], ring[(q + 1) % ring.size()]));
        }
        worst = std::max(worst, d);
      }
    }
  return worst;
}

bool convex(const Ring& r) {
  int sign = 0;
  for (std::size_t k = 0; k < r.size(); ++k) {
    const Point a = r[k], b = r[(k + 1) % r.size()], c = r[(k + 2) % r.size()];
    const double t = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (std::abs(t) < 1e-12) continue;
    const int s = t > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

TEST(DfmCorpus, FinePitchOpeningsAndOpeningWidthsOnLimeSdr) {
  KV_REQUIRE_CORPUS();
  const auto board = load("limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip");
  ASSERT_TRUE(board);
  const StencilSpec spec;  // 0.12 mm foil
  std::size_t fine = 0, openings = 0;
  for (const auto* pads : {&board->top_pads, &board->bottom_pads}) {
    const auto out = apply_rules_to_side(built_in_rules_on(), *pads, spec);
    for (const StencilAperture& a : out) {
      SCOPED_TRACE(fmt::format("pad #{} {:.3f} x {:.3f} at {:.1f}°", a.pad.id, a.pad.width,
                               a.pad.height, a.pad.rotation_deg));
      if (a.outline.empty()) continue;
      ++openings;
      double upper = 0.0;
      bool all_convex = true;
      for (const Ring& r : a.outline) {
        upper = std::max(upper, narrowest_across_edges(r));
        all_convex = all_convex && convex(r);
      }
      const double width = a.aspect_ratio * spec.thickness;
      EXPECT_LE(width, upper + 1e-9);
      if (all_convex) {
        EXPECT_NEAR(width, upper, 1e-9);
      }

      if (a.rule_id != "细间距引脚缩宽") continue;
      ++fine;
      const auto [pw, ph] = frame_extents(a.pad, {a.pad.outline});
      const auto [ow, oh] = frame_extents(a.pad, a.outline);
      EXPECT_NEAR(std::min(ow, oh), 0.9 * std::min(pw, ph), 1e-6);
      EXPECT_NEAR(std::max(ow, oh), std::max(pw, ph), 1e-6);
      // The short side is narrowed on the axis where it lies.
      EXPECT_EQ(ow < oh, pw < ph);
    }
  }
  EXPECT_GT(fine, 2000u);
  EXPECT_GT(openings, 5000u);
}

// Every over-mask finding is an opening whose outline reaches beyond the composed mask layer
// by its value, and every opening that touches the mask's openings and reaches beyond them by
// more than the tolerance has one.
TEST(DfmCorpus, OverMaskFindingsAgainstTheComposedMaskLayer) {
  KV_REQUIRE_CORPUS();
  const DfmSettings settings;
  const double tol = settings.mask_tolerance;
  for (const char* set : {"limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip",
                          "arduino-uno-eagle", "allegro-art", "xpedition-gdo"}) {
    SCOPED_TRACE(set);
    const auto board = load(set);
    ASSERT_TRUE(board);
    for (LayerSide side : {LayerSide::Top, LayerSide::Bottom}) {
      const GerberLayer* mask = nullptr;
      for (const LayerRecord& rec : board->layers)
        if (rec.gerber_layer && rec.layer_class.kind == LayerKind::SolderMask &&
            rec.layer_class.side == side) {
          mask = rec.gerber_layer.get();
          break;
        }
      if (!mask) continue;
      const auto& pads = side == LayerSide::Top ? board->top_pads : board->bottom_pads;
      const auto openings = apply_rules_to_side(built_in_rules_on(), pads, {});
      const DfmReport report = run_dfm_checks(*board, openings, side, {}, {}, settings);
      std::map<std::uint32_t, double> found;
      for (const DfmIssue& i : report.issues)
        if (i.kind == DfmIssueKind::OverMask) {
          double v = 0;
          ASSERT_EQ(std::sscanf(i.title.c_str(), "#%*d 超出阻焊开窗 %lfmm", &v), 1) << i.title;
          found[static_cast<std::uint32_t>(i.pad_id)] = v;
        }

      // The whole layer at once, dark minus clear, split into shapes with their boxes.
      const ShapeSet shapes = simplify_shapes(compose_polarity(mask->objects));
      std::vector<BBox> boxes;
      for (const Shape& s : shapes) boxes.push_back(ring_bbox(s.front()));
      auto reach_beyond = [&](const PolygonSet& opening, const BBox& box, double d) {
        PolygonSet near;
        for (std::size_t k = 0; k < shapes.size(); ++k)
          if (bbox_overlaps(grown_box(box, d), boxes[k]))
            near.insert(near.end(), shapes[k].begin(), shapes[k].end());
        return polygons_area(subtract_polygons(opening, offset_polygons(near, d, true))) > 1e-9;
      };
      for (const StencilAperture& a : openings) {
        if (a.outline.empty()) continue;
        SCOPED_TRACE(fmt::format("pad #{}", a.pad.id));
        const BBox box = polygons_bbox(a.outline);
        bool touches = false;
        for (const BBox& b : boxes) touches = touches || bbox_overlaps(b, box);
        const auto it = found.find(a.pad.id);
        if (it == found.end()) {
          if (touches) {
            EXPECT_FALSE(reach_beyond(a.outline, box, tol + 1e-4));
          }
          continue;
        }
        EXPECT_GT(it->second, tol);
        EXPECT_TRUE(reach_beyond(a.outline, box, it->second - 1e-3));
        // The value is how far the outline reaches: its points every 2 µm against the
        // composed mask. Only an outline within the tolerance leaves it to a part inside,
        // measured on offsets (arcs in steps of 0.15 rad: up to 0.3 % more).
        const double along = outline_reach(a.outline, shapes, boxes, it->second + 0.01);
        if (along > tol + 1e-3) {
          EXPECT_NEAR(it->second, along, 2e-3);
        } else {
          EXPECT_FALSE(reach_beyond(a.outline, box, it->second * 1.003 + 1e-3));
        }
      }
    }
  }
}

}  // namespace
}  // namespace kv
