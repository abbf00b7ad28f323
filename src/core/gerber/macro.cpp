// Aperture-macro definition and instantiation: assignments, comments and the primitives
// circle, vector line, centre line, lower-left line, outline, polygon, moire and thermal.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/geometry/kernel.h"
#include "core/gerber/limits.h"
#include "core/gerber/macro.h"
#include "core/gerber/text_cut.h"
#include "platform/text.h"

namespace kv {

namespace {

// Turns aperture-macro text into polygons. Parsing only splits the text into statements;
// instantiation then walks them in order, so an assignment affects the statements after it and a
// primitive acts on the area built before it. Each primitive has its parameters evaluated, is
// checked against the point budget, built as rings, tested for finite coordinates, and then added
// to, cut from or toggled in one working result. Additions wait in a batch that must be united
// before a cut or toggle and once more at the end. Sizes and coordinates stay in the unit of the
// parameters throughout.
std::optional<std::int32_t> parse_int32(std::string_view s) {
  // from_chars accepts a minus sign but no plus, so the plus is taken off first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::int32_t v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must fill the whole text: "21" reads, while "21a" or a value beyond 32 bits gives
  // nothing.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Truncation toward zero with saturation; NaN gives 0.
std::int32_t to_int32(double v) {
  // Converting a double that is NaN or out of range to an integer is undefined in C++, so these
  // cases are settled before the cast.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Integer part as a count; negative and NaN give 0, values past the cap report it.
std::uint64_t to_count(double v) {
  // Written as a negated comparison so that NaN lands here too. A fraction is cut off: 3.9 counts
  // as 3 and 0.9 as 0.
  if (!(v > 0.0)) return 0;
  if (v >= 1e18) return static_cast<std::uint64_t>(1e18);
  return static_cast<std::uint64_t>(v);
}

// The centre of rotation is the macro's origin, not the primitive's own centre: a circle centred
// at (1, 0) and turned by 90 degrees ends up at (0, 1).
void rotate_in_place(PolygonSet& set, double degrees) {
  // Skipping the zero angle keeps the coordinates exactly as they were computed.
  if (degrees == 0.0) return;
  const double r = degrees * 0.017453292519943295;
  const double c = std::cos(r), s = std::sin(r);
  for (Ring& ring : set)
    for (Point& p : ring) p = Point{p.x * c - p.y * s, p.x * s + p.y * c};
}

// Meant for rings that stand alone. On a result with holes it would turn the hole rings as well,
// and they would no longer count as holes.
void orient_ccw(Ring& r) {
  if (ring_signed_area(r) < 0.0) std::reverse(r.begin(), r.end());
}

std::uint64_t point_count(const PolygonSet& set) {
  std::uint64_t n = 0;
  for (const Ring& r : set) n += r.size();
  return n;
}

bool all_finite(const PolygonSet& set) {
  for (const Ring& r : set)
    for (const Point& p : r)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// The area covered by exactly one of the two sets: each difference leaves out the overlap, so the
// two parts can be united without bringing it back.
PolygonSet xor_polygons(const PolygonSet& a, const PolygonSet& b) {
  return union_polygons(subtract_polygons(a, b), subtract_polygons(b, a));
}

// The working result of one instantiation. Consecutive additive primitives are collected and
// united in one go; each collected primitive covers its area exactly once (simple rings turned
// counter-clockwise, composite shapes already united), so one union of the batch equals the
// union of them one by one.
struct Working {
  // The area so far is `result` together with `pending`; `result` alone is complete only right
  // after a flush.
  PolygonSet result;
  PolygonSet pending;

  void flush() {
    if (pending.empty()) return;
    result = union_polygons(result, pending);
    pending.clear();
  }
  void add(PolygonSet p) {
    for (Ring& r : p) pending.push_back(std::move(r));
  }
  // The flush comes first because a cut applies to everything added before it. With nothing there
  // yet the cut is dropped, and shapes added later are not affected by it.
  void remove(const PolygonSet& p) {
    flush();
    if (result.empty()) return;
    result = subtract_polygons(result, p);
  }
  // Flushes for the same reason as a cut. On an empty result the exclusive-or is just the shape
  // itself, so the first toggled primitive acts like an added one.
  void toggle(PolygonSet p) {
    flush();
    if (result.empty()) {
      result = std::move(p);
      return;
    }
    result = xor_polygons(result, p);
  }
};

struct Builder {
  const ApertureMacro& macro;
  std::vector<std::string>& warnings;

  void warn(std::string_view message) {
    warnings.push_back(fmt::format("孔径宏 {}: {}", macro.name, message));
  }
};

// Lets a statement leave out trailing parameters: a circle without its fifth value is simply not
// rotated. The index counts from the value after the primitive code, so for most codes 1 is the
// exposure.
double param(const std::vector<double>& v, std::size_t k) {  // 1-based, 0 when missing
  return k >= 1 && k <= v.size() ? v[k - 1] : 0.0;
}

// Counter-clockwise only if x0 < x1 and y0 < y1. A single negative width or height reverses the
// direction, which is why callers orient the ring afterwards.
Ring rect_from_corners(double x0, double y0, double x1, double y1) {
  return Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The primitive's polygons before exposure, or nothing when it produces nothing.
// `simple` is set when the result is a list of simple rings that still need orienting.
std::optional<PolygonSet> build_primitive(Builder& b, std::int32_t code,
                                          const std::vector<double>& v, bool& simple) {
  simple = true;
  switch (code) {
    case 1: {
      PolygonSet s{circle_polygon(param(v, 3), param(v, 4), param(v, 2))};
      rotate_in_place(s, param(v, 5));
      return s;
    }
    case 2:
    case 20: {
      const double w = param(v, 2);
      const double sx = param(v, 3), sy = param(v, 4), ex = param(v, 5), ey = param(v, 6);
      const double len = std::hypot(ex - sx, ey - sy);
      // Without a length there is no direction to take a normal from, and the divisions below
      // would be by zero.
      if (w == 0.0 || len == 0.0) return std::nullopt;
      // (nx, ny) is the line's normal at half its width. For width 2 from (0, 0) to (10, 0) it is
      // (0, 1), giving the corners (0, 1), (10, 1), (10, -1), (0, -1). That ring runs clockwise
      // and relies on being oriented later.
      const double nx = (w / 2.0) * (-(ey - sy)) / len;
      const double ny = (w / 2.0) * (ex - sx) / len;
      PolygonSet s{
          Ring{{sx + nx, sy + ny}, {ex + nx, ey + ny}, {ex - nx, ey - ny}, {sx - nx, sy - ny}}};
      rotate_in_place(s, param(v, 7));
      return s;
    }
    case 21: {
      const double w = param(v, 2), h = param(v, 3), cx = param(v, 4), cy = param(v, 5);
      PolygonSet s{rect_from_corners(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2)};
      rotate_in_place(s, param(v, 6));
      return s;
    }
    case 22: {
      const double w = param(v, 2), h = param(v, 3), x = param(v, 4), y = param(v, 5);
      PolygonSet s{rect_from_corners(x, y, x + w, y + h)};
      rotate_in_place(s, param(v, 6));
      return s;
    }
    case 4: {
      // The count excludes the start point, so n + 1 points follow. With n = 4 they take
      // parameters 3 to 12 and the rotation is parameter 13, that is 2n + 5.
      const std::uint64_t n = to_count(param(v, 2));
      if (n > kMaxOutlineVertices) {
        b.warn(fmt::format("轮廓图元的顶点数 {} 超过上限 {}，图元被跳过", n, kMaxOutlineVertices));
        return std::nullopt;
      }
      Ring ring;
      ring.reserve(n + 1);
      for (std::uint64_t i = 0; i <= n; ++i)
        ring.push_back(Point{param(v, 3 + 2 * i), param(v, 4 + 2 * i)});
      // A closing point equal to the first would be a duplicate vertex. If the outline does not
      // end where it began, the point stays and the ring closes by itself.
      if (ring.size() >= 2 && ring.back() == ring.front()) ring.pop_back();
      PolygonSet s{std::move(ring)};
      rotate_in_place(s, param(v, 2 * n + 5));
      if (!all_finite(s)) return s;  // rejected by the caller
      simple = false;
      // An outline may cross itself, so it goes through a union, whose result can have several
      // rings and must not be oriented again.
      return union_polygons(s, {});
    }
    case 5: {
      std::uint64_t n = to_count(param(v, 2));
      if (n > kMaxPolygonVertices) {
        b.warn(
            fmt::format("多边形图元的顶点数 {} 超过上限 {}，按上限处理", n, kMaxPolygonVertices));
        n = kMaxPolygonVertices;
      }
      PolygonSet s{
          regular_polygon(param(v, 3), param(v, 4), param(v, 5), static_cast<int>(n), 0.0)};
      rotate_in_place(s, param(v, 6));
      return s;
    }
    case 6: {
      const double cx = param(v, 1), cy = param(v, 2);
      double d = param(v, 3);
      const double thickness = param(v, 4), gap = param(v, 5);
      std::uint64_t max_rings = v.size() >= 6 ? to_count(v[5]) : 0;
      // With a step that is not positive the diameter would never shrink, and the same or ever
      // larger rings would be drawn up to the count. The negated test also catches NaN.
      if (max_rings > 1 && !(thickness + gap > 0.0)) {
        b.warn("莫尔图元的环宽与间距之和不为正，只画第一个环");
        max_rings = 1;
      }
      if (max_rings > kMaxMoireRings) {
        // Only worth a word when the rings would really go on past the bound.
        if (d - 2.0 * static_cast<double>(kMaxMoireRings) * (thickness + gap) > 0.0)
          b.warn(fmt::format("莫尔图元的环数超过上限 {}，其余环被省略", kMaxMoireRings));
        max_rings = kMaxMoireRings;
      }
      PolygonSet rings;
      // Ends at the ring count or when the diameter is used up. With diameter 10, thickness 1 and
      // gap 1 the rings run 10 to 8 and 6 to 4, then a full disc of 2, since its inner diameter is
      // 0; the next diameter, -2, stops the loop even if more rings were asked for.
      for (std::uint64_t made = 0; made < max_rings && d > 0.0; ++made) {
        PolygonSet ring{circle_polygon(cx, cy, d)};
        const double inner = d - 2.0 * thickness;
        if (inner > 0.0) ring = subtract_polygons(ring, PolygonSet{circle_polygon(cx, cy, inner)});
        rings.insert(rings.end(), ring.begin(), ring.end());
        d -= 2.0 * (thickness + gap);
      }
      const double ct = param(v, 7), cl = param(v, 8);
      PolygonSet cross{rect_from_corners(cx - cl / 2, cy - ct / 2, cx + cl / 2, cy + ct / 2),
                       rect_from_corners(cx - ct / 2, cy - cl / 2, cx + ct / 2, cy + cl / 2)};
      // The two bars are oriented here because the caller leaves composite shapes as they are.
      for (Ring& r : cross) orient_ccw(r);
      // Rings are disjoint annuli (or discs); the cross is added on top of them.
      PolygonSet all = union_polygons(rings, cross);
      rotate_in_place(all, param(v, 9));
      simple = false;
      return all;
    }
    case 7: {
      const double cx = param(v, 1), cy = param(v, 2), outer = param(v, 3), inner = param(v, 4);
      const double gap = param(v, 5);
      PolygonSet annulus = subtract_polygons(PolygonSet{circle_polygon(cx, cy, outer)},
                                             PolygonSet{circle_polygon(cx, cy, inner)});
      // Each bar is 2 x outer long, twice the ring's diameter in reach, so it cuts through both
      // sides of the ring and leaves four separate arcs.
      PolygonSet cross{rect_from_corners(cx - outer, cy - gap / 2, cx + outer, cy + gap / 2),
                       rect_from_corners(cx - gap / 2, cy - outer, cx + gap / 2, cy + outer)};
      for (Ring& r : cross) orient_ccw(r);
      PolygonSet s = annulus.empty() ? PolygonSet{} : subtract_polygons(annulus, cross);
      rotate_in_place(s, param(v, 6));
      simple = false;
      return s;
    }
    default:
      return std::nullopt;
  }
}

// Has to list the same codes as build_primitive: one missing here is reported as unknown and never
// built.
bool known_code(std::int32_t code) {
  switch (code) {
    case 1:
    case 2:
    case 20:
    case 21:
    case 22:
    case 4:
    case 5:
    case 6:
    case 7:
      return true;
    default:
      return false;
  }
}

// Rough upper bound of the points a primitive makes, checked before it is built.
std::uint64_t expected_points(std::int32_t code, const std::vector<double>& v) {
  switch (code) {
    case 4:
      return std::min<std::uint64_t>(to_count(param(v, 2)), kMaxOutlineVertices) + 1;
    case 5:
      return std::min<std::uint64_t>(to_count(param(v, 2)), kMaxPolygonVertices) + 3;
    case 6:
      return 1440 * std::min<std::uint64_t>(v.size() >= 6 ? to_count(v[5]) : 0, kMaxMoireRings) + 8;
    case 7:
      return 1448;
    case 1:
      return 720;
    default:
      return 4;
  }
}

}  // namespace

// Splits at each '*' and skips empty pieces. "AMRING*1,1,$1,0,0*" gives the name "RING" and one
// body statement, "1,1,$1,0,0". Statements are not checked here; errors in them show up at
// instantiation.
ApertureMacro parse_macro_definition(std::string_view text) {
  ApertureMacro m;
  bool first = true;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('*', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trim(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    if (first) {
      // The first two characters are dropped without a look, so the text must still carry its
      // "AM". With nothing after them the name is empty.
      m.name = piece.size() > 2 ? std::string(piece.substr(2)) : std::string();
      first = false;
    } else {
      m.body.emplace_back(piece);
    }
  }
  return m;
}

// Errors stay local: a statement that cannot be used is skipped and the rest still runs. Without a
// budget the total number of points is not limited, only the bounds within each primitive.
PolygonSet instantiate_aperture_macro(const ApertureMacro& macro, std::span<const double> params,
                                      std::vector<std::string>& warnings, MacroBudget* budget) {
  MacroVariables vars;
  // The bound keeps i + 1 inside the 32-bit variable number.
  for (std::size_t i = 0; i < params.size() && i < 0x7FFFFFFF; ++i)
    vars[static_cast<std::int32_t>(i + 1)] = params[i];
  Builder b{macro, warnings};
  Working w;
  std::vector<double> values;
  for (const std::string& statement : macro.body) {
    const std::string_view st = statement;
    if (st.empty()) continue;
    if (st.front() == '$') {
      const std::size_t eq = st.find('=');
      if (eq == std::string_view::npos) continue;
      const auto number = parse_int32(trim(st.substr(1, eq - 1)));
      if (!number) continue;
      const auto value = parse_macro_expression_entry(st.substr(eq + 1), vars);
      if (!value) continue;
      // Overwrites a parameter of the same number. With $1 = 2, the statement "$2=$1/2" sets $2 to
      // 1 for the statements that follow.
      vars[*number] = *value;
      continue;
    }
    // Comments are free text, so they must be passed over before anything is read as an
    // expression.
    if (st == "0" || (st.size() > 1 && st[0] == '0' && (st[1] == ' ' || st[1] == ','))) continue;

    const std::size_t comma = st.find(',');
    const auto code = parse_int32(trim(st.substr(0, comma)));
    if (!code) continue;
    values.clear();
    bool failed = false;
    if (comma != std::string_view::npos) {
      std::size_t start = comma + 1;
      for (;;) {
        // An empty piece, as after a trailing comma, is not taken as 0: it fails as an expression
        // and the primitive is skipped.
        std::size_t end = st.find(',', start);
        const bool last = end == std::string_view::npos;
        if (last) end = st.size();
        const auto value = parse_macro_expression_entry(st.substr(start, end - start), vars);
        if (!value) {
          b.warn(value.error());
          failed = true;
          break;
        }
        values.push_back(*value);
        if (last) break;
        start = end + 1;
      }
    }
    if (failed) continue;
    if (!known_code(*code)) {
      b.warn(fmt::format("未知图元代码 {}", *code));
      continue;
    }
    if (budget) {
      // Tested on the estimate so that a huge primitive is refused before the costly geometry;
      // what is charged later is the real number of points.
      const std::uint64_t cost = expected_points(*code, values);
      if (cost > budget->points_left) {
        // Each estimate is at least 1, so setting the rest to 0 makes all later primitives fail
        // this test too, even small ones that would have fitted.
        budget->points_left = 0;
        if (!budget->exhausted_reported) {
          b.warn(fmt::format("宏图元的顶点总数超过上限 {}，其余图元被跳过", kMaxMacroPoints));
          budget->exhausted_reported = true;
        }
        continue;
      }
    }
    bool simple = true;
    std::optional<PolygonSet> shape = build_primitive(b, *code, values, simple);
    if (!shape) continue;
    // The real count can differ from the estimate, and the min keeps the unsigned budget from
    // wrapping below zero.
    if (budget) budget->points_left -= std::min(budget->points_left, point_count(*shape));
    if (!all_finite(*shape)) {
      b.warn(fmt::format("图元 {} 的坐标不是有限数值，图元被跳过", *code));
      continue;
    }
    if (simple)
      for (Ring& r : *shape) orient_ccw(r);
    // Moire and thermal have no exposure parameter; their first value is the centre's x and must
    // not be read as one.
    const bool always_adds = *code == 6 || *code == 7;
    // The fraction is cut off, so 1.9 still adds. Values other than 0 and 1 toggle, and a
    // primitive without parameters counts as exposure 0.
    const std::int32_t exposure = always_adds ? 1 : (values.empty() ? 0 : to_int32(values[0]));
    if (exposure == 1) {
      w.add(std::move(*shape));
    } else if (exposure == 0) {
      w.remove(*shape);
    } else {
      w.toggle(std::move(*shape));
    }
  }
  // Without this the additions since the last cut or toggle would be lost.
  w.flush();
  return w.result;
}

}  // namespace kv
