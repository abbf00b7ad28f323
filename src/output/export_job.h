#pragma once
// The production package: per side a DXF for the laser cutter, the aperture Gerber (read
// back and checked), a CSV list and an SVG preview, optionally a glue-stencil Gerber, and one
// HTML confirmation report. The job owns copies of everything it needs and reads the shared
// board only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/board/board.h"
#include "dfm/dfm.h"
#include "model/panel_board.h"
#include "model/stencil.h"
#include "output/gerber_writer.h"
#include "rules/glue.h"
#include "rules/layout.h"

namespace kv {

struct ExportResult {
  std::vector<std::string> messages;  // one status line per file or failure, in work order
  std::string summary;
  std::uint32_t failed_files = 0;   // files that could not be written (or read back)
  std::uint32_t failed_checks = 0;  // Gerber files written whose read-back check failed
  std::uint32_t refused_files = 0;  // production files not written: openings off the foil or
                                    // an output that would not hold every opening
  bool no_openings = false;         // the chosen sides have no opening at all: no stencil
  bool out_of_memory = false;       // the job ran out of memory and stopped
  std::vector<std::filesystem::path> written;  // files written, in work order
  // A package is done only when something was written and nothing went wrong: nothing chosen
  // to export is no success either.
  bool ok() const {
    return failed_files == 0 && failed_checks == 0 && refused_files == 0 && !no_openings &&
           !out_of_memory && !written.empty();
  }
};

// Rings of an opening smaller than this (mm²) are dropped before anything is written: the
// smallest pad the extraction keeps, far below what a laser can cut, and far above the
// slivers that boolean operations leave (some 1e-10 mm²).
inline constexpr double kMinOpeningRingArea = 1e-4;

struct ExportJob {
  // Receives the one result; unset when the caller takes the return value instead.
  std::function<void(ExportResult)> result_sender;
  std::filesystem::path folder;
  std::vector<StencilAperture> top_apertures;
  std::vector<StencilAperture> bottom_apertures;
  std::vector<PanelBoard> panel_boards;
  std::string custom_title;  // empty: the default title
  PanelSettings panel;       // its title is ignored: the job composes one per file
  std::string package_name = "PCB";
  std::vector<GlueDot> top_glue_dots;
  std::vector<GlueDot> bottom_glue_dots;
  std::string scheme_name;
  StencilSpec spec;
  std::shared_ptr<const Board> board;  // read only: outline and box
  double glue_thickness = 0.18;
  // The review findings of each side, for the report's verdict; absent when not run.
  std::optional<DfmReport> top_dfm;
  std::optional<DfmReport> bottom_dfm;
  bool export_top = true;
  bool export_bottom = true;
  bool write_dxf = true;
  bool write_gerber = true;
  bool gbr_extension = false;
  bool write_csv = true;
  bool write_svg = true;
  bool write_report = true;
  bool glue_process = false;
  bool glue_stencil = false;
};

// Writes the package into `folder` and returns (and sends) the result. Every file is built in
// memory and written whole; a failure of one file is reported and the others are still
// written. A side whose openings or fiducials reach past the foil's margin gets no DXF and no
// Gerber file (nor glue stencil), only the reason. The summary says "导出完成" only when there
// were openings, every file was written and every Gerber file read back correctly.
ExportResult run_export_job(ExportJob job);

// "导出完成（{n} 项，{ms}ms）" when the result is ok; otherwise "导出未完成：" with what went
// wrong: no openings, failed files, refused production files, failed read-back checks, memory
// running out, or (when nothing else explains it) that no file was written at all.
std::string export_summary(const ExportResult& result, double elapsed_ms);

// The stencil aperture of one glue dot: a round pad of the dot's size at its centre.
StencilAperture glue_dot_aperture(const GlueDot& dot, LayerSide side, const StencilSpec& spec);

// "{file}：开孔 {read}/{expected}，面积 {read:.3}/{expected:.3} mm² ✓|✗".
std::string gerber_check_text(const GerberCheck& check);

}  // namespace kv
