#pragma once
// An OpenGL 4.5 core context without a window or X server (EGL on the surfaceless platform),
// for the renderer's tests and benchmarks: draw into off-screen targets, read them back.
// Contexts made with make_shared() share objects with their parent, like the GUI's context
// and the renderer worker's. Every context is current on at most one thread at a time.
#include <memory>
#include <string>

namespace kv {

class HeadlessContext {
 public:
  // None when EGL or the 4.5 core profile is not available; `error` says why.
  static std::unique_ptr<HeadlessContext> create(std::string* error = nullptr);
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  // A new context in this context's share group.
  std::unique_ptr<HeadlessContext> make_shared(std::string* error = nullptr) const;
  bool make_current() const;
  static void release_current();

 private:
  HeadlessContext() = default;
  void* context_ = nullptr;  // EGLContext
};

}  // namespace kv
