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

}  // namespace

void append_ring_path(std::string& out, const Ring& ring, PathDecimals decimals) {
  for (std::size_t i = 0; i < ring.size(); ++i) point(out, i == 0 ? 'M' : 'L', ring[i], decimals);
}

void append_openings_path(std::string& out, std::span<const StencilAperture> openings,
                          PathDecimals decimals) {
  if (openings.size() <= kChunkOpenings) {
    for (const StencilAperture& a : openings) append_opening(out, a, decimals);
    return;
  }
  const std::size_t chunks = (openings.size() + kChunkOpenings - 1) / kChunkOpenings;
  std::vector<std::string> parts(chunks);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    const std::size_t begin = c * kChunkOpenings;
    const std::size_t end = std::min(openings.size(), begin + kChunkOpenings);
    std::string& part = parts[c];
    part.reserve((end - begin) * 160);
    for (std::size_t i = begin; i < end; ++i) append_opening(part, openings[i], decimals);
  });
  std::size_t total = out.size();
  for (const std::string& p : parts) total += p.size();
  out.reserve(total);
  for (std::string& p : parts) {
    out += p;
    std::string().swap(p);
  }
}

}  // namespace kv
