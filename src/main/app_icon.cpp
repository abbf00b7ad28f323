/*
 * Draws two icons pixel by pixel and packs RGBA bytes into a PNG. Each shape is a signed distance
 * in pixels, negative inside, which becomes a coverage and is blended over what the pixel already
 * holds, so the drawing order is the stacking order. The finished float pixels are turned to bytes
 * once per icon and kept for the life of the process. The PNG writer is independent of the drawing
 * and takes an image of other sizes too.
 */
#include "main/app_icon.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Channels run from 0 to 1, and the colour is not premultiplied by alpha.
struct Rgba {
  float r, g, b, a;
};

// Signed distance from (px, py) to a rounded box centred at (cx, cy) with half sizes (hx, hy).
float rounded_box(float px, float py, float cx, float cy, float hx, float hy, float radius) {
  // Measured from the centre of the corner arc. With centre 32, half size 29 and radius 12, a
  // point at x 63 on the middle row gives qx 14 and qy -17, so the result is 14 - 12 = 2 pixels
  // outside.
  const float qx = std::fabs(px - cx) - hx + radius;
  const float qy = std::fabs(py - cy) - hy + radius;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Coverage of a pixel by a shape of signed distance d (one pixel of anti-aliasing).
float coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Source-over blending. Dividing by the resulting alpha keeps the colour unpremultiplied: half
// coverage over an empty pixel gives alpha 0.5 with the source's full colour, so edges do not
// darken. The early return avoids 0 / 0 when both are transparent.
void over(Rgba& dst, Rgba src, float cover) {
  const float a = src.a * cover;
  const float out_a = a + dst.a * (1.0f - a);
  if (out_a <= 0.0f) return;
  dst.r = (src.r * a + dst.r * dst.a * (1.0f - a)) / out_a;
  dst.g = (src.g * a + dst.g * dst.a * (1.0f - a)) / out_a;
  dst.b = (src.b * a + dst.b * dst.a * (1.0f - a)) / out_a;
  dst.a = out_a;
}

Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

// The foil with the openings of a chip's footprint: a thermal pad in the middle and four
// pads along each side. `scale` 1 is the application icon's size.
void draw_foil(Rgba& px, float x, float y, float cx, float cy, float half, float scale) {
  // Corner radii here stay in pixels whatever the scale; only the openings' sizes and positions
  // follow it.
  const Rgba steel_top{0.91f, 0.93f, 0.96f, 1.0f};
  const Rgba steel_bottom{0.69f, 0.74f, 0.80f, 1.0f};
  const Rgba hole{0.07f, 0.10f, 0.16f, 1.0f};
  const float t = std::clamp((y - (cy - half)) / (2.0f * half), 0.0f, 1.0f);
  over(px, mix(steel_top, steel_bottom, t), coverage(rounded_box(x, y, cx, cy, half, half, 3.0f)));
  // The minimum of the distances is the union of the openings, so they are blended once, as a
  // single shape.
  float openings = rounded_box(x, y, cx, cy, 4.5f * scale, 4.5f * scale, 1.0f);
  const float ring = 11.5f * scale;
  for (float offset : {-6.0f, -2.0f, 2.0f, 6.0f}) {
    const float o = offset * scale;
    const float l = 2.6f * scale;   // pad half length
    const float w = 0.95f * scale;  // pad half width
    openings = std::min(openings, rounded_box(x, y, cx + o, cy - ring, w, l, 0.6f));
    openings = std::min(openings, rounded_box(x, y, cx + o, cy + ring, w, l, 0.6f));
    openings = std::min(openings, rounded_box(x, y, cx - ring, cy + o, l, w, 0.6f));
    openings = std::min(openings, rounded_box(x, y, cx + ring, cy + o, l, w, 0.6f));
  }
  over(px, hole, coverage(openings));
}

// Rounds to nearest, so 0.5 becomes 128; the clamp keeps the conversion within a byte.
std::array<std::uint8_t, kIconBytes> to_bytes(const Rgba* pixels) {
  std::array<std::uint8_t, kIconBytes> out{};
  for (int i = 0; i < kIconSize * kIconSize; ++i) {
    const Rgba& p = pixels[i];
    auto byte = [](float v) {
      return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    out[i * 4 + 0] = byte(p.r);
    out[i * 4 + 1] = byte(p.g);
    out[i * 4 + 2] = byte(p.b);
    out[i * 4 + 3] = byte(p.a);
  }
  return out;
}

std::array<std::uint8_t, kIconBytes> make_app_icon() {
  // Static to keep the large buffer off the stack. It is shared between calls, which is harmless
  // only because the accessor below runs this once.
  static Rgba pixels[kIconSize * kIconSize];
  const Rgba tile_top{0.23f, 0.51f, 0.96f, 1.0f};
  const Rgba tile_bottom{0.11f, 0.31f, 0.85f, 1.0f};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      // Sampled at the pixel's centre.
      const float fx = x + 0.5f;
      const float fy = y + 0.5f;
      Rgba px{0, 0, 0, 0};
      const float t = fy / kIconSize;
      over(px, mix(tile_top, tile_bottom, t), coverage(rounded_box(fx, fy, 32, 32, 29, 29, 12)));
      draw_foil(px, fx, fy, 32.0f, 32.0f, 19.0f, 1.0f);
      pixels[y * kIconSize + x] = px;
    }
  }
  return to_bytes(pixels);
}

