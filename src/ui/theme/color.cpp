/*
 * Parses, scales and converts premultiplied colours, meeting ImGui's straight-alpha packing at the
 * edge. Hex text is straight alpha and is multiplied on the way in; `to_imgui` divides the alpha
 * out and `from_imgui` multiplies it back. Results are rounded to bytes, so a round trip at low
 * alpha loses colour precision.
 */
#include "ui/theme/color.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127) / 255);
}

}  // namespace

std::optional<Color32> parse_hex_color(std::string_view text) {
  if (text.empty() || text.front() != '#') return std::nullopt;
  const std::string_view digits = text.substr(1);
  const std::size_t n = digits.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
  // Alpha starts at 255, so the forms without an alpha part come out opaque.
  std::uint8_t bytes[4] = {0, 0, 0, 255};
  const bool doubled = n <= 4;
  const std::size_t count = doubled ? n : n / 2;
  for (std::size_t i = 0; i < count; ++i) {
    int value = 0;
    if (doubled) {
      const int d = hex_digit(digits[i]);
      if (d < 0) return std::nullopt;
      // Times 17 repeats the digit: 8 gives 136, the same as "88".
      value = d * 17;
    } else {
      const int hi = hex_digit(digits[2 * i]);
      const int lo = hex_digit(digits[2 * i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      value = hi * 16 + lo;
    }
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  const std::uint8_t a = bytes[3];
  if (a == 0) return kTransparent;
  if (a == 255) return Color32{bytes[0], bytes[1], bytes[2], 255};
  const auto mul = [a](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::lround(static_cast<double>(c) * a / 255.0));
  };
  return Color32{mul(bytes[0]), mul(bytes[1]), mul(bytes[2]), a};
}

Color32 apply_alpha(Color32 c, std::uint8_t alpha) {
  return {premultiply(c.r, alpha), premultiply(c.g, alpha), premultiply(c.b, alpha),
          premultiply(c.a, alpha)};
}

Color32 fade(Color32 c, float f) {
  const auto one = [f](std::uint8_t x) {
    // Alpha is scaled with the channels, which keeps the colour premultiplied. The clamp comes
    // before the cast because converting an out-of-range float to a byte is undefined.
    const float v = std::floor(static_cast<float>(x) * f + 0.5f);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return {one(c.r), one(c.g), one(c.b), one(c.a)};
}

Color32 with_alpha(Color32 c, std::uint8_t a) {
  const auto one = [a](std::uint8_t x) {
    // Division by 255, rounded, done with shifts: x = 200 and a = 128 give t = 25728, then (25728
    // + 100) >> 8 = 100.
    const unsigned t = static_cast<unsigned>(x) * a + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
  };
  return {one(c.r), one(c.g), one(c.b), a};
}

Color32 brighten48(Color32 c) {
  const auto one = [](std::uint8_t x) {
    return static_cast<std::uint8_t>(std::min(255, static_cast<int>(x) + 48));
  };
  return {one(c.r), one(c.g), one(c.b), 255};
}

ImU32 to_imgui(Color32 c) {
  // Returning here also keeps the division below from dividing by zero.
  if (c.a == 0) return IM_COL32(0, 0, 0, 0);
  if (c.a == 255) return IM_COL32(c.r, c.g, c.b, 255);
  const auto un = [a = c.a](std::uint8_t x) {
    // A channel can exceed its alpha: 200 over alpha 128 gives 398, which the clamp cuts to 255.
    const long v = std::lround(static_cast<double>(x) * 255.0 / a);
    return static_cast<unsigned>(std::clamp(v, 0L, 255L));
  };
  return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

ImVec4 to_imgui_vec4(Color32 c) { return ImGui::ColorConvertU32ToFloat4(to_imgui(c)); }

Color32 from_imgui(ImU32 c) {
  const auto byte = [c](int shift) { return static_cast<std::uint8_t>((c >> shift) & 0xFF); };
  const Color32 straight{byte(IM_COL32_R_SHIFT), byte(IM_COL32_G_SHIFT), byte(IM_COL32_B_SHIFT),
                         byte(IM_COL32_A_SHIFT)};
  if (straight.a == 255) return straight;
  const auto mul = [a = straight.a](std::uint8_t x) {
    return static_cast<std::uint8_t>(std::lround(static_cast<double>(x) * a / 255.0));
  };
  return {mul(straight.r), mul(straight.g), mul(straight.b), straight.a};
}

}  // namespace kv::ui
