#include "output/gerber_writer.h"

#include <fmt/compile.h>
#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

#include "core/geometry/kernel.h"
#include "core/gerber/parser.h"
#include "output/image_area.h"
#include "output/kerf.h"
#include "output/opening_count.h"
#include "platform/atomic_file.h"
#include "platform/fs.h"

namespace kv {

namespace {

// Standard aperture of the flashes: kind (0 circle, 1 rectangle, 2 obround) and sizes in
// units of 0.1 µm; flashes whose sizes agree at that resolution share one D code.
struct ApertureKey {
  int kind = 0;
  std::int64_t size1 = 0;  // diameter or width
  std::int64_t size2 = 0;  // height; 0 for a circle
  auto operator<=>(const ApertureKey&) const = default;
};

std::int64_t round_saturated(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9.2e18;
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::round(v));  // std::round: half away from zero
}

std::int64_t key_size(double mm) { return round_saturated(mm * 10000.0); }
double key_mm(std::int64_t v) { return static_cast<double>(v) / 10000.0; }

// The aperture's shape at the origin, as our reader builds it from the written definition.
Ring key_ring(const ApertureKey& k) {
  switch (k.kind) {
    case 0:
      return circle_polygon(0, 0, key_mm(k.size1));
    case 1:
      return rect_ring(0, 0, key_mm(k.size1), key_mm(k.size2));
    default:
      return obround_ring(0, 0, key_mm(k.size1), key_mm(k.size2));
  }
}

// A ring as written: coordinates in nanometres, and the same points in mm as they read back.
struct WrittenRing {
  std::vector<std::pair<std::int64_t, std::int64_t>> nm;
  Ring mm;
};

WrittenRing round_ring(const Ring& ring) {
  WrittenRing w;
  w.nm.reserve(ring.size());
  w.mm.reserve(ring.size());
  for (const Point& p : ring) {
    const std::int64_t x = gerber_coordinate(p.x);
    const std::int64_t y = gerber_coordinate(p.y);
    w.nm.emplace_back(x, y);
    w.mm.push_back({static_cast<double>(x) / 1e6, static_cast<double>(y) / 1e6});
  }
  return w;
}

// Rings that still enclose something once rounded to the file's grid.
std::vector<WrittenRing> written_rings(const PolygonSet& rings) {
  std::vector<WrittenRing> out;
  out.reserve(rings.size());
  for (const Ring& r : rings) {
    WrittenRing w = round_ring(r);
    if (w.mm.size() >= 3 && ring_signed_area(w.mm) != 0.0) out.push_back(std::move(w));
  }
  return out;
}

// One coordinate block "X{x}Y{y}D0{op}*".
void coordinate(std::string& out, std::int64_t x, std::int64_t y, int op) {
  char buf[64];
  char* end = fmt::format_to(buf, FMT_COMPILE("X{}Y{}D0{}*\n"), x, y, op);
  out.append(buf, end);
}

void region(std::string& out, const WrittenRing& ring) {
  if (ring.nm.size() < 3) return;
  out += "G36*\n";
  coordinate(out, ring.nm[0].first, ring.nm[0].second, 2);
  for (std::size_t i = 1; i < ring.nm.size(); ++i) {
    coordinate(out, ring.nm[i].first, ring.nm[i].second, 1);
  }
  coordinate(out, ring.nm[0].first, ring.nm[0].second, 1);
  out += "G37*\n";
}

struct RegionGroup {
  std::vector<WrittenRing> outers;
  std::vector<WrittenRing> holes;
};

PolygonSet mm_rings(const std::vector<WrittenRing>& rings) {
  PolygonSet out;
  out.reserve(rings.size());
  for (const WrittenRing& r : rings) out.push_back(r.mm);
  return out;
}

bool interiors_overlap(const BBox& a, const BBox& b) {
  return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
}

// Groups whose holes overlap the opening of an earlier group.
std::vector<bool> groups_needing_cut_ins(const std::vector<RegionGroup>& groups) {
  std::vector<bool> out(groups.size(), false);
  if (groups.size() < 2) return out;
  std::vector<BBox> boxes;
  boxes.reserve(groups.size());
  for (const RegionGroup& g : groups) boxes.push_back(polygons_bbox(mm_rings(g.outers)));
  for (std::size_t g = 1; g < groups.size(); ++g) {
    for (const WrittenRing& h : groups[g].holes) {
      const BBox hb = ring_bbox(h.mm);
      for (std::size_t e = 0; e < g && !out[g]; ++e) out[g] = interiors_overlap(hb, boxes[e]);
      if (out[g]) break;
    }
  }
  return out;
}

bool ring_contains(const Ring& ring, Point p) {
  int winding = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Point a = ring[i], b = ring[(i + 1) % ring.size()];
    const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y && b.y > p.y && cross > 0) ++winding;
    if (a.y > p.y && b.y <= p.y && cross < 0) --winding;
  }
  return winding != 0;
}

