#pragma once
// What a project keeps besides its folder, process parameters and manual edits, so that it
// reopens to the same openings: the rule list, where each side's pads were extracted from,
// the pad filters, the step regions, the glue settings, the boards merged onto the foil and
// the signature of every pad that an edit or a step region names. Pad ids are only positions
// in one extraction, so on reopening an edit follows the pad whose signature matches, not the
// id it was saved under.
//
// Every part is optional: files written before projects kept them have none, and such a file
// opens as it always did. Present parts are written after `edits`, in the order of the
// members below; absent ones are not written, so an older file reads and writes back to the
// same bytes.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/copper_mask.h"
#include "core/pads/pad_record.h"
#include "model/panel_board.h"
#include "model/stencil.h"
#include "model/step_region.h"
#include "rules/glue.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {

// Where one side's pads were extracted from, by the file names of the layers.
struct PadSourceRecord {
  enum class Kind : std::uint8_t {
    None = 0,        // no extraction: the side has no pads
    Layer = 1,       // the regions of one layer: the side's paste layer, or a layer the user chose
    CopperMask = 2,  // copper exposed by the solder-mask openings
  };
  Kind kind = Kind::None;
  std::string layer;         // Layer
  std::string mask;          // CopperMask
  std::string copper;        // CopperMask
  PadFilterFlags filters{};  // CopperMask: what the extraction filtered out
  friend bool operator==(const PadSourceRecord&, const PadSourceRecord&) = default;
};

struct ProjectPadSources {
  PadSourceRecord top;
  PadSourceRecord bottom;
  friend bool operator==(const ProjectPadSources&, const ProjectPadSources&) = default;
};

// What identifies a pad across extractions: its centre, sizes and shape.
struct PadSignature {
  Point center;
  double width = 0.0;
  double height = 0.0;
  PadShape shape = PadShape::Custom;
  friend bool operator==(const PadSignature&, const PadSignature&) = default;
};
PadSignature pad_signature(const PadRecord& pad);

// By pad id, per side.
using PadSignatureMap = std::map<std::uint32_t, PadSignature>;
struct ProjectPadSignatures {
  PadSignatureMap top;
  PadSignatureMap bottom;
  friend bool operator==(const ProjectPadSignatures&, const ProjectPadSignatures&) = default;
};

struct ProjectOpenings {
  std::optional<std::vector<ApertureRule>> rules;
  std::optional<ProjectPadSources> padSources;
  std::optional<PadFilterFlags> padFilters;
  std::optional<std::vector<StepRegion>> stepRegions;
  std::optional<GlueSettings> glueSettings;
  std::optional<std::vector<PanelBoard>> mergedBoards;
  std::optional<ProjectPadSignatures> padSignatures;
  friend bool operator==(const ProjectOpenings&, const ProjectOpenings&) = default;
};

// The keys of the parts, in member order.
inline constexpr std::string_view kProjectOpeningKeys[] = {
    "rules",        "padSources",   "padFilters",   "stepRegions",
    "glueSettings", "mergedBoards", "padSignatures"};

// Writes the present parts as members of the open project object.
void write_project_openings(JsonWriter& w, const ProjectOpenings& o);
// Reads the value of the part with index `part` (into kProjectOpeningKeys).
bool read_project_opening(JsonReader& r, JsonRef n, std::size_t part, ProjectOpenings& o);

// The JSON form of a pad and of an opening, as merged boards keep them (the pad's source
// aperture is not kept).
void write_pad_record(JsonWriter& w, const PadRecord& p);
bool read_pad_record(JsonReader& r, JsonRef n, PadRecord& out);
void write_stencil_aperture(JsonWriter& w, const StencilAperture& a);
bool read_stencil_aperture(JsonReader& r, JsonRef n, StencilAperture& out);

}  // namespace kv
