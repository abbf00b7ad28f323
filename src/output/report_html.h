#pragma once
// The HTML confirmation report signed before the stencil is cut: job parameters, a per-side
// summary, interactive vector previews of both sides, the openings that need attention, the
// DFM findings, the boards merged onto the foil, and signature lines. One self-contained file
// (inline styles and a small zoom/pan script) that prints to PDF from any browser.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"
#include "dfm/dfm.h"
#include "model/stencil.h"
#include "platform/expected.h"

namespace kv {

// A further board placed on the same foil: its openings are in the Gerber, DXF and CSV.
struct ReportPanelBoard {
  std::string name;
  Point offset;
  std::size_t top_openings = 0;
  std::size_t bottom_openings = 0;
};

struct ReportInput {
  std::string_view package_name;
  std::string_view scheme_name;  // empty: the default rules
  StencilSpec spec;
  BBox board_box;
  const PolygonSet* board_outline = nullptr;
  std::span<const StencilAperture> top;  // the loaded board's own openings
  std::span<const StencilAperture> bottom;
  // The DFM findings of each side; null when the job carried none.
  const DfmReport* top_dfm = nullptr;
  const DfmReport* bottom_dfm = nullptr;
  std::span<const ReportPanelBoard> panel_boards;
};

std::string build_report_html(const ReportInput& input);

kv::expected<void, std::string> write_report_html(const std::filesystem::path& path,
                                                  const ReportInput& input);

// &, <, >, " and ' as character references.
std::string html_escape(std::string_view text);

}  // namespace kv
