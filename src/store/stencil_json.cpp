/*
 * Maps stencil parameters and aperture rules to and from JSON objects through two field tables.
 * Each table drives both directions, so a row added there is written and read without further
 * code. The writers append to a JsonWriter given by the caller and can therefore nest inside a
 * larger document, while the functions at the end wrap them for whole texts.
 */
#include "store/stencil_json.h"

#include "store/json_enums.h"
#include "store/json_fields.h"

namespace kv {
namespace {

// Pairs a name table with the name of its enum, in a constexpr object that json_enum_field can
// take as a template argument.
constexpr StoredEnum<3> kOpenModeStored{kOpenModeNames, "OpenMode"};
constexpr StoredEnum<7> kRuleActionStored{kRuleActionNames, "RuleAction"};

// No value is written as null and an empty vector as [], so the two states stay distinct when
// read_shapes reads them back.
void write_shapes(JsonWriter& w, const std::optional<std::vector<PadShape>>& shapes) {
  if (!shapes) {
    w.null();
    return;
  }
  w.begin_array();
  for (PadShape s : *shapes) write_pad_shape(w, s);
  w.end_array();
}

bool read_shapes(JsonReader& r, JsonRef n, std::optional<std::vector<PadShape>>& out) {
  if (r.kind(n) == JsonKind::Null) {
    out.reset();
    return true;
  }
  if (!expect_array(r, n)) return false;
  // Elements go into a local vector, so `out` keeps its old value unless every shape was read; a
  // half-filled element is discarded with it.
  std::vector<PadShape> shapes;
  reserve_elements(shapes, r.size(n));
  if (!for_each_element(r, n, [&](JsonRef e, std::size_t) {
        return read_pad_shape(r, e, shapes.emplace_back());
      })) {
    return false;
  }
  out = std::move(shapes);
  return true;
}

using Spec = StencilSpec;
// Each row ties a member to its key. A wrong member name fails to compile, but the key text is not
// checked: renaming a key cuts the member off from values stored under the old one.
constexpr RecordField<Spec> kSpecFields[] = {
    json_field<&Spec::thickness>("thickness"),
    json_field<&Spec::shrinkX>("shrinkX"),
    json_field<&Spec::shrinkY>("shrinkY"),
    json_enum_field<&Spec::openMode, kOpenModeStored>("openMode"),
    json_field<&Spec::fullyAutomatic>("fullyAutomatic"),
    json_field<&Spec::pinInPaste>("pinInPaste"),
    json_field<&Spec::throughHoleMinDrill>("throughHoleMinDrill"),
    json_field<&Spec::maskShrink>("maskShrink"),
    json_field<&Spec::minAreaRatio>("minAreaRatio"),
    json_field<&Spec::minAspectRatio>("minAspectRatio"),
};

using Rule = ApertureRule;
// Only `shapes` names its own writer and reader, because it may be null or an array; `action` is
// converted through its name table.
constexpr RecordField<Rule> kRuleFields[] = {
    json_field<&Rule::id>("id"),
    json_field<&Rule::name>("name"),
    json_field<&Rule::priority>("priority"),
    json_field_with<&Rule::shapes, write_shapes, read_shapes>("shapes"),
    json_field<&Rule::minLength>("minLength"),
    json_field<&Rule::maxLength>("maxLength"),
    json_field<&Rule::minWidth>("minWidth"),
    json_field<&Rule::maxWidth>("maxWidth"),
    json_field<&Rule::maxPitch>("maxPitch"),
    json_field<&Rule::minArea>("minArea"),
    json_field<&Rule::maxArea>("maxArea"),
    json_enum_field<&Rule::action, kRuleActionStored>("action"),
    json_field<&Rule::scaleX>("scaleX"),
    json_field<&Rule::scaleY>("scaleY"),
    json_field<&Rule::offsetMm>("offsetMm"),
    json_field<&Rule::cornerRadius>("cornerRadius"),
    json_field<&Rule::notchDepthPct>("notchDepthPct"),
    json_field<&Rule::notchWidthPct>("notchWidthPct"),
    json_field<&Rule::bridgeCell>("bridgeCell"),
    json_field<&Rule::bridgeWidth>("bridgeWidth"),
    json_field<&Rule::requireReview>("requireReview"),
    json_field<&Rule::disabled>("disabled"),
};

}  // namespace

// Stored as a name from kPadShapeNames, the table read_pad_shape also looks in, so changing a name
// there changes which stored texts match.
void write_pad_shape(JsonWriter& w, PadShape s) { w.string(stored_name(kPadShapeNames, s)); }

bool read_pad_shape(JsonReader& r, JsonRef n, PadShape& out) {
  return read_enum(r, n, kPadShapeNames, "PadShape", out);
}

void write_stencil_spec(JsonWriter& w, const StencilSpec& s) { write_fields(w, s, kSpecFields); }

bool read_stencil_spec(JsonReader& r, JsonRef n, StencilSpec& s) {
  return read_fields(r, n, "struct StencilSpec", kSpecFields, s);
}

void write_aperture_rule(JsonWriter& w, const ApertureRule& x) { write_fields(w, x, kRuleFields); }

bool read_aperture_rule(JsonReader& r, JsonRef n, ApertureRule& x) {
  return read_fields(r, n, "struct ApertureRule", kRuleFields, x);
}

void write_rule_list(JsonWriter& w, const std::vector<ApertureRule>& rules) {
  w.begin_array();
  for (const ApertureRule& x : rules) write_aperture_rule(w, x);
  w.end_array();
}

bool read_rule_list(JsonReader& r, JsonRef n, std::vector<ApertureRule>& out) {
  if (!expect_array(r, n)) return false;
  out.clear();
  reserve_elements(out, r.size(n));
  // Each rule is appended first and then filled in place. Unlike read_shapes, a failure leaves
  // `out` without its old content, holding the rules read so far and possibly an incomplete last
  // one, so a caller that needs the old list must read into a temporary.
  return for_each_element(
      r, n, [&](JsonRef e, std::size_t) { return read_aperture_rule(r, e, out.emplace_back()); });
}

kv::expected<std::string, std::string> stencil_spec_to_json(const StencilSpec& s) {
  JsonWriter w;
  write_stencil_spec(w, s);
  // finish() is called on an rvalue: the writer is used up here and must not be written to
  // afterwards.
  return std::move(w).finish();
}

kv::expected<StencilSpec, std::string> stencil_spec_from_json(std::string_view text) {
  return read_json_text<StencilSpec>(text, read_stencil_spec);
}

kv::expected<std::string, std::string> rule_list_to_json(const std::vector<ApertureRule>& rules) {
  JsonWriter w;
  write_rule_list(w, rules);
  return std::move(w).finish();
}

kv::expected<std::vector<ApertureRule>, std::string> rule_list_from_json(std::string_view text) {
  return read_json_text<std::vector<ApertureRule>>(text, read_rule_list);
}

}  // namespace kv
