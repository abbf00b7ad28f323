#include "output/gerber_writer.h"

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

void region(std::string& out, const WrittenRing& ring) {
  if (ring.nm.size() < 3) return;
  out += "G36*\n";
  fmt::format_to(std::back_inserter(out), "X{}Y{}D02*\n", ring.nm[0].first, ring.nm[0].second);
  for (std::size_t i = 1; i < ring.nm.size(); ++i) {
    fmt::format_to(std::back_inserter(out), "X{}Y{}D01*\n", ring.nm[i].first, ring.nm[i].second);
  }
  fmt::format_to(std::back_inserter(out), "X{}Y{}D01*\n", ring.nm[0].first, ring.nm[0].second);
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

GerberText build_stencil_gerber(const StencilLayout& layout, LayerSide side,
                                std::string_view project_id, StencilFunction function) {
  const double k = layout.kerf > 0.0 ? layout.kerf : 0.0;

  // 1. Classify the copies (in parallel: the kerf offsets are the costly part), then collect
  // them in layout order.
  struct Classified {
    std::optional<std::pair<ApertureKey, Point>> flash;
    std::optional<RegionGroup> group;
    std::vector<WrittenRing> plain;
  };
  std::vector<Classified> classified(layout.copies.size());
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, layout.copies.size(), 64),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          classified[i] = [&]() -> Classified {
            const PlacedAperture& copy = layout.copies[i];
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
              // Only clockwise rings: an opening drawn the other way round, not a lone hole
              // (a clear region would erase other openings instead of opening this one).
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
          }();
        }
      });
  std::map<ApertureKey, std::vector<Point>> flashes;
  std::vector<RegionGroup> groups;
  std::vector<WrittenRing> plain;
  for (Classified& c : classified) {
    if (c.flash) {
      flashes[c.flash->first].push_back(c.flash->second);
    } else if (c.group) {
      groups.push_back(std::move(*c.group));
    } else {
      for (WrittenRing& w : c.plain) plain.push_back(std::move(w));
    }
  }
  classified.clear();

  GerberText result;
  std::string& out = result.text;
  out.reserve(layout.copies.size() * 128 + 2048);
  const char* side_code = side == LayerSide::Bottom ? "Bot" : "Top";

  // 2. Header.
  out += "%TF.GenerationSoftware,Orvanta,Orvanta,1.0*%\n";
  if (!project_id.empty()) {
    fmt::format_to(std::back_inserter(out), "%TF.ProjectId,{},,*%\n",
                   x2_attribute_text(project_id));
  }
  fmt::format_to(std::back_inserter(out), "%TF.FileFunction,{},{}*%\n",
                 function == StencilFunction::Glue ? "Glue" : "Paste", side_code);
  out += "%TF.FilePolarity,Positive*%\n";
  fmt::format_to(std::back_inserter(out), "G04 Orvanta stencil apertures ({}), mm, kerf {:.6f} mm{}*\n",
                 side_code, k, layout.mirrored ? ", mirrored" : "");
  out += "%FSLAX46Y46*%\n%MOMM*%\n%LPD*%\nG01*\n";

  // 3. Aperture table in key order, D codes from 10.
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

  GerberExpectation& expected = result.expected;
  std::vector<ImageUnit> units;  // what each opening contributes to the image
  units.reserve(groups.size() + plain.size() + layout.copies.size());
  auto expect = [&](const Ring& mm, Polarity polarity, bool flash) {
    expected.objects.push_back({ring_bbox(mm), std::abs(ring_signed_area(mm)), polarity, flash});
    if (polarity == Polarity::Dark) ++expected.dark_count;
  };

  // 4. Region groups: the outers dark, then the holes clear.
  for (const RegionGroup& g : groups) {
    for (const WrittenRing& r : g.outers) {
      region(out, r);
      expect(r.mm, Polarity::Dark, false);
    }
    out += "%LPC*%\n";
    for (const WrittenRing& r : g.holes) {
      region(out, r);
      expect(r.mm, Polarity::Clear, false);
    }
    out += "%LPD*%\n";
    units.push_back(ImageUnit{mm_rings(g.outers), mm_rings(g.holes)});
  }
  // 5. Plain regions.
  for (const WrittenRing& r : plain) {
    region(out, r);
    expect(r.mm, Polarity::Dark, false);
    units.push_back(ImageUnit{{r.mm}, {}});
  }
  // 6. Flashes, key by key.
  for (const auto& [key, positions] : flashes) {
    fmt::format_to(std::back_inserter(out), "D{}*\n", d_codes[key]);
    const Ring shape = key_ring(key);
    for (const Point& p : positions) {
      const std::int64_t x = gerber_coordinate(p.x);
      const std::int64_t y = gerber_coordinate(p.y);
      fmt::format_to(std::back_inserter(out), "X{}Y{}D03*\n", x, y);
      Ring placed = shape;
      const double px = static_cast<double>(x) / 1e6, py = static_cast<double>(y) / 1e6;
      for (Point& q : placed) q = {q.x + px, q.y + py};
      expect(placed, Polarity::Dark, true);
      units.push_back(ImageUnit{{std::move(placed)}, {}});
    }
  }
  // 7. End of file.
  out += "M02*\n";
  expected.area = image_area(units);
  return result;
}

kv::expected<GerberCheck, std::string> write_stencil_gerber(const std::filesystem::path& path,
                                                            const StencilLayout& layout,
                                                            LayerSide side,
                                                            std::string_view project_id,
                                                            StencilFunction function) {
  GerberText file = build_stencil_gerber(layout, side, project_id, function);
  if (auto w = write_file_atomic(path, file.text); !w) return kv::unexpected(w.error());
  auto layer = parse_gerber_file(path);
  if (!layer) return kv::unexpected(layer.error().message);
  return check_gerber_readback(*layer, file.expected, file_name_text(path));
}

}  // namespace kv
