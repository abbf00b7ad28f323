#include "core/gerber/object_estimate.h"

#include <algorithm>
#include <cstddef>

namespace kv {

namespace {

// Samples of this many bytes, evenly spread; a smaller file is read whole.
constexpr std::size_t kSamples = 4;
constexpr std::size_t kSampleBytes = 2048;
// How far past a sample without a region mark to look for one: a G37 first means the whole
// sample lay inside a region (the outline of a large copper pour runs over many kilobytes).
constexpr std::size_t kLookAheadBytes = 64 * 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Counts {
  std::uint64_t objects = 0;  // D01 and D03 outside regions
  // D01 before the first G36 or G37 of the sample: inside a region when that is a G37.
  std::uint64_t before_marker = 0;
};

// The objects in text[begin, end). A block of coordinates without a D code repeats the last
// operation (many CAD tools write the D01 of a stroke only once); blocks inside "%" (aperture
// definitions, attributes) hold no coordinates.
std::uint64_t count_objects(std::string_view text, std::size_t begin, std::size_t end) {
  Counts c;
  enum class State { Unknown, Outside, Inside } state = State::Unknown;
  const auto operation = [&](unsigned code) {
    if (code == 3) {
      ++c.objects;  // a flash; regions hold none
    } else if (code == 1) {
      if (state == State::Outside) ++c.objects;
      if (state == State::Unknown) ++c.before_marker;
    }
  };
  unsigned last_operation = 0;    // the last D01, D02 or D03 seen, 0 before any
  bool in_extended = false;       // between '%' and '%'
  bool block_start = begin == 0;  // a sample further on begins within a block
  bool coordinates = false;       // the block begins with X or Y
  bool has_d = false;
  const std::size_t n = end;
  for (std::size_t i = begin; i < n; ++i) {
    const char letter = text[i];
    if (letter == '%') {
      in_extended = !in_extended;
      block_start = true;
      continue;
    }
    if (in_extended) continue;
    if (letter == '*') {
      if (coordinates && !has_d) operation(last_operation);
      block_start = true;
      coordinates = has_d = false;
      continue;
    }
    if (block_start) {
      if (letter == ' ' || letter == '\r' || letter == '\n' || letter == '\t') continue;
      block_start = false;
      coordinates = letter == 'X' || letter == 'Y';
    }
    if ((letter != 'D' && letter != 'G') || i + 1 >= n || !is_digit(text[i + 1])) continue;
    unsigned code = 0;
    std::size_t j = i + 1;
    for (; j < n && is_digit(text[j]) && code < 1000; ++j) code = code * 10 + (text[j] - '0');
    i = j - 1;
    if (letter == 'G') {
      if (code == 36 || code == 37) {
        if (state == State::Unknown && code == 36) c.objects += c.before_marker;
        state = code == 36 ? State::Inside : State::Outside;
      }
    } else {
      has_d = true;
      if (code >= 1 && code <= 3) last_operation = code;
      operation(code);
    }
  }
  if (state == State::Unknown) {
    const std::string_view ahead = text.substr(end, kLookAheadBytes);
    bool inside = false;
    for (std::size_t p = ahead.find("G3"); p != std::string_view::npos;
         p = ahead.find("G3", p + 2)) {
      if (p + 2 < ahead.size() && (ahead[p + 2] == '6' || ahead[p + 2] == '7')) {
        inside = ahead[p + 2] == '7';
        break;
      }
    }
    if (!inside) c.objects += c.before_marker;
  }
  return c.objects;
}

}  // namespace

std::uint64_t estimated_object_count(std::string_view text) {
  const std::uint64_t size = text.size();
  if (size <= kSamples * kSampleBytes) return count_objects(text, 0, size);
  std::uint64_t objects = 0;
  const std::size_t stride = (size - kSampleBytes) / (kSamples - 1);
  for (std::size_t s = 0; s < kSamples; ++s) {
    objects += count_objects(text, s * stride, s * stride + kSampleBytes);
  }
  return objects * size / (kSamples * kSampleBytes);
}

}  // namespace kv
