#pragma once
// The stored form of PadShape in the JSON documents of the rule and experience libraries:
// the bare variant name ("RoundedRectangle"); on reading, an object {"Circle": null} with a
// name as its only key is accepted as well.
#include <string>

#include <nlohmann/json.hpp>

#include "core/pads/pad_record.h"
#include "platform/expected.h"

namespace kv {

nlohmann::json pad_shape_to_json(PadShape s);
// Fails with the unknown-variant text that lists the six names.
kv::expected<PadShape, std::string> pad_shape_from_json(const nlohmann::json& j);

// For j.get<PadShape>() and json(shape): from_json throws nlohmann::json::other_error with
// the text of pad_shape_from_json.
void to_json(nlohmann::json& j, const PadShape& s);
void from_json(const nlohmann::json& j, PadShape& s);

}  // namespace kv
