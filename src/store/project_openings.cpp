#include "store/project_openings.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "store/json_enums.h"
#include "store/stencil_json.h"

namespace kv {
namespace {

constexpr std::array<std::string_view, 3> kPadSourceKindNames = {"None", "Layer", "CopperMask"};
constexpr std::array<std::string_view, 5> kPadSourceNames = {"Flash", "MergedFlash", "Region",
                                                             "Draw", "Composite"};
constexpr std::array<std::string_view, 4> kApertureSourceNames = {"Rule", "Experience", "Manual",
                                                                  "ThroughHole"};

constexpr JsonField kFilterFields[] = {{"vias"}, {"marks"}, {"goldFingers"}, {"testPoints"}};
constexpr JsonField kSourceFields[] = {{"kind"}, {"layer"}, {"mask"}, {"copper"}, {"filters"}};
constexpr JsonField kSourcesFields[] = {{"top"}, {"bottom"}};
constexpr JsonField kSignatureFields[] = {
    {"center", true}, {"width", true}, {"height", true}, {"shape", true}};
constexpr JsonField kRegionFields[] = {{"name"}, {"padIds"},    {"number"}, {"side"},
                                       {"bbox"}, {"thickness"}, {"margin"}};
constexpr JsonField kGlueFields[] = {{"thickness"},    {"pasteClearance"}, {"stepClearance"},
                                     {"viaClearance"}, {"dotRatio"},       {"enabled"}};
constexpr JsonField kBoardFields[] = {{"name"},    {"offset"},      {"bbox"},
                                      {"outline"}, {"topOpenings"}, {"bottomOpenings"}};
constexpr JsonField kApertureFields[] = {
    {"pad"},       {"outline"},     {"baseOutline"}, {"warnings"}, {"ruleId"}, {"area"},
    {"areaRatio"}, {"aspectRatio"}, {"needsReview"}, {"source"},   {"action"}};
constexpr JsonField kPadFields[] = {
    {"id"},        {"side"},     {"shape"}, {"source"},    {"center"},       {"width"},
    {"height"},    {"rotation"}, {"area"},  {"perimeter"}, {"cornerRadius"}, {"objectCount"},
    {"component"}, {"pin"},      {"net"},   {"outline"},   {"holes"}};

// --- Small values ---

void write_optional_string(JsonWriter& w, const std::optional<std::string>& s) {
  if (s) {
    w.string(*s);
  } else {
    w.null();
  }
}

bool read_optional_string(JsonReader& r, JsonRef n, std::optional<std::string>& out) {
  if (r.kind(n) == JsonKind::Null) {
    out.reset();
    return true;
  }
  std::string s;
  if (!read_string(r, n, s)) return false;
  out = std::move(s);
  return true;
}

// A box as [min x, min y, max x, max y]; the empty box (or one that is not finite) as null.
void write_bbox(JsonWriter& w, const BBox& b) {
  if (!(std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) &&
        std::isfinite(b.max_y))) {
    w.null();
    return;
  }
  w.begin_array();
  w.number(b.min_x);
  w.number(b.min_y);
  w.number(b.max_x);
  w.number(b.max_y);
  w.end_array();
}

bool read_bbox(JsonReader& r, JsonRef n, BBox& out) {
  out = BBox{};
  if (r.kind(n) == JsonKind::Null) return true;
  if (!expect_array(r, n)) return false;
  if (r.size(n) != 4) {
    return r.fail(n, fmt::format("invalid length {}, expected a box of 4 numbers", r.size(n)));
  }
  double v[4] = {};
  if (!for_each_element(r, n, [&](JsonRef e, std::size_t i) { return read_f64(r, e, v[i]); })) {
    return false;
  }
  out = BBox{v[0], v[1], v[2], v[3]};
  return true;
}

// A map key holding an unsigned 32-bit decimal and nothing else.
bool read_u32_key(JsonReader& r, JsonRef key, std::uint32_t& out) {
  const std::string_view s = r.doc.string_of(key);
  bool digits = !s.empty();
  for (char c : s)
    if (c < '0' || c > '9') digits = false;
  if (!digits) return r.fail(key, "invalid value: expected key to be a pad id in quotes");
  const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  if (res.ec != std::errc{} || res.ptr != s.data() + s.size()) {
    return r.fail(key, fmt::format("invalid value: integer `{}`, expected u32", s));
  }
  return true;
}

template <class T, class ReadOne>
bool read_list(JsonReader& r, JsonRef n, std::vector<T>& out, ReadOne&& read_one) {
  if (!expect_array(r, n)) return false;
  out.clear();
  return for_each_element(r, n, [&](JsonRef e, std::size_t) {
    T value{};
    if (!read_one(r, e, value)) return false;
    out.push_back(std::move(value));
    return true;
  });
}

// --- Pad sources and filters ---

void write_filters(JsonWriter& w, const PadFilterFlags& f) {
  w.begin_object();
  w.field("vias", f.vias);
  w.field("marks", f.marks);
  w.field("goldFingers", f.gold_fingers);
  w.field("testPoints", f.test_points);
  w.end_object();
}

bool read_filters(JsonReader& r, JsonRef n, PadFilterFlags& f) {
  f = PadFilterFlags{};
  return read_record(r, n, "struct PadFilterFlags", kFilterFields, [&](std::size_t i, JsonRef v) {
    switch (i) {
      case 0:
        return read_bool(r, v, f.vias);
      case 1:
        return read_bool(r, v, f.marks);
      case 2:
        return read_bool(r, v, f.gold_fingers);
      default:
        return read_bool(r, v, f.test_points);
    }
  });
}

void write_source(JsonWriter& w, const PadSourceRecord& s) {
  w.begin_object();
  w.key("kind");
  w.string(stored_name(kPadSourceKindNames, s.kind));
  w.field("layer", s.layer);
  w.field("mask", s.mask);
  w.field("copper", s.copper);
  w.key("filters");
  write_filters(w, s.filters);
  w.end_object();
}

bool read_source(JsonReader& r, JsonRef n, PadSourceRecord& s) {
  s = PadSourceRecord{};
  return read_record(r, n, "struct PadSourceRecord", kSourceFields, [&](std::size_t i, JsonRef v) {
    switch (i) {
      case 0:
        return read_enum(r, v, kPadSourceKindNames, "PadSourceKind", s.kind);
      case 1:
        return read_string(r, v, s.layer);
      case 2:
        return read_string(r, v, s.mask);
      case 3:
        return read_string(r, v, s.copper);
      default:
        return read_filters(r, v, s.filters);
    }
  });
}

void write_sources(JsonWriter& w, const ProjectPadSources& s) {
  w.begin_object();
  w.key("top");
  write_source(w, s.top);
  w.key("bottom");
  write_source(w, s.bottom);
  w.end_object();
}

bool read_sources(JsonReader& r, JsonRef n, ProjectPadSources& s) {
  s = ProjectPadSources{};
  return read_record(
      r, n, "struct ProjectPadSources", kSourcesFields,
      [&](std::size_t i, JsonRef v) { return read_source(r, v, i == 0 ? s.top : s.bottom); });
}

// --- Signatures ---

void write_signature(JsonWriter& w, const PadSignature& s) {
  w.begin_object();
  w.key("center");
  write_point(w, s.center);
  w.field("width", s.width);
  w.field("height", s.height);
  w.key("shape");
  write_pad_shape(w, s.shape);
  w.end_object();
}

bool read_signature(JsonReader& r, JsonRef n, PadSignature& s) {
  s = PadSignature{};
  return read_record(r, n, "struct PadSignature", kSignatureFields, [&](std::size_t i, JsonRef v) {
    switch (i) {
      case 0:
        return read_point(r, v, s.center);
      case 1:
        return read_f64(r, v, s.width);
      case 2:
        return read_f64(r, v, s.height);
      default:
        return read_pad_shape(r, v, s.shape);
    }
  });
}

void write_signature_map(JsonWriter& w, const PadSignatureMap& m) {
  w.begin_object();
  for (const auto& [id, sig] : m) {  // ascending ids
    w.key(fmt::format("{}", id));
    write_signature(w, sig);
  }
  w.end_object();
}

bool read_signature_map(JsonReader& r, JsonRef n, PadSignatureMap& out) {
  if (!expect_object(r, n)) return false;
  out.clear();
  return for_each_member(r, n, [&](JsonRef k, std::string_view, JsonRef v) {
    std::uint32_t id = 0;
    if (!read_u32_key(r, k, id)) return false;
    PadSignature sig;
    if (!read_signature(r, v, sig)) return false;
    out.insert_or_assign(id, sig);  // a repeated id keeps its later signature
    return true;
  });
}

void write_signatures(JsonWriter& w, const ProjectPadSignatures& s) {
  w.begin_object();
  w.key("top");
  write_signature_map(w, s.top);
  w.key("bottom");
  write_signature_map(w, s.bottom);
  w.end_object();
}

bool read_signatures(JsonReader& r, JsonRef n, ProjectPadSignatures& s) {
  s = ProjectPadSignatures{};
  return read_record(r, n, "struct ProjectPadSignatures", kSourcesFields,
                     [&](std::size_t i, JsonRef v) {
                       return read_signature_map(r, v, i == 0 ? s.top : s.bottom);
                     });
}

// --- Step regions and glue ---

void write_region(JsonWriter& w, const StepRegion& s) {
  w.begin_object();
  w.field("name", s.name);
  w.key("padIds");
  w.begin_array();
  for (std::uint32_t id : s.pad_ids) w.integer(id);
  w.end_array();
  w.key("number");
  w.unsigned_integer(s.number);
  w.key("side");
  w.string(stored_name(kLayerSideNames, s.side));
  w.key("bbox");
  write_bbox(w, s.bbox);
  w.field("thickness", s.thickness);
  w.field("margin", s.margin);
  w.end_object();
}

bool read_region(JsonReader& r, JsonRef n, StepRegion& s) {
  s = StepRegion{};
  return read_record(r, n, "struct StepRegion", kRegionFields, [&](std::size_t i, JsonRef v) {
    switch (i) {
      case 0:
        return read_string(r, v, s.name);
      case 1:
        return read_list(r, v, s.pad_ids, [](JsonReader& r, JsonRef e, std::uint32_t& id) {
          return read_u32(r, e, id);
        });
      case 2:
        return read_u64(r, v, s.number);
      case 3:
        return read_enum(r, v, kLayerSideNames, "LayerSide", s.side);
      case 4:
        return read_bbox(r, v, s.bbox);
      case 5:
        return read_f64(r, v, s.thickness);
      default:
        return read_f64(r, v, s.margin);
    }
  });
}

void write_glue(JsonWriter& w, const GlueSettings& g) {
  w.begin_object();
  w.field("thickness", g.thickness);
  w.field("pasteClearance", g.paste_clearance);
  w.field("stepClearance", g.step_clearance);
  w.field("viaClearance", g.via_clearance);
  w.field("dotRatio", g.dot_ratio);
  w.field("enabled", g.enabled);
  w.end_object();
}

bool read_glue(JsonReader& r, JsonRef n, GlueSettings& g) {
  g = GlueSettings{};
  return read_record(r, n, "struct GlueSettings", kGlueFields, [&](std::size_t i, JsonRef v) {
    switch (i) {
      case 0:
        return read_f64(r, v, g.thickness);
      case 1:
        return read_f64(r, v, g.paste_clearance);
      case 2:
        return read_f64(r, v, g.step_clearance);
      case 3:
        return read_f64(r, v, g.via_clearance);
      case 4:
        return read_f64(r, v, g.dot_ratio);
      default:
        return read_bool(r, v, g.enabled);
    }
  });
}

// --- Merged boards ---

void write_openings(JsonWriter& w, const std::vector<StencilAperture>& list) {
  w.begin_array();
  for (const StencilAperture& a : list) write_stencil_aperture(w, a);
  w.end_array();
}

void write_board(JsonWriter& w, const PanelBoard& b) {
  w.begin_object();
  w.field("name", b.name);
  w.key("offset");
  write_point(w, b.offset);
  w.key("bbox");
  write_bbox(w, b.bbox);
  w.key("outline");
  write_polygon_set(w, b.outline);
  w.key("topOpenings");
  write_openings(w, b.top_apertures);
  w.key("bottomOpenings");
  write_openings(w, b.bottom_apertures);
  w.end_object();
}

bool read_board(JsonReader& r, JsonRef n, PanelBoard& b) {
  b = PanelBoard{};
  return read_record(r, n, "struct MergedBoard", kBoardFields, [&](std::size_t i, JsonRef v) {
    switch (i) {
      case 0:
        return read_string(r, v, b.name);
      case 1:
        return read_point(r, v, b.offset);
      case 2:
        return read_bbox(r, v, b.bbox);
      case 3:
        return read_polygon_set(r, v, b.outline);
      case 4:
        return read_list(r, v, b.top_apertures, read_stencil_aperture);
      default:
        return read_list(r, v, b.bottom_apertures, read_stencil_aperture);
    }
  });
}

}  // namespace

