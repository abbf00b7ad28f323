/*
 * Creates and destroys EGL contexts on one display shared by the whole process. The first create()
 * opens that display, and every context, shared or not, is then built by the same helper with the
 * same attributes. A mutex covers opening the display and creating or destroying contexts. Drawing
 * needs make_current() on the calling thread first, and no surface is ever attached, so callers
 * must bring their own render targets.
 */
#include "render/gl/headless_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fmt/format.h>

#include <mutex>

namespace kv {
namespace {

// One display for the process, initialised with the first context and never terminated:
// terminating unloads the OpenGL driver, and what the driver keeps until the process ends
// would then look like leaks of unknown code to the sanitizers instead of the driver's own.
std::mutex g_mutex;
EGLDisplay g_display = EGL_NO_DISPLAY;

bool open_display(std::string* error) {
  // The display is stored only after eglInitialize succeeds, so a failed attempt leaves
  // EGL_NO_DISPLAY and the next create() tries again. Call with g_mutex held.
  if (g_display != EGL_NO_DISPLAY) return true;
  const auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display) {
    if (error) *error = "EGL has no eglGetPlatformDisplayEXT";
    return false;
  }
  EGLDisplay d = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
    if (error) *error = fmt::format("no surfaceless EGL display (0x{:x})", eglGetError());
    return false;
  }
  g_display = d;
  return true;
}

EGLContext new_context(EGLContext share, std::string* error) {
  // The bound API is per-thread EGL state and starts as OpenGL ES, so it is set before each
  // creation, whichever thread asks.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    if (error) *error = "EGL cannot bind OpenGL";
    return EGL_NO_CONTEXT;
  }
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                            4,
                            EGL_CONTEXT_MINOR_VERSION,
                            5,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                            EGL_NONE};
  // Needs an open display. No config is chosen because the context is only ever made current
  // without surfaces.
  EGLContext c = eglCreateContext(g_display, EGL_NO_CONFIG_KHR, share, attribs);
  if (c == EGL_NO_CONTEXT && error) {
    *error = fmt::format("no OpenGL 4.5 core context (0x{:x})", eglGetError());
  }
  return c;
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::create(std::string* error) {
  std::lock_guard lock(g_mutex);
  if (!open_display(error)) return nullptr;
  EGLContext c = new_context(EGL_NO_CONTEXT, error);
  if (c == EGL_NO_CONTEXT) return nullptr;
  std::unique_ptr<HeadlessContext> out(new HeadlessContext);
  out->context_ = c;
  return out;
}

std::unique_ptr<HeadlessContext> HeadlessContext::make_shared(std::string* error) const {
  std::lock_guard lock(g_mutex);
  // The display need not be opened here: this object exists only because create() already did so.
  EGLContext c = new_context(static_cast<EGLContext>(context_), error);
  if (c == EGL_NO_CONTEXT) return nullptr;
  std::unique_ptr<HeadlessContext> out(new HeadlessContext);
  out->context_ = c;
  return out;
}

HeadlessContext::~HeadlessContext() {
  std::lock_guard lock(g_mutex);
  // EGL puts off destroying a context that is still current, so it is released first. This sees
  // only the calling thread; a context current on another thread lives on until released there.
  if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
    eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(g_display, static_cast<EGLContext>(context_));
}

bool HeadlessContext::make_current() const {
  return eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void HeadlessContext::release_current() {
  // Without a display no context was ever created, so there is nothing to release.
  if (g_display != EGL_NO_DISPLAY) {
    eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
}

}  // namespace kv
