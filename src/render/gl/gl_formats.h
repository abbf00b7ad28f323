#pragma once
// The GL enumerations behind the facade's descriptions (used inside the facade only).
#include "render/gl/gl_api.h"
#include "render/gl/gpu_types.h"

namespace kv {

GLenum gl_internal_format(TextureFormat f);
GLenum gl_blend_factor(BlendFactor f);
GLenum gl_compare(CompareFunction f);
GLenum gl_stencil_op(StencilOperation op);

}  // namespace kv
