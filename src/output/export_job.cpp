// The production package: the data prepared once, one builder per package file, and one loop
// that runs the builders in parallel and gathers their status lines in work order.
#include "output/export_job.h"

#include <fmt/format.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <system_error>

#include "core/geometry/kernel.h"
#include "output/aperture_csv.h"
#include "output/aperture_svg.h"
#include "output/dxf_writer.h"
#include "output/opening_count.h"
#include "output/report_html.h"
#include "platform/atomic_file.h"
#include "platform/out_of_memory.h"
#include "rules/aperture_list.h"
#include "rules/merged_foil.h"

namespace kv {

namespace {

// What building one file of the package came to.
struct FileOutcome {
  enum class Status : std::uint8_t { Written, Failed, Refused };
  Status status = Status::Written;
  std::string message;        // its status line
  bool check_failed = false;  // a Gerber file written whose read-back check failed
};

FileOutcome written(std::string message, bool check_failed = false) {
  return {FileOutcome::Status::Written, std::move(message), check_failed};
}
FileOutcome failed(std::string message) {
  return {FileOutcome::Status::Failed, std::move(message), false};
}
// A production file that is not written on purpose.
FileOutcome refused(std::string message) {
  return {FileOutcome::Status::Refused, std::move(message), false};
}

// One file of the package: where it goes and how it is built and written. The builders are
// independent of each other and run in parallel; whatever they read outlives them.
struct FileBuilder {
  std::filesystem::path path;
  std::function<FileOutcome(const std::filesystem::path&)> build;
};

FileBuilder refused_file(std::filesystem::path path, std::string message) {
  return {std::move(path),
          [m = std::move(message)](const std::filesystem::path&) { return refused(m); }};
}

bool is_opening(const StencilAperture& a) { return !a.outline.empty(); }

bool has_openings(const std::vector<StencilAperture>& list) {
  return std::any_of(list.begin(), list.end(), is_opening);
}

// Drops the rings under kMinOpeningRingArea from every opening (an opening left without a
// ring is no opening any more).
void drop_tiny_rings(std::vector<StencilAperture>& list) {
  for (StencilAperture& a : list) {
    std::erase_if(a.outline, [](const Ring& r) {
      return !(std::abs(ring_signed_area(r)) >= kMinOpeningRingArea);
    });
  }
}

std::vector<StencilAperture> without_tiny_rings(std::vector<StencilAperture> list) {
  drop_tiny_rings(list);
  return list;
}

const char* side_name(LayerSide s) { return s == LayerSide::Bottom ? "bottom" : "top"; }

bool side_on(const ExportJob& job, LayerSide side) {
  return side == LayerSide::Bottom ? job.export_bottom : job.export_top;
}

constexpr LayerSide kSides[] = {LayerSide::Top, LayerSide::Bottom};

// Everything the builders read, prepared once before they run.
struct PackageData {
  MergedFoil foil;  // the loaded board with every merged board, without tiny rings
  // The report shows the loaded board's own openings as written: copies only when boards were
  // merged onto the foil; otherwise the foil's lists are those openings and are only read.
  std::vector<StencilAperture> report_top;
  std::vector<StencilAperture> report_bottom;
  std::span<const StencilAperture> report_list(LayerSide side) const {
    if (merged.empty()) return side == LayerSide::Top ? foil.top_apertures : foil.bottom_apertures;
    return side == LayerSide::Top ? report_top : report_bottom;
  }
  PolygonSet board_outline;  // the loaded board's own, for the preview and the report
  BBox board_box;
  std::vector<ReportPanelBoard> merged;
};

// Takes the job's opening lists: the foil holds the one copy the builders read.
PackageData package_data(ExportJob& job) {
  PackageData d;
  d.board_outline = job.board ? job.board->outline : PolygonSet{};
  d.board_box = job.board ? job.board->bbox : BBox{};
  if (!job.panel_boards.empty()) {
    d.report_top = without_tiny_rings(clone_aperture_list(job.top_apertures));
    d.report_bottom = without_tiny_rings(clone_aperture_list(job.bottom_apertures));
  }
  d.foil = merge_onto_foil(std::move(job.top_apertures), std::move(job.bottom_apertures),
                           d.board_outline, d.board_box, job.panel_boards);
  job.top_apertures.clear();
  job.bottom_apertures.clear();
  drop_tiny_rings(d.foil.top_apertures);
  drop_tiny_rings(d.foil.bottom_apertures);
  for (const PanelBoard& pb : job.panel_boards) {
    d.merged.push_back({pb.name, pb.offset, pb.top_apertures.size(), pb.bottom_apertures.size()});
  }
  return d;
}

PanelSettings titled(const ExportJob& job, std::string title) {
  PanelSettings p = job.panel;
  p.title = std::move(title);
  return p;
}

FileOutcome gerber_file(const std::filesystem::path& path, const StencilLayout& layout,
                        LayerSide side, const std::string& project_id, StencilFunction function,
                        std::string_view ok_prefix, std::string_view fail_prefix) {
  GerberText file = build_stencil_gerber(layout, side, project_id, function);
  if (auto m = opening_count_mismatch(file.openings, layout.copies.size())) {
    return refused(fmt::format("{}{}", fail_prefix, *m));
  }
  const auto check = write_gerber_text(path, std::move(file));
  if (!check) return failed(fmt::format("{}{}", fail_prefix, check.error()));
  return written(fmt::format("{}{}", ok_prefix, gerber_check_text(*check)),
                 !gerber_check_passed(*check));
}

FileBuilder dxf_builder(std::filesystem::path path, std::shared_ptr<const StencilLayout> layout,
                        LayerSide side) {
  return {std::move(path), [layout, side](const std::filesystem::path& to) {
            const DxfText dxf =
                build_stencil_dxf(*layout, side == LayerSide::Top ? "TOP_PASTE" : "BOTTOM_PASTE");
            if (auto m = opening_count_mismatch(dxf.copies, layout->copies.size())) {
              return refused(fmt::format("DXF 失败: {}", *m));
            }
            if (auto w = write_file_atomic(to, dxf.parts); !w) {
              return failed(fmt::format("DXF 失败: {}", w.error()));
            }
            return written(
                fmt::format("DXF: {}_stencil.dxf ({} 实体) ✓", side_name(side), dxf.openings));
          }};
}

FileBuilder paste_gerber_builder(std::filesystem::path path,
                                 std::shared_ptr<const StencilLayout> layout, LayerSide side,
                                 std::string project_id) {
  return {std::move(path), [layout, side, project_id](const std::filesystem::path& to) {
            return gerber_file(to, *layout, side, project_id, StencilFunction::Paste,
                               "Gerber: ", "Gerber 失败: ");
          }};
}

FileBuilder csv_builder(std::filesystem::path path, const std::vector<StencilAperture>& list,
                        LayerSide side) {
  return {std::move(path), [&list, side](const std::filesystem::path& to) {
            if (auto w = write_aperture_csv(to, list); !w) {
              return failed(fmt::format("CSV 失败: {}", w.error()));
            }
            return written(fmt::format("CSV: {}_pads.csv ({} 行) ✓", side_name(side), list.size()));
          }};
}

FileBuilder svg_builder(std::filesystem::path path, const std::vector<StencilAperture>& list,
                        const PackageData& data, LayerSide side) {
  return {std::move(path), [&list, &data, side](const std::filesystem::path& to) {
            if (auto w = write_aperture_svg(to, list, data.board_outline, data.board_box); !w) {
              return failed(fmt::format("SVG 失败: {}", w.error()));
            }
            return written(fmt::format("SVG: {}_paste.svg ✓", side_name(side)));
          }};
}

FileBuilder report_builder(std::filesystem::path path, const ExportJob& job,
                           const PackageData& data) {
  return {std::move(path), [&job, &data](const std::filesystem::path& to) {
            ReportInput in;
            in.package_name = job.package_name;
            in.scheme_name = job.scheme_name;
            in.spec = job.spec;
            in.board_box = data.board_box;
            in.board_outline = &data.board_outline;
            in.top = data.report_list(LayerSide::Top);
            in.bottom = data.report_list(LayerSide::Bottom);
            in.top_dfm = job.top_dfm ? &*job.top_dfm : nullptr;
            in.bottom_dfm = job.bottom_dfm ? &*job.bottom_dfm : nullptr;
            in.panel_boards = data.merged;
            if (auto w = write_report_html(to, in); !w) {
              return failed(fmt::format("确认报告失败: {}", w.error()));
            }
            return written("确认报告: report.html (可直接打印 PDF) ✓");
          }};
}

// The paste files of one side with openings: DXF and Gerber from one shared layout, unless
// openings reach past the foil, then the CSV list and the SVG preview.
void add_side_files(std::vector<FileBuilder>& files, const ExportJob& job, const PackageData& data,
                    LayerSide side) {
  const std::string name = side_name(side);
  const std::vector<StencilAperture>& list = foil_apertures(data.foil, side);
  const PanelSettings panel = titled(
      job, !job.custom_title.empty()
               ? job.custom_title
               : fmt::format("{} {} T={:.2f}mm", job.package_name, name, job.spec.thickness));
  const std::string dxf_name = fmt::format("{}_stencil.dxf", name);
  const std::string gerber_name = fmt::format("{}_stencil.{}", name,
                                              job.gbr_extension        ? "gbr"
                                              : side == LayerSide::Top ? "gtp"
                                                                       : "gbp");
  // Openings off the foil are never cut: the production files of the side are not written.
  const std::string off_foil =
      foil_overflow_text(foil_overflow(list, data.foil.box, panel, side), panel);
  std::shared_ptr<const StencilLayout> layout;
  if ((job.write_dxf || job.write_gerber) && off_foil.empty()) {
    layout = std::make_shared<const StencilLayout>(merged_foil_layout(data.foil, panel, side));
  }
  if (job.write_dxf) {
    files.push_back(off_foil.empty()
                        ? dxf_builder(job.folder / dxf_name, layout, side)
                        : refused_file(job.folder / dxf_name,
                                       fmt::format("DXF 失败: {}，未写出 {}", off_foil, dxf_name)));
  }
  if (job.write_gerber) {
    files.push_back(
        off_foil.empty()
            ? paste_gerber_builder(job.folder / gerber_name, layout, side, job.package_name)
            : refused_file(job.folder / gerber_name,
                           fmt::format("Gerber 失败: {}，未写出 {}", off_foil, gerber_name)));
  }
  if (job.write_csv) files.push_back(csv_builder(job.folder / (name + "_pads.csv"), list, side));
  if (job.write_svg) {
    files.push_back(svg_builder(job.folder / (name + "_paste.svg"), list, data, side));
  }
}

// The glue stencil of one side with dots: always a Gerber file "{side}_glue_stencil.gbr" on
// the same foil, whatever the paste formats say.
void add_glue_file(std::vector<FileBuilder>& files, const ExportJob& job, const PackageData& data,
                   LayerSide side, const std::vector<GlueDot>& dots) {
  const std::string name = side_name(side);
  std::vector<StencilAperture> glue;
  glue.reserve(dots.size());
  for (const GlueDot& d : dots) glue.push_back(glue_dot_aperture(d, side, job.spec));
  const PanelSettings panel =
      titled(job, fmt::format("{} {} GLUE T={:.2f}mm", job.package_name, name, job.glue_thickness));
  const std::filesystem::path path = job.folder / fmt::format("{}_glue_stencil.gbr", name);
  const std::string off_foil =
      foil_overflow_text(foil_overflow(glue, data.foil.box, panel, side), panel);
  if (!off_foil.empty()) {
    files.push_back(refused_file(
        path, fmt::format("红胶网导出失败: {}，未写出 {}", off_foil, path.filename().string())));
    return;
  }
  auto layout = std::make_shared<const StencilLayout>(
      step_and_repeat(glue, data.foil.outline, data.foil.box, panel, side));
  files.push_back({path, [layout, side, project_id = job.package_name + "_GLUE",
                          ok_prefix = fmt::format("红胶网 Gerber ({}): ", name)](
                             const std::filesystem::path& to) {
                     return gerber_file(to, *layout, side, project_id, StencilFunction::Glue,
                                        ok_prefix, "红胶网导出失败: ");
                   }});
}

// Every file of the package in work order: per side the paste files, then the glue stencils,
// then the report.
std::vector<FileBuilder> package_files(const ExportJob& job, const PackageData& data) {
  std::vector<FileBuilder> files;
  for (LayerSide side : kSides) {
    if (side_on(job, side) && has_openings(foil_apertures(data.foil, side))) {
      add_side_files(files, job, data, side);
    }
  }
  if (job.glue_process && job.glue_stencil) {
    for (LayerSide side : kSides) {
      const auto& dots = side == LayerSide::Bottom ? job.bottom_glue_dots : job.top_glue_dots;
      if (side_on(job, side) && !dots.empty()) add_glue_file(files, job, data, side, dots);
    }
  }
  if (job.write_report) files.push_back(report_builder(job.folder / "report.html", job, data));
  return files;
}

// Zero openings on every chosen side are no stencil, whatever else is written.
bool chosen_sides_have_no_openings(const ExportJob& job, const PackageData& data) {
  bool any_side = false;
  for (LayerSide side : kSides) {
    if (!side_on(job, side)) continue;
    any_side = true;
    if (has_openings(foil_apertures(data.foil, side))) return false;
  }
  return any_side;
}

}  // namespace

std::string gerber_check_text(const GerberCheck& c) {
  return fmt::format("{}：开孔 {}/{}，面积 {:.3f}/{:.3f} mm² {}", c.file_name, c.read_count,
                     c.expected_count, c.read_area, c.expected_area,
                     gerber_check_passed(c) ? "✓" : "✗");
}

std::string export_summary(const ExportResult& result, double ms) {
  if (result.ok()) {
    return fmt::format("导出完成（{} 项，{:.0f}ms）", result.messages.size(), ms);
  }
  // A failure is never reported as success.
  std::vector<std::string> problems;
  if (result.out_of_memory) problems.push_back(fmt::format("{}，导出中止", kOutOfMemoryText));
  if (result.no_openings) problems.push_back("没有任何开孔，未写出钢网文件");
  if (result.failed_files > 0) {
    problems.push_back(fmt::format("{} 个文件写入失败", result.failed_files));
  }
  if (result.refused_files > 0) {
    problems.push_back(fmt::format("{} 个生产文件被拒绝输出", result.refused_files));
  }
  if (result.failed_checks > 0) {
    problems.push_back(fmt::format("{} 个 Gerber 回读校验未通过", result.failed_checks));
  }
  if (problems.empty()) problems.push_back("未写出任何文件");
  return fmt::format("导出未完成：{}（{} 项，{:.0f}ms）", fmt::join(problems, "，"),
                     result.messages.size(), ms);
}

namespace {

// Runs every builder (in parallel) and collects their status lines in work order, with the
// written paths and the counts of what went wrong.
ExportResult run_builders(const std::vector<FileBuilder>& files, bool no_openings) {
  std::vector<FileOutcome> outcomes(files.size());
  tbb::parallel_for(std::size_t{0}, files.size(),
                    [&](std::size_t i) { outcomes[i] = files[i].build(files[i].path); });
  ExportResult result;
  if (no_openings) {
    result.no_openings = true;
    result.messages.push_back("未写出钢网文件：所选面没有任何开孔");
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    FileOutcome& o = outcomes[i];
    result.messages.push_back(std::move(o.message));
    switch (o.status) {
      case FileOutcome::Status::Failed:
        ++result.failed_files;
        break;
      case FileOutcome::Status::Refused:
        ++result.refused_files;
        break;
      case FileOutcome::Status::Written:
        result.written.push_back(files[i].path);
        break;
    }
    if (o.check_failed) ++result.failed_checks;
  }
  if (result.messages.empty()) result.messages.push_back("未勾选导出内容或当前面无开孔");
  return result;
}

ExportResult export_package(ExportJob& job) {
  {
    std::error_code ec;  // a folder that cannot be made shows up as failed files
    std::filesystem::create_directories(job.folder, ec);
  }
  const PackageData data = package_data(job);
  return run_builders(package_files(job, data), chosen_sides_have_no_openings(job, data));
}

}  // namespace

ExportResult run_export_job(ExportJob job) {
  const auto start = std::chrono::steady_clock::now();
  ExportResult result =
      guard_memory([&] { return export_package(job); },
                   [] {
                     ExportResult failed;
                     failed.out_of_memory = true;
                     failed.messages.push_back(
                         fmt::format("导出失败: {}，已写出的文件可能不完整", kOutOfMemoryText));
                     return failed;
                   });
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  result.summary = export_summary(result, ms);
  if (job.result_sender) job.result_sender(result);
  return result;
}

}  // namespace kv
