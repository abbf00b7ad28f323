#pragma once
// JSON form of the process parameters and the rule library, as members of the project file
// and the customer profiles. Every key is written, in field order; every key is optional when
// read and takes the record's default when absent.
#include <string>
#include <string_view>
#include <vector>

#include "model/stencil.h"
#include "platform/expected.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {

void write_stencil_spec(JsonWriter& w, const StencilSpec& s);
void write_aperture_rule(JsonWriter& w, const ApertureRule& r);
void write_rule_list(JsonWriter& w, const std::vector<ApertureRule>& rules);
void write_pad_shape(JsonWriter& w, PadShape s);

bool read_stencil_spec(JsonReader& r, JsonRef n, StencilSpec& out);
bool read_aperture_rule(JsonReader& r, JsonRef n, ApertureRule& out);
bool read_rule_list(JsonReader& r, JsonRef n, std::vector<ApertureRule>& out);
bool read_pad_shape(JsonReader& r, JsonRef n, PadShape& out);

// Whole texts, for tools and tests.
kv::expected<std::string, std::string> stencil_spec_to_json(const StencilSpec& s);
kv::expected<StencilSpec, std::string> stencil_spec_from_json(std::string_view text);
kv::expected<std::string, std::string> rule_list_to_json(const std::vector<ApertureRule>& rules);
kv::expected<std::vector<ApertureRule>, std::string> rule_list_from_json(std::string_view text);

}  // namespace kv
