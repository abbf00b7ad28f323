#include "output/path_text.h"

#include <fmt/compile.h>
#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vector>

namespace kv {

namespace {

// Openings per chunk: large enough that joining is cheap, small enough to spread the work.
constexpr std::size_t kChunkOpenings = 512;

// Adding 0.0 turns -0 into 0 so that no "-0.00" is written. The buffer holds the widest
// line: two fixed-point doubles of at most 315 characters each.
void point(std::string& out, char cmd, const Point& p, PathDecimals decimals) {
  char buf[720];
  char* end = decimals == PathDecimals::Four
                  ? fmt::format_to(buf, FMT_COMPILE("{}{:.4f} {:.4f}"), cmd, p.x + 0.0, -p.y + 0.0)
                  : fmt::format_to(buf, FMT_COMPILE("{}{:.2f} {:.2f}"), cmd, p.x + 0.0, -p.y + 0.0);
  out.append(buf, end);
}

void append_opening(std::string& out, const StencilAperture& a, PathDecimals decimals) {
  for (const Ring& r : a.outline) {
    if (r.empty()) continue;
    append_ring_path(out, r, decimals);
    out += 'Z';
  }
}

// About the most bytes the openings' path takes (coordinates below 10 m), so that a chunk is
// allocated once.
std::size_t openings_path_size_hint(std::span<const StencilAperture> openings,
                                    PathDecimals decimals) {
  // A command letter, a sign, four integer digits, the point and the decimals twice, a space.
  const std::size_t per_point = decimals == PathDecimals::Four ? 22 : 18;
  std::size_t bytes = 0;
  for (const StencilAperture& a : openings) {
    for (const Ring& r : a.outline) bytes += r.size() * per_point + 1;
  }
  return bytes;
}

}  // namespace

void append_ring_path(std::string& out, const Ring& ring, PathDecimals decimals) {
  for (std::size_t i = 0; i < ring.size(); ++i) point(out, i == 0 ? 'M' : 'L', ring[i], decimals);
}

void append_openings_path(TextParts& text, std::span<const StencilAperture> openings,
                          PathDecimals decimals) {
  if (openings.size() <= kChunkOpenings) {
    for (const StencilAperture& a : openings) append_opening(text.tail(), a, decimals);
    return;
  }
  const std::size_t chunks = (openings.size() + kChunkOpenings - 1) / kChunkOpenings;
  std::vector<std::string> parts(chunks);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    const std::size_t begin = c * kChunkOpenings;
    const std::size_t end = std::min(openings.size(), begin + kChunkOpenings);
    std::string& part = parts[c];
    part.reserve(openings_path_size_hint(openings.subspan(begin, end - begin), decimals));
    for (std::size_t i = begin; i < end; ++i) append_opening(part, openings[i], decimals);
  });
  for (std::string& p : parts) text.append_part(std::move(p));
}

}  // namespace kv