// Every outer ring of the group with its holes joined in by zero-width cuts: from the outer
// vertex nearest to a hole's first point into the hole, once around it, and back.
std::vector<WrittenRing> cut_in_regions(const RegionGroup& g) {
  std::vector<std::vector<std::size_t>> holes_of(g.outers.size());
  for (std::size_t h = 0; h < g.holes.size(); ++h) {
    std::size_t owner = 0;
    for (std::size_t o = 0; o < g.outers.size(); ++o) {
      if (ring_contains(g.outers[o].mm, g.holes[h].mm.front())) {
        owner = o;
        break;
      }
    }
    holes_of[owner].push_back(h);
  }
  std::vector<WrittenRing> out;
  for (std::size_t o = 0; o < g.outers.size(); ++o) {
    const WrittenRing& outer = g.outers[o];
    if (holes_of[o].empty()) {
      out.push_back(outer);
      continue;
    }
    // Start at the outer vertex nearest to the first hole, so that its cut is short.
    const Point target = g.holes[holes_of[o].front()].mm.front();
    std::size_t start = 0;
    double best = INFINITY;
    for (std::size_t i = 0; i < outer.mm.size(); ++i) {
      const double d = std::hypot(outer.mm[i].x - target.x, outer.mm[i].y - target.y);
      if (d < best) {
        best = d;
        start = i;
      }
    }
    WrittenRing r;
    auto push = [&](const WrittenRing& from, std::size_t i) {
      r.nm.push_back(from.nm[i]);
      r.mm.push_back(from.mm[i]);
    };
    for (std::size_t k = 0; k < outer.mm.size(); ++k) push(outer, (start + k) % outer.mm.size());
    for (const std::size_t h : holes_of[o]) {
      push(outer, start);
      const WrittenRing& hole = g.holes[h];
      for (std::size_t k = 0; k < hole.mm.size(); ++k) push(hole, k);
      push(hole, 0);
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

std::int64_t gerber_coordinate(double mm) { return round_saturated(mm * 1e6); }

std::string x2_attribute_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '%' && c != '*' && c != ',') out.push_back(c);
  }
  return out;
}

void write_gerber_region(std::string& out, const Ring& ring) { region(out, round_ring(ring)); }

namespace {

// The copies of a layout sorted by how they are written, in layout order.
struct SortedCopies {
  std::map<ApertureKey, std::vector<Point>> flashes;
  std::vector<RegionGroup> groups;
  std::vector<WrittenRing> plain;
  std::size_t openings = 0;
};

struct Classified {
  std::optional<std::pair<ApertureKey, Point>> flash;
  std::optional<RegionGroup> group;
  std::vector<WrittenRing> plain;
};

Classified classify_copy(const PlacedAperture& copy, double k) {
  Classified c;
  if (copy.circle) {
    const double r = copy.circle_radius - k / 2;
    if (r > 0.0) {
      c.flash.emplace(ApertureKey{0, key_size(2 * r), 0}, *copy.circle);
      return c;
    }
  }
  if (copy.rect) {
    const double w = copy.rect->width - k;
    const double h = copy.rect->height - k;
    if (w > 0.0 && h > 0.0) {
      c.flash.emplace(ApertureKey{copy.rect->obround ? 2 : 1, key_size(w), key_size(h)},
                      copy.rect->center);
      return c;
    }
  }
  const PolygonSet rings = shrink_for_kerf(copy.outline, k);
  PolygonSet outers = collect_outer_rings(rings);
  PolygonSet holes = collect_hole_rings(rings);
  if (outers.empty() && !holes.empty()) {
    // Only clockwise rings: an opening drawn the other way round, not a lone hole (a clear
    // region would erase other openings instead of opening this one).
    for (Ring& h : holes) std::reverse(h.begin(), h.end());
    outers.swap(holes);
  }
  if (!holes.empty()) {
    RegionGroup g{written_rings(outers), written_rings(holes)};
    if (!g.outers.empty()) c.group = std::move(g);
  } else {
    c.plain = written_rings(outers);
  }
  return c;
}

// Classifies the copies in parallel (the kerf offsets are the costly part), then collects
// them in layout order.
SortedCopies sort_copies(const StencilLayout& layout, double k) {
  std::vector<Classified> classified(layout.copies.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layout.copies.size(), 64),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        classified[i] = classify_copy(layout.copies[i], k);
                      }
                    });
  SortedCopies sorted;
  for (Classified& c : classified) {
    if (c.flash || c.group || !c.plain.empty()) ++sorted.openings;
    if (c.flash) {
      sorted.flashes[c.flash->first].push_back(c.flash->second);
    } else if (c.group) {
      sorted.groups.push_back(std::move(*c.group));
    } else {
      for (WrittenRing& w : c.plain) sorted.plain.push_back(std::move(w));
    }
  }
  return sorted;
}

