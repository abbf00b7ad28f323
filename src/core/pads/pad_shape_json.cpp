/*
 * Converts pad shapes to and from JSON; pad_shape_from_json returns failures as text, which
 * from_json turns into an exception for callers using the JSON library's conversions.
 */
#include "core/pads/pad_shape_json.h"

#include <fmt/format.h>

namespace kv {
namespace {

// Written out by hand, so it has to be kept in step with the names in pad_record.cpp.
constexpr const char* kExpected =
    "expected one of `Circle`, `Rectangle`, `RoundedRectangle`, `Obround`, `Polygon`, `Custom`";

std::string unknown_variant(std::string_view what) {
  return fmt::format("unknown variant `{}`, {}", what, kExpected);
}

}  // namespace

nlohmann::json pad_shape_to_json(PadShape s) { return std::string(pad_shape_name(s)); }

kv::expected<PadShape, std::string> pad_shape_from_json(const nlohmann::json& j) {
  if (j.is_string()) {
    const auto& name = j.get_ref<const std::string&>();
    if (auto s = pad_shape_from_name(name)) return *s;
    return kv::unexpected(unknown_variant(name));
  }
  if (j.is_object() && j.size() == 1) {
    const auto it = j.begin();
    // {"Circle": null} is accepted, while {"Circle": 1} falls through to "invalid type: object".
    if (it.value().is_null()) {
      if (auto s = pad_shape_from_name(it.key())) return *s;
      return kv::unexpected(unknown_variant(it.key()));
    }
  }
  return kv::unexpected(fmt::format("invalid type: {}, {}", j.type_name(), kExpected));
}

void to_json(nlohmann::json& j, const PadShape& s) { j = pad_shape_to_json(s); }

void from_json(const nlohmann::json& j, PadShape& s) {
  auto r = pad_shape_from_json(j);
  // Thrown before the assignment, so s keeps its value on failure.
  if (!r) throw nlohmann::json::other_error::create(501, r.error(), &j);
  s = *r;
}

}  // namespace kv
