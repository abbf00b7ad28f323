/*
 * Turns a stencil layout into DXF text built from pairs of lines, a group code and its value.
 * build_stencil_dxf writes the header and layer table, then the openings in parallel chunks, and
 * last the outlines, frame, fiducials and texts. The chunks stay separate strings, which form a
 * valid file only when joined in order. Along the way it counts entities and layout copies, and
 * write_stencil_dxf uses the copy count to decide whether the file may be written.
 */
#include "output/dxf_writer.h"

#include <fmt/compile.h>
#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "output/arc_fit.h"
#include "output/kerf.h"
#include "output/opening_count.h"
#include "output/text_parts.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace kv {

namespace {

// Group code and value lines, through compiled formats. The widest fixed-point double is
// 317 characters ("-" and 309 digits, "." and 6), so the buffers always hold the line.
void pair(std::string& out, int code, std::string_view value) {
  char buf[16];
  out.append(buf, fmt::format_to(buf, FMT_COMPILE("{}\n"), code));
  out += value;
  out += '\n';
}
void num(std::string& out, int code, double v) {
  char buf[400];
  out.append(buf, fmt::format_to(buf, FMT_COMPILE("{}\n{:.6f}\n"), code, v));
}

void circle(std::string& out, std::string_view layer, Point c, double r) {
  pair(out, 0, "CIRCLE");
  pair(out, 8, layer);
  num(out, 10, c.x);
  num(out, 20, c.y);
  pair(out, 30, "0");
  num(out, 40, r);
}

// About the most bytes the openings' entities take (coordinates below 10 m): a circle, or per
// ring its polyline and sequence end and per point a vertex with a bulge.
std::size_t entities_size_hint(std::span<const PlacedAperture> copies, std::string_view layer) {
  // Used only to reserve memory, so a wrong estimate costs time but not correctness. A four-point
  // ring on a layer with a nine-letter name counts as 4 * 75 + 51 + 18 = 369 bytes.
  const std::size_t l = layer.size();
  std::size_t bytes = 0;
  for (const PlacedAperture& copy : copies) {
    if (copy.circle) {
      bytes += 72 + l;
      continue;
    }
    for (const Ring& r : copy.outline) bytes += r.size() * (66 + l) + 51 + 2 * l;
  }
  return bytes;
}

// `name` is a view, so the text behind it must outlive the table being written.
struct LayerDef {
  std::string_view name;
  int colour;
};

}  // namespace

std::string DxfText::text() const { return joined(parts); }

std::string dxf_text(std::string_view text) {
  // After lossy decoding every non-ASCII character (an invalid byte included, now U+FFFD)
  // is one lead byte followed by continuation bytes.
  const std::string utf8 = decode_utf8_lossy(text);
  std::string out;
  out.reserve(utf8.size());
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    // Skipping continuation bytes leaves one '_' per character: é, stored as C3 A9, gives '_' for
    // C3 and nothing for A9.
    if ((b & 0xC0) == 0x80) continue;
    out.push_back(b >= 0x80 || b < 0x20 || b == 0x7F ? '_' : ch);
  }
  return out;
}

bool write_dxf_polyline(std::string& out, const Ring& ring, std::string_view layer, bool closed,
                        bool fit) {
  if (ring.size() < 2) return false;
  if (fit && closed) {
    // Whole circles are tried first because fit_arcs does not fold a full turn into one vertex.
    if (const auto c = fit_full_circle(ring, kDxfFitTolerance)) {
      circle(out, layer, c->center, c->radius);
      return true;
    }
  }
  std::vector<BulgeVertex> fitted;
  if (fit) fitted = fit_arcs(ring, closed, kDxfFitTolerance);
  if (closed) {
    const std::size_t n = fit ? fitted.size() : ring.size();
    const bool bulged = fit && std::any_of(fitted.begin(), fitted.end(), [](const BulgeVertex& v) {
                          return std::abs(v.bulge) > 1e-12;
                        });
    // Two vertices enclose an area only if at least one edge is an arc. Both refusals come before
    // the first append, so `out` is unchanged when false is returned.
    if (n < 2 || (n == 2 && !bulged)) return false;
  }
  pair(out, 0, "POLYLINE");
  pair(out, 8, layer);
  // Code 66 announces that VERTEX entities follow, up to SEQEND. The zero point after it is the
  // placeholder that a POLYLINE carries; the real coordinates are in the vertices.
  pair(out, 66, "1");
  pair(out, 10, "0");
  pair(out, 20, "0");
  pair(out, 30, "0");
  // Flag 1 makes the reader draw the closing edge, so the first vertex need not be repeated.
  pair(out, 70, closed ? "1" : "0");
  auto vertex = [&](double x, double y, double bulge) {
    pair(out, 0, "VERTEX");
    pair(out, 8, layer);
    num(out, 10, x);
    num(out, 20, y);
    pair(out, 30, "0");
    // A missing code 42 means a straight segment. The bulge gets nine decimals, three more than
    // the coordinates, because its error is scaled by the chord length.
    if (std::abs(bulge) > 1e-12) {
      char buf[400];
      out.append(buf, fmt::format_to(buf, FMT_COMPILE("42\n{:.9f}\n"), bulge));
    }
  };
  if (fit) {
    for (const BulgeVertex& v : fitted) vertex(v.x, v.y, v.bulge);
  } else {
    for (const Point& p : ring) vertex(p.x, p.y, 0.0);
  }
  pair(out, 0, "SEQEND");
  pair(out, 8, layer);
  return true;
}

