#include "store/stencil_json.h"

#include "store/json_enums.h"

namespace kv {
namespace {

constexpr JsonField kSpecFields[] = {
    {"thickness"},
    {"shrinkX"},
    {"shrinkY"},
    {"openMode"},
    {"fullyAutomatic"},
    {"pinInPaste"},
    {"throughHoleMinDrill"},
    {"maskShrink"},
    {"minAreaRatio"},
    {"minAspectRatio"},
};

constexpr JsonField kRuleFields[] = {
    {"id"},           {"name"},          {"priority"},
    {"shapes"},       {"minLength"},     {"maxLength"},
    {"minWidth"},     {"maxWidth"},      {"maxPitch"},
    {"minArea"},      {"maxArea"},       {"action"},
    {"scaleX"},       {"scaleY"},        {"offsetMm"},
    {"cornerRadius"}, {"notchDepthPct"}, {"notchWidthPct"},
    {"bridgeCell"},   {"bridgeWidth"},   {"requireReview"},
    {"disabled"},
};

}  // namespace

void write_pad_shape(JsonWriter& w, PadShape s) { w.string(stored_name(kPadShapeNames, s)); }

bool read_pad_shape(JsonReader& r, JsonRef n, PadShape& out) {
  return read_enum(r, n, kPadShapeNames, "PadShape", out);
}

void write_stencil_spec(JsonWriter& w, const StencilSpec& s) {
  w.begin_object();
  w.field("thickness", s.thickness);
  w.field("shrinkX", s.shrinkX);
  w.field("shrinkY", s.shrinkY);
  w.key("openMode");
  w.string(stored_name(kOpenModeNames, s.openMode));
  w.field("fullyAutomatic", s.fullyAutomatic);
  w.field("pinInPaste", s.pinInPaste);
  w.field("throughHoleMinDrill", s.throughHoleMinDrill);
  w.field("maskShrink", s.maskShrink);
  w.field("minAreaRatio", s.minAreaRatio);
  w.field("minAspectRatio", s.minAspectRatio);
  w.end_object();
}

bool read_stencil_spec(JsonReader& r, JsonRef n, StencilSpec& s) {
  s = StencilSpec{};
  return read_record(r, n, "struct StencilSpec", kSpecFields, [&](std::size_t f, JsonRef v) {
    switch (f) {
      case 0:
        return read_f64(r, v, s.thickness);
      case 1:
        return read_f64(r, v, s.shrinkX);
      case 2:
        return read_f64(r, v, s.shrinkY);
      case 3:
        return read_enum(r, v, kOpenModeNames, "OpenMode", s.openMode);
      case 4:
        return read_bool(r, v, s.fullyAutomatic);
      case 5:
        return read_bool(r, v, s.pinInPaste);
      case 6:
        return read_f64(r, v, s.throughHoleMinDrill);
      case 7:
        return read_f64(r, v, s.maskShrink);
      case 8:
        return read_f64(r, v, s.minAreaRatio);
      default:
        return read_f64(r, v, s.minAspectRatio);
    }
  });
}

void write_aperture_rule(JsonWriter& w, const ApertureRule& x) {
  w.begin_object();
  w.field("id", x.id);
  w.field("name", x.name);
  w.field("priority", x.priority);
  w.key("shapes");
  if (x.shapes) {
    w.begin_array();
    for (PadShape s : *x.shapes) write_pad_shape(w, s);
    w.end_array();
  } else {
    w.null();
  }
  w.field("minLength", x.minLength);
  w.field("maxLength", x.maxLength);
  w.field("minWidth", x.minWidth);
  w.field("maxWidth", x.maxWidth);
  w.field("maxPitch", x.maxPitch);
  w.field("minArea", x.minArea);
  w.field("maxArea", x.maxArea);
  w.key("action");
  w.string(stored_name(kRuleActionNames, x.action));
  w.field("scaleX", x.scaleX);
  w.field("scaleY", x.scaleY);
  w.field("offsetMm", x.offsetMm);
  w.field("cornerRadius", x.cornerRadius);
  w.field("notchDepthPct", x.notchDepthPct);
  w.field("notchWidthPct", x.notchWidthPct);
  w.field("bridgeCell", x.bridgeCell);
  w.field("bridgeWidth", x.bridgeWidth);
  w.field("requireReview", x.requireReview);
  w.field("disabled", x.disabled);
  w.end_object();
}

namespace {

bool read_shapes(JsonReader& r, JsonRef n, std::optional<std::vector<PadShape>>& out) {
  if (r.kind(n) == JsonKind::Null) {
    out.reset();
    return true;
  }
  if (!expect_array(r, n)) return false;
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

}  // namespace

bool read_aperture_rule(JsonReader& r, JsonRef n, ApertureRule& x) {
  x = ApertureRule{};
  return read_record(r, n, "struct ApertureRule", kRuleFields, [&](std::size_t f, JsonRef v) {
    switch (f) {
      case 0:
        return read_string(r, v, x.id);
      case 1:
        return read_string(r, v, x.name);
      case 2:
        return read_i32(r, v, x.priority);
      case 3:
        return read_shapes(r, v, x.shapes);
      case 4:
        return read_opt_f64(r, v, x.minLength);
      case 5:
        return read_opt_f64(r, v, x.maxLength);
      case 6:
        return read_opt_f64(r, v, x.minWidth);
      case 7:
        return read_opt_f64(r, v, x.maxWidth);
      case 8:
        return read_opt_f64(r, v, x.maxPitch);
      case 9:
        return read_opt_f64(r, v, x.minArea);
      case 10:
        return read_opt_f64(r, v, x.maxArea);
      case 11:
        return read_enum(r, v, kRuleActionNames, "RuleAction", x.action);
      case 12:
        return read_f64(r, v, x.scaleX);
      case 13:
        return read_f64(r, v, x.scaleY);
      case 14:
        return read_f64(r, v, x.offsetMm);
      case 15:
        return read_f64(r, v, x.cornerRadius);
      case 16:
        return read_f64(r, v, x.notchDepthPct);
      case 17:
        return read_f64(r, v, x.notchWidthPct);
      case 18:
        return read_f64(r, v, x.bridgeCell);
      case 19:
        return read_f64(r, v, x.bridgeWidth);
      case 20:
        return read_bool(r, v, x.requireReview);
      default:
        return read_bool(r, v, x.disabled);
    }
  });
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
  return for_each_element(
      r, n, [&](JsonRef e, std::size_t) { return read_aperture_rule(r, e, out.emplace_back()); });
}

kv::expected<std::string, std::string> stencil_spec_to_json(const StencilSpec& s) {
  JsonWriter w;
  write_stencil_spec(w, s);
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
