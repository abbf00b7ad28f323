/*
 * Moves the payload into shared, read-only storage and pairs it with its rectangle.
 */
#include "render/gl/viewport_callback.h"

#include <utility>

namespace kv {

PaintCallback new_viewport_callback(const PointRect& rect, ViewportCallback payload) {
  return PaintCallback{rect, std::make_shared<const ViewportCallback>(std::move(payload))};
}

}  // namespace kv