DxfText build_stencil_dxf(const StencilLayout& layout, std::string_view opening_layer) {
  DxfText result;
  std::string out;  // the part being written: the head, then the tail

  pair(out, 0, "SECTION");
  pair(out, 2, "HEADER");
  pair(out, 9, "$ACADVER");
  pair(out, 1, "AC1009");
  // In DXF, 4 stands for millimetres here, and $MEASUREMENT 1 for metric.
  pair(out, 9, "$INSUNITS");
  pair(out, 70, "4");
  pair(out, 9, "$MEASUREMENT");
  pair(out, 70, "1");
  pair(out, 0, "ENDSEC");

  // The entry count written below under code 70 is a fixed 5 and must change with this list.
  const LayerDef layers[] = {
      {opening_layer, 1}, {"OUTLINE", 7}, {"FRAME", 5}, {"FIDUCIAL", 3}, {"TEXT", 2}};
  pair(out, 0, "SECTION");
  pair(out, 2, "TABLES");
  pair(out, 0, "TABLE");
  pair(out, 2, "LAYER");
  pair(out, 70, "5");
  for (const LayerDef& l : layers) {
    pair(out, 0, "LAYER");
    pair(out, 2, l.name);
    pair(out, 70, "0");
    pair(out, 62, fmt::format("{}", l.colour));
    pair(out, 6, "CONTINUOUS");
  }
  pair(out, 0, "ENDTAB");
  pair(out, 0, "ENDSEC");

  pair(out, 0, "SECTION");
  pair(out, 2, "ENTITIES");
  // The openings in parallel chunks (kerf offsets and arc fitting are the costly part), kept
  // as parts of the file in layout order.
  const double k = layout.kerf;
  const std::size_t n = layout.copies.size();
  constexpr std::size_t kChunk = 256;
  // Rounds up: 600 copies make three chunks of 256, 256 and 88. An empty layout makes none.
  std::vector<std::string> chunks((n + kChunk - 1) / kChunk);
  std::vector<std::size_t> counts(chunks.size(), 0), copies(chunks.size(), 0);
  // Each task writes only to its own index in the three vectors, so no lock is needed and the file
  // does not depend on the order in which tasks finish.
  tbb::parallel_for(std::size_t{0}, chunks.size(), [&](std::size_t c) {
    std::string& part = chunks[c];
    part.reserve(entities_size_hint(
        std::span(layout.copies).subspan(c * kChunk, std::min(n, (c + 1) * kChunk) - c * kChunk),
        opening_layer));
    for (std::size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
      const PlacedAperture& copy = layout.copies[i];
      // A circle stays a circle only if some radius is left after the kerf: radius 0.15 with kerf
      // 0.04 becomes 0.13. Otherwise the copy goes through its outline. A negative kerf leaves the
      // radius as it is.
      if (copy.circle && copy.circle_radius > k / 2) {
        circle(part, opening_layer, *copy.circle, copy.circle_radius - std::max(k, 0.0) / 2);
        ++counts[c];
        ++copies[c];
        continue;
      }
      std::size_t written = 0;
      // One copy can give several rings, each its own entity, or none at all. So `counts` may
      // exceed the number of copies, while `copies` rises by at most one per copy.
      for (const Ring& ring : shrink_for_kerf(copy.outline, k)) {
        if (write_dxf_polyline(part, ring, opening_layer, true, layout.bulge_arcs)) ++written;
      }
      counts[c] += written;
      if (written > 0) ++copies[c];
    }
  });
  result.parts.reserve(chunks.size() + 2);
  // The head must go in before the chunks, since it opens the ENTITIES section they belong to.
  result.parts.push_back(std::move(out));
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    result.parts.push_back(std::move(chunks[c]));
    result.openings += counts[c];
    result.copies += copies[c];
  }
  // A moved-from string has unspecified content, so it is cleared before being used for the tail.
  out.clear();
  for (const Ring& ring : layout.outlines) {
    // Written as open polylines: no closing edge is added, and a round outline becomes arcs rather
    // than a CIRCLE.
    write_dxf_polyline(out, ring, "OUTLINE", false, layout.bulge_arcs);
  }
  // The frame is closed and not fitted, so its corners are written as given. Neither it nor the
  // fiducials are adjusted for kerf.
  if (layout.frame) write_dxf_polyline(out, *layout.frame, "FRAME", true, false);
  for (const Fiducial& f : layout.fiducials) circle(out, "FIDUCIAL", f.center, f.diameter / 2);
  for (const LayoutText& t : layout.texts) {
    pair(out, 0, "TEXT");
    pair(out, 8, "TEXT");
    num(out, 10, t.x);
    num(out, 20, t.y);
    pair(out, 30, "0");
    num(out, 40, t.height);
    // A line break in the title would otherwise be read as the start of a new group code.
    pair(out, 1, dxf_text(t.text));
    pair(out, 7, "STANDARD");
  }
  pair(out, 0, "ENDSEC");
  pair(out, 0, "EOF");
  result.parts.push_back(std::move(out));
  return result;
}

kv::expected<std::size_t, std::string> write_stencil_dxf(const std::filesystem::path& path,
                                                         const StencilLayout& layout,
                                                         std::string_view opening_layer) {
  DxfText dxf = build_stencil_dxf(layout, opening_layer);
  // Compares copies, not entities, because a copy split into two rings could hide another that
  // vanished. The check comes before the write, so a refused layout leaves a file already at
  // `path` untouched.
  if (auto m = opening_count_mismatch(dxf.copies, layout.copies.size())) {
    return kv::unexpected(std::move(*m));
  }
  if (auto w = write_file_atomic(path, dxf.parts); !w) return kv::unexpected(w.error());
  return dxf.openings;
}

}  // namespace kv
