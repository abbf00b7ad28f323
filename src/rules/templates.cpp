/*
 * Turns a pad, a template id and its parameters into opening polygons in board coordinates. The
 * pad's size and rotation become a local frame centred on the origin whose x axis is the
 * template's direction; the parameters are clamped, and a table indexed by the template id picks
 * the function that draws the shape. Rings that may touch or carry cuts are then merged, and the
 * result is turned and moved onto the pad. The checked entry point tests the same frame for size
 * first, and the icon preview runs the same path on a sample pad.
 */
#include "rules/templates.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/geometry/kernel.h"

namespace kv {
namespace {

// A cut whose side lies exactly on the pad edge could leave a sliver of no width after the
// subtraction.
constexpr double kOvershoot = 0.01;  // cut shapes that reach an edge pass it by this much

// max(lo, min(v, hi)): a NaN gives lo, and lo wins when the range is empty.
double clamp_to(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// Ids 5 to 12, from the rounded rectangle to the window frame, ignore the direction parameter; the
// others turn with it. A new template id above 12 counts as directional.
bool directional(ApertureTemplate t) {
  const auto id = static_cast<int>(t);
  return id < 5 || id > 12;
}

// The local frame of a template on a pad: sizes after size_pct and the placement angle.
struct Frame {
  double W = 0.0, H = 0.0;  // local extents along x (the direction) and y
  double angle = 0.0;       // placement angle in degrees
};

// A 2.0 x 1.0 mm pad at 30 degrees with direction Up gives W = 1.0, H = 2.0 and angle 120.
Frame frame_of(const PadRecord& pad, ApertureTemplate t, const TemplateParams& p) {
  double first = pad.width;
  double second = pad.height;
  double angle = pad.rotation_deg;
  if (directional(t)) {
    // Up and Down add a quarter turn, so the extents trade places first; without the swap the
    // shape would lie across the pad instead of along it.
    if (p.direction == TemplateDirection::Up || p.direction == TemplateDirection::Down)
      std::swap(first, second);
    angle += direction_angle_deg(p.direction);
  }
  // Size is held to 20 to 200 percent, and neither extent may fall below 0.05 mm, so the shape
  // functions get a rectangle with real area.
  const double s = clamp_to(p.size_pct / 100.0, 0.2, 2.0);
  return {std::max(first * s, 0.05), std::max(second * s, 0.05), angle};
}

Ring rect_from(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// What the shape of a template is built from: the local frame's extents and the parameters
// clamped to their ranges, about the origin of the frame (x is the template's direction).
struct Local {
  // Held by reference, so a Local must not outlive the parameters it was made from.
  const TemplateParams& p;
  double W = 0.0, H = 0.0;
  double hw = 0.0, hh = 0.0;  // half extents
  double m = 0.0;             // the shorter extent
  double d = 0.0;             // depth fraction, 0.05 .. 0.85
  double k = 0.0;             // width fraction, 0.2 .. 1
  // Not clamped because the chamfer templates set their own limits; a width of 0 has to reach
  // double_chamfer, which k with its floor of 0.2 would prevent.
  double q = 0.0;             // width fraction as given
  double L = 0.0;             // depth of a cut into the front edge (V, U and C notches, chamfers)
  PolygonSet R = {};          // the whole pad rectangle

  // Depth and half width taken from the millimetre fields, at least 0.02 and at most hi. The width
  // is halved because the cuts using it are symmetric about an axis.
  double D(double hi) const { return clamp_to(p.depth_mm, 0.02, hi); }
  double B(double hi) const { return clamp_to(p.width_mm / 2.0, 0.02, hi); }
};

Local local_of(const TemplateParams& p, double W, double H) {
  Local l{p};
  l.W = W;
  l.H = H;
  l.d = clamp_to(p.depth_pct / 100.0, 0.05, 0.85);
  l.k = clamp_to(p.width_pct / 100.0, 0.2, 1.0);
  l.q = p.width_pct / 100.0;
  l.m = std::min(W, H);
  l.hw = W / 2.0;
  l.hh = H / 2.0;
  l.R = {rect_from(-l.hw, -l.hh, l.hw, l.hh)};
  // With W = 2.0 a depth of 32 percent gives 0.64 mm, while depth_mm = 0.25 is used as it stands.
  // Either way the cut stops at 85 percent of W, leaving material behind it.
  l.L = p.depth_in_mm ? l.D(0.85 * W) : l.d * W;
  return l;
}

constexpr double pi = std::numbers::pi;

// M is half the mouth and L the depth of the tip. On a 2.0 x 1.4 mm pad with the default
// parameters, M = 0.82 x 0.7 = 0.574 and the tip lies at x = 1.0 - 0.64 = 0.36.
PolygonSet v_notch(const Local& l) {
  const double M = l.p.width_in_mm ? l.B(l.hh) : l.k * l.hh;
  return subtract_polygons(l.R,
                           {{{l.hw + kOvershoot, -M}, {l.hw + kOvershoot, M}, {l.hw - l.L, 0.0}}});
}

PolygonSet bow_tie(const Local& l) {
  const double Y = l.p.depth_in_mm ? l.D(0.42 * l.H) : l.H * l.d / 2.0;
  const double w = l.p.width_in_mm ? l.B(l.hw) : l.k * l.hw;
  return subtract_polygons(l.R,
                           {{{-w, l.hh + kOvershoot}, {w, l.hh + kOvershoot}, {0.0, l.hh - Y}},
                            {{-w, -l.hh - kOvershoot}, {0.0, -l.hh + Y}, {w, -l.hh - kOvershoot}}});
}

PolygonSet u_notch(const Local& l) {
  // The factor 0.75 or the 0.95 limit leaves a strip of pad on both sides of the slot, even at
  // full width.
  const double M = l.p.width_in_mm ? l.B(0.95 * l.hh) : 0.75 * l.k * l.hh;
  return subtract_polygons(l.R, {rect_from(l.hw - l.L, -M, l.hw + kOvershoot, M)});
}

PolygonSet arch(const Local& l) {
  // The front is half an ellipse of height H, and a true semicircle when H / 2 fits within 0.48 W.
  // The cap keeps a straight section of at least 0.52 W behind it.
  const double rx = std::min(l.hh, 0.48 * l.W);
  Ring r = {{-l.hw, -l.hh}};
  for (int j = 0; j <= 16; ++j) {
    const double a = -pi / 2.0 + j * pi / 16.0;
    r.push_back({rx * std::cos(a) + l.hw - rx, l.hh * std::sin(a)});
  }
  r.push_back({-l.hw, l.hh});
  return {r};
}

// Cuts the rear off a circle whose diameter is the shorter extent; c is the x of the flat. With r
// = 0.7 and 32 percent, c = -0.7 x 0.68 = -0.476. In millimetres the flat lies depth_mm in from
// the rear of the circle, held between -0.9 r and 0.4 r, so the cut meets the circle.
PolygonSet d_shape(const Local& l) {
  const double r = std::min(l.hw, l.hh);
  const double c = l.p.depth_in_mm ? std::min(0.4 * r, std::max(-0.9 * r, l.p.depth_mm - r))
                                   : -r * (1.0 - std::min(0.7, std::max(0.1, l.d)));
  return subtract_polygons(
      {circle_polygon(0.0, 0.0, 2.0 * r)},
      {{{c, -r - 0.1}, {-r - 0.1, -r - 0.1}, {-r - 0.1, r + 0.1}, {c, r + 0.1}}});
}

PolygonSet rounded_rect(const Local& l) {
  return {
      rounded_rect_ring(0.0, 0.0, l.W, l.H, std::max(0.01, std::min(l.p.corner_mm, 0.45 * l.m)))};
}

PolygonSet chamfered_rect(const Local& l) {
  // At 0.42 of the shorter side two chamfers leave at least 16 percent of that side straight, so
  // the eight corners stay distinct and in order.
  const double c = std::max(0.01, std::min(l.p.corner_mm, 0.42 * l.m));
  const double hw = l.hw, hh = l.hh;
  return {{{c - hw, -hh},
           {hw - c, -hh},
           {hw, c - hh},
           {hw, hh - c},
           {hw - c, hh},
           {c - hw, hh},
           {-hw, hh - c},
           {-hw, c - hh}}};
}

// Joins the midpoints of the pad's sides, which gives half the rectangle's area.
PolygonSet diamond(const Local& l) {
  return {{{0.0, -l.hh}, {l.hw, 0.0}, {0.0, l.hh}, {-l.hw, 0.0}}};
}

PolygonSet circle_opening(const Local& l) { return {circle_polygon(0.0, 0.0, l.m)}; }

PolygonSet obround_opening(const Local& l) { return {obround_ring(0.0, 0.0, l.W, l.H)}; }

// Cells share what the gaps leave. A 2.0 x 1.4 mm pad with 2 columns, 2 rows and a 0.22 gap gets
// cells of 0.89 x 0.59 mm, the first centred at x = -0.555.
PolygonSet grid_array(const Local& l) {
  // The lower bound of 1 also matters for the arithmetic below: C - 1 is unsigned and would wrap
  // for 0 columns.
  const unsigned C = std::clamp(l.p.columns, 1u, 8u);
  const unsigned Rw = std::clamp(l.p.rows, 1u, 8u);
  const double g = clamp_to(l.p.gap_mm, 0.05, 0.4 * l.m);
  const double cw = std::max((l.W - g * (C - 1)) / C, 0.05);
  const double ch = std::max((l.H - g * (Rw - 1)) / Rw, 0.05);
  const double rho = std::min(0.4 * l.p.corner_mm, 0.25 * std::min(cw, ch));
  PolygonSet cells;
  for (unsigned i = 0; i < C; ++i) {
    for (unsigned j = 0; j < Rw; ++j) {
      const double cx = i * (cw + g) + cw / 2.0 - l.hw;
      const double cy = j * (ch + g) + ch / 2.0 - l.hh;
      // A radius of 0.01 mm or less gives a plain four-point cell instead of 24 points crowded
      // into tiny corners.
      cells.push_back(rho > 0.01 ? rounded_rect_ring(cx, cy, cw, ch, rho)
                                 : rect_ring(cx, cy, cw, ch));
    }
  }
  return cells;
}

// Subtracts N parallel bars at 45 degrees. Their length of 1.4 times the pad diagonal carries both
// ends past the rectangle, so each cut is complete wherever it crosses.
PolygonSet diagonal_grating(const Local& l) {
  const unsigned N = std::clamp(l.p.columns, 1u, 8u);
  const double b = std::min(0.35 * l.m, std::max(l.p.gap_mm, 0.05));
  const double delta = std::hypot(l.W, l.H);
  const double u0 = -0.7 * delta;
  const double u1 = 0.7 * delta;
  // (u, v) = ((x + y)/√2, (y − x)/√2), so x = (u − v)/√2 and y = (u + v)/√2.
  auto xy = [](double u, double v) {
    return Point{(u - v) / std::numbers::sqrt2, (u + v) / std::numbers::sqrt2};
  };
  PolygonSet bars;
  for (unsigned n = 1; n <= N; ++n) {
    // Centres divide the diagonal into N + 1 equal steps. For 2.0 x 1.4 mm and N = 2 the diagonal
    // is 2.441, giving centres at -0.407 and 0.407.
    const double z = delta * n / (N + 1) - delta / 2.0;
    bars.push_back({xy(u0, z - b / 2), xy(u1, z - b / 2), xy(u1, z + b / 2), xy(u0, z + b / 2)});
  }
  return subtract_polygons(l.R, bars);
}

// In millimetres the central hole is a square of side depth_mm unless a limit cuts it; in percent
// it keeps the pad's proportions. A limit of 0.85 or 0.75 of each extent keeps the surrounding
// frame closed.
PolygonSet window_frame(const Local& l) {
  double iw = 0.0;
  double ih = 0.0;
  if (l.p.depth_in_mm) {
    const double e = std::max(0.04, l.p.depth_mm);
    iw = std::min(0.85 * l.W, e);
    ih = std::min(0.85 * l.H, e);
  } else {
    const double f = clamp_to(l.d, 0.2, 0.75);
    iw = l.W * f;
    ih = l.H * f;
  }
  return subtract_polygons(l.R, {rect_ring(0.0, 0.0, iw, ih)});
}

PolygonSet split_in_two(const Local& l) {
  // The gap may take at most 45 percent of W. With W = 2.0 and a 0.22 gap, the pieces are 0.89
  // wide and centred at -0.555 and 0.555.
  const double g = std::min(0.45 * l.W, std::max(l.p.gap_mm, 0.05));
  const double half_piece = std::max((l.W - g) / 2.0, 0.05) / 2.0;
  const double cx = g / 2.0 + half_piece;
  return {rect_ring(-cx, 0.0, 2.0 * half_piece, l.H), rect_ring(cx, 0.0, 2.0 * half_piece, l.H)};
}

PolygonSet eccentric_circle(const Local& l) {
  const double phi = l.p.width_in_mm ? std::min(0.98 * l.m, std::max(0.05, l.p.width_mm))
                                     : l.m * clamp_to(l.p.width_pct / 100.0, 0.4, 0.95);
  // The farthest the circle can move before it passes the rear edge. The shift e is at most this
  // and goes against the direction: with diameter 1.148 on a 2.0 x 1.4 mm pad, o = 0.426 and 32
  // percent moves it 0.136.
  const double o = std::max(0.0, l.hw - phi / 2.0);
  const double e =
      l.p.depth_in_mm ? std::min(o, std::max(0.0, l.p.depth_mm)) : std::max(0.1, l.d) * o;
  return {circle_polygon(-e, 0.0, phi)};
}

// A trapezium whose rear edge keeps the full height and moves out beyond the pad, while the front
// narrows to 2 z. For 2.0 x 1.4 mm at 32 percent, the rear lies at -1.048 and z = 0.599. A depth
// in millimetres is the total narrowing, half taken from each side.
PolygonSet anti_tombstone(const Local& l) {
  const double xb = -l.hw * std::min(1.0 + 0.15 * l.d, 1.2);
  const double z = l.p.depth_in_mm
                       ? std::min(0.98 * l.hh, std::max(0.35 * l.hh, l.hh - l.p.depth_mm / 2.0))
                       : l.hh * std::min(0.95, std::max(0.45, 1.0 - 0.45 * l.d));
  return {{{xb, -l.hh}, {l.hw, -z}, {l.hw, z}, {xb, l.hh}}};
}

PolygonSet double_chamfer(const Local& l) {
  const double hw = l.hw, hh = l.hh, L = l.L;
  const double y = l.p.width_in_mm ? std::min(0.95 * hh, std::max(0.0, l.p.width_mm / 2.0))
                                   : hh * std::min(0.95, std::max(0.0, l.q));
  // Without a front flat the two front corners would coincide, so the ring is given five points
  // instead of six.
  if (y <= 1e-4) return {{{-hw, -hh}, {hw - L, -hh}, {hw, 0.0}, {hw - L, hh}, {-hw, hh}}};
  return {{{-hw, -hh}, {hw - L, -hh}, {hw, -y}, {hw, y}, {hw - L, hh}, {-hw, hh}}};
}

// v is the length cut from the front edge and L the length cut from the upper edge. With 42
// percent on a 2.0 x 1.4 mm pad, v = 0.588, so the slant runs from (1.0, 0.112) to (0.36, 0.7).
PolygonSet corner_chamfer(const Local& l) {
  const double v = l.p.width_in_mm ? clamp_to(l.p.width_mm, 0.02, 0.85 * l.H)
                                   : l.H * std::min(0.85, std::max(0.1, l.q));
  return {{{-l.hw, -l.hh}, {l.hw, -l.hh}, {l.hw, l.hh - v}, {l.hw - l.L, l.hh}, {-l.hw, l.hh}}};
}

PolygonSet c_notch(const Local& l) {
  const double M = l.p.width_in_mm ? l.B(0.92 * l.hh) : 0.72 * l.k * l.hh;
  Ring notch = {{l.hw + kOvershoot, -M}};
  for (int i = 0; i <= 24; ++i) {
    // The angle runs from -90 through -180 to -270 degrees, where the cosine is not positive, so
    // the arc bulges into the pad and is deepest, at L, halfway.
    const double a = -pi / 2.0 - i * pi / 24.0;
    notch.push_back({l.hw + l.L * std::cos(a), M * std::sin(a)});
  }
  notch.push_back({l.hw + kOvershoot, M});
  return subtract_polygons(l.R, {notch});
}

// Both slots together take at most 84 percent of H, which leaves a web joining the two ends of the
// opening.
PolygonSet h_notch(const Local& l) {
  const double Y = l.p.depth_in_mm ? l.D(0.42 * l.H) : 0.48 * l.d * l.H;
  const double w = l.p.width_in_mm ? l.B(0.9 * l.hw) : 0.65 * l.k * l.hw;
  return subtract_polygons(l.R, {rect_from(-w, l.hh - Y, w, l.hh + kOvershoot),
                                 rect_from(-w, -l.hh - kOvershoot, w, -l.hh + Y)});
}

// One row per template, in id order: its button label, its tooltip and its shape.
struct TemplateEntry {
  std::string_view label;
  std::string_view description;
  PolygonSet (*shape)(const Local&);
};

// The enum value is the index, so rows must follow the enum order and match kTemplateCount. A row
// left out at the end would hold a null shape pointer, which local_shape would call.
constexpr std::array<TemplateEntry, kTemplateCount> kTemplates = {{
    {"防锡珠 V凹", "片式元件(0402/0603/0805)内侧 V 形内凹，减少锡珠", v_notch},
    {"领结形", "双侧对称 V 形内凹（领结形），适用于阻容防锡珠与锡量控制", bow_tie},
    {"U 形开口", "单侧 U 形方槽内凹，避让元件本体或焊盘边缘过孔", u_notch},
    {"拱形", "单端圆弧拱形，改善细间距脱模与防锡珠", arch},
    {"D 形", "半圆+平边 D 形，LED/电容防偏移", d_shape},
    {"圆角矩形", "四角圆角过渡，减少锡膏卡角，提升下锡率", rounded_rect},
    {"倒角矩形", "四角 45° 倒角，兼顾锡量与脱模", chamfered_rect},
    {"菱形", "菱形开口，适合测试点或防相邻桥连", diamond},
    {"圆形", "转换为标准圆形开口（BGA/圆盘）", circle_opening},
    {"腰圆形", "转换为腰圆形开口（QFP/SOP 引脚）", obround_opening},
    {"田字阵列", "按行列切分田字格（QFN/PowerPAD 散热焊盘）", grid_array},
    {"斜格栅", "45° 斜条格栅分割，降低大焊盘空洞率", diagonal_grating},
    {"窗框避孔", "四周开窗、中心避让过孔的环形开口", window_frame},
    {"双孔分割", "沿主方向一分为二，防止大焊盘锡珠与偏移", split_in_two},
    {"偏心圆", "按方向偏移的圆形开口，避开焊盘偏心过孔", eccentric_circle},
    {"防立碑", "外侧微扩、内侧收窄的防立碑梯形开口", anti_tombstone},
    {"单侧切角", "单侧双切角（反本垒板/外切角六边形），阻容内侧防锡珠最常用；宽%调至 0 为五边形",
     double_chamfer},
    {"单角斜切", "单角斜切，避让紧邻焊盘的单个过孔或相邻元件角", corner_chamfer},
    {"C 形避孔", "单侧圆弧 C 形凹口，避让焊盘侧边过孔且脱模顺滑", c_notch},
    {"H 形开口", "双侧对称方形内凹（H 形/工字形），适用于大阻容与电感防锡珠", h_notch},
}};

// The rings of one template about the origin of its local frame, before the clean-up.
PolygonSet local_shape(ApertureTemplate t, const TemplateParams& p, double W, double H) {
  // An id outside the table yields the plain pad rectangle.
  const auto i = static_cast<std::size_t>(t);
  const Local l = local_of(p, W, H);
  return i < kTemplateCount ? kTemplates[i].shape(l) : l.R;
}

// Why a pad is too small for a template, or nothing when it fits.
std::optional<std::string> too_small(const Frame& f, ApertureTemplate t, const TemplateParams& p) {
  // The tests repeat the factors of the shape functions: when a gap's upper limit, such as 0.4 m,
  // drops below the 0.05 mm minimum, no valid gap exists. For a grid that happens when the shorter
  // side is under 0.125 mm. Change a factor there and here together.
  const double m = std::min(f.W, f.H);
  bool small = false;
  switch (t) {
    case ApertureTemplate::GridArray:
      small = 0.4 * m < 0.05;
      break;
    case ApertureTemplate::DiagonalGrating:
      small = 0.35 * m < 0.05;
      break;
    case ApertureTemplate::SplitInTwo:
      small = 0.45 * f.W < 0.05;
      break;
    case ApertureTemplate::EccentricCircle:
      small = p.width_in_mm && 0.98 * m < 0.05;
      break;
    default:
      break;
  }
  if (!small) return std::nullopt;
  return fmt::format("焊盘太小，无法套用模板「{}」", template_label(t));
}

}  // namespace

const std::array<ApertureTemplate, kTemplateCount>& all_templates() {
  // Filled on the first call and kept for the life of the program, so callers may hold the
  // reference.
  static const std::array<ApertureTemplate, kTemplateCount> all = [] {
    std::array<ApertureTemplate, kTemplateCount> a{};
    for (std::size_t i = 0; i < kTemplateCount; ++i) a[i] = static_cast<ApertureTemplate>(i);
    return a;
  }();
  return all;
}

std::optional<ApertureTemplate> template_from_id(std::uint8_t id) {
  if (id >= kTemplateCount) return std::nullopt;
  return static_cast<ApertureTemplate>(id);
}

std::string_view template_label(ApertureTemplate t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kTemplateCount ? kTemplates[i].label : std::string_view{};
}

std::string_view template_description(ApertureTemplate t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kTemplateCount ? kTemplates[i].description : std::string_view{};
}

std::string_view direction_label(TemplateDirection d) {
  switch (d) {
    case TemplateDirection::Left:
      return "←";
    case TemplateDirection::Right:
      return "→";
    case TemplateDirection::Up:
      return "↑";
    case TemplateDirection::Down:
      return "↓";
  }
  return "";
}

// Counter-clockwise degrees, added to the pad's own rotation in frame_of.
double direction_angle_deg(TemplateDirection d) {
  switch (d) {
    case TemplateDirection::Left:
      return 180.0;
    case TemplateDirection::Right:
      return 0.0;
    case TemplateDirection::Up:
      return 90.0;
    case TemplateDirection::Down:
      return 270.0;
  }
  return 0.0;
}

TemplateParams template_preview_params(ApertureTemplate t) {
  TemplateParams p;
  // The default width of 82 percent would leave little chamfer to see: the front flat of the
  // sample pad would be 1.148 of 1.4 mm. At 36 percent it is 0.504.
  if (t == ApertureTemplate::DoubleChamfer) p.width_pct = 36.0;
  if (t == ApertureTemplate::CornerChamfer) p.width_pct = 42.0;
  return p;
}

PolygonSet build_template_shape(const PadRecord& pad, ApertureTemplate t,
                                const TemplateParams& params) {
  const Frame f = frame_of(pad, t, params);
  PolygonSet rings = local_shape(t, params, f.W, f.H);
  // The cells and halves lie apart by a positive gap, so they have nothing to merge. The other
  // templates, and a grid of one cell, go through the union with an empty set.
  const bool separate_pieces =
      t == ApertureTemplate::GridArray || t == ApertureTemplate::SplitInTwo;
  if (rings.size() < 2 || !separate_pieces) rings = union_polygons(rings, {});
  return place_at_pad(rings, f.angle, pad.center);
}

kv::expected<PolygonSet, std::string> try_build_template_shape(const PadRecord& pad,
                                                               ApertureTemplate t,
                                                               const TemplateParams& params) {
  // The check uses the same frame as the build, so direction and size_pct count.
  // build_template_shape itself refuses nothing.
  if (auto why = too_small(frame_of(pad, t, params), t, params)) return kv::unexpected(*why);
  return build_template_shape(pad, t, params);
}

std::vector<RingF> template_preview(ApertureTemplate t) {
  PadRecord sample;
  sample.outline = {{-1.0, -0.7}, {1.0, -0.7}, {1.0, 0.7}, {-1.0, 0.7}};
  sample.width = 2.0;
  sample.height = 1.4;
  sample.rotation_deg = 0.0;
  sample.center = {0.0, 0.0};
  sample.area = 2.8;
  sample.perimeter = 6.8;
  std::vector<RingF> out;
  // Dividing by 1.15 leaves a margin around the icon: the pad edge at 1.0 lands at 0.87, and the
  // widened rear of the anti-tombstone shape at 1.048 lands at 0.911.
  for (const Ring& r : build_template_shape(sample, t, template_preview_params(t))) {
    RingF rf;
    rf.reserve(r.size());
    for (const Point& pt : r)
      rf.push_back({static_cast<float>(pt.x / 1.15), static_cast<float>(pt.y / 1.15)});
    out.push_back(std::move(rf));
  }
  return out;
}

PolygonSet place_at_pad(const PolygonSet& rings, double angle_deg, Point centre) {
  // Unturned shapes skip the rotation, so their coordinates pick up no rounding from sine and
  // cosine. The negated test sends a NaN angle through the rotation.
  const bool turn = !(std::fabs(angle_deg) < 1e-9);
  const double rad = angle_deg * std::numbers::pi / 180.0;
  const double c = turn ? std::cos(rad) : 1.0;
  const double s = turn ? std::sin(rad) : 0.0;
  PolygonSet out;
  out.reserve(rings.size());
  for (const Ring& r : rings) {
    Ring o;
    o.reserve(r.size());
    for (const Point& p : r) {
      const Point q = turn ? Point{c * p.x - s * p.y, s * p.x + c * p.y} : p;
      o.push_back({q.x + centre.x, q.y + centre.y});
    }
    out.push_back(std::move(o));
  }
  return out;
}

Ring rounded_rect_ring(double cx, double cy, double w, double h, double r) {
  // Stopping at 0.95 of the half side keeps a short straight run between neighbouring arcs, so the
  // end of one does not repeat the start of the next.
  const double rho = std::max(1e-4, std::min({0.95 * h / 2.0, r, 0.95 * w / 2.0}));
  const double a = w / 2.0 - rho;
  const double b = h / 2.0 - rho;
  // Corner order has to match the start angles below: lower right begins at -90 degrees, upper
  // right at 0, and so on counter-clockwise.
  const std::array<Point, 4> corners = {
      {{cx + a, cy - b}, {cx + a, cy + b}, {cx - a, cy + b}, {cx - a, cy - b}}};
  Ring out;
  out.reserve(24);
  for (int k = 0; k < 4; ++k) {
    const double start = -90.0 + 90.0 * k;
    for (int i = 0; i <= 5; ++i) {
      const double ang = (start + 90.0 * i / 5.0) * std::numbers::pi / 180.0;
      out.push_back({corners[k].x + rho * std::cos(ang), corners[k].y + rho * std::sin(ang)});
    }
  }
  return out;
}

}  // namespace kv
