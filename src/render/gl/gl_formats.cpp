/*
 * Maps the facade's own enumerations to GL constants, and answers from a texture format alone
 * whether it is sRGB, has depth or has stencil. The functions are stateless switches without a
 * default branch. A value outside its enumeration falls through to the return after the switch, so
 * a caller gets a usable constant rather than an error.
 */
#include "render/gl/gl_formats.h"

namespace kv {

bool format_is_srgb(TextureFormat f) { return f == TextureFormat::Rgba8UnormSrgb; }

// Depth32Float counts here but not in format_has_stencil, so having depth does not imply having
// stencil.
bool format_has_depth(TextureFormat f) {
  return f == TextureFormat::Depth24PlusStencil8 || f == TextureFormat::Depth32Float;
}

bool format_has_stencil(TextureFormat f) { return f == TextureFormat::Depth24PlusStencil8; }

const char* format_name(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba8UnormSrgb:
      return "Rgba8UnormSrgb";
    case TextureFormat::Rgba8Unorm:
      return "Rgba8Unorm";
    case TextureFormat::R8Unorm:
      return "R8Unorm";
    case TextureFormat::Depth24PlusStencil8:
      return "Depth24PlusStencil8";
    case TextureFormat::Depth32Float:
      return "Depth32Float";
  }
  return "?";
}

// The results are sized formats, which immutable texture storage requires.
GLenum gl_internal_format(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba8UnormSrgb:
      return GL_SRGB8_ALPHA8;
    case TextureFormat::Rgba8Unorm:
      return GL_RGBA8;
    case TextureFormat::R8Unorm:
      return GL_R8;
    case TextureFormat::Depth24PlusStencil8:
      return GL_DEPTH24_STENCIL8;
    case TextureFormat::Depth32Float:
      return GL_DEPTH_COMPONENT32F;
  }
  return GL_RGBA8;
}

GLenum gl_blend_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero:
      return GL_ZERO;
    case BlendFactor::One:
      return GL_ONE;
    case BlendFactor::SrcAlpha:
      return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    // The constant factors read the RGB of the blend colour channel by channel, not its alpha, so
    // each colour channel can be weighted differently.
    case BlendFactor::Constant:
      return GL_CONSTANT_COLOR;
    case BlendFactor::OneMinusConstant:
      return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

GLenum gl_compare(CompareFunction f) {
  switch (f) {
    case CompareFunction::Never:
      return GL_NEVER;
    case CompareFunction::Less:
      return GL_LESS;
    case CompareFunction::Equal:
      return GL_EQUAL;
    case CompareFunction::LessEqual:
      return GL_LEQUAL;
    case CompareFunction::Greater:
      return GL_GREATER;
    case CompareFunction::NotEqual:
      return GL_NOTEQUAL;
    case CompareFunction::GreaterEqual:
      return GL_GEQUAL;
    case CompareFunction::Always:
      return GL_ALWAYS;
  }
  // The fallback lets each fragment pass.
  return GL_ALWAYS;
}

GLenum gl_stencil_op(StencilOperation op) {
  switch (op) {
    case StencilOperation::Keep:
      return GL_KEEP;
    case StencilOperation::Zero:
      return GL_ZERO;
    case StencilOperation::Replace:
      return GL_REPLACE;
    case StencilOperation::Invert:
      return GL_INVERT;
    case StencilOperation::IncrementClamp:
      // GL_INCR saturates: in an 8-bit stencil 255 stays 255, where GL_INCR_WRAP would return to
      // 0. GL_DECR likewise stops at 0.
      return GL_INCR;
    case StencilOperation::DecrementClamp:
      return GL_DECR;
  }
  return GL_KEEP;
}

}  // namespace kv