std::array<std::uint8_t, kIconBytes> make_document_icon() {
  static Rgba pixels[kIconSize * kIconSize];
  const Rgba paper{0.97f, 0.98f, 0.99f, 1.0f};
  const Rgba fold{0.80f, 0.84f, 0.89f, 1.0f};
  const Rgba edge{0.55f, 0.60f, 0.67f, 1.0f};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const float fx = x + 0.5f;
      const float fy = y + 0.5f;
      Rgba px{0, 0, 0, 0};
      // The sheet: a rounded rectangle with its top-right corner cut off diagonally.
      const float sheet = rounded_box(fx, fy, 32, 32, 22, 29, 3);
      // Zero along the diagonal from (42, 3) to (54, 15), the two ends of the cut corner.
      const float cut = (fx - 42.0f) - (fy - 3.0f) - 0.0f;  // > 0 beyond the fold line
      // The maximum intersects the two shapes. The factor 0.7071 (1 / sqrt 2) turns the difference
      // of coordinates into a true distance: at (54, 3) cut is 12, about 8.5 pixels beyond the
      // line.
      const float body = std::max(sheet, cut * 0.7071f);
      over(px, edge, coverage(body));
      // Adding 1 shrinks the shape by a pixel, which leaves the edge colour showing as an outline.
      over(px, paper, coverage(body + 1.0f));
      const float flap = std::max(std::max(fx - 54.0f, 3.0f + 12.0f - fy), -cut * 0.7071f);
      over(px, fold, coverage(std::max(flap, rounded_box(fx, fy, 48, 9, 6, 6, 1))));
      draw_foil(px, fx, fy, 32.0f, 37.0f, 15.0f, 0.78f);
      pixels[y * kIconSize + x] = px;
    }
  }
  return to_bytes(pixels);
}

// The complement on entry and exit lets an earlier result be passed as `crc` to continue over more
// data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG stores its integers and zlib its checksum.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data. `type` must
// have at least four characters.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  put32(out, crc32(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
}

}  // namespace

const std::array<std::uint8_t, kIconBytes>& app_icon_rgba() {
  // Initialised on the first call, once even when threads race; the reference stays valid until
  // exit.
  static const auto icon = make_app_icon();
  return icon;
}

const std::array<std::uint8_t, kIconBytes>& document_icon_rgba() {
  static const auto icon = make_document_icon();
  return icon;
}

// `rgba` must hold width * height * 4 bytes, rows from the top without padding.
std::string encode_png(std::span<const std::uint8_t> rgba, int width, int height) {
  std::string raw;  // each row: filter byte 0, then the pixels
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(rgba.data()) + y * row, row);
  }
  // The zlib header; the data follows in stored blocks, which need no compressor.
  std::string z = "\x78\x01";
  // A stored block's length has 16 bits, hence the step: 70000 bytes give blocks of 65535 and
  // 4465. Testing pos == 0 still writes one final block when there is no data.
  for (std::size_t pos = 0; pos < raw.size() || pos == 0; pos += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    // Bit 0 marks the last block; the zero bits above it select the stored type.
    z.push_back(pos + n >= raw.size() ? '\x01' : '\x00');
    // The length and its complement go low byte first, unlike the integers written by put32.
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z.append(raw, pos, n);
    if (raw.empty()) break;
  }
  // Adler-32 of the uncompressed bytes, filter bytes included but block headers not.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);

  std::string ihdr;
  put32(ihdr, static_cast<std::uint32_t>(width));
  put32(ihdr, static_cast<std::uint32_t>(height));
  // The explicit length is needed because the string contains zero bytes.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace kv