PadSignature pad_signature(const PadRecord& pad) {
  return PadSignature{pad.center, pad.width, pad.height, pad.shape};
}

void write_pad_record(JsonWriter& w, const PadRecord& p) {
  w.begin_object();
  w.field("id", p.id);
  w.key("side");
  w.string(stored_name(kLayerSideNames, p.side));
  w.key("shape");
  write_pad_shape(w, p.shape);
  w.key("source");
  w.string(stored_name(kPadSourceNames, p.source));
  w.key("center");
  write_point(w, p.center);
  w.field("width", p.width);
  w.field("height", p.height);
  w.field("rotation", p.rotation_deg);
  w.field("area", p.area);
  w.field("perimeter", p.perimeter);
  w.field("cornerRadius", p.corner_radius);
  w.key("objectCount");
  w.unsigned_integer(p.object_count);
  w.key("component");
  write_optional_string(w, p.component);
  w.key("pin");
  write_optional_string(w, p.pin);
  w.key("net");
  write_optional_string(w, p.net);
  w.key("outline");
  write_ring(w, p.outline);
  w.key("holes");
  write_polygon_set(w, p.holes);
  w.end_object();
}

bool read_pad_record(JsonReader& r, JsonRef n, PadRecord& p) {
  p = PadRecord{};
  return read_record(r, n, "struct PadRecord", kPadFields, [&](std::size_t i, JsonRef v) {
    switch (i) {
      case 0:
        return read_u32(r, v, p.id);
      case 1:
        return read_enum(r, v, kLayerSideNames, "LayerSide", p.side);
      case 2:
        return read_pad_shape(r, v, p.shape);
      case 3:
        return read_enum(r, v, kPadSourceNames, "PadSource", p.source);
      case 4:
        return read_point(r, v, p.center);
      case 5:
        return read_f64(r, v, p.width);
      case 6:
        return read_f64(r, v, p.height);
      case 7:
        return read_f64(r, v, p.rotation_deg);
      case 8:
        return read_f64(r, v, p.area);
      case 9:
        return read_f64(r, v, p.perimeter);
      case 10:
        return read_opt_f64(r, v, p.corner_radius);
      case 11:
        return read_u64(r, v, p.object_count);
      case 12:
        return read_optional_string(r, v, p.component);
      case 13:
        return read_optional_string(r, v, p.pin);
      case 14:
        return read_optional_string(r, v, p.net);
      case 15:
        return read_ring(r, v, p.outline);
      default:
        return read_polygon_set(r, v, p.holes);
    }
  });
}

