#pragma once
// The commands the application core sends to the window's runner. The window implements
// them; tests record them. All calls come from the GUI thread.
namespace kv {

class WindowRunner {
 public:
  virtual ~WindowRunner() = default;
  // Makes the window invisible at once (closing a large board then looks immediate).
  virtual void hide() = 0;
  // Asks the runner to close the window; the close request that follows is let through.
  virtual void close() = 0;
};

}  // namespace kv
