/*
 * The body is empty, so a call leaves the App as it was.
 */
#include "app/reference_sync.h"

#include "app/app.h"

namespace kv {

void refresh_reference_comparisons(App&) {}

}  // namespace kv
