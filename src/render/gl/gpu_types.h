#pragma once
// The plain descriptions of the GPU facade: formats, usages, blend, depth-stencil and vertex
// layouts, pass attachments. They mirror the vocabulary the renderer is written in (textures,
// views, buffers, bind groups, pipelines, passes); the facade turns them into OpenGL 4.5 core
// calls. No GL types appear here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

enum class TextureFormat : std::uint8_t {
  Rgba8UnormSrgb,  // colour targets: the GPU encodes to sRGB on write, blends in linear
  Rgba8Unorm,      // the GUI's own target: no encoding
  R8Unorm,         // coverage masks
  Depth24PlusStencil8,
  Depth32Float,
};

bool format_is_srgb(TextureFormat f);
bool format_has_depth(TextureFormat f);
bool format_has_stencil(TextureFormat f);
const char* format_name(TextureFormat f);

// Usage bits of textures and buffers.
enum TextureUsage : std::uint32_t {
  kTextureCopySrc = 1,
  kTextureCopyDst = 2,
  kTextureBinding = 4,
  kRenderAttachment = 8,
};
enum BufferUsage : std::uint32_t {
  kBufferVertex = 1,
  kBufferIndex = 2,
  kBufferUniform = 4,
  kBufferCopyDst = 8,
};

struct TextureDesc {
  std::string label;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t mip_levels = 1;
  std::uint32_t samples = 1;  // 1 or 4; multisampled textures are render attachments only
  TextureFormat format = TextureFormat::Rgba8UnormSrgb;
  std::uint32_t usage = kRenderAttachment;
};

enum class FilterMode : std::uint8_t { Nearest, Linear };

struct SamplerDesc {
  std::string label;
  FilterMode mag = FilterMode::Linear;
  FilterMode min = FilterMode::Linear;
  FilterMode mip = FilterMode::Nearest;
  float lod_min = 0.0f;
  float lod_max = 32.0f;
};

enum class BlendFactor : std::uint8_t {
  Zero,
  One,
  SrcAlpha,
  OneMinusSrcAlpha,
  Constant,
  OneMinusConstant,
};

struct BlendComponent {
  BlendFactor src = BlendFactor::One;
  BlendFactor dst = BlendFactor::Zero;
  friend bool operator==(const BlendComponent&, const BlendComponent&) = default;
};

// Operation always add.
struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
  friend bool operator==(const BlendState&, const BlendState&) = default;
};

enum ColorWrite : std::uint8_t {
  kWriteRed = 1,
  kWriteGreen = 2,
  kWriteBlue = 4,
  kWriteAlpha = 8,
  kWriteAll = 15,
  kWriteNone = 0,
};

enum class CompareFunction : std::uint8_t {
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always
};
enum class StencilOperation : std::uint8_t {
  Keep,
  Zero,
  Replace,
  Invert,
  IncrementClamp,
  DecrementClamp
};

struct StencilFaceState {
  CompareFunction compare = CompareFunction::Always;
  StencilOperation fail = StencilOperation::Keep;
  StencilOperation depth_fail = StencilOperation::Keep;
  StencilOperation pass = StencilOperation::Keep;
  friend bool operator==(const StencilFaceState&, const StencilFaceState&) = default;
};

// One state for front and back faces.
struct DepthStencilState {
  TextureFormat format = TextureFormat::Depth24PlusStencil8;
  CompareFunction depth_compare = CompareFunction::Always;
  bool depth_write = false;
  StencilFaceState stencil;
  std::uint32_t stencil_read_mask = 0;
  std::uint32_t stencil_write_mask = 0;
  friend bool operator==(const DepthStencilState&, const DepthStencilState&) = default;
};

enum class CullMode : std::uint8_t { None, Back };

enum class VertexStep : std::uint8_t { Vertex, Instance };

struct VertexAttribute {
  std::uint32_t location = 0;
  std::uint32_t components = 1;  // 32-bit float vectors of 1 to 4 components
  std::uint32_t offset = 0;
  friend bool operator==(const VertexAttribute&, const VertexAttribute&) = default;
};

struct VertexBufferLayout {
  std::uint32_t stride = 0;
  VertexStep step = VertexStep::Vertex;
  std::vector<VertexAttribute> attributes;
  friend bool operator==(const VertexBufferLayout&, const VertexBufferLayout&) = default;
};

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

enum class LoadOp : std::uint8_t { Clear, Load };
enum class StoreOp : std::uint8_t { Store, Discard };

struct PixelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace kv
