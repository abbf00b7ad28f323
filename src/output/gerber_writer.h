#pragma once
// The stencil Gerber file (RS-274X with X2 file attributes) of one layout: openings that are
// exactly a round, rectangular or obround pad become flashes of shared apertures, every
// other opening a region (clear regions for its holes), all reduced by the kerf. After
// writing, the file is read back through our own reader and checked (GerberCheck).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/gerber/layer.h"
#include "core/identify/layer_class.h"
#include "platform/expected.h"
#include "rules/layout.h"

namespace kv {

// What the stencil prints: solder paste, or red glue (the glue stencil of the dual process).
enum class StencilFunction : std::uint8_t { Paste = 0, Glue = 1 };

// The result of the read-back check of one written file.
struct GerberCheck {
  std::string file_name;              // last component of the written path
  std::vector<std::string> warnings;  // reader warnings, then our own findings
  std::uint64_t expected_count = 0;   // dark regions and flashes written
  std::uint64_t read_count = 0;       // dark objects read back
  double expected_area = 0.0;         // area the file means to open, mm²
  double read_area = 0.0;             // area of the read-back image, mm²
  // What rounding to the 1 nm grid alone can change of the area, mm²: tiny openings may
  // differ by more than 0.5 % only through it.
  double grid_area_slack = 0.0;
};

// One object as the reader must give it back: its kind, polarity, box and area.
struct ExpectedObject {
  BBox box;
  double area = 0.0;
  Polarity polarity = Polarity::Dark;
  bool flash = false;
};

// What a correct reading of the file gives: every object in file order, and the opened area.
struct GerberExpectation {
  std::vector<ExpectedObject> objects;
  std::uint64_t dark_count = 0;
  double area = 0.0;
  double outline_length = 0.0;  // perimeters of all objects, mm
};

struct GerberText {
  std::string text;
  GerberExpectation expected;
  std::uint64_t openings = 0;  // layout copies that became at least one object of the file
};

// The whole file in memory with what reading it back must give.
GerberText build_stencil_gerber(const StencilLayout& layout, LayerSide side,
                                std::string_view project_id,
                                StencilFunction function = StencilFunction::Paste);

// Writes the file whole, reads it back and checks it. Fails on I/O (write or read-back), and
// without writing anything when the file would not hold every opening of the layout
// (opening_count_mismatch); a mismatch of the read-back is reported through the check.
kv::expected<GerberCheck, std::string> write_stencil_gerber(
    const std::filesystem::path& path, const StencilLayout& layout, LayerSide side,
    std::string_view project_id, StencilFunction function = StencilFunction::Paste);

// Writes a built file whole, reads it back and checks it; fails only on I/O. The text is
// dropped once written, before the file is read back.
kv::expected<GerberCheck, std::string> write_gerber_text(const std::filesystem::path& path,
                                                         GerberText file);

// Compares a read-back layer with what was written.
GerberCheck check_gerber_readback(const GerberLayer& layer, const GerberExpectation& expected,
                                  std::string file_name);

// The verdict: counts equal, areas within 0.5 % (or within the grid slack, or both empty)
// and no warning.
bool gerber_check_passed(const GerberCheck& check);

// Appends the region of one ring (nothing for fewer than 3 points), its first point repeated
// as the last D01.
void write_gerber_region(std::string& out, const Ring& ring);

// The text without '%', '*' and ',' (they would end or split the attribute).
std::string x2_attribute_text(std::string_view text);

// A coordinate in the file's nanometre units: round half away from zero, NaN gives 0, values
// beyond the 64-bit range saturate.
std::int64_t gerber_coordinate(double mm);

}  // namespace kv
