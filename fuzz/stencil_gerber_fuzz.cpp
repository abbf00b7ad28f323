// Layouts of any openings: the stencil Gerber written for them always reads back through our
// own reader as correct, and the DXF writer and arc fitter never fail on them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/geometry/kernel.h"
#include "core/gerber/parser.h"
#include "output/dxf_writer.h"
#include "output/gerber_writer.h"

namespace {

// Turns the input bytes into one layout of at most 48 openings and hands it to both writers.
// Reader takes unsigned numbers from the front, high byte first, and fills in zeros once the input
// is used up. The Gerber text is parsed again and compared with the expectation its writer
// returned, while the DXF text is only searched for non-finite numbers; a failure of either
// aborts.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint32_t next(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | (at < size ? data[at++] : 0);
    return v;
  }
  bool done() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv;
  Reader in{data, size};
  StencilLayout layout;
  layout.kerf = in.next(1) / 1000.0 - 0.05;  // -0.05 .. 0.205 mm
  layout.bulge_arcs = true;
  // The end is tested only between copies, which take 9 bytes, or 10 for kind 3. Twelve bytes can
  // thus give the kerf, one whole copy and a second one completed with zeros.
  while (!in.done() && layout.copies.size() < 48) {
    const std::uint32_t kind = in.next(1) % 6;
    const Point c{in.next(2) / 200.0, in.next(2) / 200.0};  // 0 .. 327 mm
    // The added 1e-4 keeps both sizes above zero when their bytes are 0.
    const double w = in.next(2) / 4000.0 + 1e-4;            // up to 16 mm
    const double h = in.next(2) / 4000.0 + 1e-4;
    PlacedAperture p;
    switch (kind) {
      case 0:
        p.outline = {circle_polygon(c.x, c.y, w)};
        // The circle must describe the same shape as the outline: w is the diameter there, hence
        // the half here.
        p.circle = c;
        p.circle_radius = w / 2;
        break;
      case 1:
      case 2:
        p.outline = {kind == 1 ? rect_ring(c.x, c.y, w, h) : obround_ring(c.x, c.y, w, h)};
        p.rect = RectFlash{c, w, h, kind == 2};
        break;
      case 3:
        p.outline = {regular_polygon(c.x, c.y, w, 3 + static_cast<int>(in.next(1) % 40), h * 20)};
        break;
      case 4: {
        Ring hole = rect_ring(c.x, c.y, w * 0.5, h * 0.5);
        // Reversed so that the hole winds against the outer ring.
        std::reverse(hole.begin(), hole.end());
        p.outline = {rect_ring(c.x, c.y, w, h), hole};
        break;
      }
      default:
        p.outline = offset_polygons({rect_ring(c.x, c.y, w, h)}, h * 0.2, true);
        break;
    }
    layout.copies.push_back(std::move(p));
  }

  const GerberText file = build_stencil_gerber(layout, LayerSide::Top, "FUZZ");
  const GerberLayer read = parse_gerber(file.text, "fuzz.gtp");
  const GerberCheck check = check_gerber_readback(read, file.expected, "fuzz.gtp");
  if (!gerber_check_passed(check)) std::abort();

  const DxfText dxf = build_stencil_dxf(layout, "TOP_PASTE");
  const std::string text = dxf.text();
  // The whole text is searched, which works because the layer name is upper-case.
  if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos) {
    std::abort();
  }
  return 0;
}