void write_stencil_aperture(JsonWriter& w, const StencilAperture& a) {
  w.begin_object();
  w.key("pad");
  write_pad_record(w, a.pad);
  w.key("outline");
  write_polygon_set(w, a.outline);
  w.key("baseOutline");
  write_polygon_set(w, a.base_outline);
  w.key("warnings");
  w.begin_array();
  for (const std::string& s : a.warnings) w.string(s);
  w.end_array();
  w.key("ruleId");
  write_optional_string(w, a.rule_id);
  w.field("area", a.area);
  w.field("areaRatio", a.area_ratio);
  w.field("aspectRatio", a.aspect_ratio);
  w.field("needsReview", a.needs_review);
  w.key("source");
  w.string(stored_name(kApertureSourceNames, a.source));
  w.field("action", a.action);
  w.end_object();
}

bool read_stencil_aperture(JsonReader& r, JsonRef n, StencilAperture& a) {
  a = StencilAperture{};
  return read_record(r, n, "struct StencilAperture", kApertureFields,
                     [&](std::size_t i, JsonRef v) {
                       switch (i) {
                         case 0:
                           return read_pad_record(r, v, a.pad);
                         case 1:
                           return read_polygon_set(r, v, a.outline);
                         case 2:
                           return read_polygon_set(r, v, a.base_outline);
                         case 3:
                           return read_list(r, v, a.warnings, read_string);
                         case 4:
                           return read_optional_string(r, v, a.rule_id);
                         case 5:
                           return read_f64(r, v, a.area);
                         case 6:
                           return read_f64(r, v, a.area_ratio);
                         case 7:
                           return read_f64(r, v, a.aspect_ratio);
                         case 8:
                           return read_bool(r, v, a.needs_review);
                         case 9:
                           return read_enum(r, v, kApertureSourceNames, "ApertureSource", a.source);
                         default:
                           return read_u8(r, v, a.action);
                       }
                     });
}

