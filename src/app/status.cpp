/*
 * Copies the message into the status line before moving it into the toast queue.
 */
#include "app/status.h"

#include "app/app.h"

namespace kv {

void set_status(App& app, ToastKind kind, std::string text) {
  app.status = text;
  push_toast(app.toasts, kind, std::move(text));
}

}  // namespace kv
