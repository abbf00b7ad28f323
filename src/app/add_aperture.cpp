/*
 * Turns the values of an open dialog into a new pad with its own opening. Each frame
 * host_add_aperture_dialog works on a copy of the values; on confirm it hands the copy to
 * add_custom_aperture, which gets the geometry from custom_aperture_pad and writes it to the board
 * and the manual edits. The undo snapshot has to come before those writes, and the recompute after
 * them.
 */
#include "app/add_aperture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/app.h"
#include "app/board_access.h"
#include "app/current_side.h"
#include "app/jobs.h"
#include "app/status.h"
#include "app/undo_snapshot.h"
#include "core/geometry/kernel.h"

namespace kv {

namespace {

// Points per corner arc of the rounded rectangle, ends included.
constexpr int kArcPoints = 6;
// Applied last, after the upper limit. The two cannot cross, because a side is at least 0.05 mm
// and 0.45 × 0.05 = 0.0225.
constexpr double kMinCornerRadius = 0.01;
// Below one half, so a tenth of the shorter side stays straight between its two arcs.
constexpr double kMaxCornerRadiusFraction = 0.45;

// Goes counter-clockwise (y up) from the lower right corner. The straight sides are the joins
// between one arc's last point and the next arc's first, and the ring is not closed by repeating
// its first point.
Ring rounded_rectangle(double x, double y, double w, double h, double r) {
  const Point centres[4] = {{x + w / 2 - r, y - h / 2 + r},
                            {x + w / 2 - r, y + h / 2 - r},
                            {x - w / 2 + r, y + h / 2 - r},
                            {x - w / 2 + r, y - h / 2 + r}};
  Ring ring;
  ring.reserve(4 * kArcPoints);
  for (int corner = 0; corner < 4; ++corner) {
    const double start = (-90.0 + 90.0 * corner) * std::numbers::pi / 180.0;
    for (int k = 0; k < kArcPoints; ++k) {
      // Dividing by kArcPoints - 1 makes the last point land on the end of the quarter: steps of
      // 18°, so corner 1 runs 0, 18 .. 90.
      const double t = start + (k / static_cast<double>(kArcPoints - 1)) * (std::numbers::pi / 2);
      ring.push_back({centres[corner].x + r * std::cos(t), centres[corner].y + r * std::sin(t)});
    }
  }
  return ring;
}

// The sign of the sum depends on the winding, so fabs makes either direction work. A 2 × 1
// rectangle sums to 4 and gives 2.
double shoelace_area(const Ring& ring) {
  if (ring.size() < 3) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    sum += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
  }
  return std::fabs(sum) / 2.0;
}

double closed_perimeter(const Ring& ring) {
  double sum = 0.0;
  // j trails i and starts at the last point, which brings in the closing edge; an empty ring never
  // enters the loop.
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    sum += std::hypot(ring[i].x - ring[j].x, ring[i].y - ring[j].y);
  }
  return sum;
}

// Has to run before the size limits: std::max(NaN, 0.05) returns NaN, so a bad number would pass
// through them.
bool finite_values(const AddApertureDialog& v) {
  return std::isfinite(v.center_x) && std::isfinite(v.center_y) && std::isfinite(v.width) &&
         std::isfinite(v.height) && std::isfinite(v.corner_radius);
}

}  // namespace

