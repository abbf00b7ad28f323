// The board load job: starter and worker.
#include <fmt/format.h>

#include "app/app.h"
#include "app/jobs.h"
#include "app/worker.h"
#include "core/board/loader.h"

namespace kv {

std::string last_component_text(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return file_name_text(p);
}

double elapsed_ms(std::chrono::steady_clock::duration d) {
  using namespace std::chrono;
  const auto secs = duration_cast<seconds>(d);
  const auto nanos = duration_cast<nanoseconds>(d - secs);
  return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

LoadResult load_worker(const std::filesystem::path& path,
                       const std::shared_ptr<LoadProgress>& progress, bool extract_pads) {
  auto board = load_board(path, progress, extract_pads);
  if (!board) return kv::unexpected(fmt::format("打开资料失败: {}", board.error().message));
  return std::shared_ptr<const Board>(std::make_shared<Board>(std::move(*board)));
}

void start_load_job(App& app, std::filesystem::path path, std::optional<ProjectLoad> project) {
  std::string label = last_component_text(path);
  if (label.empty()) label = "Gerber";
  auto progress = std::make_shared<LoadProgress>();
  const bool extract_pads = project.has_value();

  auto channel = make_channel<LoadResult>();
  spawn_worker([path, progress, extract_pads, tx = std::move(channel.sender)]() mutable {
    tx.send(load_worker(path, progress, extract_pads));
  });
  app.load_message.reset();
  app.load_job.emplace(JobSlot<LoadResult, LoadTags>{
      std::move(channel.receiver), app_now(app),
      LoadTags{std::move(label), std::move(project), std::move(progress)}});
}

}  // namespace kv
