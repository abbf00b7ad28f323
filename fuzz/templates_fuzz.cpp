// Templates and edit generators on pads and parameters taken from arbitrary bytes: any finite
// input gives a result without crashing, and the template result has no non-finite point.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rules/edits.h"
#include "rules/templates.h"

namespace {

// Builds one pad and one parameter set from the bytes, runs a template on them and passes the
// resulting opening on to the scaling, mirroring, grid and pair-gap edits. Reader maps two bytes
// linearly onto a range, both ends included, and gives the low end when fewer than two are left,
// so values are finite and short inputs still run to the end. Only the first template result is
// tested; the edits' results are dropped.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  double real(double lo, double hi) {
    std::uint16_t v = 0;
    if (size >= 2) {
      std::memcpy(&v, data, 2);
      data += 2;
      size -= 2;
    }
    return lo + (hi - lo) * (v / 65535.0);
  }
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  kv::PadRecord pad;
  pad.width = in.real(0.0, 20.0);
  pad.height = in.real(0.0, 20.0);
  pad.rotation_deg = in.real(-720.0, 720.0);
  pad.center = {in.real(-500, 500), in.real(-500, 500)};
  // The outline is computed from the record, so size, rotation and centre have to be set before
  // this.
  pad.outline = kv::pad_rect_outline(pad)[0];
  kv::TemplateParams p;
  p.depth_pct = in.real(-50, 200);
  p.width_pct = in.real(-50, 200);
  p.depth_mm = in.real(-1, 10);
  p.width_mm = in.real(-1, 10);
  p.corner_mm = in.real(-1, 10);
  // Columns and rows run from 0 to 255, so empty grids are tried too.
  p.columns = in.byte();
  p.rows = in.byte();
  p.gap_mm = in.real(-1, 5);
  p.size_pct = in.real(-100, 1000);
  p.direction = static_cast<kv::TemplateDirection>(in.byte() % 4);
  p.depth_in_mm = in.byte() & 1;
  p.width_in_mm = in.byte() & 1;
  // The remainder keeps the cast below the template count.
  const auto t = static_cast<kv::ApertureTemplate>(in.byte() % kv::kTemplateCount);
  const kv::PolygonSet shape = kv::build_template_shape(pad, t, p);
  for (const kv::Ring& r : shape)
    for (const kv::Point& q : r)
      if (!std::isfinite(q.x) || !std::isfinite(q.y)) std::abort();
  (void)kv::try_build_template_shape(pad, t, p);

  // A template may return no rings; the pad's own outline then stands in, so the edits below still
  // get an opening.
  const kv::PolygonSet opening = shape.empty() ? kv::PolygonSet{pad.outline} : shape;
  (void)kv::scale_outline_in_pad_frame(pad, opening, in.real(-1, 30), in.real(-1, 30));
  (void)kv::scale_outline_to_area(pad, opening, in.real(-1, 100));
  (void)kv::mirror_outline_in_pad_frame(pad, opening, in.byte() & 1);
  // Cells of at least 0.3 mm keep one run short (a 20-mm pad in 0.1-mm cells has 40,000 windows).
  (void)kv::apply_grid_bridge(pad, opening, in.real(0.3, 5), in.real(-1, 2));
  kv::StencilAperture a;
  a.pad = pad;
  a.outline = opening;
  kv::StencilAperture b = a;
  b.pad.center = {pad.center.x + in.real(-5, 5), pad.center.y + in.real(-5, 5)};
  // The outline moves by the same vector as the centre, so b's opening sits on its pad as a's
  // does. The shift is at most 5 mm per axis and can be under 0.0001 mm, which leaves the two
  // nearly on top of each other.
  b.outline = kv::translate_polygon_set(opening, b.pad.center.x - pad.center.x,
                                        b.pad.center.y - pad.center.y);
  (void)kv::set_pair_inner_gap(a, b, in.real(-1, 10), in.byte() & 1);
  return 0;
}
