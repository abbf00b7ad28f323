#pragma once
// Reporting the outcome of a user action: the text becomes the status line and, with its
// level, a toast. This is the only place that writes both; paths that report on the status
// line alone assign `App::status` directly.
#include <string>

#include "app/toasts.h"

namespace kv {

struct App;

// An empty text still replaces the status line (empty, not absent) and is still queued.
void set_status(App& app, ToastKind kind, std::string text);

}  // namespace kv
