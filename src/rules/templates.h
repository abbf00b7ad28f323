#pragma once
// The twenty parametric aperture templates that replace a pad's opening with a shape chosen
// by the process engineer. Sizes in percent always refer to the pad as extracted, never to
// its current opening, so applying a template again gives the same shape.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "platform/expected.h"

namespace kv {

enum class ApertureTemplate : std::uint8_t {
  VNotch = 0,
  BowTie = 1,
  UNotch = 2,
  Arch = 3,
  DShape = 4,
  RoundedRect = 5,
  ChamferedRect = 6,
  Diamond = 7,
  CircleOpening = 8,
  ObroundOpening = 9,
  GridArray = 10,
  DiagonalGrating = 11,
  WindowFrame = 12,
  SplitInTwo = 13,
  EccentricCircle = 14,
  AntiTombstone = 15,
  DoubleChamfer = 16,
  CornerChamfer = 17,
  CNotch = 18,
  HNotch = 19,
};
inline constexpr std::size_t kTemplateCount = 20;

// All templates in id order.
const std::array<ApertureTemplate, kTemplateCount>& all_templates();
std::optional<ApertureTemplate> template_from_id(std::uint8_t id);
// The button label ("防锡珠 V凹") and the tooltip text of a template.
std::string_view template_label(ApertureTemplate t);
std::string_view template_description(ApertureTemplate t);

// The pad side a directional template's feature faces.
enum class TemplateDirection : std::uint8_t { Left = 0, Right = 1, Up = 2, Down = 3 };
std::string_view direction_label(TemplateDirection d);  // "←", "→", "↑", "↓"
double direction_angle_deg(TemplateDirection d);        // 180, 0, 90, 270

// What the inspector fills in; each template reads only some fields. The defaults are the
// values of the icon previews.
struct TemplateParams {
  double depth_pct = 32.0;
  double width_pct = 82.0;
  double depth_mm = 0.25;  // used instead of depth_pct when depth_in_mm
  double width_mm = 0.5;   // used instead of width_pct when width_in_mm
  double corner_mm = 0.28;
  unsigned columns = 2;
  unsigned rows = 2;
  double gap_mm = 0.22;
  double size_pct = 100.0;
  TemplateDirection direction = TemplateDirection::Right;
  bool depth_in_mm = false;
  bool width_in_mm = false;
};

// The icon-preview parameters of a template (the one-sided chamfers use narrower widths).
TemplateParams template_preview_params(ApertureTemplate t);

// The template built for the pad, in board coordinates. Reads the pad's width, height,
// rotation and centre only.
PolygonSet build_template_shape(const PadRecord& pad, ApertureTemplate t,
                                const TemplateParams& params);

// The same, but refuses (with a message for the user) a pad too small for the template's
// smallest web or piece: grids and gratings whose bars would not fit, a split whose halves
// would not fit, an eccentric circle whose fixed diameter would not fit.
kv::expected<PolygonSet, std::string> try_build_template_shape(const PadRecord& pad,
                                                               ApertureTemplate t,
                                                               const TemplateParams& params);

// Icon geometry: the template on a 2 x 1.4 mm sample pad, divided by 1.15.
struct PointF {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const PointF&, const PointF&) = default;
};
using RingF = std::vector<PointF>;
std::vector<RingF> template_preview(ApertureTemplate t);

// Every point turned counter-clockwise by angle_deg about the origin (not when |angle| is
// below 1e-9), then moved by centre.
PolygonSet place_at_pad(const PolygonSet& rings, double angle_deg, Point centre);

// A rounded rectangle of 24 points, counter-clockwise; the radius is limited to 0.95 of each
// half side and to at least 1e-4.
Ring rounded_rect_ring(double cx, double cy, double width, double height, double radius);

}  // namespace kv
