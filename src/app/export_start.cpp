// The export job's starter (its body is the core's run_export_job).
#include <string_view>

#include "app/app.h"
#include "app/jobs.h"
#include "app/worker.h"
#include "platform/text.h"
#include "rules/aperture_list.h"

namespace kv {

// Turns the package name, or the last part of the source path when the name is blank, into a
// single file-name component.
std::string export_package_name(const std::string& package_name,
                                const std::filesystem::path& source_path) {
  std::string name(trim(package_name));
  if (name.empty()) name = last_component_text(source_path);
  // One file-name component: no separators, no NUL, no "..".
  std::string clean;
  clean.reserve(name.size());
  // Separators go before the dot pair search below, because removing one can create a pair: "./."
  // becomes "..".
  for (char c : name) {
    if (c != '/' && c != '\\' && c != '\0') clean.push_back(c);
  }
  // Each search starts again from the front until no pair is left, so "a...b" ends as "a.b" and
  // "a....b" as "ab".
  for (std::size_t at; (at = clean.find("..")) != std::string::npos;) clean.erase(at, 2);
  // Trimmed a second time, since removed characters can expose spaces: "/ name" leaves " name".
  // The view points into clean and is copied before returning.
  const std::string_view kept = trim(clean);
  return kept.empty() ? std::string("PCB") : std::string(kept);
}

void start_export_job(App& app) {
  // The occupied slot is what keeps a second export from starting while one is held there.
  if (!app.board || app.export_job) return;
  FileDialog dialog;
  dialog.title = "选择导出目标文件夹";
  const auto folder = app_ui(app).pick_folder(dialog);
  if (!folder) return;

  // The job is filled completely on this thread, and the worker's lambda captures the job and the
  // sender but not the App.
  ExportJob job;
  job.folder = *folder;
  job.package_name = export_package_name(app.package_name, app.board->source_path);
  job.board = app.board;
  job.top_apertures = export_aperture_list(app.top_apertures);
  job.bottom_apertures = export_aperture_list(app.bottom_apertures);
  job.panel_boards = app.merge_boards;
  job.custom_title = app.export_title;
  job.panel = app.stencil_layout;
  job.top_glue_dots = app.top_glue_dots;
  job.bottom_glue_dots = app.bottom_glue_dots;
  job.scheme_name = app.profile_name;
  job.spec = app.spec;
  job.glue_thickness = app.glue_settings.thickness;
  job.glue_process = app.glue_settings.enabled;
  // The review findings go with the package, so that the report's verdict counts them.
  job.top_dfm = app.top_dfm_report;
  job.bottom_dfm = app.bottom_dfm_report;
  const ExportOptions& o = app.export_options;
  job.export_top = o.top;
  job.export_bottom = o.bottom;
  job.write_dxf = o.dxf;
  job.write_gerber = o.gerber;
  job.gbr_extension = o.gbr_extension;
  job.write_csv = o.csv;
  job.write_svg = o.svg;
  job.write_report = o.report;
  job.glue_stencil = o.glue_stencil;

  auto channel = make_channel<ExportOutcome>();
  // The lambda is mutable because it moves the job out of its own capture, so it can run only
  // once.
  spawn_worker([job = std::move(job), tx = std::move(channel.sender)]() mutable {
    tx.send(run_export_job(std::move(job)));
  });
  // The slot keeps the receiving end of the channel and the start time.
  app.export_job.emplace(JobSlot<ExportOutcome>{std::move(channel.receiver), app_now(app), {}});
}

}  // namespace kv
