#include "output/export_job.h"

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

namespace kv {

namespace {

// One file of the package: its writer, and what it reports.
struct FileTask {
  std::function<void(FileTask&)> run;
  std::filesystem::path path;
  std::string message;
  bool failed = false;
  bool check_failed = false;
  bool refused = false;  // a production file that was not written on purpose
};

// A production file that is not written, with its failure line.
FileTask refused_task(std::filesystem::path path, std::string message) {
  FileTask t;
  t.path = std::move(path);
  t.message = std::move(message);
  t.refused = true;
  t.run = [](FileTask&) {};
  return t;
}

bool is_opening(const StencilAperture& a) { return !a.outline.empty(); }

// Drops the rings under kMinOpeningRingArea from every opening (an opening left without a
// ring is no opening any more).
void drop_tiny_rings(std::vector<StencilAperture>& list) {
  for (StencilAperture& a : list) {
    std::erase_if(a.outline, [](const Ring& r) {
      return !(std::abs(ring_signed_area(r)) >= kMinOpeningRingArea);
    });
  }
}

const char* side_name(LayerSide s) { return s == LayerSide::Bottom ? "bottom" : "top"; }

void move_aperture(StencilAperture& a, const Point& d) {
  a.outline = translate_rings(a.outline, d.x, d.y);
  a.base_outline = translate_rings(a.base_outline, d.x, d.y);
  a.pad.center = {a.pad.center.x + d.x, a.pad.center.y + d.y};
  // The pad's own outline moves with it, so that the copy stays one consistent record.
  for (Point& p : a.pad.outline) p = {p.x + d.x, p.y + d.y};
  a.pad.holes = translate_rings(a.pad.holes, d.x, d.y);
}

void gerber_task(FileTask& t, const StencilLayout& layout, LayerSide side, std::string project_id,
                 StencilFunction function, std::string_view ok_prefix,
                 std::string_view fail_prefix) {
  const GerberText file = build_stencil_gerber(layout, side, project_id, function);
  if (auto m = opening_count_mismatch(file.openings, layout.copies.size())) {
    t.refused = true;
    t.message = fmt::format("{}{}", fail_prefix, *m);
    return;
  }
  const auto check = write_gerber_text(t.path, file);
  if (!check) {
    t.failed = true;
    t.message = fmt::format("{}{}", fail_prefix, check.error());
    return;
  }
  t.check_failed = !gerber_check_passed(*check);
  t.message = fmt::format("{}{}", ok_prefix, gerber_check_text(*check));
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

ExportResult export_package(const ExportJob& job) {
  {
    std::error_code ec;  // a folder that cannot be made shows up as failed files
    std::filesystem::create_directories(job.folder, ec);
  }

  // Working lists: the loaded board plus every board merged onto the foil, without the rings
  // too small to be openings.
  std::vector<StencilAperture> work[2] = {clone_aperture_list(job.top_apertures),
                                          clone_aperture_list(job.bottom_apertures)};
  PolygonSet outline = job.board ? job.board->outline : PolygonSet{};
  BBox box = job.board ? job.board->bbox : BBox{};
  const PolygonSet board_outline = outline;
  const BBox board_box = box;
  for (const PanelBoard& pb : job.panel_boards) {
    for (int s = 0; s < 2; ++s) {
      for (const StencilAperture& a : s == 0 ? pb.top_apertures : pb.bottom_apertures) {
        work[s].push_back(a);
        move_aperture(work[s].back(), pb.offset);
      }
    }
    for (Ring& r : translate_rings(pb.outline, pb.offset.x, pb.offset.y)) {
      outline.push_back(std::move(r));
    }
    if (bbox_valid(pb.bbox)) {
      bbox_add(box, Point{pb.bbox.min_x + pb.offset.x, pb.bbox.min_y + pb.offset.y});
      bbox_add(box, Point{pb.bbox.max_x + pb.offset.x, pb.bbox.max_y + pb.offset.y});
    }
  }
  for (auto& list : work) drop_tiny_rings(list);
  // The report shows the loaded board's own openings as written: the working lists
  // themselves when no board was merged onto the foil, which the writers only read.
  std::vector<StencilAperture> report_copies[2];
  if (!job.panel_boards.empty()) {
    report_copies[0] = clone_aperture_list(job.top_apertures);
    report_copies[1] = clone_aperture_list(job.bottom_apertures);
    for (auto& list : report_copies) drop_tiny_rings(list);
  }
  const std::vector<StencilAperture>* report_lists[2] = {
      job.panel_boards.empty() ? &work[0] : &report_copies[0],
      job.panel_boards.empty() ? &work[1] : &report_copies[1]};

  const LayerSide sides[2] = {LayerSide::Top, LayerSide::Bottom};
  const bool side_on[2] = {job.export_top, job.export_bottom};
  auto panel_for = [&](std::string title) {
    PanelSettings p = job.panel;
    p.title = std::move(title);
    return p;
  };

  // Layouts first (they are shared by the DXF and the Gerber file), then the files, which are
  // independent of each other and written in parallel; status lines keep the work order.
  std::vector<FileTask> tasks;
  std::vector<std::unique_ptr<StencilLayout>> layouts;
  bool any_side = false, any_opening = false;
  for (int s = 0; s < 2; ++s) {
    if (!side_on[s]) continue;
    any_side = true;
    if (std::none_of(work[s].begin(), work[s].end(), is_opening)) continue;
    any_opening = true;
    const LayerSide side = sides[s];
    const std::string name = side_name(side);
    const std::string title =
        !job.custom_title.empty()
            ? job.custom_title
            : fmt::format("{} {} T={:.2f}mm", job.package_name, name, job.spec.thickness);
    const PanelSettings panel = panel_for(title);
    const std::string gerber_name = fmt::format("{}_stencil.{}", name,
                                                job.gbr_extension        ? "gbr"
                                                : side == LayerSide::Top ? "gtp"
                                                                         : "gbp");
    // Openings off the foil are never cut: the production files of the side are not written.
    const std::string off_foil =
        foil_overflow_text(foil_overflow(work[s], box, panel, side), panel);
    const StencilLayout* layout = nullptr;
    if ((job.write_dxf || job.write_gerber) && off_foil.empty()) {
      layouts.push_back(
          std::make_unique<StencilLayout>(step_and_repeat(work[s], outline, box, panel, side)));
      layout = layouts.back().get();
    }
    const std::vector<StencilAperture>* list = &work[s];
    if (job.write_dxf && !off_foil.empty()) {
      tasks.push_back(
          refused_task(job.folder / fmt::format("{}_stencil.dxf", name),
                       fmt::format("DXF 失败: {}，未写出 {}_stencil.dxf", off_foil, name)));
    } else if (job.write_dxf) {
      FileTask t;
      t.path = job.folder / fmt::format("{}_stencil.dxf", name);
      t.run = [layout, side, name](FileTask& t) {
        const DxfText dxf =
            build_stencil_dxf(*layout, side == LayerSide::Top ? "TOP_PASTE" : "BOTTOM_PASTE");
        if (auto m = opening_count_mismatch(dxf.copies, layout->copies.size())) {
          t.refused = true;
          t.message = fmt::format("DXF 失败: {}", *m);
        } else if (auto w = write_file_atomic(t.path, dxf.text); !w) {
          t.failed = true;
          t.message = fmt::format("DXF 失败: {}", w.error());
        } else {
          t.message = fmt::format("DXF: {}_stencil.dxf ({} 实体) ✓", name, dxf.openings);
        }
      };
      tasks.push_back(std::move(t));
    }
    if (job.write_gerber && !off_foil.empty()) {
      tasks.push_back(
          refused_task(job.folder / gerber_name,
                       fmt::format("Gerber 失败: {}，未写出 {}", off_foil, gerber_name)));
    } else if (job.write_gerber) {
      FileTask t;
      t.path = job.folder / gerber_name;
      t.run = [layout, side, project = job.package_name](FileTask& t) {
        gerber_task(t, *layout, side, project, StencilFunction::Paste, "Gerber: ", "Gerber 失败: ");
      };
      tasks.push_back(std::move(t));
    }
    if (job.write_csv) {
      FileTask t;
      t.path = job.folder / fmt::format("{}_pads.csv", name);
      t.run = [list, name](FileTask& t) {
        if (auto w = write_aperture_csv(t.path, *list); !w) {
          t.failed = true;
          t.message = fmt::format("CSV 失败: {}", w.error());
        } else {
          t.message = fmt::format("CSV: {}_pads.csv ({} 行) ✓", name, list->size());
        }
      };
      tasks.push_back(std::move(t));
    }
    if (job.write_svg) {
      FileTask t;
      t.path = job.folder / fmt::format("{}_paste.svg", name);
      t.run = [list, name, &board_outline, &board_box](FileTask& t) {
        if (auto w = write_aperture_svg(t.path, *list, board_outline, board_box); !w) {
          t.failed = true;
          t.message = fmt::format("SVG 失败: {}", w.error());
        } else {
          t.message = fmt::format("SVG: {}_paste.svg ✓", name);
        }
      };
      tasks.push_back(std::move(t));
    }
  }

  if (job.glue_process && job.glue_stencil) {
    for (int s = 0; s < 2; ++s) {
      const auto& dots = s == 0 ? job.top_glue_dots : job.bottom_glue_dots;
      if (!side_on[s] || dots.empty()) continue;
      const LayerSide side = sides[s];
      const std::string name = side_name(side);
      std::vector<StencilAperture> glue;
      glue.reserve(dots.size());
      for (const GlueDot& d : dots) glue.push_back(glue_dot_aperture(d, side, job.spec));
      const std::string title =
          fmt::format("{} {} GLUE T={:.2f}mm", job.package_name, name, job.glue_thickness);
      const PanelSettings panel = panel_for(title);
      const std::string file_name = fmt::format("{}_glue_stencil.gbr", name);
      const std::string off_foil = foil_overflow_text(foil_overflow(glue, box, panel, side), panel);
      if (!off_foil.empty()) {
        tasks.push_back(
            refused_task(job.folder / file_name,
                         fmt::format("红胶网导出失败: {}，未写出 {}", off_foil, file_name)));
        continue;
      }
      layouts.push_back(
          std::make_unique<StencilLayout>(step_and_repeat(glue, outline, box, panel, side)));
      const StencilLayout* layout = layouts.back().get();
      FileTask t;
      t.path = job.folder / file_name;
      t.run = [layout, side, name, project = job.package_name + "_GLUE"](FileTask& t) {
        gerber_task(t, *layout, side, project, StencilFunction::Glue,
                    fmt::format("红胶网 Gerber ({}): ", name), "红胶网导出失败: ");
      };
      tasks.push_back(std::move(t));
    }
  }

  std::vector<ReportPanelBoard> merged;
  for (const PanelBoard& pb : job.panel_boards) {
    merged.push_back({pb.name, pb.offset, pb.top_apertures.size(), pb.bottom_apertures.size()});
  }
  if (job.write_report) {
    FileTask t;
    t.path = job.folder / "report.html";
    t.run = [&](FileTask& t) {
      ReportInput in;
      in.package_name = job.package_name;
      in.scheme_name = job.scheme_name;
      in.spec = job.spec;
      in.board_box = board_box;
      in.board_outline = &board_outline;
      in.top = *report_lists[0];
      in.bottom = *report_lists[1];
      in.top_dfm = job.top_dfm ? &*job.top_dfm : nullptr;
      in.bottom_dfm = job.bottom_dfm ? &*job.bottom_dfm : nullptr;
      in.panel_boards = merged;
      if (auto w = write_report_html(t.path, in); !w) {
        t.failed = true;
        t.message = fmt::format("确认报告失败: {}", w.error());
      } else {
        t.message = "确认报告: report.html (可直接打印 PDF) ✓";
      }
    };
    tasks.push_back(std::move(t));
  }

  tbb::parallel_for(std::size_t{0}, tasks.size(), [&](std::size_t i) { tasks[i].run(tasks[i]); });

  ExportResult result;
  // Zero openings are no stencil, whatever else was written.
  if (any_side && !any_opening) {
    result.no_openings = true;
    result.messages.push_back("未写出钢网文件：所选面没有任何开孔");
  }
  for (FileTask& t : tasks) {
    result.messages.push_back(std::move(t.message));
    if (t.failed) {
      ++result.failed_files;
    } else if (t.refused) {
      ++result.refused_files;
    } else {
      result.written.push_back(t.path);
    }
    if (t.check_failed) ++result.failed_checks;
  }
  if (result.messages.empty()) result.messages.push_back("未勾选导出内容或当前面无开孔");
  return result;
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