void write_project_openings(JsonWriter& w, const ProjectOpenings& o) {
  if (o.rules) {
    w.key("rules");
    write_rule_list(w, *o.rules);
  }
  if (o.padSources) {
    w.key("padSources");
    write_sources(w, *o.padSources);
  }
  if (o.padFilters) {
    w.key("padFilters");
    write_filters(w, *o.padFilters);
  }
  if (o.stepRegions) {
    w.key("stepRegions");
    w.begin_array();
    for (const StepRegion& s : *o.stepRegions) write_region(w, s);
    w.end_array();
  }
  if (o.glueSettings) {
    w.key("glueSettings");
    write_glue(w, *o.glueSettings);
  }
  if (o.mergedBoards) {
    w.key("mergedBoards");
    w.begin_array();
    for (const PanelBoard& b : *o.mergedBoards) write_board(w, b);
    w.end_array();
  }
  if (o.padSignatures) {
    w.key("padSignatures");
    write_signatures(w, *o.padSignatures);
  }
}

bool read_project_opening(JsonReader& r, JsonRef n, std::size_t part, ProjectOpenings& o) {
  switch (part) {
    case 0:
      return read_rule_list(r, n, o.rules.emplace());
    case 1:
      return read_sources(r, n, o.padSources.emplace());
    case 2:
      return read_filters(r, n, o.padFilters.emplace());
    case 3:
      return read_list(r, n, o.stepRegions.emplace(), read_region);
    case 4:
      return read_glue(r, n, o.glueSettings.emplace());
    case 5:
      return read_list(r, n, o.mergedBoards.emplace(), read_board);
    default:
      return read_signatures(r, n, o.padSignatures.emplace());
  }
}

}  // namespace kv
