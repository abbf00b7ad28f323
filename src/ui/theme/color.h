#pragma once
// Theme colours and strokes. A `Color32` holds four sRGB bytes with premultiplied alpha (r, g
// and b already multiplied by a / 255), the form the design tokens are written in. ImGui
// blends straight alpha, so colours go through `to_imgui` when they are drawn.
#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

namespace kv::ui {

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Color32&, const Color32&) = default;
};

constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
constexpr Color32 kTransparent{0, 0, 0, 0};

// Width in points and colour. No stroke is width 0 with a transparent colour.
struct Stroke {
  float width = 0.0f;
  Color32 color;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (either case). With an alpha byte A the colour
// channels are premultiplied (c * A / 255, rounded); A = 0 gives transparent. None for any
// other length or a non-hex digit.
std::optional<Color32> parse_hex_color(std::string_view text);

// The theme texts' `alpha`: every byte c becomes (c * a + 127) / 255, alpha included.
Color32 apply_alpha(Color32 c, std::uint8_t alpha);

// The widgets' colour operations.
// Every byte x becomes min(255, floor(x * f + 0.5)): dims and fades at once.
Color32 fade(Color32 c, float f);
// r, g, b become x * a / 255 rounded; the alpha byte becomes a (the old one is ignored).
Color32 with_alpha(Color32 c, std::uint8_t a);
// r, g, b each + 48 (saturating), alpha 255.
Color32 brighten48(Color32 c);

// The same colour as ImGui's straight-alpha packed colour.
ImU32 to_imgui(Color32 c);
ImVec4 to_imgui_vec4(Color32 c);
// ImGui's straight-alpha packed colour back to premultiplied bytes (rounded).
Color32 from_imgui(ImU32 c);

}  // namespace kv::ui
