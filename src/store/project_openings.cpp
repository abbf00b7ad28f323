/*
 * Converts the optional openings parts of a project, and the pads and apertures inside merged
 * boards, to JSON and back. Records are described by constexpr field tables that write_fields and
 * read_fields use in both directions; lists go through read_list, and boxes, id keys and rule
 * actions have their own small converters. The tables nest: a merged board holds openings, an
 * opening holds a pad, and a pad source holds filters. A reader reports bad input by returning
 * false, with the message left in the JsonReader. Since the functions declared in headers are
 * visible from the top, a table can name one that is defined further down.
 */
#include "store/project_openings.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "store/json_enums.h"
#include "store/json_fields.h"
#include "store/stencil_json.h"

namespace kv {
namespace {

// The names stand in the order of the enumerators, so CopperMask = 2 is the third name. They are
// what project files contain: changing one affects files already saved.
constexpr StoredEnum<3> kPadSourceKindStored{{"None", "Layer", "CopperMask"}, "PadSourceKind"};
constexpr StoredEnum<5> kPadSourceStored{{"Flash", "MergedFlash", "Region", "Draw", "Composite"},
                                         "PadSource"};
constexpr StoredEnum<4> kApertureSourceStored{{"Rule", "Experience", "Manual", "ThroughHole"},
                                              "ApertureSource"};
constexpr StoredEnum<4> kLayerSideStored{kLayerSideNames, "LayerSide"};

// --- Small values ---

// A box as [min x, min y, max x, max y]; the empty box (or one that is not finite) as null.
void write_bbox(JsonWriter& w, const BBox& b) {
  // One coordinate that is not finite turns the whole box into null, since JSON has no infinity or
  // not-a-number. A box of 0, 0, infinity, 5 therefore loses its finite values too.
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

// The result is reset first, so null yields a default box and a failed read does not leave the
// previous one behind.
bool read_bbox(JsonReader& r, JsonRef n, BBox& out) {
  out = BBox{};
  if (r.kind(n) == JsonKind::Null) return true;
  if (!expect_array(r, n)) return false;
  // This check must precede the loop: the element index goes straight into v, which has room for
  // four numbers, so a fifth element would be written past its end.
  if (r.size(n) != 4) {
    return r.fail(n, fmt::format("invalid length {}, expected a box of 4 numbers", r.size(n)));
  }
  double v[4] = {};
  if (!for_each_element(r, n, [&](JsonRef e, std::size_t i) { return read_f64(r, e, v[i]); })) {
    return false;
  }
  // The box is filled only after all four numbers were read, so it is never half old and half new.
  out = BBox{v[0], v[1], v[2], v[3]};
  return true;
}

// A map key holding an unsigned 32-bit decimal and nothing else.
bool read_u32_key(JsonReader& r, JsonRef key, std::uint32_t& out) {
  // The digit test turns away an empty key, signs, spaces and trailing letters with a message
  // about the key's form. What can still fail in from_chars is the range: "4294967295" is
  // accepted, "4294967296" gets the u32 message. Leading zeros pass, so "7" and "007" name the
  // same id.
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

// Replaces the list with the elements that read_one converts, in file order. A value that is not
// an array leaves the list as it was; a bad element fails the read after the list was cleared, so
// elements before it may remain. Each element starts from a fresh T, so nothing carries over from
// the one before.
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

// Ids keep the order of the vector and may repeat; unlike the id sets of the manual edits they are
// not sorted.
void write_ids(JsonWriter& w, const std::vector<std::uint32_t>& ids) {
  w.begin_array();
  for (std::uint32_t id : ids) w.integer(id);
  w.end_array();
}

bool read_ids(JsonReader& r, JsonRef n, std::vector<std::uint32_t>& out) {
  return read_list(r, n, out,
                   [](JsonReader& r, JsonRef e, std::uint32_t& id) { return read_u32(r, e, id); });
}

void write_texts(JsonWriter& w, const std::vector<std::string>& texts) {
  w.begin_array();
  for (const std::string& s : texts) w.string(s);
  w.end_array();
}

bool read_texts(JsonReader& r, JsonRef n, std::vector<std::string>& out) {
  return read_list(r, n, out, read_string);
}

// A rule action as its number; 255 for an opening that no rule made. A number beyond the
// actions reads as none.
constexpr std::uint8_t kNoRuleActionNumber = 255;

// The number stored is the enumerator's own value, so the values of RuleAction are part of the
// file format: renumbering them would change the meaning of saved openings.
void write_action(JsonWriter& w, const std::optional<RuleAction>& a) {
  w.integer(a ? static_cast<std::uint8_t>(*a) : kNoRuleActionNumber);
}

// The bound relies on Remove having the highest value: an action added above it would be written
// as its number but read back as none. The marker 255 needs no case of its own, because it lies
// beyond the bound as well. Clearing the result first keeps an earlier action from surviving such
// a number.
bool read_action(JsonReader& r, JsonRef n, std::optional<RuleAction>& out) {
  std::uint8_t v = kNoRuleActionNumber;
  if (!read_u8(r, n, v)) return false;
  out.reset();
  if (v <= static_cast<std::uint8_t>(RuleAction::Remove)) out = static_cast<RuleAction>(v);
  return true;
}

// --- Pad sources and filters ---

using Filters = PadFilterFlags;
// Used both for the filters inside a pad source and for the project's own padFilters part, so a
// change to a key here alters both places in the file.
constexpr RecordField<Filters> kFilterFields[] = {
    json_field<&Filters::vias>("vias"),
    json_field<&Filters::marks>("marks"),
    json_field<&Filters::gold_fingers>("goldFingers"),
    json_field<&Filters::test_points>("testPoints"),
};

using Source = PadSourceRecord;
// The kind is stored by name, while the layer, mask and copper entries are plain file names.
// Reading does not check that the names filled in suit the kind.
constexpr RecordField<Source> kSourceFields[] = {
    json_enum_field<&Source::kind, kPadSourceKindStored>("kind"),
    json_field<&Source::layer>("layer"),
    json_field<&Source::mask>("mask"),
    json_field<&Source::copper>("copper"),
    json_field_with<&Source::filters, write_pad_filters, read_pad_filters>("filters"),
};

void write_source(JsonWriter& w, const PadSourceRecord& s) { write_fields(w, s, kSourceFields); }

bool read_source(JsonReader& r, JsonRef n, PadSourceRecord& s) {
  return read_fields(r, n, "struct PadSourceRecord", kSourceFields, s);
}

using Sources = ProjectPadSources;
constexpr RecordField<Sources> kSourcesFields[] = {
    json_field_with<&Sources::top, write_source, read_source>("top"),
    json_field_with<&Sources::bottom, write_source, read_source>("bottom"),
};

// --- Signatures ---

using Signature = PadSignature;
constexpr RecordField<Signature> kSignatureFields[] = {
    json_field<&Signature::center>("center", true),
    json_field<&Signature::width>("width", true),
    json_field<&Signature::height>("height", true),
    json_field_with<&Signature::shape, write_pad_shape, read_pad_shape>("shape", true),
};

// PadSignatureMap is a std::map, so its iteration is already in numeric order and no sorted copy
// of the ids is needed.
void write_signature_map(JsonWriter& w, const PadSignatureMap& m) {
  w.begin_object();
  for (const auto& [id, sig] : m) {  // ascending ids
    w.key(fmt::format("{}", id));
    write_fields(w, sig, kSignatureFields);
  }
  w.end_object();
}

bool read_signature_map(JsonReader& r, JsonRef n, PadSignatureMap& out) {
  if (!expect_object(r, n)) return false;
  out.clear();
  return for_each_member(r, n, [&](JsonRef k, std::string_view, JsonRef v) {
    std::uint32_t id = 0;
    if (!read_u32_key(r, k, id)) return false;
    // A new signature for each member, so a value from the previous pad cannot slip into this one.
    PadSignature sig;
    if (!read_fields(r, v, "struct PadSignature", kSignatureFields, sig)) return false;
    out.insert_or_assign(id, sig);  // a repeated id keeps its later signature
    return true;
  });
}

using Signatures = ProjectPadSignatures;
constexpr RecordField<Signatures> kSignaturesFields[] = {
    json_field_with<&Signatures::top, write_signature_map, read_signature_map>("top"),
    json_field_with<&Signatures::bottom, write_signature_map, read_signature_map>("bottom"),
};

// --- Step regions and glue ---

using Region = StepRegion;
// The padIds refer to positions in one extraction; the signatures stored beside the regions are
// what ties them to pads again after reopening.
constexpr RecordField<Region> kRegionFields[] = {
    json_field<&Region::name>("name"),
    json_field_with<&Region::pad_ids, write_ids, read_ids>("padIds"),
    json_field<&Region::number>("number"),
    json_enum_field<&Region::side, kLayerSideStored>("side"),
    json_field_with<&Region::bbox, write_bbox, read_bbox>("bbox"),
    json_field<&Region::thickness>("thickness"),
    json_field<&Region::margin>("margin"),
};

bool read_region(JsonReader& r, JsonRef n, StepRegion& s) {
  return read_fields(r, n, "struct StepRegion", kRegionFields, s);
}

using Glue = GlueSettings;
constexpr RecordField<Glue> kGlueFields[] = {
    json_field<&Glue::thickness>("thickness"),
    json_field<&Glue::paste_clearance>("pasteClearance"),
    json_field<&Glue::step_clearance>("stepClearance"),
    json_field<&Glue::via_clearance>("viaClearance"),
    json_field<&Glue::dot_ratio>("dotRatio"),
    json_field<&Glue::enabled>("enabled"),
};

// --- Merged boards ---

void write_openings(JsonWriter& w, const std::vector<StencilAperture>& list) {
  w.begin_array();
  for (const StencilAperture& a : list) write_stencil_aperture(w, a);
  w.end_array();
}

bool read_openings(JsonReader& r, JsonRef n, std::vector<StencilAperture>& out) {
  return read_list(r, n, out, read_stencil_aperture);
}

using Merged = PanelBoard;
// The keys are independent of the member names: top_apertures is stored as topOpenings. A member
// can be renamed without touching the files, a key cannot.
constexpr RecordField<Merged> kBoardFields[] = {
    json_field<&Merged::name>("name"),
    json_field<&Merged::offset>("offset"),
    json_field_with<&Merged::bbox, write_bbox, read_bbox>("bbox"),
    json_field<&Merged::outline>("outline"),
    json_field_with<&Merged::top_apertures, write_openings, read_openings>("topOpenings"),
    json_field_with<&Merged::bottom_apertures, write_openings, read_openings>("bottomOpenings"),
};

bool read_board(JsonReader& r, JsonRef n, PanelBoard& b) {
  return read_fields(r, n, "struct MergedBoard", kBoardFields, b);
}

// --- Pads and openings ---

using Pad = PadRecord;
// The outline, holes and measures are stored as they are; area and perimeter are not worked out
// again from the outline on reading.
constexpr RecordField<Pad> kPadFields[] = {
    json_field<&Pad::id>("id"),
    json_enum_field<&Pad::side, kLayerSideStored>("side"),
    json_field_with<&Pad::shape, write_pad_shape, read_pad_shape>("shape"),
    json_enum_field<&Pad::source, kPadSourceStored>("source"),
    json_field<&Pad::center>("center"),
    json_field<&Pad::width>("width"),
    json_field<&Pad::height>("height"),
    json_field<&Pad::rotation_deg>("rotation"),
    json_field<&Pad::area>("area"),
    json_field<&Pad::perimeter>("perimeter"),
    json_field<&Pad::corner_radius>("cornerRadius"),
    json_field<&Pad::object_count>("objectCount"),
    json_field<&Pad::component>("component"),
    json_field<&Pad::pin>("pin"),
    json_field<&Pad::net>("net"),
    json_field<&Pad::outline>("outline"),
    json_field<&Pad::holes>("holes"),
};

using Opening = StencilAperture;
// The pad is nested as a complete record, so an opening does not depend on a pad id being found
// elsewhere. The source is stored by name but the action by number, through write_action.
constexpr RecordField<Opening> kApertureFields[] = {
    json_field_with<&Opening::pad, write_pad_record, read_pad_record>("pad"),
    json_field<&Opening::outline>("outline"),
    json_field<&Opening::base_outline>("baseOutline"),
    json_field_with<&Opening::warnings, write_texts, read_texts>("warnings"),
    json_field<&Opening::rule_id>("ruleId"),
    json_field<&Opening::area>("area"),
    json_field<&Opening::area_ratio>("areaRatio"),
    json_field<&Opening::aspect_ratio>("aspectRatio"),
    json_field<&Opening::needs_review>("needsReview"),
    json_enum_field<&Opening::source, kApertureSourceStored>("source"),
    json_field_with<&Opening::action, write_action, read_action>("action"),
};

}  // namespace

void write_pad_filters(JsonWriter& w, const PadFilterFlags& f) {
  write_fields(w, f, kFilterFields);
}

bool read_pad_filters(JsonReader& r, JsonRef n, PadFilterFlags& f) {
  return read_fields(r, n, "struct PadFilterFlags", kFilterFields, f);
}

void write_pad_sources(JsonWriter& w, const ProjectPadSources& s) {
  write_fields(w, s, kSourcesFields);
}

bool read_pad_sources(JsonReader& r, JsonRef n, ProjectPadSources& s) {
  return read_fields(r, n, "struct ProjectPadSources", kSourcesFields, s);
}

// An empty vector is written as [], which reads back as a present but empty list; leaving the part
// out altogether is decided by the project's field table.
void write_step_regions(JsonWriter& w, const std::vector<StepRegion>& regions) {
  w.begin_array();
  for (const StepRegion& s : regions) write_fields(w, s, kRegionFields);
  w.end_array();
}

bool read_step_regions(JsonReader& r, JsonRef n, std::vector<StepRegion>& out) {
  return read_list(r, n, out, read_region);
}

void write_glue_settings(JsonWriter& w, const GlueSettings& g) { write_fields(w, g, kGlueFields); }

bool read_glue_settings(JsonReader& r, JsonRef n, GlueSettings& g) {
  return read_fields(r, n, "struct GlueSettings", kGlueFields, g);
}

void write_merged_boards(JsonWriter& w, const std::vector<PanelBoard>& boards) {
  w.begin_array();
  for (const PanelBoard& b : boards) write_fields(w, b, kBoardFields);
  w.end_array();
}

// Reading descends from a board to its openings and their pads, and a failure at any of these
// levels makes the whole list fail.
bool read_merged_boards(JsonReader& r, JsonRef n, std::vector<PanelBoard>& out) {
  return read_list(r, n, out, read_board);
}

void write_pad_signatures(JsonWriter& w, const ProjectPadSignatures& s) {
  write_fields(w, s, kSignaturesFields);
}

bool read_pad_signatures(JsonReader& r, JsonRef n, ProjectPadSignatures& s) {
  return read_fields(r, n, "struct ProjectPadSignatures", kSignaturesFields, s);
}

// The values are given by position, so they must follow the member order of PadSignature; width
// and height are both double, and a swap would still compile. Nothing is rounded, so two
// signatures compare equal only when their numbers are exactly equal.
PadSignature pad_signature(const PadRecord& pad) {
  return PadSignature{pad.center, pad.width, pad.height, pad.shape};
}

void write_pad_record(JsonWriter& w, const PadRecord& p) { write_fields(w, p, kPadFields); }

bool read_pad_record(JsonReader& r, JsonRef n, PadRecord& p) {
  return read_fields(r, n, "struct PadRecord", kPadFields, p);
}

void write_stencil_aperture(JsonWriter& w, const StencilAperture& a) {
  write_fields(w, a, kApertureFields);
}

bool read_stencil_aperture(JsonReader& r, JsonRef n, StencilAperture& a) {
  return read_fields(r, n, "struct StencilAperture", kApertureFields, a);
}

}  // namespace kv
