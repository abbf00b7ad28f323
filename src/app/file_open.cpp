/*
 * Checks a chosen path or project file and starts the load job for it. A plain path must exist,
 * while a project file is read first and the load is started on the Gerber folder it names.
 * Failures are reported as a status and start no job.
 */
#include "app/file_open.h"

#include <fmt/format.h>

#include <system_error>

#include "app/app.h"
#include "app/jobs.h"
#include "app/status.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "store/document_io.h"
#include "store/project.h"

namespace kv {

void open_path(App& app, const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  // A status error is treated like a missing path, so an unreadable location gives the same
  // message.
  if (ec || !std::filesystem::exists(st)) {
    std::string text = fmt::format("路径不存在（可能已被移动或删除）：{}", path_text(path));
    app.load_message = text;
    set_status(app, ToastKind::Warning, std::move(text));
    return;
  }
  start_load_job(app, path, std::nullopt);
}

void open_project(App& app, const std::filesystem::path& path) {
  auto project = load_project_json(path);
  if (!project) {
    set_status(app, ToastKind::Error, fmt::format("打开工程失败: {}", project.error()));
    return;
  }
  // The project's own path travels in the load beside its edits and openings. Only those two
  // members are moved out, so gerberFolder can still be read on the next line.
  ProjectLoad load{path, project->spec, std::move(project->edits), std::move(project->openings)};
  start_load_job(app, std::filesystem::path(project->gerberFolder), std::move(load));
}

bool has_project_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto ext = file_extension(name);
  // The comparison ignores ASCII case, so "A.OVPROJ" counts; a name without an extension gives
  // false.
  return ext && (ascii_iequals(*ext, "ovproj") || ascii_iequals(*ext, "kvcm"));
}

}  // namespace kv