// About the most bytes the file takes (coordinates below 10 m), so that its text is allocated
// once: a coordinate block is at most 29 bytes, a region adds its G36/G37 lines.
std::size_t text_size_hint(const SortedCopies& sorted) {
  constexpr std::size_t kBlock = 29, kRegion = 12;
  std::size_t bytes = 4096 + 48 * sorted.flashes.size();
  for (const auto& [key, positions] : sorted.flashes) bytes += positions.size() * kBlock;
  auto rings = [&](const std::vector<WrittenRing>& list) {
    for (const WrittenRing& r : list) bytes += r.nm.size() * kBlock + kRegion;
  };
  for (const RegionGroup& g : sorted.groups) {
    rings(g.outers);
    rings(g.holes);
    bytes += 16 + g.holes.size() * 3 * kBlock;  // polarity switches, or the cut-ins' extra points
  }
  rings(sorted.plain);
  return bytes;
}

void put_header(std::string& out, const StencilLayout& layout, const char* side_code,
                std::string_view project_id, StencilFunction function, double k) {
  out += "%TF.GenerationSoftware,Orvanta,Orvanta,1.0*%\n";
  if (!project_id.empty()) {
    fmt::format_to(std::back_inserter(out), "%TF.ProjectId,{},,*%\n",
                   x2_attribute_text(project_id));
  }
  fmt::format_to(std::back_inserter(out), "%TF.FileFunction,{},{}*%\n",
                 function == StencilFunction::Glue ? "Glue" : "Paste", side_code);
  out += "%TF.FilePolarity,Positive*%\n";
  fmt::format_to(std::back_inserter(out),
                 "G04 Orvanta stencil apertures ({}), mm, kerf {:.6f} mm{}*\n", side_code, k,
                 layout.mirrored ? ", mirrored" : "");
  out += "%FSLAX46Y46*%\n%MOMM*%\n%LPD*%\nG01*\n";
}

// The aperture table in key order, D codes from 10; returns the code of each key.
std::map<ApertureKey, int> put_aperture_table(
    std::string& out, const std::map<ApertureKey, std::vector<Point>>& flashes) {
  std::map<ApertureKey, int> d_codes;
  int next_code = 10;
  for (const auto& [key, positions] : flashes) {
    d_codes[key] = next_code;
    if (key.kind == 0) {
      fmt::format_to(std::back_inserter(out), "%ADD{}C,{:.6f}*%\n", next_code, key_mm(key.size1));
    } else {
      fmt::format_to(std::back_inserter(out), "%ADD{}{},{:.6f}X{:.6f}*%\n", next_code,
                     key.kind == 1 ? "R" : "O", key_mm(key.size1), key_mm(key.size2));
    }
    ++next_code;
  }
  return d_codes;
}

// What the file is written to hold: the expectation of the read-back check and what each
// opening contributes to the image.
struct Written {
  GerberExpectation& expected;
  std::vector<ImageUnit>& units;

  void expect(const Ring& mm, Polarity polarity, bool flash) {
    expected.objects.push_back({ring_bbox(mm), std::abs(ring_signed_area(mm)), polarity, flash});
    expected.outline_length += ring_perimeter(mm);
    if (polarity == Polarity::Dark) ++expected.dark_count;
  }
};