PadRecord custom_aperture_pad(const AddApertureDialog& v) {
  const double w = std::max(v.width, kMinCustomApertureSize);
  const double h = v.shape == PadShape::Circle ? w : std::max(v.height, kMinCustomApertureSize);
  const double x = v.center_x;
  const double y = v.center_y;

  PadRecord pad;
  switch (v.shape) {
    case PadShape::Circle:
      pad.outline = circle_polygon(x, y, w);
      pad.shape = PadShape::Circle;
      break;
    case PadShape::Obround:
      pad.outline = obround_ring(x, y, w, h);
      pad.shape = PadShape::Obround;
      break;
    case PadShape::RoundedRectangle: {
      // For a 2 × 1 mm pad a requested 0.8 becomes 0.45, and a negative radius becomes 0.01.
      const double r = std::max(
          std::min(v.corner_radius, kMaxCornerRadiusFraction * std::min(w, h)), kMinCornerRadius);
      pad.outline = rounded_rectangle(x, y, w, h, r);
      pad.shape = PadShape::RoundedRectangle;
      pad.corner_radius = r;
      break;
    }
    default:
      pad.outline = rect_ring(x, y, w, h);
      pad.shape = PadShape::Rectangle;
      break;
  }
  pad.center = {x, y};
  pad.width = w;
  pad.height = h;
  // Measured on the polygon as built, so the chords of a rounded rectangle make it slightly
  // smaller than the exact shape.
  pad.area = shoelace_area(pad.outline);
  pad.perimeter = closed_perimeter(pad.outline);
  pad.source = PadSource::Composite;
  pad.object_count = 1;
  return pad;
}

void add_custom_aperture(App& app, const AddApertureDialog& values) {
  if (!app.board) return;
  if (!finite_values(values)) {
    set_status(app, ToastKind::Warning, "自定义开孔的位置或尺寸不是有效数字，未新增开孔");
    return;
  }
  const bool bottom = values.side == 1;
  const LayerSide side = bottom ? LayerSide::Bottom : LayerSide::Top;
  PadRecord pad = custom_aperture_pad(values);
  const std::vector<PadRecord>& current = bottom ? app.board->bottom_pads : app.board->top_pads;
  // Ids are unique within one side only. Ids 3 and 7 give 8, and an empty side starts at 1.
  std::uint32_t largest = 0;
  for (const PadRecord& p : current) largest = std::max(largest, p.id);
  pad.id = largest + 1;
  pad.side = side;
  // These copies are needed because the pad is moved into the list before the edits and the
  // message use them.
  const std::uint32_t id = pad.id;
  const double w = pad.width;
  const double h = pad.height;
  Ring ring = pad.outline;

  push_undo_snapshot_with_pads(app);
  app.recompute_job.reset();
  Board& board = board_make_mut(app);
  std::vector<PadRecord>& pads = bottom ? board.bottom_pads : board.top_pads;
  pads.push_back(std::move(pad));
  (bottom ? app.bottom_size_groups : app.top_size_groups) = group_pads_by_size(pads);

  side_overrides(app.edits, side).insert_or_assign(pad_key(id), PolygonSet{std::move(ring)});
  side_confirmed(app.edits, side).insert(pad_key(id));

  (bottom ? app.show_bottom : app.show_top) = true;
  set_current_side(app);
  app.selection.clear();
  app.selected_objects.clear();
  app.selection.insert(id);
  app.inspector_tab = InspectorTab::Pad;
  app.dirty = true;
  schedule_recompute(app, false);
  set_status(app, ToastKind::Info,
             fmt::format("已新增自定义开孔 #{} ({:.3f}×{:.3f} mm · Ctrl+Z 可撤销)", id, w, h));
}

void host_add_aperture_dialog(App& app, const FrameInput& input, const AddApertureBody& body) {
  if (!app.add_aperture_dialog) return;
  if (key_pressed(input, Key::Escape)) {
    app.add_aperture_dialog.reset();
    return;
  }
  AddApertureAnswer answer;
  answer.confirm =
      (key_pressed(input, Key::Enter) || key_pressed(input, Key::KeypadEnter)) && !input.text_focus;
  AddApertureDialog values = *app.add_aperture_dialog;
  if (body) {
    const AddApertureAnswer shown = body(values);
    answer.confirm = answer.confirm || shown.confirm;
    answer.cancel = shown.cancel;
  }
  // Cancel is tested first, so it wins when Enter arrives in the same frame.
  if (answer.cancel) {
    app.add_aperture_dialog.reset();
  } else if (answer.confirm) {
    app.add_aperture_dialog.reset();
    add_custom_aperture(app, values);
  } else {
    app.add_aperture_dialog = values;
  }
}

}  // namespace kv