// The outers dark, then the holes clear. A clear hole erases everything drawn before it, so
// a group whose hole would reach into an earlier group's opening is written instead as dark
// regions whose contours run out to each hole and around it (a cut-in), which opens the same
// area and clears nothing.
void put_region_groups(std::string& out, const std::vector<RegionGroup>& groups, Written& w) {
  const std::vector<bool> cut_in = groups_needing_cut_ins(groups);
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    const RegionGroup& g = groups[gi];
    if (cut_in[gi]) {
      for (const WrittenRing& r : cut_in_regions(g)) {
        region(out, r);
        w.expect(r.mm, Polarity::Dark, false);
      }
    } else {
      for (const WrittenRing& r : g.outers) {
        region(out, r);
        w.expect(r.mm, Polarity::Dark, false);
      }
      out += "%LPC*%\n";
      for (const WrittenRing& r : g.holes) {
        region(out, r);
        w.expect(r.mm, Polarity::Clear, false);
      }
      out += "%LPD*%\n";
    }
    w.units.push_back(ImageUnit{.dark = mm_rings(g.outers), .clear = mm_rings(g.holes)});
  }
}

void put_plain_regions(std::string& out, const std::vector<WrittenRing>& plain, Written& w) {
  for (const WrittenRing& r : plain) {
    region(out, r);
    w.expect(r.mm, Polarity::Dark, false);
    w.units.push_back(ImageUnit{.dark = {r.mm}});
  }
}

// Flashes key by key, each flash point on the file's grid. `shapes` keeps each key's ring for
// the image units.
void put_flashes(std::string& out, const std::map<ApertureKey, std::vector<Point>>& flashes,
                 const std::map<ApertureKey, int>& d_codes, std::map<ApertureKey, Ring>& shapes,
                 Written& w) {
  for (const auto& [key, positions] : flashes) {
    fmt::format_to(std::back_inserter(out), "D{}*\n", d_codes.at(key));
    const Ring& shape = shapes.emplace(key, key_ring(key)).first->second;
    for (const Point& p : positions) {
      const std::int64_t x = gerber_coordinate(p.x);
      const std::int64_t y = gerber_coordinate(p.y);
      coordinate(out, x, y, 3);
      Ring placed = shape;
      const double px = static_cast<double>(x) / 1e6, py = static_cast<double>(y) / 1e6;
      for (Point& q : placed) q = {q.x + px, q.y + py};
      w.expect(placed, Polarity::Dark, true);
      w.units.push_back(ImageUnit{.shape = &shape, .at = {px, py}});
    }
  }
}

}  // namespace

GerberText build_stencil_gerber(const StencilLayout& layout, LayerSide side,
                                std::string_view project_id, StencilFunction function) {
  const double k = layout.kerf > 0.0 ? layout.kerf : 0.0;
  const SortedCopies sorted = sort_copies(layout, k);
  GerberText result;
  result.openings = sorted.openings;

  std::string& out = result.text;
  out.reserve(text_size_hint(sorted));
  const char* side_code = side == LayerSide::Bottom ? "Bot" : "Top";
  put_header(out, layout, side_code, project_id, function, k);
  const std::map<ApertureKey, int> d_codes = put_aperture_table(out, sorted.flashes);

  std::vector<ImageUnit> units;
  units.reserve(sorted.groups.size() + sorted.plain.size() + layout.copies.size());
  Written written{result.expected, units};
  put_region_groups(out, sorted.groups, written);
  put_plain_regions(out, sorted.plain, written);
  std::map<ApertureKey, Ring> shapes;
  put_flashes(out, sorted.flashes, d_codes, shapes, written);
  out += "M02*\n";
  result.expected.area = image_area(units);
  return result;
}

kv::expected<GerberCheck, std::string> write_stencil_gerber(const std::filesystem::path& path,
                                                            const StencilLayout& layout,
                                                            LayerSide side,
                                                            std::string_view project_id,
                                                            StencilFunction function) {
  GerberText file = build_stencil_gerber(layout, side, project_id, function);
  if (auto m = opening_count_mismatch(file.openings, layout.copies.size())) {
    return kv::unexpected(std::move(*m));
  }
  return write_gerber_text(path, std::move(file));
}

kv::expected<GerberCheck, std::string> write_gerber_text(const std::filesystem::path& path,
                                                         GerberText file) {
  if (auto w = write_file_atomic(path, file.text); !w) return kv::unexpected(w.error());
  std::string().swap(file.text);  // the check reads the file as written on disk
  auto layer = parse_gerber_file(path);
  if (!layer) return kv::unexpected(layer.error().message);
  return check_gerber_readback(*layer, file.expected, file_name_text(path));
}

}  // namespace kv
